#include "tools/shellfeatures/symmetry/CranialSymmetryHandler.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshPickResult.h"
#include "mesh/SceneEvents.h"
#include "tools/helmet/HelmetSmoothingEvents.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/symmetry/CranialSandStrokeCommand.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/InputEvents.h"
#include "viewport/NeighbourInputEvents.h"

#include <QGuiApplication>

#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

constexpr double kSymmetryParamTolerance = 1e-6;
constexpr double kSymmetryMoveTolerance = 1e-7;
constexpr const char* kSymmetryCommitRefusedKey = "hsd_symmetry_commit_refused";

// A wait cursor while the GUI thread works through a whole-head computation; nothing without
// a GUI application (tests, tools without a window).
class SymmetryBusyCursor {
public:
    SymmetryBusyCursor()
        : shown_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (shown_) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~SymmetryBusyCursor()
    {
        if (shown_) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    SymmetryBusyCursor(const SymmetryBusyCursor&) = delete;
    SymmetryBusyCursor& operator=(const SymmetryBusyCursor&) = delete;

private:
    bool shown_;
};

bool symmetryPointsDiffer(const core::Vec3& a, const core::Vec3& b)
{
    return std::abs(a[0] - b[0]) > kSymmetryMoveTolerance || std::abs(a[1] - b[1]) > kSymmetryMoveTolerance ||
           std::abs(a[2] - b[2]) > kSymmetryMoveTolerance;
}

} // namespace

CranialSymmetryHandler::CranialSymmetryHandler(CranialSymmetryHandlerDeps deps)
    : deps_(std::move(deps))
{ }

CranialSymmetryHandler::~CranialSymmetryHandler()
{
    alive_->store(false);
    deviationCancel_->store(true);
    if (deviationTask_.valid()) {
        deviationTask_.wait();
    }
}

void CranialSymmetryHandler::subscribeToEvents()
{
    if (subscribed_ || !deps_.bus) {
        return;
    }
    subscribed_ = true;
    subscriptions_.listen<ui::HsdSymmetryToggleRequestedEvent>(
        deps_.bus, [this](ui::HsdSymmetryToggleRequestedEvent& e) { setEnabled(e.enabled); });
    subscriptions_.listen<ui::HsdSymmetryCommitRequestedEvent>(
        deps_.bus, [this](ui::HsdSymmetryCommitRequestedEvent&) { commitStrokes(); });
    subscriptions_.listen<ui::HsdSymmetryResetRequestedEvent>(deps_.bus, [this](ui::HsdSymmetryResetRequestedEvent&) {
        if (sand_.enabled) {
            resetToBaseline();
        }
    });
    subscriptions_.listen<ui::HsdSymmetryAutoFillRequestedEvent>(
        deps_.bus, [this](ui::HsdSymmetryAutoFillRequestedEvent&) { autoFill(); });
    subscriptions_.listen<HsdDeformityPredictionReadyEvent>(deps_.bus, [this](HsdDeformityPredictionReadyEvent& e) {
        if (e.valid) {
            symmetry_.cephalicIndexPct = e.ci;
        }
    });
    subscriptions_.listen<ui::HsdCranialShapeParamsEvent>(
        deps_.bus, [this](ui::HsdCranialShapeParamsEvent& e) { setShapeParams(e.sym, e.ratio, e.local); });
    subscriptions_.listen<viewport::HsdSliceStateEvent>(deps_.bus, [this](viewport::HsdSliceStateEvent& e) {
        symmetry_.sliceZ = e.height;
        symmetry_.sliceZKnown = true;
    });
    subscriptions_.listen<HsdCranialStepActiveChangedEvent>(
        deps_.bus, [this](HsdCranialStepActiveChangedEvent& e) { setStepActive(e.active); });
    subscriptions_.listen<ui::HsdLayersChangedEvent>(deps_.bus,
                                                     [this](ui::HsdLayersChangedEvent&) { onLayersChanged(); });
    subscriptions_.listen<viewport::CranialSandPaintStartEvent>(
        deps_.bus, [this](viewport::CranialSandPaintStartEvent&) { onPaintStart(); });
    subscriptions_.listen<viewport::CranialSandMouseMoveEvent>(
        deps_.bus, [this](viewport::CranialSandMouseMoveEvent& e) { onPaintMove(e.x, e.y); });
    subscriptions_.listen<viewport::CranialSandPaintEndEvent>(
        deps_.bus, [this](viewport::CranialSandPaintEndEvent&) { onPaintEnd(); });
    subscriptions_.listen<core::ActiveToolChangedEvent>(
        deps_.bus, [this](core::ActiveToolChangedEvent& e) { onActiveToolChanged(e.toolId); });
    subscriptions_.listen<core::BackgroundTaskCancelRequestedEvent>(
        deps_.bus, [this](core::BackgroundTaskCancelRequestedEvent&) { cancelDeviation(); });
}

