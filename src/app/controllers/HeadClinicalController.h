#pragma once

#include "app/controllers/ControllerDeps.h"
#include "tools/head/HeadSlicerOverlay.h"
#include "viewport/IHeadSliceEditing.h"

#include <QObject>
#include <QString>

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class vtkActor;
class vtkPolyData;
class vtkProp;
class vtkRenderer;

namespace fendral::tools::headanalysis {
class HeadAlignmentHandler;
class HeadSlicer;
struct HeadSlice;
} // namespace fendral::tools::headanalysis

namespace fendral::ui {
class HeadAlignmentTool;
class IHeadSlicerPanel;
} // namespace fendral::ui

namespace fendral::app {

// The controller of the head-scan measuring pages. It keeps horizontal slices of the
// working mesh "default" in the workspace's head slicer, draws a red ring per valid slice,
// shows a row per slice on the head-slicer page, fills an empty slicer around the widest
// circumference (the scan runs on a copy in the background; the slices are then added one
// per turn of the event loop), re-cuts every slice after a re-alignment and publishes the
// slice rows. It previews one slice from above (the head above it clipped away, its
// measurement lines and a legend shown, a read-out of the line under the pointer) and runs
// the head alignment page's requests: landmark requests, the landmark alignment command,
// rotation rings, translation gizmo, marker size and marker reset. Missing services, page,
// slicer or mesh are not errors: the operation stops or skips what needs them. Lives for
// the whole run; rebind hands it each workspace. GUI thread only.
class HeadClinicalController : public QObject, public viewport::IHeadSliceEditing {
    Q_OBJECT
public:
    using PanelProvider = std::function<ui::IHeadSlicerPanel*()>;

    explicit HeadClinicalController(QObject* parent = nullptr);

    void rebind(const ControllerDeps& deps) { deps_ = deps; }
    const ControllerDeps& deps() const { return deps_; }
    // The head-slicer page of the current workspace, asked at each use.
    void setSlicerPanelProvider(PanelProvider provider) { panelProvider_ = std::move(provider); }

    // The page's request: one undo step through the workspace's command manager (directly
    // without one, and for the slices it fills in by itself).
    void addSliceAt(double z);
    // Cuts and shows a slice at z, reusing preferredId when it is free; its id, or -1 when
    // none was added (no slicer or mesh, a slice already there, a cut that missed the head).
    int insertSlice(double z, int preferredId = -1);
    // Undo of an added slice: deletes it and announces the remaining rows.
    void takeBackSlice(double z);
    void removeSliceAt(double z);
    void moveSlice(double oldZ, double newZ);
    void autoPopulateSlicesIfEmpty();
    void clearSlices();
    void resetSlices() { clearSlices(); }
    void onAlignmentChanged();

    // Slice preview, legend and hover read-out.
    void focusSlice(double z);
    void endSlicePreview();
    void onEditModeToggled(bool enabled);
    void refreshSelectedSliceView() override;
    void setLegendEnabled(bool visible);
    void setOverlayVisible(const QString& key, bool visible);
    void toggleOverlayRow(const QString& key);
    void onHeadSlicerHoverMove(double x, double y);
    void onUnitChanged();
    void showCoordinateAxes(bool visible);
    void showPlanes(bool /*visible*/) { }

    // Head alignment page.
    void onHeadAlignmentRequested(bool enabled);
    void onHeadMarkerRequested(int markerType);
    void onHeadMarkerPlaced(int markerType);
    void performHeadAlignment();
    void onHeadRotationRingsToggled(bool enabled);
    void onTranslateModeToggled(bool enabled);
    void onMarkerSizeChanged(double size);
    void onResetMarkersRequested();
    void showWidgetAxes(bool visible);

    // Line editing of the previewed slice, for the interaction layer.
    std::int32_t selectedSliceId() const override { return selectedSliceId_; }
    bool lineEditingEnabled() const override { return editModeActive; }
    bool findSlice(std::int32_t sliceId, Slice& slice) const override;
    mesh::HeadSlicerSlot slicerSlot() const override;
    // Recomputes the volume table between the slices in the background; only the newest
    // request's table is shown.
    void updateAllVolumes();

    bool maxScanBusy() const { return maxScanBusy_; }

    // Set by the hub when a stored alignment was replayed: the next automatic alignment is
    // skipped once.
    bool skipNextAlignment = false;
    bool autoAlignEnabled = false;
    bool alignmentPerformed = false;
    // Whether the axes gizmo and the second head overlay are shown.
    bool axesShown = false;
    bool secondOverlayShown = false;
    double previewZ = 0.0;
    bool previewActive = false;
    bool legendEnabled = true;
    tools::headanalysis::SliceOverlayFlags overlays;
    bool editModeActive = false;
    // The text shown by the hover read-out, per measurement line of the previewed slice.
    const std::vector<std::pair<vtkSmartPointer<vtkProp>, QString>>& hoverLabels() const { return hoverLabels_; }
    // The legend last handed to the view: its title and rows.
    const QString& legendTitle() const { return legendTitle_; }
    const QVariantList& legendRows() const { return legendRows_; }

private:
    tools::headanalysis::HeadSlicer* slicer() const;
    ui::IHeadSlicerPanel* panel() const;
    vtkPolyData* defaultPolyData() const;
    void switchToSliceTool();
    int sliceAt(double z) const;
    void showSliceOnPage(ui::IHeadSlicerPanel* page, double z, const tools::headanalysis::HeadSlice& slice) const;
    void applyMaxScanResult(vtkPolyData* polyData, vtkMTimeType scannedModified, int heightMm, bool found);
    void addSlicesInSequence(std::vector<double> heights, size_t index);
    void publishSliceRows();
    // The view draws the scene again on its next paint.
    void render();
    vtkRenderer* renderer() const;
    vtkActor* defaultActor() const;
    ui::HeadAlignmentTool* alignmentPage() const;
    tools::headanalysis::HeadAlignmentHandler* headAlignmentHandler() const;
    void applyOverlayVisibility();
    void updateLegend();
    void publishHoverHidden();

    struct CameraSnapshot {
        double position[3] = {0.0, 0.0, 0.0};
        double focalPoint[3] = {0.0, 0.0, 0.0};
        double viewUp[3] = {0.0, 0.0, 1.0};
        bool parallel = false;
        double parallelScale = 1.0;
        double viewAngle = 30.0;
    };

    ControllerDeps deps_;
    PanelProvider panelProvider_;
    bool maxScanBusy_ = false;
    std::uint64_t volumeRequestId_ = 0;
    bool batchAddingSlices_ = false;
    int selectedSliceId_ = -1;
    bool previewCameraSaved_ = false;
    bool editCameraSaved_ = false;
    CameraSnapshot previewCamera_;
    CameraSnapshot editCamera_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    std::vector<std::pair<vtkSmartPointer<vtkProp>, QString>> hoverLabels_;
    vtkProp* hoveredProp_ = nullptr;
    QString legendTitle_;
    QVariantList legendRows_;
};

} // namespace fendral::app
