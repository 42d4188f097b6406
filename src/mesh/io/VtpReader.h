#pragma once

#include "core/Result.h"

#include <vtkSmartPointer.h>

#include <cstddef>

class vtkPolyData;

namespace fendral::mesh {

using VtpReadResult = core::Result<vtkSmartPointer<vtkPolyData>>;

// A VTP file's bytes read by VTK's XML reader behind the checks it lacks: a head that is no
// VTK PolyData document ("sys_mesh_load_invalid"), elements nested deeper than
// kDeepestVtpNesting ("sys_mesh_load_nested_too_deep"), declared data sizes, raw or base64,
// that the bytes cannot hold ("sys_mesh_load_sizes_beyond_file"), an allocation that fails
// ("sys_mesh_load_too_large"), reader errors, cell lists of a floating-point type, cells
// naming missing points ("sys_mesh_load_invalid"), cells with fewer corners than their kind needs or malformed
// cell lists ("sys_mesh_load_short_cell", whatever the other cells), points that are not
// finite or lie beyond float range ("sys_mesh_load_non_finite") and no polygons or strips
// ("sys_mesh_load_no_faces"). VTK's error output still hears the reader's errors. Copies the
// bytes once more for the reader. Any thread; concurrent calls are independent.
VtpReadResult readVtpMesh(const char* data, std::size_t size);

} // namespace fendral::mesh
