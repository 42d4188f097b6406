#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

namespace fendral::mesh::geom {

// The surface's polygons wound consistently and each connected piece facing outwards, with
// one float normal per polygon in the cell data ("Normals"): what VTK's normals filter gives
// with consistency, auto-orientation and cell normals on, splitting and point normals off,
// cell for cell, point for point and bit for bit. Polygons are visited in the filter's order
// (a wave from the polygon at the leftmost point, across every edge, shared by two or more)
// without its per-edge lookups. A surface with vertices, lines or strips goes through the
// filter itself. Null for a null surface or one without polygons. Any thread.
vtkSmartPointer<vtkPolyData> orientedWithCellNormals(vtkPolyData* surface);

} // namespace fendral::mesh::geom