vtkPolyData* CranialSymmetryHandler::workingMesh() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    vtkPolyData* polyData = working ? working->polyData.Get() : nullptr;
    return polyData && polyData->GetNumberOfPoints() > 0 ? polyData : nullptr;
}

vtkRenderer* CranialSymmetryHandler::renderer() const
{
    return deps_.mainRenderer ? deps_.mainRenderer() : nullptr;
}

// Deviations beyond this many millimetres either way take the end colours of the map.
constexpr double kSymmetryColourRangeMm = 5.0;

// Blue where the head lies inside its mirror image (flatter), white where both sides agree,
// red where it stands out.
vtkSmartPointer<vtkLookupTable> symmetryDeviationColours()
{
    constexpr int steps = 255;
    constexpr double flatter[3] = {0.23, 0.30, 0.75};
    constexpr double even[3] = {0.87, 0.87, 0.87};
    constexpr double fuller[3] = {0.71, 0.02, 0.15};
    auto colours = vtkSmartPointer<vtkLookupTable>::New();
    colours->SetNumberOfTableValues(steps);
    colours->SetTableRange(-kSymmetryColourRangeMm, kSymmetryColourRangeMm);
    for (int i = 0; i < steps; ++i) {
        const double t = 2.0 * i / (steps - 1) - 1.0;
        const double* end = t < 0.0 ? flatter : fuller;
        const double w = std::abs(t);
        colours->SetTableValue(i, even[0] + w * (end[0] - even[0]), even[1] + w * (end[1] - even[1]),
                               even[2] + w * (end[2] - even[2]), 1.0);
    }
    return colours;
}

// While the symmetry map is on and the head has its deviation, the head is drawn in the
// deviation's colours; otherwise a head drawn in them goes back to its own colour (another
// map drawn on the head is left alone).
void CranialSymmetryHandler::showDeviationColours()
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    vtkPolyDataMapper* mapper = working ? working->mapper.Get() : nullptr;
    if (!mapper || !working->polyData) {
        return;
    }
    const bool wanted = sand_.enabled && viewActive_ &&
                        working->polyData->GetPointData()->GetArray(shellfeatures::kCranialSymmetryArray);
    const bool shown = mapper->GetScalarVisibility() && mapper->GetArrayName() &&
                       std::string(mapper->GetArrayName()) == shellfeatures::kCranialSymmetryArray;
    if (wanted && !shown) {
        mapper->SetLookupTable(symmetryDeviationColours());
        mapper->SetScalarModeToUsePointFieldData();
        mapper->SelectColorArray(shellfeatures::kCranialSymmetryArray);
        mapper->SetColorModeToMapScalars();
        mapper->UseLookupTableScalarRangeOn();
        mapper->ScalarVisibilityOn();
    } else if (!wanted && shown) {
        mapper->ScalarVisibilityOff();
    }
}

void CranialSymmetryHandler::render()
{
    showDeviationColours();
    if (deps_.bus) {
        deps_.bus->publish(mesh::RenderRequestedEvent{});
    }
}

void CranialSymmetryHandler::announceLayersChanged()
{
    if (deps_.bus) {
        deps_.bus->publish(ui::HsdLayersChangedEvent{});
    }
}

void CranialSymmetryHandler::computeDeviation(vtkPolyData* mesh)
{
    if (deps_.dispatcher) {
        startDeviation();
        return;
    }
    SymmetryBusyCursor busy;
    shellfeatures::computeSymmetryDeviation(symmetry_, mesh,
                                            deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr);
}

