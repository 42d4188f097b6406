#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/measure/MeasureToolDeps.h"
#include "tools/measure/SurfacePath.h"

#include <vtkSmartPointer.h>

#include <array>
#include <future>
#include <memory>
#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::tools {

// Surface distance through clicked points: consecutive points are joined by the shortest
// path over the working mesh pulled taut on it; the card gets the summed length and the
// straight distances between the first and last point in the three planes. Every point is
// one undo step. The path index of the mesh is built once per mesh state and reused.
class SideToolDistanceMeasureTool : public core::ITool {
public:
    explicit SideToolDistanceMeasureTool(MeasureToolDeps deps);
    ~SideToolDistanceMeasureTool() override;
    SideToolDistanceMeasureTool(const SideToolDistanceMeasureTool&) = delete;
    SideToolDistanceMeasureTool& operator=(const SideToolDistanceMeasureTool&) = delete;

    void registerEvents();
    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void onPointPicked(const std::array<double, 3>& point);
    void addPoint(const std::array<double, 3>& point);
    void removeLastPoint();
    void reset();

    const std::vector<std::array<double, 3>>& points() const { return points_; }
    double totalLength() const;

private:
    struct Segment {
        vtkSmartPointer<vtkActor> actor;
        double length = 0.0;
    };

    void publishDistance();
    const SurfacePathIndex* pathIndex();
    // Starts building the path index of the working mesh on a worker (indexing a
    // million-triangle scan takes about a second); the first path waits for it.
    void prepareIndex();

    MeasureToolDeps deps_;
    bool active_ = false;
    bool eventsRegistered_ = false;
    std::vector<std::array<double, 3>> points_;
    std::vector<vtkSmartPointer<vtkActor>> markerActors_;
    std::vector<Segment> segments_;
    std::shared_ptr<SurfacePathIndex> index_;
    std::future<std::shared_ptr<SurfacePathIndex>> pendingIndex_;
    vtkPolyData* pendingSource_ = nullptr;
    unsigned long pendingTime_ = 0;
    core::BusSubscriptions subscriptions_;
};

// Angle at a vertex from three clicked points (first point, vertex, third point), in space
// and in the three anatomical planes; the fourth click starts a new measurement.
class SideToolAngleMeasureTool : public core::ITool {
public:
    explicit SideToolAngleMeasureTool(MeasureToolDeps deps);
    ~SideToolAngleMeasureTool() override;
    SideToolAngleMeasureTool(const SideToolAngleMeasureTool&) = delete;
    SideToolAngleMeasureTool& operator=(const SideToolAngleMeasureTool&) = delete;

    void registerEvents();
    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void onPointPicked(const std::array<double, 3>& point);
    void reset();
    const std::vector<std::array<double, 3>>& points() const { return points_; }

private:
    void addActor(const vtkSmartPointer<vtkActor>& actor);

    MeasureToolDeps deps_;
    bool active_ = false;
    bool eventsRegistered_ = false;
    bool resetting_ = false;
    std::vector<std::array<double, 3>> points_;
    std::vector<vtkSmartPointer<vtkActor>> actors_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
