/*
 * Turns requests from the head slicing and alignment pages into changes to the slicer, the mesh,
 * the camera and the drawn actors, and reports the results to the page and the event bus. Callers
 * mostly name a slice by height; sliceAt maps that height to the slicer's id, which also keys the
 * ring layers. Single additions go through the command history, while automatic population inserts
 * directly and publishes once at its end. Scans and volume sums run on worker threads over copies
 * of the surface and answer on the application's thread. A preview keeps the earlier camera and
 * the shown actors until endSlicePreview puts the view back.
 */
#include "app/controllers/HeadClinicalController.h"

#include "app/controllers/HeadSliceAddCommand.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/head/MaxCircumferenceScan.h"
#include "geometry/head/SliceVolumes.h"
#include "mesh/Axes.h"
#include "mesh/AxesHandler.h"
#include "mesh/AxesTranslationGizmo.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/HeadLayer.h"
#include "mesh/HeadMarkerSizing.h"
#include "mesh/IMeshModule.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/SceneEvents.h"
#include "mesh/ViewCoordinates.h"
#include "mesh/commands/ApplyHeadAlignmentCommand.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadSlicerRows.h"
#include "ui/components/tools/IHeadSlicerPanel.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/HeadClinicalEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTemplate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <vtkActor.h>
#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkDataSet.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLineSource.h>
#include <vtkMatrix4x4.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace fendral::app {

namespace {

constexpr double kSameHeightMm = 0.001;
// After a placed landmark, the automatic alignment waits this long so the page can update.
constexpr int kAutoAlignDelayMs = 100;
// How near (display pixels) the pointer must come to a measurement line for its read-out.
constexpr double kHoverTolerancePx = 6.0;

vtkRenderer* rendererOf(viewport::VtkWidget* view)
{
    viewport::RenderingHandler* rendering = view ? view->mainRenderingHandler() : nullptr;
    return rendering ? rendering->renderer() : nullptr;
}

} // namespace

HeadClinicalController::HeadClinicalController(QObject* parent)
    : QObject(parent)
{ }

// Looked up afresh on each call, so no slicer pointer is kept across a rebind, and without a tool
// container the answer is null.
tools::headanalysis::HeadSlicer* HeadClinicalController::slicer() const
{
    return deps_.toolContainer ? deps_.toolContainer->ownedHandler<tools::headanalysis::HeadSlicer>() : nullptr;
}

ui::IHeadSlicerPanel* HeadClinicalController::panel() const
{
    // A provider, when set, replaces the toolbox lookup entirely: even a null from it is final.
    if (panelProvider_)
        return panelProvider_();
    workspace::Toolbox* toolbox = deps_.workspace ? deps_.workspace->toolbox() : nullptr;
    return toolbox ? toolbox->panelAs<ui::HeadSlicerTool>(QStringLiteral("head_slicer")) : nullptr;
}

// Returns a borrowed pointer to the surface of the mesh named "default", or null when a link on
// the way to it is absent. Code that needs the surface beyond the current call takes its own
// reference or copy.
vtkPolyData* HeadClinicalController::defaultPolyData() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    return mesh ? mesh->polyData.Get() : nullptr;
}

void HeadClinicalController::switchToSliceTool()
{
    if (deps_.toolManager)
        deps_.toolManager->setActiveTool(core::ToolHeadSlices);
}

int HeadClinicalController::sliceAt(double z) const
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer)
        return -1;
    // The first id within the tolerance wins. insertSlice refuses a height that is already taken,
    // so that this lookup stays unambiguous.
    for (int id : headSlicer->sliceIds()) {
        const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
        if (slice && std::fabs(slice->z - z) <= kSameHeightMm)
            return id;
    }
    return -1;
}

void HeadClinicalController::render()
{
    if (deps_.vtkWidget)
        deps_.vtkWidget->requestFrame();
}

void HeadClinicalController::showSliceOnPage(ui::IHeadSlicerPanel* page, double z,
                                             const tools::headanalysis::HeadSlice& slice) const
{
    namespace head = geometry::head;
    // A height that gives no usable cut is shown as zeros with default indices, so figures from an
    // earlier cut do not stay in the row.
    if (!slice.valid) {
        page->setSliceMetrics(z, 0, 0, 0, 0, 0, 0, 0);
        page->setSliceIndices(z, ui::HeadSliceIndices{});
        return;
    }
    page->setSliceMetrics(z, slice.ap, slice.ml, slice.diagonal1, slice.diagonal2, slice.rmin, slice.rmax,
                          slice.perimeter);
    ui::HeadSliceIndices indices;
    // All four widths must exceed the smallest width before an index is computed. One degenerate
    // measurement therefore withholds the whole set, and the page receives the structure with its
    // valid flag down.
    indices.valid = slice.ap > head::kSmallestWidthMm && slice.ml > head::kSmallestWidthMm &&
                    slice.diagonal1 > head::kSmallestWidthMm && slice.diagonal2 > head::kSmallestWidthMm;
    if (indices.valid) {
        indices.cephalicIndex = head::cephalicIndex(slice.ml, slice.ap);
        indices.cva = head::cranialVaultAsymmetry(slice.diagonal1, slice.diagonal2);
        indices.cvai = head::cranialVaultAsymmetryIndex(slice.diagonal1, slice.diagonal2);
        indices.cvaiClass = head::cvaiClass(indices.cvai);
    }
    page->setSliceIndices(z, indices);
}

void HeadClinicalController::addSliceAt(double z)
{
    // Outside a batch the addition is wrapped in a command, so it enters the history. During a
    // batch, or without a command manager, the slice is inserted directly and leaves no history
    // entry.
    if (deps_.commandManager && !batchAddingSlices_) {
        switchToSliceTool();
        deps_.commandManager->executeCommand(std::make_unique<HeadSliceAddCommand>(this, z));
        return;
    }
    insertSlice(z);
}

void HeadClinicalController::takeBackSlice(double z)
{
    // The removal itself publishes just the height that went; afterwards the slicer's remaining
    // slices are published too, so listeners can take over the whole set.
    removeSliceAt(z);
    if (deps_.bus) {
        if (tools::headanalysis::HeadSlicer* headSlicer = slicer())
            tools::headanalysis::publishHeadSlicerSlicesReady(headSlicer, deps_.bus);
    }
}