void CranialSymmetryHandler::startDeviation()
{
    // A request while one runs makes that one stale; the newest is computed when it ends.
    if (deviationRunning_) {
        ++deviationGeneration_;
        deviationPending_ = true;
        return;
    }
    vtkPolyData* mesh = workingMesh();
    if (!mesh) {
        return;
    }
    auto snapshot = vtkSmartPointer<vtkPolyData>::New();
    snapshot->DeepCopy(mesh);
    auto job = std::make_shared<shellfeatures::SymmetryDeviationState>(symmetry_);
    job->deviationField = shellfeatures::SymmetryDistanceField{};
    job->referenceField = shellfeatures::SymmetryDistanceField{};
    const shellfeatures::SymmetryLandmarkPositions landmarks =
        shellfeatures::symmetryLandmarkPositions(deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr);
    deviationMesh_ = mesh;
    deviationMeshTime_ = mesh->GetMTime();
    deviationRunning_ = true;
    deviationCancel_ = std::make_shared<std::atomic<bool>>(false);
    const std::uint64_t generation = ++deviationGeneration_;
    if (deps_.bus) {
        core::BackgroundTaskStartedEvent started;
        started.cancellable = true;
        deps_.bus->publish(started);
    }
    if (deviationTask_.valid()) {
        deviationTask_.wait();
    }
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    core::EventBus* bus = deps_.bus;
    // The snapshot is the task's alone and comes back alone: VTK frees a polydata twice when
    // its last two references are released on two threads at once.
    deviationTask_ =
        std::async(std::launch::async, [this, dispatcher, bus, alive = alive_, cancel = deviationCancel_, job,
                                        snapshot = std::move(snapshot), landmarks, generation]() mutable {
            bool complete = false;
            try {
                complete = shellfeatures::computeSymmetryDeviation(*job, snapshot, landmarks, [&](int percent) {
                    if (cancel->load()) {
                        return false;
                    }
                    dispatcher->post([alive, bus, percent]() {
                        if (alive->load() && bus) {
                            bus->publish(core::BackgroundTaskProgressEvent{percent});
                        }
                    });
                    return true;
                });
            } catch (...) {
                complete = false;
            }
            dispatcher->post([this, alive, generation, complete, job, snapshot = std::move(snapshot)]() {
                if (alive->load()) {
                    finishDeviation(generation, complete, job, snapshot);
                }
            });
        });
}

void CranialSymmetryHandler::finishDeviation(std::uint64_t generation, bool complete,
                                             const std::shared_ptr<shellfeatures::SymmetryDeviationState>& job,
                                             const vtkSmartPointer<vtkPolyData>& snapshot)
{
    deviationRunning_ = false;
    vtkPolyData* mesh = workingMesh();
    const bool latest = complete && generation == deviationGeneration_ && sand_.enabled;
    const bool meshUnchanged = mesh && mesh == deviationMesh_.GetPointer() && mesh->GetMTime() == deviationMeshTime_;
    vtkDataArray* values = snapshot->GetPointData()->GetArray(shellfeatures::kCranialSymmetryArray);
    const bool applied = latest && meshUnchanged && values && values->GetNumberOfTuples() == mesh->GetNumberOfPoints();
    if (applied) {
        mesh->GetPointData()->RemoveArray(shellfeatures::kCranialSymmetryArray);
        mesh->GetPointData()->AddArray(values);
        mesh->Modified();
        symmetry_.plane = job->plane;
        symmetry_.predictedTarget = job->predictedTarget;
        symmetry_.deviationField = std::move(job->deviationField);
        symmetry_.referenceField = std::move(job->referenceField);
    }
    if (deps_.bus) {
        deps_.bus->publish(core::BackgroundTaskFinishedEvent{applied});
    }
    // The mesh changed under the computation: the deviation of the new surface is wanted.
    if (latest && !meshUnchanged && mesh && sand_.stepActive) {
        deviationPending_ = true;
    }
    if (deviationPending_ && sand_.enabled) {
        deviationPending_ = false;
        startDeviation();
        return;
    }
    deviationPending_ = false;
    if (applied) {
        render();
    }
}

