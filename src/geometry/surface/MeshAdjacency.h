#pragma once

#include "mesh/geom/PointAdjacency.h"

#include <vtkType.h>

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace fendral::geometry::surface {

// Edge neighbourhood of every point of a polydata, as used by spike removal and the smoothing
// analysis: the point graph over every cell (mesh::AdjacencyCells::EveryCell), its rim points
// and the lengths of its edges.
struct MeshAdjacency {
    mesh::PointAdjacency graph;
    // 1 for a point of an edge that only one cell uses (an open rim), else 0.
    std::vector<std::uint8_t> boundary;
    // Length of every distinct edge, once each.
    std::vector<double> edgeLengths;

    vtkIdType neighbourCount(vtkIdType point) const { return graph.degree(point); }
};

// Walks every cell's point ids as consecutive pairs; polygons, quads, triangles and strips also
// pair their last id with their first. Pairs with an id outside the mesh or with two equal ids
// are skipped. Returns whether at least one edge was found. Cost: that of the point graph, then
// linear in its entries.
bool buildMeshAdjacency(vtkPolyData* mesh, MeshAdjacency& adjacency);

// Umbrella offset of every point: its distance to the mean of its neighbours. Only points that
// are not on the boundary and have at least 2 neighbours get one; the others stay 0 in
// `perPoint` and are left out of `computed`. `positions` holds x, y, z per point.
void umbrellaOffsets(const std::vector<double>& positions, const MeshAdjacency& adjacency,
                     std::vector<double>& perPoint, std::vector<double>& computed);

// The mean position of point i's neighbours (positions are x, y, z per point).
void neighbourMean(const std::vector<double>& positions, const MeshAdjacency& adjacency, std::size_t i, double mean[3]);

// Median by selection (the list is reordered); 0 for an empty list, the mean of the two middle
// values for an even count.
double medianOf(std::vector<double>& values);

// The threshold above which an umbrella offset counts as a spike.
double spikeThreshold(double medianEdgeLength, double medianOffset);

// Point coordinates of the mesh as x, y, z per point (empty without points).
std::vector<double> pointPositions(vtkPolyData* mesh);

} // namespace fendral::geometry::surface
