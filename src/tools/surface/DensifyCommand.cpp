/*
 * Refines a captured mesh off the foreground and installs the result if it differs.
 * prepareForeground() captures the input, computeBackground() picks one way of refining and leaves
 * its result in outputPolyData, and finishForeground() installs or drops it. A null outputPolyData
 * stands for refusal as well as for no result.
 */
#include "tools/surface/DensifyCommand.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/Mesh.h"
#include "tools/MeshEditEvents.h"

#include <vtkPolyData.h>

#include <cstdint>
#include <utility>

namespace fendral::tools::surface {

namespace surface = geometry::surface;

namespace {

constexpr const char* kTooDenseKey = "sys_cmd_densify_too_dense";

} // namespace

DensifyCommand::DensifyCommand(mesh::IMeshModule* meshModule, fendral::mesh::ISceneView* sceneView,
                               std::unique_ptr<geometry::surface::MeshDensityService> serviceIn,
                               int subdivisionLevelsIn, core::EventBus* bus, std::shared_ptr<std::string> failureKeyOut)
    : SnapshotMeshEditCommand(meshModule, sceneView, bus)
    , service(std::move(serviceIn))
    , subdivisionLevels(subdivisionLevelsIn)
    , failureKey(std::move(failureKeyOut))
{ }

DensifyCommand::~DensifyCommand() = default;

bool DensifyCommand::prepareForeground()
{
    succeededFlag = false;
    // The string is shared with the caller, so a key left by an earlier run would be reported for
    // this one.
    if (failureKey) {
        failureKey->clear();
    }
    outputPolyData = nullptr;
    return service && captureWorkingMesh();
}

void DensifyCommand::computeBackground()
{
    const geometry::surface::GeometryJobControl control{[this](int percent) { reportProgress(percent); },
                                                        [this] { return cancelRequested(); }};
    // Needed twice: the area gives the point count below, and finishForeground() compares the cell
    // count.
    beforeStats = service->analyze(inputPolyData);
    if (service->targetVertexCount > 0) {
        if (service->targetVertexCount > service->maxTargetPointCount) {
            refuse();
            return;
        }
        outputPolyData = service->resampleToVertexCount(inputPolyData, service->targetVertexCount, control);
        return;
    }
    if (subdivisionLevels > 0) {
        outputPolyData = service->subdivideLinear(inputPolyData, subdivisionLevels, control);
        return;
    }
    const double edge = service->targetEdgeLength;
    if (beforeStats.surfaceArea > 0.0 && edge > 0.0) {
        // Huge or far-flung coordinates give areas whose point count no integer holds.
        const double pointCount = surface::MeshDensityService::pointCountForEdgeLength(beforeStats.surfaceArea, edge);
        // Written as a negated <= so that NaN is refused too, as every comparison with NaN is
        // false. It must come before the cast to an integer, which is undefined for a value out of
        // range.
        if (!(pointCount <= static_cast<double>(service->maxTargetPointCount))) {
            refuse();
            return;
        }
        if (pointCount >= 1.0) {
            // The cast drops the fraction, so 1500.8 asks for 1500 points. A count below 1 goes to
            // densifyToEdgeLength() instead.
            outputPolyData =
                service->resampleToVertexCount(inputPolyData, static_cast<std::int64_t>(pointCount), control);
            return;
        }
    }
    outputPolyData = service->densifyToEdgeLength(inputPolyData, edge, control);
}

void DensifyCommand::refuse()
{
    outputPolyData = nullptr;
    if (failureKey) {
        *failureKey = kTooDenseKey;
    }
}

void DensifyCommand::finishForeground()
{
    inputPolyData = nullptr;
    const bool changed = outputPolyData && outputPolyData->GetNumberOfCells() > 0 &&
                         outputPolyData->GetNumberOfCells() != beforeStats.cellCount;
    // installOutput() runs only for a changed result; if it fails, the result is dropped just the
    // same.
    if (!changed || !installOutput()) {
        dropResult();
    }
}

std::string DensifyCommand::busyMessage() const
{
    return core::Lang::s("sys_cmd_densify_busy").toStdString();
}

// Uses the service again, so the command has to keep it after the computation is done.
void DensifyCommand::afterRestore(mesh::Mesh& mesh)
{
    if (bus) {
        bus->publish(makeMeshDensityCheckedEvent(service->analyze(mesh.polyData)));
    }
}

} // namespace fendral::tools::surface
