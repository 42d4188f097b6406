#pragma once

#include <string>

class vtkPolyData;

// Checks that keep VTK's XML reader away from files it would trust blindly. Pure
// functions; paths are UTF-8.

namespace fendral::mesh {

// False when a VTP file's raw appended data declares more than the file holds: a block
// header or a block beyond the file's end, or a compressed block claiming to expand more
// than any of VTK's compressors can (which would make the reader allocate what it claims).
// Files without raw appended data pass; so does anything it cannot read (VTK reports those).
bool vtpDeclaredSizesFitFile(const std::string& path);

// True when every cell refers to existing points.
bool cellsReferenceExistingPoints(vtkPolyData* polyData);

} // namespace fendral::mesh