void CranialSymmetryHandler::cancelDeviation()
{
    if (!deviationRunning_) {
        return;
    }
    deviationCancel_->store(true);
    ++deviationGeneration_;
    deviationPending_ = false;
}

shellfeatures::CranialSandHooks CranialSymmetryHandler::hooks()
{
    shellfeatures::CranialSandHooks made;
    made.render = [this]() { render(); };
    // The brush and the fill announce right after recomputing the deviation themselves.
    made.announceLayersChanged = [this]() {
        announcingFreshDeviation_ = true;
        announceLayersChanged();
        announcingFreshDeviation_ = false;
    };
    return made;
}

void CranialSymmetryHandler::setEnabled(bool on)
{
    sand_.enabled = on;
    if (on) {
        enterSymmetryView();
        // A repeated switch-on must not turn uncommitted strokes into the baseline: they
        // could then be neither reset nor undone.
        if (!sand_.uncommitted) {
            captureBaseline();
        }
        setSandInteraction(true);
        return;
    }
    cancelDeviation();
    if (sand_.uncommitted) {
        resetToBaseline();
    }
    viewActive_ = false;
    symmetry_.plane.captured = false;
    symmetry_.startShape = nullptr;
    setSandInteraction(false);
    render();
}

void CranialSymmetryHandler::setStepActive(bool active)
{
    sand_.stepActive = active;
    if (active) {
        if (sand_.enabled && !viewActive_) {
            enterSymmetryView();
            setSandInteraction(true);
        }
        return;
    }
    cancelDeviation();
    if (sand_.enabled && sand_.uncommitted) {
        resetToBaseline();
    }
    viewActive_ = false;
    showDeviationColours();
}

void CranialSymmetryHandler::setShapeParams(double sym, double ratio, double local)
{
    if (std::abs(sym - symmetry_.sym) < kSymmetryParamTolerance &&
        std::abs(ratio - symmetry_.ratio) < kSymmetryParamTolerance &&
        std::abs(local - symmetry_.local) < kSymmetryParamTolerance) {
        return;
    }
    symmetry_.sym = sym;
    symmetry_.ratio = ratio;
    symmetry_.local = local;
    symmetry_.predictedTarget = nullptr;
    if (sand_.enabled && viewActive_) {
        refreshDeviation();
    }
}

void CranialSymmetryHandler::onLayersChanged()
{
    if (!sand_.enabled || !viewActive_ || sand_.painting) {
        return;
    }
    if (!announcingFreshDeviation_) {
        refreshDeviation();
    }
    if (!sand_.uncommitted) {
        captureBaseline();
    }
}

void CranialSymmetryHandler::onActiveToolChanged(int toolId)
{
    if (sand_.enabled && sand_.stepActive && toolId != core::ToolCranialSand && toolId != core::ToolHsdBumpRegion) {
        setSandInteraction(true);
    }
}

void CranialSymmetryHandler::enterSymmetryView()
{
    vtkPolyData* mesh = workingMesh();
    if (!mesh) {
        return;
    }
    computeDeviation(mesh);
    viewActive_ = true;
    render();
}

void CranialSymmetryHandler::refreshDeviation()
{
    vtkPolyData* mesh = workingMesh();
    if (!sand_.enabled || !sand_.stepActive || !mesh) {
        return;
    }
    computeDeviation(mesh);
    render();
}

void CranialSymmetryHandler::captureBaseline()
{
    sand_.uncommitted = false;
    vtkPolyData* mesh = workingMesh();
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points) {
        baselinePoints_.clear();
        return;
    }
    baselinePoints_.resize(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, baselinePoints_[static_cast<std::size_t>(i)].data());
    }
    if (!symmetry_.startShape) {
        auto start = vtkSmartPointer<vtkPolyData>::New();
        start->DeepCopy(mesh);
        symmetry_.startShape = start;
        symmetry_.predictedTarget = nullptr;
    }
}