// Cuts the current surface at z and adds the ring, the page row and the volumes that go with it.
// Returns the slice's id, or -1 when there is no slicer or surface, the height is taken, or the
// cut is not valid. preferredId is handed on to the slicer.
int HeadClinicalController::insertSlice(double z, int preferredId)
{
    switchToSliceTool();
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    // With a slice at 10.0, a request for 10.0005 is refused as a duplicate, because two slices
    // that close could not be told apart by height.
    if (!headSlicer || sliceAt(z) >= 0)
        return -1;
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData)
        return -1;
    // The surface is handed over before each cut, so the slicer works on the present mesh even
    // when it was replaced since the last one.
    tools::headanalysis::setHeadSlicerMesh(*headSlicer, polyData, true);
    const int id = headSlicer->addSlice(z, preferredId);
    const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
    if (!slice || !slice->valid)
        return -1;

    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        auto layer = std::make_shared<mesh::HeadLayer>(z);
        layer->update(slice->contourPolyData);
        // The layer is stored under the slicer's id, which is how removal, moving and previewing
        // find the ring again. It is stored even when there is no view to draw it in.
        layers->layers[id] = layer;
        if (vtkRenderer* renderer = rendererOf(deps_.vtkWidget)) {
            renderer->AddActor(layer->mesh.actor);
            render();
        }
    }
    if (ui::IHeadSlicerPanel* page = panel()) {
        // The row must exist before updateAllVolumes runs, because the volume boundaries are read
        // from the page's own list of heights.
        page->addSliceRow(z);
        showSliceOnPage(page, z, *slice);
        // In a batch both the volumes and the published rows wait for the end of
        // addSlicesInSequence. Seven heights would otherwise start seven volume computations, of
        // which the last alone would count.
        if (!batchAddingSlices_)
            updateAllVolumes();
    }
    if (!batchAddingSlices_)
        publishSliceRows();
    return id;
}

void HeadClinicalController::removeSliceAt(double z)
{
    switchToSliceTool();
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer)
        return;
    const int id = sliceAt(z);
    if (id < 0)
        return;
    const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
    // The preview ends before anything is taken apart, while the slice's actors and ring still
    // exist. A match by id or by height is enough, so a preview of this slice is caught either
    // way.
    if (previewActive && (id == selectedSliceId_ || std::fabs(previewZ - z) <= kSameHeightMm))
        endSlicePreview();
    vtkRenderer* renderer = rendererOf(deps_.vtkWidget);
    if (renderer && slice) {
        // The slicer is asked for these actors before removeSlice, since the id is the means of
        // finding them and it is gone afterwards.
        for (const vtkSmartPointer<vtkActor>& actor : headSlicer->measurementActors(id)) {
            if (actor && renderer->HasViewProp(actor))
                renderer->RemoveViewProp(actor);
        }
    }
    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        const auto found = layers->layers.find(id);
        if (found != layers->layers.end()) {
            if (renderer && found->second)
                renderer->RemoveActor(found->second->mesh.actor);
            layers->layers.erase(found);
        }
    }
    headSlicer->removeSlice(id);
    // The row goes before the volumes are computed again; otherwise the removed height would still
    // count as a boundary.
    if (ui::IHeadSlicerPanel* page = panel())
        page->removeSliceRow(z);
    updateAllVolumes();
    render();
    if (deps_.bus)
        deps_.bus->publish(mesh::HeadSlicerSliceRemovedEvent{z});
}

void HeadClinicalController::moveSlice(double oldZ, double newZ)
{
    switchToSliceTool();
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer)
        return;
    const int id = sliceAt(oldZ);
    // The slice keeps its id when it moves, so its ring and a selection by id stay attached. When
    // the slicer turns down the new height, the ring and the page are left as they were.
    if (id < 0 || !headSlicer->setSliceHeight(id, newZ))
        return;
    const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
    if (!slice)
        return;
    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        const auto found = layers->layers.find(id);
        if (found != layers->layers.end() && found->second && slice->contourPolyData) {
            // The ring's geometry and its recorded height change together, and only when there is
            // a contour to draw.
            found->second->update(slice->contourPolyData);
            found->second->z = newZ;
        }
    }
    if (ui::IHeadSlicerPanel* page = panel(); page && slice->valid) {
        showSliceOnPage(page, newZ, *slice);
        updateAllVolumes();
    }
    render();
}

void HeadClinicalController::clearSlices()
{
    // Ended first, while the layers whose visibility it restores and the actors it detaches are
    // still known.
    if (previewActive)
        endSlicePreview();
    // The rings go with their slices even without a view, so none outlives its slice.
    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        if (vtkRenderer* renderer = rendererOf(deps_.vtkWidget)) {
            for (const auto& entry : layers->layers) {
                if (entry.second)
                    renderer->RemoveActor(entry.second->mesh.actor);
            }
        }
        layers->layers.clear();
    }
    if (tools::headanalysis::HeadSlicer* headSlicer = slicer()) {
        // Publishing comes after the clearing, so the slicer is already empty when its slices are
        // read.
        headSlicer->clearSlices();
        if (deps_.bus)
            tools::headanalysis::publishHeadSlicerSlicesReady(headSlicer, deps_.bus);
    }
    if (ui::IHeadSlicerPanel* page = panel())
        page->clearSlices();
    selectedSliceId_ = -1;
    previewZ = 0.0;
    render();
}

namespace {

// The scan reports the widest slice by its height above the head's lowest point; the slicer
// cuts at heights in the scene, so the slice is added at the cut's own height.
int widestCutHeight(const geometry::head::MaxCircumferenceScanResult& result)
{
    // The height becomes a whole number, halves going away from zero: a cut at 39.7 becomes 40.
    // applyMaxScanResult can then drop it as an exact duplicate of one of its fixed heights.
    return static_cast<int>(std::lround(result.slice.cutZ));
}

} // namespace

void HeadClinicalController::autoPopulateSlicesIfEmpty()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    vtkPolyData* polyData = defaultPolyData();
    // Population runs only into an empty slicer. maxScanBusy_ stays raised from here until the
    // last slice is added or the result is dropped, so a second request in between returns here.
    if (!deps_.toolContainer || !deps_.meshModule || maxScanBusy_ || !headSlicer || !headSlicer->sliceIds().empty() ||
        !polyData)
        return;
    maxScanBusy_ = true;
    if (ui::IHeadSlicerPanel* page = panel())
        page->setInfoText(core::Lang::s("hs_busy_max_scan"));

    // The wait is zero, so the GUI thread does not block here: a result that is already found is
    // used at once, and otherwise a scan is started below.
    const geometry::head::MaxCircumferenceScanResult ready =
        geometry::head::AutoMaxSliceScanner::instance().waitForResult(polyData, 0);
    if (ready.found) {
        applyMaxScanResult(polyData, polyData->GetMTime(), widestCutHeight(ready), true);
        return;
    }
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    // Two things identify the scanned surface later. The reference in scanned keeps the original
    // alive until the answer is handled, so its pointer stays comparable, and the modification
    // time shows whether its points were edited while the worker was busy.
    const vtkMTimeType modified = polyData->GetMTime();
    vtkSmartPointer<vtkPolyData> scanned = polyData;
    // The answers come back through the application object with a guard: Qt 6.4 delivers a
    // continuation to its context object even when that object was destroyed meanwhile.
    // The copy is the task's alone: VTK frees a polydata twice when its last two references
    // are released on two threads at once, and its collector may walk one the task is changing.
    QtConcurrent::run([copy = std::move(copy)]() { return geometry::head::scanMaxCircumference(copy); })
        .then(QCoreApplication::instance(),
              [alive = QPointer<HeadClinicalController>(this), scanned,
               modified](const geometry::head::MaxCircumferenceScanResult& result) {
                  // The result is stored even when the controller is gone, since it belongs to the
                  // surface and not to this object.
                  geometry::head::storeMaxCircumferenceResult(scanned, modified, result);
                  if (alive)
                      alive->applyMaxScanResult(scanned, modified, widestCutHeight(result), result.found);
              })
        .onFailed(QCoreApplication::instance(), [alive = QPointer<HeadClinicalController>(this)]() {
            // A scan that failed must not refuse every later population.
            if (!alive)
                return;
            alive->maxScanBusy_ = false;
            if (ui::IHeadSlicerPanel* page = alive->panel())
                page->setInfoText(QString());
        });
}

