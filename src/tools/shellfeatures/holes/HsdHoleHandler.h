#pragma once

#include "core/commands/CommandManager.h"
#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/shellfeatures/HoleParams.h"
#include "geometry/shellfeatures/HoleRegions.h"
#include "mesh/PickLocators.h"
#include "tools/cutting/PatternCuttingService.h"
#include "tools/region/MarkerLoopRegions.h"
#include "tools/shellfeatures/ShellCutJob.h"
#include "tools/shellfeatures/lid/LidEvents.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

namespace fendral::tools::shellfeatures {

class VentSkinLocator;

using HoleCellSet = std::unordered_set<vtkIdType>;

// Lays out the holes on a prepared surface: the parameters, the cells holes may use (null:
// every cell) and the cells of each drawn region in region order. Called on the GUI thread
// for the preview and on the cut's worker thread for the apply, so it must be pure.
using HoleLayoutFunction =
    std::function<std::vector<PatternPoint>(vtkPolyData* surface, const HsdHoleParams& params,
                                            const HoleCellSet* allowed, const std::vector<HoleCellSet>& regionCells)>;
// Turns the working surface into the one the layout reads (triangles with normals).
using HoleSurfacePreparation = std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData* surface)>;

// The mesh the vents go into. A product whose working mesh is not the device (a helmet design,
// whose working mesh is the head scan until a target is committed) names its device mesh, or
// refuses while it has none.
struct VentCutTarget {
    std::string meshName = "default";
    std::string refusalKey; // not empty: nothing is cut; the status saying why
    // Records a cut of a mesh other than "default" as one undoable command; true when recorded.
    std::function<bool(vtkSmartPointer<vtkPolyData> cut)> commit;
    // Measures the cut surface on the cut's worker, before commit reads what it found on the
    // GUI thread (may be empty). Not called for a cancelled or failed cut.
    std::function<void(vtkPolyData* cut)> measureOnWorker;
};

// What the hole handler works with: the shell cut's dependencies, and for picking and
// dragging the region markers the view's renderer and its input's grabbed marker.
struct HsdHoleHandlerDeps : ShellCutDeps {
    // Where the vents go, asked at every preview and apply; empty: the working mesh.
    std::function<VentCutTarget()> ventTarget;
    // The 3D view's main renderer, for picks whose event carries none (marker drags).
    vtkRenderer* renderer = nullptr;
    // Tells the view's input which loop marker is being dragged (-1 none).
    std::function<void(std::int32_t)> setGrabbedMarker;
    // The lid's lock seats as planned now, asked while no lid has announced its seats (vents
    // laid out before the lid keep off where its locks will sit); empty: none.
    std::function<LidSeatPlan()> plannedLidSeats;
};

// The hole step of the helmet design. Lays out ventilation holes on the device mesh (the
// working mesh "default" unless the product names another) that shrink towards open edges and keep off the lid's lock
// seats, previews their outlines, and on apply cuts them through a copy of the shell in the background and replaces the
// mesh through one undoable command. On a closed solid the vents are laid out on its outward skin and cut through the
// whole wall, so the solid stays closed. The user may confine the holes to closed regions drawn on the surface as loops
// of markers (region mode); the loop's points and its closing are undoable marker commands. Driven by bus events,
// answered with HsdHole*Event. Everything except the cut runs on the GUI thread; while the cut runs the handler holds
// the apply gate and the command queue; its result comes back through the dispatcher only while the handler lives, and
// is dropped when the working mesh changed meanwhile.
class HsdHoleHandler : public core::ITool {
public:
    using Point = std::array<double, 3>;

    static constexpr const char* kGateLabel = "hsd_op_hole";
    static constexpr const char* kOperationName = "hsd_hole";
    static constexpr double kRegionMarkerSize = MarkerLoopRegions::kMarkerSize;

    using HoleRegion = MarkerLoopRegions::Region;

    explicit HsdHoleHandler(HsdHoleHandlerDeps deps);
    ~HsdHoleHandler() override;
    HsdHoleHandler(const HsdHoleHandler&) = delete;
    HsdHoleHandler& operator=(const HsdHoleHandler&) = delete;

    void subscribeToEvents();

    void activate() override;
    void deactivate() override;
    void execute() override { generatePreview(params_); }
    bool isActive() const override { return active_; }

    void generatePreview(const HsdHoleParams& params);
    void applyHoles();
    // Stops the running cut at its next stage (the surface preparation, the layout, each vent's
    // cut); it answers cancelled and the regions and preview stay. Nothing when no cut runs.
    void cancelCut();
    void clearPreview();

