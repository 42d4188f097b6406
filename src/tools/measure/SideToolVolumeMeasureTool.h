#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/measure/BoxVolume.h"
#include "tools/measure/MeasureToolDeps.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class vtkActor;
class vtkPolyData;

namespace fendral::geometry::measure {
class VectorMeasurementData;
}

namespace fendral::tools {

// Volume and area of the working mesh inside a box chosen as fractions of its bounds.
// The clip runs on a worker against a snapshot of the mesh (a million-triangle scan takes
// about a second); while it runs, newer boxes replace the waiting one and only the newest
// result is shown. The outline of the box follows every change at once.
class SideToolVolumeMeasureTool : public core::ITool {
public:
    explicit SideToolVolumeMeasureTool(MeasureToolDeps deps);
    ~SideToolVolumeMeasureTool() override;
    SideToolVolumeMeasureTool(const SideToolVolumeMeasureTool&) = delete;
    SideToolVolumeMeasureTool& operator=(const SideToolVolumeMeasureTool&) = delete;

    void registerEvents();
    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    void setBoxFractions(const std::array<double, 6>& fractions);
    void onMeshLoaded();
    void onMeshReplaced();
    void measure();

    const std::array<double, 6>& boxFractions() const { return boxFractions_; }
    bool measuring() const;

    struct Job;

private:
    bool refreshBounds();
    void ensureActors();
    void removeActors();
    void applyResult(std::int64_t generation, const geometry::measure::VolumeBox& box,
                     const geometry::measure::BoxVolumeResult& result);
    void publishInvalid();
    void requestRender();

    MeasureToolDeps deps_;
    bool active_ = false;
    bool eventsRegistered_ = false;
    std::array<double, 6> bounds_{};
    bool boundsValid_ = false;
    std::array<double, 6> boxFractions_{0, 1, 0, 1, 0, 1};
    vtkSmartPointer<vtkActor> outlineActor_;
    vtkSmartPointer<vtkActor> regionActor_;
    vtkSmartPointer<vtkPolyData> snapshotSource_;
    unsigned long snapshotTime_ = 0;
    std::shared_ptr<Job> job_;
    std::int64_t generation_ = 0;
    core::BusSubscriptions subscriptions_;
};

// Hands the field-data measurements of a loaded upper-limb model to its store.
class VectorMeasurementHandler : public core::ITool {
public:
    explicit VectorMeasurementHandler(MeasureToolDeps deps);
    ~VectorMeasurementHandler() override;

    void registerEvents();
    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void onFileLoaded(const std::string& meshName);
    const geometry::measure::VectorMeasurementData& store() const { return *store_; }

private:
    MeasureToolDeps deps_;
    std::unique_ptr<geometry::measure::VectorMeasurementData> store_;
    bool active_ = false;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