void HeadClinicalController::applyMaxScanResult(vtkPolyData* polyData, vtkMTimeType scannedModified, int heightMm,
                                                bool found)
{
    // A new surface can sit at the address of the scanned one, so the scan's own modification
    // time must match as well: a result for any other surface is stale.
    if (!deps_.meshModule || !polyData || defaultPolyData() != polyData || polyData->GetMTime() != scannedModified) {
        // Dropping a stale result also ends the busy state and its message; otherwise
        // autoPopulateSlicesIfEmpty would refuse from then on.
        maxScanBusy_ = false;
        if (ui::IHeadSlicerPanel* page = panel())
            page->setInfoText(QString());
        return;
    }
    std::vector<double> heights{0.0, 10.0, 20.0, 30.0, 40.0, 60.0};
    if (found)
        heights.push_back(heightMm);
    // Sorting puts equal heights side by side, which std::unique needs. A widest cut at 52 gives
    // seven heights with 52 between 40 and 60; one at 40 is dropped as a duplicate and leaves the
    // six fixed ones.
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    addSlicesInSequence(std::move(heights), 0);
}

// Adds one height per turn of the event loop, so the page can redraw its progress between two
// cuts. The index runs from 0 while the message counts from 1: index 0 of seven heights reads as 1
// and 7.
void HeadClinicalController::addSlicesInSequence(std::vector<double> heights, size_t index)
{
    if (index < heights.size()) {
        if (ui::IHeadSlicerPanel* page = panel()) {
            page->setInfoText(core::Lang::s("hs_busy_slices")
                                  .replace("%1", QString::number(index + 1))
                                  .replace("%2", QString::number(heights.size())));
        }
        // The flag is up for this one call and not across the timer, so a slice the user adds
        // between two turns still goes through the command history.
        batchAddingSlices_ = true;
        addSliceAt(heights[index]);
        batchAddingSlices_ = false;
        // The list moves from one turn to the next instead of being copied. The timer has this
        // controller as its context, so the sequence stops when the controller is destroyed.
        QTimer::singleShot(0, this, [this, heights = std::move(heights), index]() mutable {
            addSlicesInSequence(std::move(heights), index + 1);
        });
        return;
    }
    // The flag drops before the volumes are requested, because their answer clears the busy
    // message only when no population is running. The empty text comes first as well, since
    // updateAllVolumes writes its own message.
    maxScanBusy_ = false;
    if (ui::IHeadSlicerPanel* page = panel())
        page->setInfoText(QString());
    publishSliceRows();
    updateAllVolumes();
}

void HeadClinicalController::onAlignmentChanged()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    vtkPolyData* polyData = defaultPolyData();
    if (!deps_.toolContainer || !deps_.meshModule || !headSlicer || headSlicer->sliceIds().empty() || !polyData)
        return;
    // The slicer gets the surface again before the cuts below, so they are made through the
    // aligned points.
    tools::headanalysis::setHeadSlicerMesh(*headSlicer, polyData, true);
    const bool wasPreviewing = previewActive;
    const double previewHeight = previewZ;
    // The preview is closed while its slice still has the old cut, and reopened at the same height
    // after all slices are cut again. focusSlice then frames the new contour and saves the view
    // afresh.
    if (wasPreviewing)
        endSlicePreview();

    // Ids and heights are gathered before the first cut, so the loop below does not walk the
    // slicer's slices while it changes them.
    std::vector<std::pair<int, double>> heights;
    for (int id : headSlicer->sliceIds()) {
        if (const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id))
            heights.emplace_back(id, slice->z);
    }
    mesh::HeadLayerHandler* layers = deps_.meshModule->headLayerHandler();
    for (const auto& [id, z] : heights) {
        // Setting the unchanged height is what makes the slicer cut again on the new surface.
        headSlicer->setSliceHeight(id, z);
        const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
        if (!slice)
            continue;
        if (layers) {
            const auto found = layers->layers.find(id);
            if (found != layers->layers.end() && found->second) {
                // After alignment the head may no longer reach a height. Its ring is then hidden,
                // not removed, so a later alignment that reaches the height again can show it
                // under the same id.
                const bool drawable = slice->valid && slice->contourPolyData;
                if (drawable)
                    found->second->update(slice->contourPolyData);
                found->second->mesh.actor->SetVisibility(drawable);
            }
        }
        if (ui::IHeadSlicerPanel* page = panel())
            showSliceOnPage(page, z, *slice);
    }
    updateAllVolumes();
    if (deps_.bus)
        tools::headanalysis::publishHeadSlicerSlicesReady(headSlicer, deps_.bus);
    // Refocusing comes after the loop because it hides the rings of the other slices, while the
    // loop makes each drawable ring visible.
    if (wasPreviewing && previewHeight >= 0.0)
        focusSlice(previewHeight);
    render();
}

