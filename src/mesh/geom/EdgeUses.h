#pragma once

// How often each edge of a surface is used by its faces: the open (one face) and non-manifold
// (three or more faces) edges, counted or as lines. Built on the sorted edge table, so memory
// and time grow with the faces (n log n), never with the square of the points, as VTK's
// feature-edge filter does (it fails with std::bad_alloc above about 760k points). Pure
// functions: any thread, for a mesh no other thread changes.

#include <vtkSmartPointer.h>

#include <cstdint>

class vtkPolyData;

namespace fendral::mesh::geom {

// Faces are the polygons and the triangles of the strips, as EdgeTable::fromPolyData reads
// them (a face with a repeated or invalid id adds no edge); lines and vertices are ignored.
struct EdgeUseCounts {
    std::int64_t openEdges = 0; // used by one face
    std::int64_t nonManifoldEdges = 0; // used by three or more faces
};

// Zero counts for a null mesh or one without points.
EdgeUseCounts countEdgeUses(vtkPolyData* mesh);

// The open and/or the non-manifold edges as two-point lines over the points they use, points
// at one position merged into one (as VTK's filter merges them); lines in the order and
// direction of the faces holding them, points in the order the lines first use them, as VTK's
// feature-edge filter gives them; no point data is passed. No lines and no points for a null mesh or when no
// edge qualifies.
vtkSmartPointer<vtkPolyData> edgeLinesByUse(vtkPolyData* mesh, bool openEdges, bool nonManifoldEdges);

} // namespace fendral::mesh::geom
