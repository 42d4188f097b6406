#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/measure/RingSection.h"
#include "tools/measure/MeasureToolDeps.h"
#include "viewport/MagneticSnap.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkPolyDataMapper;

namespace fendral::ui {
struct PerimeterRingEditRequestedEvent;
} // namespace fendral::ui

namespace fendral::tools {

struct PerimeterRingResultAccess;

// The perimeter measurement: up to eight plane sections of the working mesh, each placed
// by a click (horizontal at the clicked height), moved along its normal by dragging its
// loop and tilted by dragging one of its two handles. The sections are cut on a worker
// from a snapshot of the mesh; the GUI thread only swaps the tubes in. Placing, removing
// and re-planing a ring are undoable; every change is published as
// PerimeterRingsUpdatedEvent.
class SideToolPerimeterRingTool : public core::ITool {
public:
    static constexpr int kMaxRings = 8;

    struct Ring {
        int id = 0;
        geometry::measure::RingPlane plane;
        std::array<double, 3> anchor{};
        bool centred = false;
        double perimeter = 0.0;
        bool hasContour = false;
        std::array<double, 3> sagittalHandle{};
        std::array<double, 3> coronalHandle{};
        bool handlesValid = false;
        vtkSmartPointer<vtkActor> sectionActor;
        vtkSmartPointer<vtkPolyDataMapper> sectionMapper;
        vtkSmartPointer<vtkActor> sagittalHandleActor;
        vtkSmartPointer<vtkActor> coronalHandleActor;
        std::int64_t minGeneration = 0;
        std::int64_t appliedGeneration = 0;
    };

    struct CutRequest {
        int ringId = 0;
        std::int64_t generation = 0;
        std::array<double, 3> origin{};
        std::array<double, 3> normal{};
        std::array<double, 3> seed{};
    };

    struct CutQueue {
        std::mutex mutex;
        std::map<int, CutRequest> pending;
        bool running = false;
        vtkSmartPointer<vtkPolyData> snapshot;
        bool alive = true;
    };

    explicit SideToolPerimeterRingTool(MeasureToolDeps deps);
    ~SideToolPerimeterRingTool() override;
    SideToolPerimeterRingTool(const SideToolPerimeterRingTool&) = delete;
    SideToolPerimeterRingTool& operator=(const SideToolPerimeterRingTool&) = delete;

    void registerEvents();
    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    // Handlers (public so that commands and tests reach them; GUI thread).
    void onPointPicked(const std::array<double, 3>& point);
    void onPointer(int kind, int ringId, int part, int x, int y);
    void onEditRequested(const ui::PerimeterRingEditRequestedEvent& event);
    void onSelectRequested(int ringId);
    void onDeleteRequested(int ringId);

    void addRing(int id, const geometry::measure::RingPlane& plane, const std::array<double, 3>& anchor, bool centred);
    void removeRing(int id);
    void setRingPlane(Ring& ring, const geometry::measure::RingPlane& plane);
    void publishRings();

    const std::vector<std::unique_ptr<Ring>>& rings() const { return rings_; }
    Ring* findRing(int id);
    int selectedRingId() const { return selectedRingId_; }
    bool dragging() const { return dragging_; }

private:
    friend struct PerimeterRingResultAccess;

    void requestCut(Ring& ring);
    void applyCutResult(int ringId, std::int64_t generation, const std::shared_ptr<geometry::measure::RingCut>& output);
    void updateRingAppearance(Ring& ring);
    void updatePickTargets();
    void render();
    void resetRings();
    void setHover(int ringId, int part);
    void beginDrag(int ringId, int part, int x, int y);
    void dragTo(int x, int y);
    void endDrag();
    void destroyRingActors(Ring& ring);
    bool meshZRange(double& zMin, double& zMax) const;

    MeasureToolDeps deps_;
    bool active_ = false;
    bool eventsRegistered_ = false;
    std::vector<std::unique_ptr<Ring>> rings_;
    int nextRingId_ = 1;
    int selectedRingId_ = -1;
    int hoveredRingId_ = -1;
    int hoveredPart_ = 0;
    int dragRingId_ = -1;
    int dragPart_ = 0;
    geometry::measure::RingPlane dragStartPlane_;
    int pressX_ = 0;
    int pressY_ = 0;
    double axisScreenX_ = 0.0;
    double axisScreenY_ = 0.0;
    double lever_ = 0.0;
    viewport::MagneticSnap snap_{5.0, 0.75, 1.5, 0.5};
    bool dragging_ = false;
    int editRingId_ = -1;
    geometry::measure::RingPlane editStartPlane_;
    bool editing_ = false;
    vtkSmartPointer<vtkPolyData> snapshotSource_;
    unsigned long snapshotMTime_ = 0;
    std::shared_ptr<CutQueue> cutQueue_;
    std::int64_t requestCounter_ = 0;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