void HeadClinicalController::updateAllVolumes()
{
    ui::IHeadSlicerPanel* page = panel();
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!page || !headSlicer)
        return;
    vtkPolyData* polyData = defaultPolyData();
    if (polyData)
        tools::headanalysis::setHeadSlicerMesh(*headSlicer, polyData, true);
    const std::pair<double, double> zRange = headSlicer->zRange();
    // The boundaries come from the heights on the page together with the slicer's z range. Fewer
    // than two enclose no volume, so the table then gets the heights and empty columns without a
    // worker being started.
    const std::vector<double> heights = geometry::head::sliceVolumeBoundaries(page->sliceHeights(), zRange);
    if (heights.size() < 2) {
        page->setMetricsTable(heights, {}, {}, {}, {}, {});
        return;
    }
    if (!polyData)
        return;
    // The worker reads its own copy, so the GUI thread is free to edit or replace the surface
    // meanwhile.
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    // Running computations are not cancelled; they are numbered. If request 4 is still running
    // when request 5 starts, the answer to 4 finds volumeRequestId_ at 5 and is discarded, so a
    // slow old result cannot overwrite a newer one.
    const std::uint64_t request = ++volumeRequestId_;
    page->setInfoText(core::Lang::s("hs_busy_volumes"));
    QtConcurrent::run([copy, heights, zRange]() { return geometry::head::computeSliceVolumes(copy, heights, zRange); })
        .then(QCoreApplication::instance(),
              [alive = QPointer<HeadClinicalController>(this), request](const geometry::head::SliceVolumes& table) {
                  ui::IHeadSlicerPanel* current = alive ? alive->panel() : nullptr;
                  if (!current || request != alive->volumeRequestId_)
                      return;
                  current->setMetricsTable(table.heights, table.volumes, table.q1, table.q2, table.q3, table.q4);
                  // While a population is running the message line shows its progress, and this
                  // answer must not wipe it.
                  if (!alive->maxScanBusy_)
                      current->setInfoText(QString());
              });
}

void HeadClinicalController::publishSliceRows()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer || !deps_.bus)
        return;
    std::vector<core::HeadSlicerSliceRow> rows = headSlicer->sliceRows();
    // No event is sent for an empty set, so receivers of this one find at least one row in it.
    if (rows.empty())
        return;
    deps_.bus->publish(mesh::HeadSlicerSlicesReadyEvent{std::move(rows)});
}

vtkRenderer* HeadClinicalController::renderer() const
{
    return rendererOf(deps_.vtkWidget);
}

vtkActor* HeadClinicalController::defaultActor() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh("default") : nullptr;
    return mesh ? mesh->actor.Get() : nullptr;
}

ui::HeadAlignmentTool* HeadClinicalController::alignmentPage() const
{
    workspace::Toolbox* toolbox = deps_.workspace ? deps_.workspace->toolbox() : nullptr;
    return toolbox ? toolbox->panelAs<ui::HeadAlignmentTool>(QStringLiteral("head_align")) : nullptr;
}

tools::headanalysis::HeadAlignmentHandler* HeadClinicalController::headAlignmentHandler() const
{
    return deps_.toolContainer
               ? deps_.toolContainer->getTool<tools::headanalysis::HeadAlignmentHandler>(core::ToolHeadAlignment)
               : nullptr;
}

// ---- Slice preview, legend and hover read-out ----

void HeadClinicalController::applyOverlayVisibility()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    // Touches the selected slice alone, and only during a preview. Outside a preview the flags are
    // merely remembered; focusSlice applies them when the next slice is shown.
    if (!previewActive || selectedSliceId_ < 0 || !headSlicer)
        return;
    tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(selectedSliceId_);
    if (!slice || !slice->valid)
        return;
    const std::pair<vtkActor*, bool> props[] = {
        {slice->apLine.actor, overlays.ap},
        {slice->mlLine.actor, overlays.ml},
        {slice->diagonal1Line.actor, overlays.diagonal1},
        {slice->diagonal2Line.actor, overlays.diagonal2},
        {slice->rminLine.actor, overlays.rmin},
        {slice->rmaxLine.actor, overlays.rmax},
    };
    for (const auto& [actor, shown] : props) {
        if (actor)
            actor->SetVisibility(shown);
    }
}

void HeadClinicalController::updateLegend()
{
    if (!deps_.vtkWidget)
        return;
    // The legend needs both the user's switch and a running preview. In the other case empty text
    // is sent to the view as well, since otherwise the previous rows would stay on screen.
    if (legendEnabled && previewActive) {
        legendTitle_ = core::Lang::s("head_slicer_legend_title");
        legendRows_ = tools::headanalysis::sliceLegendRows(overlays);
    } else {
        legendTitle_.clear();
        legendRows_.clear();
    }
    deps_.vtkWidget->setHudLegend(legendTitle_, legendRows_);
}

void HeadClinicalController::setLegendEnabled(bool visible)
{
    legendEnabled = visible;
    updateLegend();
}

void HeadClinicalController::setOverlayVisible(const QString& key, bool visible)
{
    // A key without a matching flag gives null and changes nothing; the current flags are then
    // simply applied once more.
    if (bool* flag = tools::headanalysis::overlayFlag(overlays, key))
        *flag = visible;
    applyOverlayVisibility();
    updateLegend();
    render();
}

void HeadClinicalController::toggleOverlayRow(const QString& key)
{
    // The legend has rows under just these two conditions, so a toggle that arrives after the
    // preview ended is ignored.
    if (!legendEnabled || !previewActive)
        return;
    bool* flag = tools::headanalysis::overlayFlag(overlays, key);
    if (!flag)
        return;
    *flag = !*flag;
    applyOverlayVisibility();
    updateLegend();
    render();
}

void HeadClinicalController::showCoordinateAxes(bool visible)
{
    mesh::AxesHandler* axes = deps_.meshModule ? deps_.meshModule->axesHandler() : nullptr;
    vtkRenderer* view = renderer();
    if (axes && axes->axes && view) {
        vtkProp* prop = axes->axes->axesActor();
        // The membership tests make repeated calls harmless: the axes are not added twice, nor
        // removed when absent.
        if (visible && !view->HasViewProp(prop))
            view->AddViewProp(prop);
        else if (!visible && view->HasViewProp(prop))
            view->RemoveViewProp(prop);
        prop->SetVisibility(visible);
        // axesShown changes only when the axes could really be shown or hidden. ControllerHub
        // reads it to decide whether there are axes to clean up.
        axesShown = visible;
    }
    if (deps_.vtkWidget)
        render();
}

