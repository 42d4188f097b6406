#pragma once

#include "mesh/geom/PointAdjacency.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <vector>

class vtkFloatArray;
class vtkIdList;
class vtkPolyData;
class vtkStaticPointLocator;

namespace fendral::geometry::sculpt {
struct Brush;
} // namespace fendral::geometry::sculpt

namespace fendral::geometry::brushes {

// A point a dab moved and where it went.
struct MovedPoint {
    std::int64_t id = -1;
    std::array<double, 3> position{};
};

// The per-tool state of the local smoothing brush: neighbour tables and a point locator
// over the surface it smooths, and the stroke it is in. One dab at a time.
struct LocalSmoothState {
    vtkSmartPointer<vtkStaticPointLocator> locator;
    vtkSmartPointer<vtkIdList> queryIds;
    const vtkPolyData* locatorPolyData = nullptr;
    std::int64_t locatorPointCount = 0;
    std::int32_t locatorReuses = 0;
    const vtkPolyData* adjacencyPolyData = nullptr;
    std::int64_t adjacencyPointCount = 0;
    std::int64_t adjacencyCellCount = 0;
    // The polygons' point graph; a point on an open rim is smoothed along the rim only, over
    // its edges that one polygon uses.
    mesh::PointAdjacency adjacency;
    std::vector<std::uint8_t> onBorder;
    const geometry::sculpt::Brush* brush = nullptr;
    std::array<double, 3> lastDabCentre{};
    bool hasLastDab = false;
    vtkSmartPointer<vtkFloatArray> displacement;
    const vtkPolyData* displacementPolyData = nullptr;
    float maxDisplacement = 0.0f;

    LocalSmoothState();
    ~LocalSmoothState();

    void updateAdjacency(vtkPolyData* polyData, std::int64_t pointCount);
    void beginStroke(const geometry::sculpt::Brush* strokeBrush);
    void endStroke(const geometry::sculpt::Brush* strokeBrush);
    // A fresh zeroed "localSmoothDisplacement" on the surface.
    void attachDisplacement(vtkPolyData* polyData);
    void detachDisplacement(vtkPolyData* polyData);
};

// Smoothing passes of a strength: round(strength x 2) within [0, 16].
int localSmoothIterations(double strength);

// One dab centred on a surface point: relaxes the vertices within the brush radius by
// neighbour averaging (border vertices along the border only) and blends the result with
// their old positions through the brush falloff. Moves the points of polyData in place and
// returns what it moved. Nothing for a dab closer than 0.12 x radius to the previous one.
std::vector<MovedPoint> localSmoothDab(LocalSmoothState& state, vtkPolyData* polyData,
                                       const geometry::sculpt::Brush* brush, const double centre[3]);

} // namespace fendral::geometry::brushes
