#pragma once

#include "mesh/geom/PointAdjacency.h"

#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::splint {

// The user's handles as a closed loop on the mesh, and the keep field that loop gives: 1 on
// the side nearer the palm, 0 on the other, a narrow ramp across the loop. Free functions on
// inputs no other thread writes; none changes the mesh. Failures give empty results.

// A closed spline through the handles (400 samples, the closing segment implied) drawn onto
// the surface, the sample nearest each handle pinned to the handle's closest surface point;
// empty with fewer than three handles or a mesh without cells. Uses the live mesh's cells
// through its own locator.
std::vector<std::array<double, 3>> buildPalmarLoop(vtkPolyData* mesh,
                                                   const std::vector<std::array<double, 3>>& handlePoints);

// Dijkstra between two points over the adjacency with Euclidean edge lengths; the work arrays
// are reused between calls and only the entries the previous call touched are reset.
bool shortestVertexPath(vtkPolyData* mesh, const mesh::PointAdjacency& adjacency, vtkIdType source, vtkIdType target,
                        std::vector<double>& distances, std::vector<vtkIdType>& predecessors,
                        std::vector<vtkIdType>& touched, std::vector<vtkIdType>& path);

// Graph distance to the loop (the shortest paths between consecutive loop vertices), capped
// at maxDistance: positive on the side nearer the palm (by mean palmar distance) and on the
// loop, negative beyond; empty when the loop does not split the surface.
std::vector<double> signedLoopDistance(vtkPolyData* mesh, const mesh::PointAdjacency& adjacency,
                                       const std::vector<vtkIdType>& loopVertexIds,
                                       const std::vector<double>& distanceField, double maxDistance);

// The keep field of the loop; empty when the loop does not split the surface or keeps all or
// nothing. Kept islands outside the largest kept piece become 0, cut islands outside the
// largest cut piece 1. Costs a bounded search around the loop plus linear passes.
std::vector<double> computeLoopKeepField(vtkPolyData* mesh, const std::vector<double>& distanceField,
                                         const std::vector<vtkIdType>& loopVertexIds,
                                         const std::vector<std::array<double, 3>>& loopPoints);

// Connected components of the points with member[i] set, over the adjacency, discovered by
// increasing seed id; component[i] is -1 for the others. Returns the component sizes.
std::vector<vtkIdType> labelComponents(const mesh::PointAdjacency& adjacency, const std::vector<char>& member,
                                       std::vector<int>& component);

// labelComponents of the points whose kept flag equals keptClass.
std::vector<vtkIdType> labelClassComponents(const mesh::PointAdjacency& adjacency, const std::vector<char>& kept,
                                            bool keptClass, std::vector<int>& component);

} // namespace fendral::geometry::splint