void HeadClinicalController::focusSlice(double z)
{
    // The page marks the height even when no slice or camera is found below and the view stays as
    // it is.
    if (ui::IHeadSlicerPanel* page = panel())
        page->setFocusedZ(z);
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer)
        return;
    const int id = sliceAt(z);
    tools::headanalysis::HeadSlice* slice = id >= 0 ? headSlicer->findSlice(id) : nullptr;
    vtkRenderer* view = renderer();
    vtkCamera* camera = view ? view->GetActiveCamera() : nullptr;
    if (!slice || !camera)
        return;

    // The view is saved only on entering the preview. When the user goes from the slice at 20 to
    // the one at 40, the saved camera is still the one from before the first, and that is the view
    // endSlicePreview returns to.
    if (!previewActive) {
        camera->GetPosition(previewCamera_.position);
        camera->GetFocalPoint(previewCamera_.focalPoint);
        camera->GetViewUp(previewCamera_.viewUp);
        previewCameraSaved_ = true;
    }
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const bool hasContour = slice->contourPolyData && slice->contourPolyData->GetNumberOfPoints() > 0;
    if (hasContour)
        slice->contourPolyData->GetBounds(bounds);
    // The distance follows from the contour's width in x and in y and the camera's view angle.
    // Without a contour the extents are zero and hasContour tells the helper so.
    const double distance = tools::headanalysis::slicePreviewDistance(hasContour, bounds[1] - bounds[0],
                                                                      bounds[3] - bounds[2], camera->GetViewAngle());
    // The camera looks straight down on the slice's centre with y pointing up. For a centre of (2,
    // -3), a height of 40 and a distance of 300 it stands at (2, -3, 340) and looks at (2, -3,
    // 40).
    camera->SetPosition(slice->center[0], slice->center[1], slice->z + distance);
    camera->SetFocalPoint(slice->center[0], slice->center[1], slice->z);
    camera->SetViewUp(0.0, 1.0, 0.0);

    // The page's check box is set along with the axes, so it does not claim that they are still
    // shown.
    showCoordinateAxes(false);
    if (ui::IHeadSlicerPanel* page = panel())
        page->setCoordinateAxesChecked(false);

    if (vtkActor* head = defaultActor()) {
        if (vtkMapper* mapper = head->GetMapper()) {
            // VTK keeps the side the plane's normal points to, so this one hides the head above
            // the slice. The extra 0.5 leaves the cut itself in sight: a slice at 40 keeps the
            // surface up to 40.5. Old planes go first, or the plane of a lower slice would keep
            // cutting the head after a move upwards.
            mapper->RemoveAllClippingPlanes();
            vtkNew<vtkPlane> keepBelow;
            keepBelow->SetOrigin(0.0, 0.0, slice->z + 0.5);
            keepBelow->SetNormal(0.0, 0.0, -1.0);
            mapper->AddClippingPlane(keepBelow);
        }
    }

    // The lines of all slices leave the view before the selected ones are added, so focusing the
    // same slice twice does not add its actors twice.
    for (int other : headSlicer->sliceIds()) {
        for (const vtkSmartPointer<vtkActor>& actor : headSlicer->measurementActors(other)) {
            if (actor && view->HasViewProp(actor))
                view->RemoveViewProp(actor);
        }
    }
    previewActors_.clear();
    for (const vtkSmartPointer<vtkActor>& actor : headSlicer->measurementActors(id)) {
        if (!actor)
            continue;
        view->AddActor(actor);
        // Holding references lets endSlicePreview detach exactly these actors, even if the slicer
        // has since given the slice other ones.
        previewActors_.push_back(actor);
    }

    // This state is set before the updates below, because updateLegend and applyOverlayVisibility
    // both look at previewActive, and the second also at the selected id.
    selectedSliceId_ = id;
    previewZ = z;
    previewActive = true;
    hoverLabels_ = headSlicer->buildLabels(id);
    // A line of the previously shown slice must not count as the one under the pointer.
    hoveredProp_ = nullptr;

    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        for (const auto& [layerId, layer] : layers->layers) {
            // The other rings are hidden, not removed; endSlicePreview makes them visible again.
            if (layer)
                layer->mesh.actor->SetVisibility(layerId == selectedSliceId_);
        }
    }
    updateLegend();
    applyOverlayVisibility();
    switchToSliceTool();
    // The camera has jumped, so its near and far planes are fitted again; with the old ones parts
    // of the scene could be cut off.
    view->ResetCameraClippingRange();
    render();
}

void HeadClinicalController::publishHoverHidden()
{
    // Sends the hiding event only when a read-out is showing, so ending a preview without one
    // stays silent on the bus.
    if (hoveredProp_ && deps_.bus)
        deps_.bus->publish(viewport::HeadSlicerHoverInfoEvent{false, std::string(), 0.0, 0.0});
    hoveredProp_ = nullptr;
}

// Undoes focusSlice and edit mode together: clipping, measurement lines, rings, cursor, interactor
// state and camera. It is also called with no preview running, so the steps test what is really
// there and note in viewChanged whether a new frame is needed.
void HeadClinicalController::endSlicePreview()
{
    vtkRenderer* view = renderer();
    vtkCamera* camera = view ? view->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    const bool wasPreviewing = previewActive;
    // Every step change ends the preview: the view is drawn again only when it changed.
    bool viewChanged = wasPreviewing || editModeActive;
    if (ui::IHeadSlicerPanel* page = panel())
        page->setFocusedZ(-1.0);
    vtkActor* head = defaultActor();
    if (vtkMapper* mapper = head ? head->GetMapper() : nullptr) {
        vtkPlaneCollection* planes = mapper->GetClippingPlanes();
        viewChanged = viewChanged || (planes && planes->GetNumberOfItems() > 0);
        mapper->RemoveAllClippingPlanes();
    }

    const auto removeShown = [view, &viewChanged](const vtkSmartPointer<vtkActor>& actor) {
        if (actor && view->HasViewProp(actor)) {
            view->RemoveViewProp(actor);
            viewChanged = true;
        }
    };
    // The remembered list names the shown actors directly. When it is empty, the actors of each
    // slice are tested against the view instead, so lines left there are still found.
    if (!previewActors_.empty()) {
        for (const vtkSmartPointer<vtkActor>& actor : previewActors_)
            removeShown(actor);
        previewActors_.clear();
    } else if (tools::headanalysis::HeadSlicer* headSlicer = slicer()) {
        for (int id : headSlicer->sliceIds()) {
            for (const vtkSmartPointer<vtkActor>& actor : headSlicer->measurementActors(id))
                removeShown(actor);
        }
    }
    selectedSliceId_ = -1;
    previewZ = 0.0;
    previewActive = false;
    hoverLabels_.clear();
    // Sent before a later preview can reuse hoveredProp_, so the read-out does not outlive the
    // line it describes.
    publishHoverHidden();
    updateLegend();
    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        for (const auto& entry : layers->layers) {
            if (entry.second && !entry.second->mesh.actor->GetVisibility()) {
                entry.second->mesh.actor->SetVisibility(true);
                viewChanged = true;
            }
        }
    }

    // Kept in a local because the flag is cleared before the cursor is dealt with. Of the edit
    // camera just the view angle and projection are restored here; after a preview, position and
    // direction come from the view saved by focusSlice, further down.
    const bool wasEditing = editModeActive;
    if (editModeActive && editCameraSaved_) {
        camera->SetViewAngle(editCamera_.viewAngle);
        camera->SetParallelProjection(editCamera_.parallel);
        if (editCamera_.parallel)
            camera->SetParallelScale(editCamera_.parallelScale);
    }
    editModeActive = false;
    editCameraSaved_ = false;
    if (viewport::CustomInteractorStyle* style = deps_.vtkWidget->interactorStyle()) {
        style->setSlicePreviewActive(false);
        style->setSlicerLineGrabbed(false);
    }
    if (wasEditing)
        deps_.vtkWidget->unsetCursor();

    if (wasPreviewing) {
        // With a saved view the user gets it back unchanged. Without one the camera takes a fixed
        // pose on the negative y side with z up, and ResetCamera then moves it so that the scene
        // fits.
        if (previewCameraSaved_) {
            camera->SetPosition(previewCamera_.position);
            camera->SetFocalPoint(previewCamera_.focalPoint);
            camera->SetViewUp(previewCamera_.viewUp);
        } else {
            camera->SetPosition(0.0, -400.0, 200.0);
            camera->SetFocalPoint(0.0, 0.0, 100.0);
            camera->SetViewUp(0.0, 0.0, 1.0);
            view->ResetCamera();
        }
    }
    previewCameraSaved_ = false;
    if (!viewChanged)
        return;
    // One drawing: a page that resizes the view after this is drawn afresh by the view itself.
    view->ResetCameraClippingRange();
    render();
}

