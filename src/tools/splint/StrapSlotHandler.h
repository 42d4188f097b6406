#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/splint/GeometryStamp.h"
#include "tools/region/RegionToolDeps.h"
#include "tools/splint/StrapSlotGeometry.h"
#include "tools/splint/StrapSlotOverlay.h"
#include "viewport/IGizmoAngleTarget.h"
#include "viewport/MagneticSnap.h"
#include "viewport/RotationAngleOverlay.h"

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace fendral::tools::splint {

using SplintToolDeps = RegionToolDeps;

// The strap slot step (tool 41). Keeps the slots the user places on the working mesh by
// clicks, sizes them on the page's request, moves and turns them with the view's gizmo
// (turns snap to 30 degree steps within 1 degree, let go beyond 2) or the angle box, and
// applies them: cut slots open the surface, add slots attach the strap part to the closed
// shell. Add slots wait for the volume step: placed before it they are queued and attached
// when the volume step succeeds; a queue that cannot be attached (stale mesh, failure) or
// whose attachment is undone is queued again. Apply computes on a worker over a deep copy
// stamped with the mesh's geometry and commits one undoable command only while the handler
// lives and the mesh is unchanged; every apply not dropped as busy ends in exactly one
// StrapSlotApplyFinishedEvent, false also for a refused command (the list then stays). A
// removal or Clear All announces the whole list again (reset, then one added event per slot).
// GUI thread only, apart from the worker, which reads only its copies.
class StrapSlotHandler : public core::ITool, public viewport::IGizmoAngleTarget {
public:
    explicit StrapSlotHandler(SplintToolDeps deps);
    ~StrapSlotHandler() override;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    std::vector<viewport::AngleField> angleFields() const override;
    int activeAxis() const override { return 2; }
    bool anchorDisplayPosition(int& x, int& y) const override;
    void beginAngleEdit(int axis) override;
    void setAngle(int axis, double degrees) override;
    void endAngleEdit(int axis, bool commit) override;

    void subscribeEvents();
    void armPick();
    void placeSlot(const SlotVector& point, long long cellId);
    void removeSlot(int index);
    void clearAll();
    void editSlot(int index, double lengthMm, double widthMm, double extrusionMm, double rotationDeg);
    void setEditMode(bool enabled);
    void setAddMode(bool addMode) { addMode_ = addMode; }
    void setActiveSlot(int index);
    void restoreList(const std::vector<StrapSlot>& slotList);
    void dragStart(int index, int kind);
    void dragMove(const SlotVector& point, long long cellId);
    void rotateMove(double deltaDeg);
    void dragEnd();
    void applySlots();
    void applyQueuedAddSlots();

    bool busy() const { return busy_.load(); }
    const std::vector<StrapSlot>& slotList() const { return slots_; }
    const std::vector<StrapSlot>& queuedAddSlots() const { return queued_; }
    int activeSlot() const { return activeSlot_; }
    const StrapSlotOverlay& overlay() const { return overlay_; }
    // The angle read-out shown while a slot turns; null before the first turn.
    const viewport::RotationAngleOverlay* rotationReadout() const { return readout_.get(); }

private:
    struct Job;
    bool valid(int index) const { return index >= 0 && index < static_cast<int>(slots_.size()); }
    SlotVector surfaceNormalAt(long long cellId) const;
    void appendSlot(const StrapSlot& slot);
    // The page's rows follow the list: a reset, then every slot with its new index.
    void announceList();
    void publishUpdated(int index);
    void queue(const std::vector<StrapSlot>& addSlots);
    void render();
    void attachToView(bool editEnabled);
    void complete(const std::shared_ptr<Job>& job);
    void completeQueued(const std::shared_ptr<Job>& job);
    void publishFinished(bool success, int count, const std::string& message);
    void hint(const std::string& text, int durationMs);
    void startReadout(const StrapSlot& slot);

    SplintToolDeps deps_;
    bool active_ = false;
    bool pickArmed_ = false;
    std::vector<StrapSlot> slots_;
    StrapSlotOverlay overlay_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelRequested_{false};
    std::future<void> task_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<StrapSlot> queued_;
    bool editMode_ = false;
    bool addMode_ = false;
    int dragSlot_ = -1;
    int dragKind_ = -1;
    int activeSlot_ = -1;
    viewport::MagneticSnap angleSnap_{30.0, 1.0, 2.0, 0.5};
    double editStartAngle_ = 0.0;
    double editAccumulated_ = 0.0;
    double editCurrentAngle_ = 0.0;
    std::unique_ptr<viewport::RotationAngleOverlay> readout_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::splint
