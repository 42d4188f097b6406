#pragma once

// Closed regions drawn on the working surface as loops of markers: presses add markers or
// close the loop (undoable marker commands), markers are dragged along the surface, a closed
// loop is finished into the list of regions, and a finished region is loaded again for
// editing, deleted or cleared with the others. The hole step and the helmet target's bump
// regions both draw with it; the owner names its hints and hears every change of the list and
// of the loop. GUI thread only.

#include "geometry/shellfeatures/HoleRegions.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::tools::crop {
class CropSpline;
} // namespace fendral::tools::crop

namespace fendral::tools {

struct MarkerLoopRegionsDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* view = nullptr;
    core::CommandManager* commandManager = nullptr;
    // The 3D view's main renderer, for picks whose event carries none (marker drags).
    vtkRenderer* renderer = nullptr;
    // Tells the view's input which loop marker is being dragged (-1 none).
    std::function<void(std::int32_t)> setGrabbedMarker;
};

// The owner's hint keys (translated when shown) and its listeners.
struct MarkerLoopRegionsOwner {
    const char* closedHint = "";
    const char* addedHint = "";
    const char* updatedHint = "";
    const char* enableModeHint = "";
    // The finished regions: how many, and which one is loaded for editing (-1 none).
    std::function<void(int count, int editingIndex)> listChanged;
    // Whether the loop being drawn is closed, and whether a finished region is loaded.
    std::function<void(bool closed, bool editing)> loopStateChanged;
    // A region was finished or deleted (not on clear, except clearAsStep).
    std::function<void()> regionsEdited;
    // Finishing, deleting and clearAsStep are history steps of their own (undo gives back
    // the list before; a loop loaded for editing does not survive an undo or redo). A
    // history that refuses the step leaves everything as it was.
    bool undoableList = false;
};

class MarkerLoopRegions {
public:
    using Point = std::array<double, 3>;

    static constexpr double kMarkerSize = 4.0;

    // One finished region: its outline as drawn, the mean of its marker centres, the marker
    // centres in id order (to load it again for editing) and its outline in the view.
    struct Region {
        vtkSmartPointer<vtkPolyData> outline;
        Point seed{0.0, 0.0, 0.0};
        std::vector<Point> markerPositions;
        vtkSmartPointer<vtkActor> outlineActor;
    };

    MarkerLoopRegions(MarkerLoopRegionsDeps deps, MarkerLoopRegionsOwner owner);
    ~MarkerLoopRegions();
    MarkerLoopRegions(const MarkerLoopRegions&) = delete;
    MarkerLoopRegions& operator=(const MarkerLoopRegions&) = delete;

    bool mode() const { return mode_; }
    void setMode(bool on) { mode_ = on; }
    // Mode off, no marker grabbed, the active tool back to none.
    void exitMode();

    // A press in region mode: grabs the marker under it, else edits the loop at the surface
    // point (insert or close).
    void onClicked(double x, double y, vtkRenderer* renderer);
    // Grabs the marker under a press in region mode.
    // A press on the first marker of an open loop grabs it too; released where it was pressed,
    // it closes the loop.
    void onGrabProbe(double x, double y, vtkRenderer* renderer);
    void updateClosingPreview(double x, double y, vtkRenderer* renderer);
    void addPoint(const Point& p, double markerSize);
    // Closes the open loop of at least 3 markers (undoable), in region mode.
    void closeLoop();
    void grabMarker(std::int32_t id);
    void dragMarker(std::int32_t id, double x, double y);
    void releaseMarker(std::int32_t id);
    void finish();
    void edit(int index);
    void remove(int index);
    // Removes every region and the loop, not as a history step.
    void clear();
    // With an undoable list: removing the regions is one history step (the loop goes as by
    // clear); otherwise clear().
    void clearAsStep();
    void resetLoop();

    // The finished regions (except the one loaded for editing) and the closed loop being
    // drawn, each with its own copy of the outline.
    std::vector<shellfeatures::RegionLoop> collectLoops() const;
    bool selectionEmpty() const;
    // Something drawn or kept: regions, a closed loop or markers.
    bool anything() const { return mode_ || !regions_.empty() || loopClosed_; }

    bool loopClosed() const { return loopClosed_; }
    std::int32_t grabbedMarker() const { return grabbedMarker_; }
    int editingIndex() const { return editingIndex_; }
    const std::vector<Region>& regions() const { return regions_; }
    crop::CropSpline* spline() const { return spline_.get(); }

    // Replaces the list (the history's steps): the outlines shown are the list's, a loaded
    // loop is dropped, and the owner hears of the change.
    void applyList(std::vector<Region> list);

private:
    // Runs the change from the current list to `after` as one history step.
    bool runListStep(std::vector<Region> after);
    void render();
    void hint(const char* key, int durationMs);
    void publishList();
    void publishLoopState();
    void setRouterGrabbedMarker(std::int32_t id);
    mesh::MarkerHandler* markers() const;
    std::vector<Point> markerCentres() const;
    void removeRegionActor(const Region& region);
    // An open loop of at least 3 markers whose first marker lies within a few pixels of the
    // display point.
    bool pressNearFirstMarker(double x, double y, vtkRenderer* renderer) const;
    bool isFirstMarker(std::int32_t id) const;

    MarkerLoopRegionsDeps deps_;
    MarkerLoopRegionsOwner owner_;
    bool mode_ = false;
    bool loopClosed_ = false;
    std::int32_t grabbedMarker_ = -1;
    double grabbedColour_[3] = {1.0, 1.0, 1.0};
    double grabbedOpacity_ = 1.0;
    // Where the grabbing press was (display pixels), and whether the pointer has left it.
    std::array<double, 2> grabPress_{0.0, 0.0};
    bool grabLeftPress_ = false;
    std::vector<Region> regions_;
    int editingIndex_ = -1;
    std::unique_ptr<crop::CropSpline> spline_;
    // Reached by the history's steps while this lives.
    std::shared_ptr<MarkerLoopRegions*> self_ = std::make_shared<MarkerLoopRegions*>(this);
};

} // namespace fendral::tools