void HeadClinicalController::onEditModeToggled(bool enabled)
{
    editModeActive = enabled;
    if (!deps_.vtkWidget)
        return;
    vtkRenderer* view = renderer();
    vtkCamera* camera = view ? view->GetActiveCamera() : nullptr;
    if (camera && enabled) {
        // The projection, scale and view angle are saved along with the pose, since edit mode
        // switches to parallel projection and leaving it must undo that as well.
        camera->GetPosition(editCamera_.position);
        camera->GetFocalPoint(editCamera_.focalPoint);
        camera->GetViewUp(editCamera_.viewUp);
        editCamera_.parallel = camera->GetParallelProjection() != 0;
        editCamera_.parallelScale = camera->GetParallelScale();
        editCamera_.viewAngle = camera->GetViewAngle();
        editCameraSaved_ = true;
        double halfSide = 0.0;
        if (vtkPolyData* polyData = defaultPolyData()) {
            double bounds[6];
            polyData->GetBounds(bounds);
            // Half of the largest extent sizes the whole set-up. A head of 150 by 190 by 220 gives
            // 110, so the camera stands 275 above the origin and the parallel scale is 132. VTK
            // takes that scale as half the viewport's height, which leaves a margin of a fifth
            // around the head.
            halfSide = 0.5 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
        }
        // Without a surface, or with one of no extent, a fixed size takes over; a scale of zero
        // would show nothing.
        if (halfSide < 1e-6)
            halfSide = 200.0;
        // Editing during a preview stays centred on the previewed height; otherwise the view is
        // centred on height zero.
        const double origin = previewActive ? previewZ : 0.0;
        camera->SetFocalPoint(0.0, 0.0, origin);
        camera->SetPosition(0.0, 0.0, origin + 2.5 * halfSide);
        camera->SetViewUp(0.0, 1.0, 0.0);
        camera->SetParallelProjection(true);
        camera->SetParallelScale(1.2 * halfSide);
    } else if (camera && editCameraSaved_) {
        // This path restores the complete saved camera, and only once: the flag drops afterwards,
        // so a repeated switch-off leaves the camera alone.
        camera->SetPosition(editCamera_.position);
        camera->SetFocalPoint(editCamera_.focalPoint);
        camera->SetViewUp(editCamera_.viewUp);
        camera->SetViewAngle(editCamera_.viewAngle);
        camera->SetParallelProjection(editCamera_.parallel);
        if (editCamera_.parallel)
            camera->SetParallelScale(editCamera_.parallelScale);
        editCameraSaved_ = false;
    }
    if (viewport::CustomInteractorStyle* style = deps_.vtkWidget->interactorStyle()) {
        style->setSlicePreviewActive(enabled);
        // A line still held when the mode ends is let go, so that later pointer moves do not go on
        // dragging it.
        if (!enabled)
            style->setSlicerLineGrabbed(false);
    }
    if (enabled)
        deps_.vtkWidget->setCursor(Qt::OpenHandCursor);
    else
        deps_.vtkWidget->unsetCursor();
    render();
}

// Brings the page and the view up to date with the selected slice after it changed without a new
// focus; ControllerHub calls it from the session's slice history callback. The camera and the
// clipping plane are left alone.
void HeadClinicalController::refreshSelectedSliceView()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    ui::IHeadSlicerPanel* page = panel();
    if (!previewActive || selectedSliceId_ < 0 || !headSlicer || !page)
        return;
    const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(selectedSliceId_);
    if (!slice || !slice->valid)
        return;
    showSliceOnPage(page, slice->z, *slice);
    // The labels are keyed by the line actors and hold finished text, so both would be out of date
    // after the slice changed.
    hoverLabels_ = headSlicer->buildLabels(selectedSliceId_);
    applyOverlayVisibility();
    if (deps_.vtkWidget) {
        render();
    }
}

void HeadClinicalController::onHeadSlicerHoverMove(double x, double y)
{
    vtkRenderer* view = renderer();
    if (!deps_.bus || !previewActive || hoverLabels_.empty() || !view)
        return;
    // The line under the pointer, found on screen within a few pixels of its drawn
    // segment: a thin line is hard to hit exactly, and the head's surface must not hide it.
    std::vector<tools::headanalysis::ScreenSegment> segments;
    // Filled in step with segments, so the index of the nearest segment also finds its actor here.
    // A line that is skipped must be missing from both.
    std::vector<vtkProp*> props;
    for (const auto& entry : hoverLabels_) {
        auto* line = vtkActor::SafeDownCast(entry.first);
        // Lines switched off in the legend are passed over, so the pointer does not bring up
        // figures for something that cannot be seen.
        vtkDataSet* points =
            line && line->GetVisibility() && line->GetMapper() ? line->GetMapper()->GetInput() : nullptr;
        if (!points || points->GetNumberOfPoints() < 2)
            continue;
        // The first and last points of the line are projected to display pixels, the unit in which
        // the pointer position and the tolerance are compared with them.
        core::Vec3 ends[2];
        for (int k = 0; k < 2; ++k)
            ends[k] = mesh::worldToDisplay(view, points->GetPoint(k == 0 ? 0 : points->GetNumberOfPoints() - 1));
        segments.push_back({ends[0][0], ends[0][1], ends[1][0], ends[1][1]});
        props.push_back(entry.first);
    }
    const int nearest = tools::headanalysis::nearestScreenSegment(segments, x, y, kHoverTolerancePx);
    vtkProp* picked = nearest >= 0 ? props[static_cast<size_t>(nearest)] : nullptr;
    // An event goes out only when the line under the pointer changes. Moving along one line, or
    // across empty space, publishes nothing further.
    if (picked == hoveredProp_)
        return;
    for (const auto& [prop, text] : hoverLabels_) {
        if (picked && prop.Get() == picked) {
            hoveredProp_ = picked;
            deps_.bus->publish(viewport::HeadSlicerHoverInfoEvent{true, text.toStdString(), x, y});
            return;
        }
    }
    hoveredProp_ = nullptr;
    deps_.bus->publish(viewport::HeadSlicerHoverInfoEvent{false, std::string(), x, y});
}

