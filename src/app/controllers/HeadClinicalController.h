#pragma once

#include "app/controllers/ControllerDeps.h"

#include <QObject>

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <vector>

class vtkPolyData;

namespace fendral::tools::headanalysis {
class HeadSlicer;
} // namespace fendral::tools::headanalysis

namespace fendral::ui {
class IHeadSlicerPanel;
} // namespace fendral::ui

namespace fendral::app {

// The controller of the head-scan measuring pages. It keeps horizontal slices of the
// working mesh "default" in the workspace's head slicer, draws a red ring per valid slice,
// shows a row per slice on the head-slicer page, fills an empty slicer around the widest
// circumference (the scan runs on a copy in the background; the slices are then added one
// per turn of the event loop), re-cuts every slice after a re-alignment and publishes the
// slice rows. Missing services, page, slicer or mesh are not errors: the operation stops or
// skips what needs them. Lives for the whole run; rebind hands it each workspace.
// GUI thread only.
class HeadClinicalController : public QObject {
    Q_OBJECT
public:
    using PanelProvider = std::function<ui::IHeadSlicerPanel*()>;

    explicit HeadClinicalController(QObject* parent = nullptr);

    void rebind(const ControllerDeps& deps) { deps_ = deps; }
    const ControllerDeps& deps() const { return deps_; }
    // The head-slicer page of the current workspace, asked at each use.
    void setSlicerPanelProvider(PanelProvider provider) { panelProvider_ = std::move(provider); }

    void addSliceAt(double z);
    void removeSliceAt(double z);
    void moveSlice(double oldZ, double newZ);
    void autoPopulateSlicesIfEmpty();
    void clearSlices();
    void resetSlices() { clearSlices(); }
    void onAlignmentChanged();

    void endSlicePreview() { previewActive = false; }
    void focusSlice(double /*z*/) { }
    void refreshSelectedSliceView() { }
    void onHeadSlicerHoverMove(double /*x*/, double /*y*/) { }
    void onHeadMarkerPlaced(int /*markerType*/) { }
    // Recomputes the volume table between the slices in the background; only the newest
    // request's table is shown.
    void updateAllVolumes();

    bool maxScanBusy() const { return maxScanBusy_; }

    // Set by the hub when a stored alignment was replayed; the controller clears it.
    bool historyReplayed = false;
    // Whether the axes gizmo and the second head overlay are shown.
    bool axesShown = false;
    bool secondOverlayShown = false;
    // Negative when no slice is selected.
    int selectedSliceId = -1;
    bool lineEditing = false;
    double previewZ = 0.0;
    bool previewActive = false;

private:
    tools::headanalysis::HeadSlicer* slicer() const;
    ui::IHeadSlicerPanel* panel() const;
    vtkPolyData* defaultPolyData() const;
    void switchToSliceTool();
    int sliceAt(double z) const;
    void applyMaxScanResult(vtkPolyData* polyData, int heightMm, bool found);
    void addSlicesInSequence(std::vector<double> heights, size_t index);
    void publishSliceRows();
    void render();

    ControllerDeps deps_;
    PanelProvider panelProvider_;
    bool maxScanBusy_ = false;
    std::uint64_t volumeRequestId_ = 0;
    bool batchAddingSlices_ = false;
};

} // namespace fendral::app
