#pragma once

class vtkDataArray;
class vtkFieldData;
class vtkPolyData;

// Exact comparisons of the parts of two surfaces, value for value (bit for bit where both
// are laid out as plain values of one type). Pure VTK, no side effects; each costs one pass
// over what it compares.

namespace fendral::mesh {

// Whether the two surfaces have the same vertices, lines, polygons and strips, connectivity
// and order alike, over the same number of points. Null equals only null.
bool haveSameCells(vtkPolyData* a, vtkPolyData* b);

// Same number of values and components, and the same values. Null equals only null.
bool haveSameValues(vtkDataArray* a, vtkDataArray* b);

// Same arrays in the same order (names and values) and, for point and cell data, the same
// arrays marked as normals, scalars and the other attributes. Arrays of a kind other than
// numbers (strings, variants) are never taken as equal unless they are the same object.
bool haveSameData(vtkFieldData* a, vtkFieldData* b);

} // namespace fendral::mesh