void HeadClinicalController::onUnitChanged()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    // The label texts are built again for the new unit. Hiding the read-out below also forgets the
    // hovered line, so the next pointer move over it counts as a change and publishes the new
    // text.
    if (previewActive && selectedSliceId_ >= 0 && headSlicer)
        hoverLabels_ = headSlicer->buildLabels(selectedSliceId_);
    publishHoverHidden();
}

bool HeadClinicalController::findSlice(std::int32_t sliceId, Slice& slice) const
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    const tools::headanalysis::HeadSlice* found = headSlicer ? headSlicer->findSlice(sliceId) : nullptr;
    // An unknown or invalid slice returns false before the output is touched, so the caller's
    // structure keeps its values.
    if (!found || !found->valid)
        return false;
    slice.height = found->z;
    slice.centre[0] = found->center[0];
    slice.centre[1] = found->center[1];
    // The positions carry the meaning: entry 0 is deliberately null, rmax is at 1, ap at 3 and the
    // second diagonal at 6. The actors are borrowed from the slicer.
    slice.lines = {nullptr,
                   found->rmaxLine.actor,
                   found->rminLine.actor,
                   found->apLine.actor,
                   found->mlLine.actor,
                   found->diagonal1Line.actor,
                   found->diagonal2Line.actor};
    return true;
}

mesh::HeadSlicerSlot HeadClinicalController::slicerSlot() const
{
    // The returned function may outlive this controller, and the guarded pointer then makes it
    // answer null. It asks for the slicer at each call, so it also follows a rebind.
    QPointer<const HeadClinicalController> self(this);
    return [self]() -> mesh::IHeadSlicer* { return self ? self->slicer() : nullptr; };
}

// ---- Head alignment page ----

void HeadClinicalController::onHeadAlignmentRequested(bool enabled)
{
    autoAlignEnabled = enabled;
    if (!enabled)
        return;
    if (deps_.toolManager)
        deps_.toolManager->setActiveTool(core::ToolHeadAlignment);
    // An explicit request must not be swallowed by a skip left over from a replayed alignment.
    skipNextAlignment = false;
    performHeadAlignment();
}

void HeadClinicalController::onHeadMarkerRequested(int markerType)
{
    if (deps_.bus)
        deps_.bus->publish(viewport::HeadMarkerRequestedEvent{markerType});
    if (!deps_.toolContainer)
        return;
    // The handler is told which landmark comes next, so that the following placement is taken as
    // that type.
    if (auto* handler = headAlignmentHandler())
        handler->setPendingHeadMarkerType(markerType);
    if (deps_.meshModule && deps_.commandManager && deps_.vtkWidget && deps_.toolManager &&
        deps_.toolManager->activeTool() != core::ToolHeadAlignment)
        deps_.toolManager->setActiveTool(core::ToolHeadAlignment);
}

void HeadClinicalController::onHeadMarkerPlaced(int markerType)
{
    // A call from another thread is queued to the controller's own one and starts over there,
    // because the rest works on pages, timers and scene objects that belong to it.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, markerType]() { onHeadMarkerPlaced(markerType); }, Qt::QueuedConnection);
        return;
    }
    // The page is told on the next turn of the event loop, after the current event has been
    // handled. With the page as the timer's context the call is dropped if the page is destroyed
    // first.
    if (ui::HeadAlignmentTool* page = alignmentPage())
        QTimer::singleShot(0, page, [page]() { page->onMarkerPlaced(); });
    // Ears placed left for right show as soon as the three landmarks are there, not first
    // when Align turns the head over.
    auto* handler = headAlignmentHandler();
    mesh::HeadMarkerHandler* markers = deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr;
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* head = meshes ? meshes->getMesh("default") : nullptr;
    if (handler && markers && head && head->polyData)
        handler->checkLandmarkSides(head->polyData, *markers);
    if (autoAlignEnabled) {
        QTimer::singleShot(kAutoAlignDelayMs, this, [this]() {
            // The tool is tested when the delay is over, not when the landmark was placed, because
            // the user may have left the alignment tool in between.
            if (deps_.toolManager && deps_.toolManager->activeTool() == core::ToolHeadAlignment)
                performHeadAlignment();
        });
    }
}

void HeadClinicalController::performHeadAlignment()
{
    // The flag works once. ControllerHub raises it when an alignment is replayed from the history,
    // so the call that follows does not issue a second alignment on top of it.
    if (skipNextAlignment) {
        skipNextAlignment = false;
        return;
    }
    auto* handler = headAlignmentHandler();
    if (!handler || !deps_.meshModule || !deps_.commandManager)
        return;
    if (deps_.toolManager && deps_.toolManager->activeTool() != core::ToolHeadAlignment)
        deps_.toolManager->setActiveTool(core::ToolHeadAlignment);
    if (!handler->isActive())
        handler->activate();
    mesh::HeadMarkerHandler* markers = deps_.meshModule->headMarkerHandler();
    if (deps_.vtkWidget) {
        // The handler is given the current workspace's objects before each alignment, so that it
        // does not work with those of an earlier one.
        handler->setCommandManager(deps_.commandManager);
        handler->setMeshModule(deps_.meshModule);
        handler->setSceneView(deps_.vtkWidget->sceneView());
        handler->setBodyPreview(&deps_.vtkWidget->bodyPreview());
        handler->setHeadMarkerHandler(markers);
    }
    // Three landmarks are needed to align the head; with fewer, nothing is issued and the history
    // is untouched.
    if (!markers || markers->markers.size() < 3)
        return;
    mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
    mesh::Mesh* head = meshes ? meshes->getMesh("default") : nullptr;
    if (!head || !head->polyData)
        return;
    // A ring rotation that is only previewed through the actor goes into the points first,
    // so the landmarks and the surface are aligned in the same frame.
    if (auto* previewed = vtkTransform::SafeDownCast(head->actor->GetUserTransform())) {
        // Writes the turned points back into the same polydata object, so mappers and other
        // holders of it keep a valid pointer and see the change through its modification time.
        auto bake = [previewed](vtkPolyData* polyData) {
            vtkNew<vtkTransformPolyDataFilter> filter;
            filter->SetInputData(polyData);
            filter->SetTransform(previewed);
            filter->Update();
            polyData->DeepCopy(filter->GetOutput());
            polyData->Modified();
        };
        bake(head->polyData);
        for (const std::shared_ptr<mesh::HeadMarker>& marker : markers->markers) {
            if (!marker || !marker->mesh || !marker->mesh->polyData)
                continue;
            bake(marker->mesh->polyData);
            if (marker->mesh->mapper)
                marker->mesh->mapper->Modified();
            // The marker's points now contain the rotation, so its actor must lose the transform.
            // A turn of 10 degrees left on both would be drawn as 20.
            marker->mesh->actor->SetUserTransform(nullptr);
            marker->mesh->actor->SetPosition(0.0, 0.0, 0.0);
        }
        // Cleared last: the actor's reference may be the one that keeps the transform alive, and
        // the markers above still need it.
        head->actor->SetUserTransform(nullptr);
    }
    auto command = std::make_unique<mesh::ApplyHeadAlignmentCommand>(
        handler, deps_.meshModule, markers, deps_.vtkWidget ? deps_.vtkWidget->sceneView() : nullptr,
        deps_.vtkWidget ? &deps_.vtkWidget->bodyPreview() : nullptr);
    // A refused alignment (landmarks that would turn the head over) runs but is not recorded:
    // only the history's new top tells that the head was aligned.
    const core::ICommand* issued = command.get();
    deps_.commandManager->executeCommand(std::move(command));
    const auto& undo = deps_.commandManager->undoStack();
    // The pointer serves as an identity only and is not dereferenced, since a command that was not
    // recorded may already be destroyed.
    if (undo.empty() || undo.back().get() != issued) {
        if (ui::HeadAlignmentTool* page = alignmentPage())
            page->resetAlignToggle();
        return;
    }
    // From here on the alignment is known to be in the history, so listeners are not told of one
    // that was refused.
    if (deps_.bus)
        deps_.bus->publish(mesh::AlignmentOperationCompletedEvent{});
    if (deps_.vtkWidget) {
        // The camera is fitted on the next turn of the event loop, once the command and the event
        // above are finished, and not at all if the view is gone by then.
        QTimer::singleShot(0, deps_.vtkWidget, [widget = QPointer<viewport::VtkWidget>(deps_.vtkWidget)]() {
            if (widget)
                widget->resetCameraToScene();
        });
        alignmentPerformed = true;
    }
    if (ui::HeadAlignmentTool* page = alignmentPage())
        page->resetAlignToggle();
}

