#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/splint/GeometryStamp.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/region/RegionToolDeps.h"
#include "tools/splint/PatternRegionOverlay.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

class vtkActor;

namespace fendral::ui {
struct GeneratePatternForWholeObjectRequestedEvent;
}

namespace fendral::tools::splint {

using SplintToolDeps = RegionToolDeps;

// Ventilation openings through the working mesh ("default"). Generate lays the openings out on
// a worker (layoutOpenings over a deep copy) and shows one outline actor per opening; Apply cuts
// them on a worker (PatternCuttingService::cut) and commits the result as one undoable
// ApplyPatternCommand. Each result carries the parameters it was computed with (shape, half
// sizes) and the geometry stamp of the mesh it started from; it is taken only while the handler
// lives and the stamp still matches, otherwise it is reported stale. A second request of
// the same kind while one runs is dropped without an event; every other request ends in exactly
// one finished event. A refused command keeps the pattern and its preview and reports failure.
// A region request lays out over the points the overlay's curves enclose; where they enclose
// none (no curves yet, or bands that cover the surface) it lays out nothing, keeps the pattern
// shown and reports failure with the reason's text.
// Without a dispatcher both jobs run inside the request. The destructor cancels and waits.
// GUI thread only.
class SplintPatternHandler : public core::ITool {
public:
    explicit SplintPatternHandler(SplintToolDeps deps);
    ~SplintPatternHandler() override;

    // The first activation creates the region overlay and hands it to the view's input.
    void activate() override;
    // Removes the region curves' lines and markers; the pattern and its preview stay.
    void deactivate() override;
    void execute() override;
    bool isActive() const override { return overlay_ != nullptr; }

    void subscribeEvents();
    void onGeneratePatternRequested(const ui::GeneratePatternForWholeObjectRequestedEvent& request);
    void applyPattern();

    const std::vector<PatternPoint>& patternPoints() const { return patternPoints_; }
    int shapeSides() const { return shapeSides_; }
    double halfWidth() const { return halfWidth_; }
    double halfHeight() const { return halfHeight_; }
    std::size_t previewActorCount() const { return previewActors_.size(); }
    PatternRegionOverlay* regionOverlay() const { return overlay_.get(); }
    bool layoutRunning() const { return layoutRunning_.load(); }
    bool applyRunning() const { return applyRunning_.load(); }

private:
    struct LayoutJob;
    struct CutJob;
    void finishLayout(const std::shared_ptr<LayoutJob>& job);
    void finishCut(const std::shared_ptr<CutJob>& job);
    void clearPatternPreview();
    void clearRegionVisuals();
    void post(std::function<void()> step);
    void publishLayoutFinished(bool success, int count, const std::string& message);
    void publishApplyFinished(bool success, const std::string& message);

    SplintToolDeps deps_;
    std::unique_ptr<PatternRegionOverlay> overlay_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    std::vector<PatternPoint> patternPoints_;
    double halfWidth_ = 1.5;
    double halfHeight_ = 1.5;
    int shapeSides_ = 0;
    std::atomic<bool> layoutRunning_{false};
    std::atomic<bool> layoutCancel_{false};
    std::future<void> layoutTask_;
    std::atomic<bool> applyRunning_{false};
    std::atomic<bool> applyCancel_{false};
    std::future<void> applyTask_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::splint
