#pragma once

#include "geometry/sculpt/Brush.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <memory>
#include <vector>

class vtkIdList;
class vtkPolyData;
class vtkStaticPointLocator;

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools {

// The Smooth brush: each dab relaxes the vertices under the brush towards the mean of their edge
// neighbours, weighted by the brush's strength and parametric falloff, moving the mesh's points
// in place. Open-border vertices are relaxed along the border only, so a scan's rim does not
// shrink inwards. A dab visits at most about 1200 vertices; it needs the mesh's neighbour lists
// (built once per mesh, normally on a worker, O(edges log degree)) and a point locator that is
// rebuilt at the latest every ninth dab because the points move under it. GUI thread only,
// except buildTopology.
class SculptSmoothingService {
public:
    // Edge neighbours of every vertex of one mesh. Built anywhere, then moved into the service.
    struct Topology {
        vtkPolyData* polyData = nullptr; // not owned
        std::int64_t pointCount = 0;
        std::int64_t cellCount = 0;
        // Ascending, no repeats.
        std::vector<std::vector<vtkIdType>> neighbours;
        // 1 for a vertex on an edge that only one cell uses.
        std::vector<unsigned char> openBorder;
        // For an open-border vertex, the other ends of its open-border edges; ascending, no repeats.
        std::vector<std::vector<vtkIdType>> borderNeighbours;
    };

    SculptSmoothingService();
    ~SculptSmoothingService();
    SculptSmoothingService(const SculptSmoothingService&) = delete;
    SculptSmoothingService& operator=(const SculptSmoothingService&) = delete;

    void beginStroke(geometry::sculpt::Brush* brush);
    void endStroke(geometry::sculpt::Brush* brush);
    // One dab at the picked surface point; appends the vertices it reached for the first time in
    // this stroke to the brush's regions.
    void smoothDab(mesh::Mesh* mesh, geometry::sculpt::Brush* brush, const double picked[3]);

    bool hasTopologyFor(vtkPolyData* polyData, vtkIdType n) const;
    void ensureTopology(vtkPolyData* polyData, vtkIdType n);
    void adoptLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator, vtkIdType n);
    void adoptTopology(const std::shared_ptr<Topology>& topology);

    // Pure: reads the polydata's cells without changing it, so it may run on a worker as long as
    // nobody changes the polydata meanwhile. Ids at or beyond n are left out. Never null.
    static std::shared_ptr<Topology> buildTopology(vtkPolyData* polyData, vtkIdType n);

private:
    void advanceStamp();
    bool ensureLocator(vtkPolyData* polyData, vtkIdType n, double brushSize);
    void resetDrift(vtkIdType n);
    void rememberLastDab(geometry::sculpt::Brush* brush, const double picked[3]);

    vtkSmartPointer<vtkStaticPointLocator> locator_;
    vtkSmartPointer<vtkIdList> ids_;
    vtkWeakPointer<vtkPolyData> locatorPolyData_;
    vtkIdType locatorPointCount_ = 0;
    // How far each point has moved since the locator's copy of the points was taken, summed
    // over the dabs, and the largest of them: radius queries widen by it, and the locator is
    // rebuilt once it reaches half a brush radius.
    std::vector<float> drift_;
    float largestDrift_ = 0.0f;

    vtkWeakPointer<vtkPolyData> topologyPolyData_;
    std::int64_t topologyPointCount_ = 0;
    std::int64_t topologyCellCount_ = 0;
    std::vector<std::vector<vtkIdType>> neighbours_;
    std::vector<unsigned char> openBorder_;
    std::vector<std::vector<vtkIdType>> borderNeighbours_;

    double lastDab_[3] = {0.0, 0.0, 0.0};
    geometry::sculpt::Brush* lastBrush_ = nullptr;
    bool hasLastDab_ = false;
    geometry::sculpt::Brush* currentBrush_ = nullptr;
    std::vector<int> stamps_;
    int stamp_ = 1;
};

} // namespace fendral::tools
