#pragma once

// Reading an exported mesh file back and comparing it with the surface that was written, so
// that an export is only reported as done when the file holds that surface. Pure functions;
// paths are UTF-8 QStrings; safe on any thread for meshes no other thread changes.

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <functional>

class vtkPolyData;

namespace fendral::mesh {

// What a file format keeps of a surface: its triangles and their connectivity. Corners at
// identical single-precision positions count as one point (as STL stores them), polygons
// count as their fan triangles and triangles that collapse under that count are left out.
struct SurfaceSummary {
    std::int64_t triangles = 0;
    // Edges of exactly one triangle, and of three or more.
    std::int64_t boundaryEdges = 0;
    std::int64_t nonManifoldEdges = 0;
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};

    bool closed() const { return triangles > 0 && boundaryEdges == 0 && nonManifoldEdges == 0; }
};

// Cost: one pass over the cells and a hash of the corner positions and edges.
SurfaceSummary summarizeSurface(vtkPolyData* polyData);

// Pieces of the surface that share no point with each other (0 for null or no cells).
std::int32_t countConnectedRegions(vtkPolyData* polyData);

// Reads path back in the format its extension names (".stl", ".ply", ".obj", ".vtp", any
// case) and compares it with written: the same triangle count, boundary and non-manifold
// edge counts, and bounds equal within 1e-5 of the diagonal (plus 1e-4 mm for formats that
// store text). Fails with "sys_export_verify_unreadable" when the file cannot be read and
// "sys_export_verify_mismatch" when it differs; on success gives the file's summary.
core::Result<SurfaceSummary> checkExportedFile(const QString& path, vtkPolyData* written);

// How writeVerifiedMesh writes: the PLY encoding, and where its progress goes (percentages
// 0 to 100, called on the writing thread; may be empty).
struct VerifiedWriteOptions {
    bool plyAscii = false;
    std::function<void(int percent)> progress;
};

// Writes polyData in the format path's extension names (writeMeshByExtension), reads the
// written bytes back and compares them (checkExportedFile) before they replace path, so on
// any failure path keeps the file it held. Fails with "sys_export_write_failed" or the keys
// of checkExportedFile. Any thread, for a mesh no other thread changes meanwhile; a scan of
// a few million triangles takes seconds, so a caller on the GUI thread writes a copy in the
// background.
core::Result<SurfaceSummary> writeVerifiedMesh(const QString& path, vtkPolyData* polyData,
                                               const VerifiedWriteOptions& options);
// The same with the PLY encoding of the "data/exportFormat" setting. GUI thread.
core::Result<SurfaceSummary> writeVerifiedMesh(const QString& path, vtkPolyData* polyData);

} // namespace fendral::mesh