    // Region drawing.
    void exitRegionMode() { drawn_.exitMode(); }
    void onRegionClicked(double x, double y, vtkRenderer* renderer) { drawn_.onClicked(x, y, renderer); }
    void updateClosingPreview(double x, double y, vtkRenderer* renderer)
    {
        drawn_.updateClosingPreview(x, y, renderer);
    }
    void addRegionPoint(const Point& p, double markerSize) { drawn_.addPoint(p, markerSize); }
    void grabMarker(std::int32_t id) { drawn_.grabMarker(id); }
    void dragMarker(std::int32_t id, double x, double y) { drawn_.dragMarker(id, x, y); }
    void releaseMarker(std::int32_t id) { drawn_.releaseMarker(id); }
    void finishRegion() { drawn_.finish(); }
    void editRegion(int index) { drawn_.edit(index); }
    void deleteRegion(int index) { drawn_.remove(index); }
    void clearRegions() { drawn_.clear(); }
    void resetRegionLoop() { drawn_.resetLoop(); }
    std::vector<RegionLoop> collectRegionLoops() const { return drawn_.collectLoops(); }
    bool isRegionSelectionEmpty() const { return drawn_.selectionEmpty(); }

    // The layout and the surface it reads; replaceable (tests).
    void setLayoutFunctions(HoleSurfacePreparation prepare, HoleLayoutFunction layout);

    // State, for the wiring and tests.
    const HsdHoleParams& params() const { return params_; }
    bool seatsDefined() const { return seatsDefined_; }
    std::size_t previewActorCount() const { return previewActors_.size(); }
    bool regionMode() const { return drawn_.mode(); }
    bool loopClosed() const { return drawn_.loopClosed(); }
    std::int32_t grabbedMarker() const { return drawn_.grabbedMarker(); }
    int editingIndex() const { return drawn_.editingIndex(); }
    const std::vector<HoleRegion>& regions() const { return drawn_.regions(); }
    crop::CropSpline* spline() const { return drawn_.spline(); }
    bool holdsCommandQueue() const { return hold_.isHeld(); }
    // How many outward-skin locators the previews built: one per shell, however many previews
    // and applies it gets.
    int skinLocatorsBuilt() const { return skinLocatorsBuilt_; }
    // How many times the previews prepared a shell (closed-shell check, prepared surface and
    // outward skin): once per shell, however many previews it gets.
    int shellPreparationsBuilt() const { return shellPreparationsBuilt_; }
    // Waits for the running cut (tests); its answer still comes through the dispatcher.
    void waitForCut();

private:
    void startHoleCut(vtkPolyData* polyData, bool closedSolid);
    // holesCut and holesLeftOut: the vents the result holds and those the cut had to leave out.
    void onHoleCutFinished(vtkSmartPointer<vtkPolyData> result, bool cancelled, int holesCut, int holesLeftOut);
    void finishGateJob();
    void removePreviewActors();
    void render();
    void hint(const char* key, int durationMs);
    // The mesh the vents go into now: null with the key of the reason when there is none.
    vtkPolyData* ventPolyData(VentCutTarget& target, std::string& refusalKey) const;
    // The kept fold locator of that shell's outward skin when it was built for the shell as it
    // is now; null otherwise.
    std::shared_ptr<const VentSkinLocator> keptSkinLocator(vtkPolyData* shell) const;
    // The kept one, or one built on `skin` (the shell's outward skin) and kept in its place.
    std::shared_ptr<const VentSkinLocator> skinLocatorFor(vtkPolyData* shell, vtkPolyData* skin);
    // Whether the kept preparation, locator and closed-shell answer are of that shell as it is now.
    bool keptIsOf(vtkPolyData* shell) const;

    HsdHoleHandlerDeps deps_;
    bool subscribed_ = false;
    bool active_ = false;
    HsdHoleParams params_;
    bool seatsDefined_ = false;
    std::vector<LidLockPlacement> seatLocks_;
    std::vector<LidPolyline> seatSeamLines_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    bool previewShown_ = false;
    HoleSurfacePreparation prepareSurface_;
    HoleLayoutFunction layoutHoles_;

    // What the previews of one shell share: whether it is closed, the surface the layout reads
    // (prepared, or of a closed shell its outward skin) and the fold locator of that skin, which
    // the apply asks too. Its owner is the shell as it was when prepared (address, points and
    // polygons); the weak pointer keeps a later shell at a freed one's address from passing for
    // it. The locator is built by the first preview that filters, so it may be null while the
    // surface is kept.
    struct KeptSkinLocator {
        mesh::LocatorStamp shell;
        vtkWeakPointer<vtkPolyData> shellAlive;
        bool closedSolid = false;
        vtkSmartPointer<vtkPolyData> surface;
        std::shared_ptr<const VentSkinLocator> locator;
    };
    KeptSkinLocator keptSkin_;
    int skinLocatorsBuilt_ = 0;
    int shellPreparationsBuilt_ = 0;

    std::shared_ptr<std::atomic<bool>> cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> cutTask_;
    core::CommandManager::AsyncJobHold hold_;
    CutSourceStamp cutSource_;
    VentCutTarget cutTarget_; // of the running cut

    // Regions.
    MarkerLoopRegions drawn_;

    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
