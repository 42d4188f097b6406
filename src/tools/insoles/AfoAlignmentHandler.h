#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/geometry/Vec3.h"
#include "core/tools/ITool.h"
#include "geometry/insoles/FootAlignment.h"
#include "tools/insoles/FootToolDeps.h"

#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <string>

class vtkActor;
class vtkPolyData;

namespace fendral::tools::insoles {

// The AFO alignment step (tool 59): the user picks the first and fifth metatarsal heads and
// the heel (each pick arms the next missing point), and Apply moves the scan so the plantar
// plane through them lies on z = 0 with the forefoot towards +Y, as one undoable command.
// After a recorded alignment it shares the aligned points with the toe cap. A refusal (no
// strategy, points missing, no mesh, a degenerate triangle, a busy history) keeps the picked
// points and markers, says why in the state event and publishes no success event.
// Picks arriving while no point is pending are left to the insole landmark handler, which
// hears the same pick event. GUI thread only.
class AfoAlignmentHandler : public core::ITool {
public:
    explicit AfoAlignmentHandler(FootToolDeps deps);
    ~AfoAlignmentHandler() override;
    AfoAlignmentHandler(const AfoAlignmentHandler&) = delete;
    AfoAlignmentHandler& operator=(const AfoAlignmentHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override;
    bool isActive() const override { return active_; }

    void subscribeEvents();
    // "AFO" and "Insoles" get the foot-plane strategy, every other product none.
    void setStrategyForProduct(const std::string& productName);

    void requestPick(int point);
    void placePoint(int index, const core::Vec3& position);
    void applyAlignment();
    void clearMarkers();

    int pendingPoint() const { return pendingPoint_; }
    int placedCount() const;
    const std::array<vtkSmartPointer<vtkActor>, 3>& markers() const { return markers_; }

private:
    void publishState(const std::string& message);
    void removeMarkers();

    FootToolDeps deps_;
    core::BusSubscriptions subscriptions_;
    std::unique_ptr<geometry::insoles::IAfoAlignmentStrategy> strategy_;
    bool active_ = false;
    int pendingPoint_ = -1;
    std::array<bool, 3> placed_{};
    std::array<core::Vec3, 3> points_{};
    std::array<vtkSmartPointer<vtkActor>, 3> markers_;
};

} // namespace fendral::tools::insoles
