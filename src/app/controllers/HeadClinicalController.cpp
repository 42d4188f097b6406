#include "app/controllers/HeadClinicalController.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/HeadAnalysisEvents.h"
#include "mesh/HeadLayer.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "tools/head/HeadSlicer.h"
#include "tools/head/HeadSlicerRows.h"
#include "tools/head/MaxCircumferenceScan.h"
#include "tools/head/SliceVolumes.h"
#include "ui/components/tools/IHeadSlicerPanel.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolManager.h"

#include <QTimer>
#include <QtConcurrent>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace fendral::app {

namespace {

constexpr double kSameHeightMm = 0.001;

vtkRenderer* rendererOf(viewport::VtkWidget* view)
{
    viewport::RenderingHandler* rendering = view ? view->mainRenderingHandler() : nullptr;
    return rendering ? rendering->renderer() : nullptr;
}

} // namespace

HeadClinicalController::HeadClinicalController(QObject* parent)
    : QObject(parent)
{ }

tools::headanalysis::HeadSlicer* HeadClinicalController::slicer() const
{
    return deps_.toolContainer
               ? deps_.toolContainer->ownedHandler<tools::headanalysis::HeadSlicer>(workspace::OwnedHandler::HeadSlicer)
               : nullptr;
}

ui::IHeadSlicerPanel* HeadClinicalController::panel() const
{
    return panelProvider_ ? panelProvider_() : nullptr;
}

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
        deps_.vtkWidget->renderWindow()->Render();
}

void HeadClinicalController::addSliceAt(double z)
{
    switchToSliceTool();
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer || sliceAt(z) >= 0)
        return;
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData)
        return;
    tools::headanalysis::setHeadSlicerMesh(*headSlicer, polyData, true);
    const int id = headSlicer->addSlice(z);
    const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
    if (!slice || !slice->valid)
        return;

    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        auto layer = std::make_shared<mesh::HeadLayer>(z);
        layer->update(slice->contourPolyData);
        layers->layers[id] = layer;
        if (vtkRenderer* renderer = rendererOf(deps_.vtkWidget)) {
            renderer->AddActor(layer->mesh.actor);
            render();
        }
    }
    if (ui::IHeadSlicerPanel* page = panel()) {
        page->addSliceRow(z);
        page->setSliceMetrics(z, slice->ap, slice->ml, slice->diagonal1, slice->diagonal2, slice->rmin, slice->rmax,
                              slice->perimeter);
        if (!batchAddingSlices_)
            updateAllVolumes();
    }
    if (!batchAddingSlices_)
        publishSliceRows();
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
    if (previewActive && (id == selectedSliceId || std::fabs(previewZ - z) <= kSameHeightMm))
        endSlicePreview();
    vtkRenderer* renderer = rendererOf(deps_.vtkWidget);
    if (renderer && slice) {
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
    if (id < 0 || !headSlicer->setSliceHeight(id, newZ))
        return;
    const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
    if (!slice)
        return;
    if (mesh::HeadLayerHandler* layers = deps_.meshModule ? deps_.meshModule->headLayerHandler() : nullptr) {
        const auto found = layers->layers.find(id);
        if (found != layers->layers.end() && found->second && slice->contourPolyData) {
            found->second->update(slice->contourPolyData);
            found->second->z = newZ;
        }
    }
    if (ui::IHeadSlicerPanel* page = panel(); page && slice->valid) {
        page->setSliceMetrics(newZ, slice->ap, slice->ml, slice->diagonal1, slice->diagonal2, slice->rmin, slice->rmax,
                              slice->perimeter);
        updateAllVolumes();
    }
    render();
}

void HeadClinicalController::clearSlices()
{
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
        headSlicer->clearSlices();
        if (deps_.bus)
            tools::headanalysis::publishHeadSlicerSlicesReady(headSlicer, deps_.bus);
    }
    if (ui::IHeadSlicerPanel* page = panel())
        page->clearSlices();
    selectedSliceId = -1;
    previewZ = 0.0;
    render();
}

void HeadClinicalController::autoPopulateSlicesIfEmpty()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    vtkPolyData* polyData = defaultPolyData();
    if (!deps_.toolContainer || !deps_.meshModule || maxScanBusy_ || !headSlicer || !headSlicer->sliceIds().empty() ||
        !polyData)
        return;
    maxScanBusy_ = true;
    if (ui::IHeadSlicerPanel* page = panel())
        page->setInfoText(core::Lang::s("hs_busy_max_scan"));

    const tools::headanalysis::MaxCircumferenceScanResult ready =
        tools::headanalysis::AutoMaxSliceScanner::instance().waitForResult(polyData, 0);
    if (ready.found) {
        applyMaxScanResult(polyData, ready.height, true);
        return;
    }
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    const vtkMTimeType modified = polyData->GetMTime();
    vtkSmartPointer<vtkPolyData> scanned = polyData;
    QtConcurrent::run([copy]() { return tools::headanalysis::scanMaxCircumference(copy); })
        .then(this,
              [this, scanned, modified](const tools::headanalysis::MaxCircumferenceScanResult& result) {
                  tools::headanalysis::storeMaxCircumferenceResult(scanned, modified, result);
                  applyMaxScanResult(scanned, result.height, result.found);
              })
        .onFailed(this, [this]() {
            // A scan that failed must not refuse every later population.
            maxScanBusy_ = false;
            if (ui::IHeadSlicerPanel* page = panel())
                page->setInfoText(QString());
        });
}