bool CranialSymmetryHandler::commitStrokes()
{
    if (!sand_.enabled) {
        return false;
    }
    vtkPolyData* mesh = workingMesh();
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points || baselinePoints_.empty()) {
        sand_.uncommitted = false;
        return true;
    }
    if (static_cast<std::size_t>(points->GetNumberOfPoints()) != baselinePoints_.size()) {
        captureBaseline();
        return true;
    }
    std::vector<SandVertexMove> moves;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        core::Vec3 current;
        points->GetPoint(i, current.data());
        const core::Vec3& before = baselinePoints_[static_cast<std::size_t>(i)];
        if (symmetryPointsDiffer(current, before)) {
            moves.push_back(SandVertexMove{static_cast<std::int64_t>(i), before, current});
        }
    }
    if (!moves.empty()) {
        mesh::ISceneView* scene = deps_.sceneView ? deps_.sceneView() : nullptr;
        auto command = std::make_unique<CranialSandStrokeCommand>(deps_.meshModule, scene, deps_.bus, std::move(moves));
        const bool recorded = deps_.commands && deps_.commands->executeCommand(std::move(command));
        if (!recorded) {
            // Re-taking the baseline here would leave moves in the mesh that neither undo
            // nor reset can take back: they stay uncommitted for a later commit or reset.
            sand_.uncommitted = true;
            if (deps_.bus) {
                deps_.bus->publish(ui::HsdSymmetryCommitRefusedEvent{kSymmetryCommitRefusedKey});
            }
            return false;
        }
    }
    captureBaseline();
    sand_.uncommitted = false;
    return true;
}

void CranialSymmetryHandler::resetToBaseline()
{
    sand_.uncommitted = false;
    vtkPolyData* mesh = workingMesh();
    vtkPoints* points = mesh ? mesh->GetPoints() : nullptr;
    if (!points || baselinePoints_.empty()) {
        return;
    }
    if (static_cast<std::size_t>(points->GetNumberOfPoints()) != baselinePoints_.size()) {
        baselinePoints_.clear();
        return;
    }
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->SetPoint(i, baselinePoints_[static_cast<std::size_t>(i)].data());
    }
    points->Modified();
    mesh->Modified();
    const bool deviationFresh = viewActive_ && sand_.enabled && sand_.stepActive;
    if (viewActive_) {
        refreshDeviation();
    }
    announcingFreshDeviation_ = deviationFresh;
    announceLayersChanged();
    announcingFreshDeviation_ = false;
    render();
}

void CranialSymmetryHandler::setSandInteraction(bool on)
{
    if (deps_.setToolMode) {
        deps_.setToolMode(on ? core::ToolCranialSand : core::ToolHsdSlice);
    }
}

void CranialSymmetryHandler::onPaintStart()
{
    vtkPolyData* mesh = workingMesh();
    if (!sand_.enabled || !sand_.stepActive || !mesh) {
        return;
    }
    SymmetryBusyCursor busy;
    shellfeatures::beginSandStroke(sand_, symmetry_, mesh,
                                   deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr);
}

void CranialSymmetryHandler::onPaintMove(double x, double y)
{
    if (!shellfeatures::canApplySandDab(sand_, symmetry_)) {
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    vtkRenderer* main = renderer();
    if (!working || !workingMesh() || !main) {
        return;
    }
    const mesh::MeshPickResult pick = meshes->pickPointOnMesh(working, x, y, main);
    if (!pick.hit) {
        return;
    }
    const core::Vec3 hit{pick.position[0], pick.position[1], pick.position[2]};
    shellfeatures::applySandDab(sand_, symmetry_, working->polyData, hit, hooks());
}

void CranialSymmetryHandler::onPaintEnd()
{
    SymmetryBusyCursor busy;
    shellfeatures::endSandStroke(sand_, symmetry_, workingMesh(),
                                 deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr, hooks());
}

void CranialSymmetryHandler::autoFill()
{
    vtkPolyData* mesh = workingMesh();
    if (!sand_.enabled || !sand_.stepActive || !mesh) {
        return;
    }
    SymmetryBusyCursor busy;
    shellfeatures::autoFillUpperHead(sand_, symmetry_, mesh,
                                     deps_.meshModule ? deps_.meshModule->headMarkerHandler() : nullptr, hooks());
}

void CranialSymmetryHandler::rebuildBrushCaches()
{
    geometry::shellfeatures::rebuildBrushCaches(sand_, workingMesh());
}

} // namespace fendral::tools::shellfeatures