void HeadClinicalController::onHeadRotationRingsToggled(bool enabled)
{
    vtkRenderer* view = renderer();
    if (!deps_.meshModule || !deps_.vtkWidget || !view)
        return;
    if (deps_.toolManager && deps_.toolManager->activeTool() != core::ToolHeadAlignment)
        deps_.toolManager->setActiveTool(core::ToolHeadAlignment);
    auto* handler = headAlignmentHandler();
    if (!handler)
        return;
    viewport::CustomInteractorStyle* style = deps_.vtkWidget->interactorStyle();
    mesh::HeadMarkerHandler* markers = deps_.meshModule->headMarkerHandler();
    if (enabled) {
        vtkActor* head = defaultActor();
        // The handler gets the actor to turn and the landmarks before the rings are created, so
        // the rings act on the current head.
        if (head)
            handler->setTargetActor(head);
        handler->setHeadMarkerHandler(markers);
        handler->createRotationRings(deps_.vtkWidget->renderWindow()->GetInteractor(), view);
        if (style) {
            // The picker holds the renderer weakly: once the view is destroyed it answers -1,
            // meaning no ring, without calling the handler.
            style->ringPicker = [handler, view = vtkWeakPointer<vtkRenderer>(view)](int x, int y) {
                return view ? handler->pickRotationRing(x, y, view) : -1;
            };
            style->headAlignmentTool = handler;
            style->ringOverlayRenderer = view;
            style->headMarkerHandler = markers;
        }
    } else {
        handler->removeRotationRings();
        if (style) {
            // All that was given to the style is taken back, and a ring still held is released, so
            // later mouse events no longer reach the removed rings.
            style->ringPicker = nullptr;
            style->headAlignmentTool = nullptr;
            style->ringOverlayRenderer = nullptr;
            style->headMarkerHandler = nullptr;
            style->setGrabbedHeadAlignmentRing(-1);
        }
    }
    render();
}

void HeadClinicalController::onTranslateModeToggled(bool enabled)
{
    if (!deps_.vtkWidget)
        return;
    deps_.vtkWidget->setInteractorSubMode(enabled);
    mesh::AxesHandler* axes = deps_.meshModule ? deps_.meshModule->axesHandler() : nullptr;
    vtkRenderer* view = renderer();
    if (!axes || !view)
        return;
    // The plain axes are taken out in either direction, so they are not drawn over the arrows of
    // the gizmo.
    if (axes->axes && view->HasViewProp(axes->axes->axesActor()))
        view->RemoveViewProp(axes->axes->axesActor());
    viewport::CustomInteractorStyle* style = deps_.vtkWidget->interactorStyle();
    if (enabled) {
        if (vtkActor* head = defaultActor()) {
            // The gizmo is made on first use and then kept. Detaching before attaching means that
            // switching the mode on twice does not leave a first set of arrows behind.
            if (!axes->translationGizmo)
                axes->translationGizmo = std::make_unique<mesh::AxesTranslationGizmo>();
            axes->translationGizmo->detach();
            axes->translationGizmo->attach(view, head);
        }
        // The style drags the arrows; each drag ends in one translation command.
        if (style)
            style->axesTranslateDrag.setGizmo(axes->translationGizmo.get());
    } else {
        // The style lets go of the gizmo before it is detached, so no drag can act on arrows that
        // have left the view.
        if (style)
            style->axesTranslateDrag.setGizmo(nullptr);
        if (axes->translationGizmo)
            axes->translationGizmo->detach();
    }
    render();
}

void HeadClinicalController::onMarkerSizeChanged(double size)
{
    mesh::HeadMarkerHandler* markers = deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr;
    if (!markers)
        return;
    mesh::setMarkerSize(*markers, size);
    if (deps_.vtkWidget)
        render();
}

void HeadClinicalController::onResetMarkersRequested()
{
    mesh::HeadMarkerHandler* markers = deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr;
    if (!markers)
        return;
    // The actors leave the view before the list is cleared, because the list is how they are
    // found. Without a view the landmarks are still cleared.
    if (vtkRenderer* view = renderer()) {
        for (const std::shared_ptr<mesh::HeadMarker>& marker : markers->markers) {
            if (marker && marker->mesh && view->HasViewProp(marker->mesh->actor))
                view->RemoveViewProp(marker->mesh->actor);
        }
    }
    markers->markers.clear();
    render();
    if (ui::HeadAlignmentTool* page = alignmentPage())
        page->resetMarkerButtons();
    // Published last, when the landmarks are gone and the page's buttons are reset, so a listener
    // that looks at either finds the new state.
    if (deps_.bus)
        deps_.bus->publish(workspace::HeadMarkersResetEvent{});
}

void HeadClinicalController::showWidgetAxes(bool visible)
{
    if (!deps_.vtkWidget)
        return;
    if (vtkOrientationMarkerWidget* corner = deps_.vtkWidget->cornerAxesWidget())
        corner->SetEnabled(visible);
    render();
}

} // namespace fendral::app