void HeadClinicalController::applyMaxScanResult(vtkPolyData* polyData, int heightMm, bool found)
{
    if (!deps_.meshModule || defaultPolyData() != polyData || !polyData) {
        maxScanBusy_ = false;
        if (ui::IHeadSlicerPanel* page = panel())
            page->setInfoText(QString());
        return;
    }
    std::vector<double> heights{0.0, 10.0, 20.0, 30.0, 40.0, 60.0};
    if (found)
        heights.push_back(heightMm);
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    addSlicesInSequence(std::move(heights), 0);
}

void HeadClinicalController::addSlicesInSequence(std::vector<double> heights, size_t index)
{
    if (index < heights.size()) {
        if (ui::IHeadSlicerPanel* page = panel()) {
            page->setInfoText(core::Lang::s("hs_busy_slices")
                                  .replace("%1", QString::number(index + 1))
                                  .replace("%2", QString::number(heights.size())));
        }
        batchAddingSlices_ = true;
        addSliceAt(heights[index]);
        batchAddingSlices_ = false;
        QTimer::singleShot(0, this, [this, heights = std::move(heights), index]() mutable {
            addSlicesInSequence(std::move(heights), index + 1);
        });
        return;
    }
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
    tools::headanalysis::setHeadSlicerMesh(*headSlicer, polyData, true);
    const bool wasPreviewing = previewActive;
    const double previewHeight = previewZ;
    if (wasPreviewing)
        endSlicePreview();

    std::vector<std::pair<int, double>> heights;
    for (int id : headSlicer->sliceIds()) {
        if (const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id))
            heights.emplace_back(id, slice->z);
    }
    mesh::HeadLayerHandler* layers = deps_.meshModule->headLayerHandler();
    for (const auto& [id, z] : heights) {
        headSlicer->setSliceHeight(id, z);
        const tools::headanalysis::HeadSlice* slice = headSlicer->findSlice(id);
        if (!slice)
            continue;
        if (layers) {
            const auto found = layers->layers.find(id);
            if (found != layers->layers.end() && found->second) {
                const bool drawable = slice->valid && slice->contourPolyData;
                if (drawable)
                    found->second->update(slice->contourPolyData);
                found->second->mesh.actor->SetVisibility(drawable);
            }
        }
        if (ui::IHeadSlicerPanel* page = panel()) {
            if (slice->valid)
                page->setSliceMetrics(z, slice->ap, slice->ml, slice->diagonal1, slice->diagonal2, slice->rmin,
                                      slice->rmax, slice->perimeter);
            else
                page->setSliceMetrics(z, 0, 0, 0, 0, 0, 0, 0);
        }
    }
    updateAllVolumes();
    if (deps_.bus)
        tools::headanalysis::publishHeadSlicerSlicesReady(headSlicer, deps_.bus);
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
    const std::vector<double> heights = tools::headanalysis::sliceVolumeBoundaries(page->sliceHeights(), zRange);
    if (heights.size() < 2) {
        page->setMetricsTable(heights, {}, {}, {}, {}, {});
        return;
    }
    if (!polyData)
        return;
    vtkSmartPointer<vtkPolyData> copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    const std::uint64_t request = ++volumeRequestId_;
    page->setInfoText(core::Lang::s("hs_busy_volumes"));
    QtConcurrent::run([copy, heights, zRange]() {
        return tools::headanalysis::computeSliceVolumes(copy, heights, zRange);
    }).then(this, [this, request](const tools::headanalysis::SliceVolumes& table) {
        ui::IHeadSlicerPanel* current = panel();
        if (request != volumeRequestId_ || !current)
            return;
        current->setMetricsTable(table.heights, table.volumes, table.q1, table.q2, table.q3, table.q4);
        if (!maxScanBusy_)
            current->setInfoText(QString());
    });
}

void HeadClinicalController::publishSliceRows()
{
    tools::headanalysis::HeadSlicer* headSlicer = slicer();
    if (!headSlicer || !deps_.bus)
        return;
    std::vector<core::HeadSlicerSliceRow> rows = headSlicer->sliceRows();
    if (rows.empty())
        return;
    deps_.bus->publish(mesh::HeadSlicerSlicesReadyEvent{std::move(rows)});
}

} // namespace fendral::app
