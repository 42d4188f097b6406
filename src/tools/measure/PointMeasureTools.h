#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/measure/SurfacePath.h"
#include "tools/measure/MeasureToolDeps.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::tools {

// Surface distance through clicked points: consecutive points are joined by the shortest
// path over the working mesh pulled taut on it; the card gets the summed length and the
// straight distances between the first and last point in the three planes. Every point is
// one undo step. The path index of the mesh is built once per mesh state, on a worker, and
// reused. A point clicked while the index is still building is placed at once; its path
// follows when the index is ready (the card says it is being computed meanwhile), so the
// GUI thread never waits for the index. Without a dispatcher the path waits for the index.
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
    // True while a path waits for the path index.
    bool pathsPending() const;

private:
    struct Segment {
        vtkSmartPointer<vtkActor> actor;
        double length = 0.0;
        bool pending = false;
    };
    struct IndexBuild;

    void publishDistance();
    // The index of the working mesh when it is ready; waits for a running build only when
    // there is no dispatcher to report its end.
    const geometry::measure::SurfacePathIndex* readyPathIndex();
    // Starts building the path index of the working mesh on a worker (indexing a
    // million-triangle scan takes about a second) unless it is built or building.
    void prepareIndex();
    // Takes the finished (or failed) build as the index; waits when it is still running.
    void adoptBuiltIndex();
    void onIndexBuilt(std::uint64_t generation);
    void completePendingPaths(const geometry::measure::SurfacePathIndex* index);

    MeasureToolDeps deps_;
    bool active_ = false;
    bool eventsRegistered_ = false;
    std::vector<std::array<double, 3>> points_;
    std::vector<vtkSmartPointer<vtkActor>> markerActors_;
    std::vector<Segment> segments_;
    std::shared_ptr<geometry::measure::SurfacePathIndex> index_;
    std::shared_ptr<IndexBuild> build_;
    std::uint64_t buildGeneration_ = 0;
    // Shared with the builds' completions; false once the tool is gone.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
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
