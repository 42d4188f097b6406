/*
 * Runs edge selection, live preview and apply for flanges on the working mesh. Bus events drive
 * it: a selection request copies the mesh and searches the copy, on a pool thread if there is a
 * dispatcher, and adoptLoop takes the answer back before rebuildPreview draws it. Setting changes
 * either search again or only redraw. The loop ids, angle maps and normals belong to the copy,
 * while the source mesh's pointer and revision decide whether an answer still fits. Applying hands
 * the adopted loop, regions and settings to a FlangeCommand, so a search has to be adopted first.
 */
#include "tools/limb/flange/FlangeHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "mesh/IMeshModule.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshHandler.h"
#include "tools/MeshEditEvents.h"
#include "tools/limb/flange/FlangeApplyEvents.h"
#include "tools/limb/flange/FlangeAssembly.h"
#include "tools/limb/flange/FlangeCommand.h"
#include "tools/limb/flange/FlangePreviewActors.h"
#include "ui/UiEvents.h"
#include "workspace/FlangeEvents.h"

#include <QThreadPool>

#include <vtkActor.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

namespace fendral::tools::flange {

namespace {

constexpr int kFlangeHintMs = 4500;
constexpr const char* kWorkingMesh = "default";

// Scales the edge tubes with the bounding box diagonal: 100 gives 0.35, while small meshes stop at
// 0.12 and large ones at 2.0. An empty or point-sized mesh gets 0.25.
double previewTubeRadius(vtkPolyData* mesh)
{
    const double diagonal = mesh->GetLength();
    if (diagonal <= 1e-6) {
        return 0.25;
    }
    return std::clamp(0.0035 * diagonal, 0.12, 2.0);
}

} // namespace

FlangeHandler::FlangeHandler(FlangeHandlerDeps deps)
    : deps_(deps)
{ }

// The flag drops before the wait, so an answer posted during the wait finds it false when it runs
// later and leaves the destroyed handler alone.
FlangeHandler::~FlangeHandler()
{
    *alive_ = false;
    waitForSelection();
    clearPreviewActors();
}

vtkPolyData* FlangeHandler::sourceMesh() const
{
    return sourceMesh_;
}

vtkPolyData* FlangeHandler::workingMesh() const
{
    return workingMesh_;
}

void FlangeHandler::waitForSelection() const
{
    // A search is counted before it is queued and released after its answer is posted, so zero
    // means that no worker still uses the dispatcher, not that the answer was adopted.
    while (searchesRunning_->load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void FlangeHandler::subscribeToEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.bus;
    if (!bus) {
        return;
    }
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(
        bus, bus->subscribe<workspace::SelectFlangeEdgesRequestedEvent>(
                 [this](workspace::SelectFlangeEdgesRequestedEvent&) { onSelectEdgesRequested(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<workspace::FlangeRegionChangedEvent>(
                                [this](workspace::FlangeRegionChangedEvent& e) { onRegionChanged(e); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<workspace::ApplyFlangeRequestedEvent>(
                                [this](workspace::ApplyFlangeRequestedEvent&) { requestApply(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<DefaultMeshSurfaceReplacedEvent>(
                                [this](DefaultMeshSurfaceReplacedEvent&) { onDefaultMeshChanged(); }, lifetime));
    subscriptions_.add(bus, bus->subscribe<mesh::DefaultMeshLoadedEvent>(
                                [this](mesh::DefaultMeshLoadedEvent&) { onDefaultMeshChanged(); }, lifetime));
}

vtkPolyData* FlangeHandler::defaultPolyData() const
{
    mesh::MeshHandler* meshes = deps_.meshModule ? deps_.meshModule->meshHandler() : nullptr;
    mesh::Mesh* mesh = meshes ? meshes->getMesh(kWorkingMesh) : nullptr;
    return mesh ? mesh->polyData.Get() : nullptr;
}

void FlangeHandler::render()
{
    if (deps_.scene) {
        deps_.scene->render();
    }
}

void FlangeHandler::hint(const QString& text)
{
    if (deps_.bus) {
        deps_.bus->publish(ui::OverlayHintRequestedEvent{text.toStdString(), kFlangeHintMs});
    }
}

// Forgets the searched copy and its normals but keeps the loop ids, which would then index nothing
// valid. Callers therefore clear the selection right afterwards.
void FlangeHandler::setSourceMesh(vtkPolyData* polyData)
{
    clearPreviewActors();
    sourceMesh_ = polyData;
    edgeSelector_.mesh = polyData;
    workingMesh_ = nullptr;
    workingNormals_ = nullptr;
}

void FlangeHandler::onSelectEdgesRequested()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData) {
        return;
    }
    setSourceMesh(polyData);
    edgeSelector_.clearSelection();
    reselectEdges(true);
    render();
}

void FlangeHandler::reselectEdges(bool hintWhenNoLoop)
{
    if (!sourceMesh_) {
        return;
    }
    FlangeEdgeSelector search;
    search.mesh = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy lets the worker read its own points and cells while the GUI thread goes on
    // using the source mesh.
    search.mesh->DeepCopy(sourceMesh_);
    search.regions = regions_;
    edgeSelector_.regions = regions_;
    ++loopSearches_;
    const std::uint64_t generation = ++searchGeneration_;
    // The pointer and modification time identify the searched state. The pointer is only compared
    // later, never followed.
    vtkPolyData* searchedOn = sourceMesh_;
    const vtkMTimeType revision = sourceMesh_->GetMTime();
    const auto searchLoop = [](FlangeEdgeSelector& selector) -> vtkSmartPointer<vtkDataArray> {
        selector.selectLoop();
        // Normals are worked out here, beside the search, so that later preview rebuilds can reuse
        // them. Without a loop they stay null.
        return selector.loopPointIds.empty() ? nullptr : flangeSurfaceNormals(selector.mesh);
    };
    if (!deps_.dispatcher) {
        vtkSmartPointer<vtkDataArray> normals = searchLoop(search);
        adoptLoop(std::move(search), normals, generation, searchedOn, revision, hintWhenNoLoop);
        return;
    }
    // The worker owns its copy (moved in: VTK frees a polydata twice when its last two
    // references are released on two threads at once); the answer is applied on the GUI
    // thread while this handler lives.
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<std::atomic<int>> running = searchesRunning_;
    // Counted on the calling thread: if the worker did this itself, waitForSelection could see
    // zero while the job was still queued.
    running->fetch_add(1);
    QThreadPool::globalInstance()->start([this, dispatcher, alive, running, searchLoop, search = std::move(search),
                                          generation, searchedOn, revision, hintWhenNoLoop]() mutable {
        vtkSmartPointer<vtkDataArray> normals;
        try {
            normals = searchLoop(search);
        } catch (const std::exception&) {
            // A failed search turns into an empty selection and is adopted like one that found no
            // loop, so the exception does not leave the pool thread.
            search.clearSelection();
        }
        dispatcher->post([this, alive, search = std::move(search), normals, generation, searchedOn, revision,
                          hintWhenNoLoop]() mutable {
            if (*alive) {
                adoptLoop(std::move(search), normals, generation, searchedOn, revision, hintWhenNoLoop);
            }
        });
        running->fetch_sub(1);
    });
}

void FlangeHandler::adoptLoop(FlangeEdgeSelector found, vtkSmartPointer<vtkDataArray> normals, std::uint64_t generation,
                              vtkPolyData* searchedOn, vtkMTimeType revision, bool hintWhenNoLoop)
{
    // If searches 4 and 5 are both under way, the answer of 4 ends here silently, because 5 will
    // bring its own.
    if (generation != searchGeneration_) {
        return;
    }
    // The newest search can still be outdated when the mesh was replaced or modified during it.
    // Its ids may no longer fit, so the user is asked to select again.
    if (!sourceMesh_ || sourceMesh_.Get() != searchedOn || sourceMesh_->GetMTime() != revision) {
        hint(core::Lang::s("flange_status_select_again"));
        return;
    }
    workingMesh_ = found.mesh;
    workingNormals_ = normals;
    // This is the source mesh's revision, not the copy's, because requestApply sends it together
    // with the source pointer.
    selectedRevision_ = revision;
    edgeSelector_.mesh = workingMesh_;
    edgeSelector_.loopPointIds = std::move(found.loopPointIds);
    edgeSelector_.angleMaps = std::move(found.angleMaps);
    // Also needed for an empty loop, since it removes the sheets of the previous selection.
    rebuildPreview();
    if (hintWhenNoLoop && edgeSelector_.loopPointIds.empty()) {
        hint(core::Lang::s("tut_ue_msg_flange_no_open_edge"));
    }
    render();
}

void FlangeHandler::onRegionChanged(const workspace::FlangeRegionChangedEvent& event)
{
    // The old values must be read before the event overwrites them. A feature angle going from 30
    // to 35 or a different region count searches again, while a new extension length alone only
    // redraws the sheets of an existing loop.
    const double oldFeatureAngle = config_.featureAngleDeg;
    const std::size_t oldRegionCount = regions_.size();
    regions_ = event.regions;
    config_ = event.settings;
    const bool searchAgain = std::abs(config_.featureAngleDeg - oldFeatureAngle) > 1e-6 || !workingMesh_ ||
                             edgeSelector_.loopPointIds.empty() || regions_.size() != oldRegionCount;
    // Without an adopted search there is no working mesh, so the new settings are stored and no
    // search starts.
    if (searchAgain && workingMesh_) {
        reselectEdges(false);
    } else {
        rebuildPreview();
    }
    render();
}

void FlangeHandler::clearPreviewActors()
{
    for (const auto& actor : previewActors_) {
        if (deps_.scene) {
            deps_.scene->removeProp(actor);
        }
    }
    previewActors_.clear();
}

void FlangeHandler::rebuildPreview()
{
    clearPreviewActors();
    if (!sourceMesh_ || !deps_.scene || edgeSelector_.loopPointIds.size() < 3) {
        return;
    }
    // The loop ids index the searched copy, so runs are extracted from it, together with the
    // normals computed on it.
    vtkPolyData* mesh = workingMesh_ ? workingMesh_.Get() : sourceMesh_.Get();
    const std::vector<RunExtraction> runs = extractRuns(mesh, edgeSelector_.loopPointIds, edgeSelector_.angleMaps,
                                                        regions_, workingMesh_ ? workingNormals_.Get() : nullptr);
    if (runs.empty()) {
        return;
    }
    const double radius = previewTubeRadius(mesh);
    // These are static VTK settings that affect all mappers. The polygon offset keeps sheets and
    // shell from flickering where they coincide.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    vtkMapper::SetResolveCoincidentTopologyPolygonOffsetParameters(1.0, 1.0);
    const auto show = [this](vtkSmartPointer<vtkActor> actor) {
        if (actor) {
            deps_.scene->addProp(actor);
            previewActors_.push_back(std::move(actor));
        }
    };
    for (const RunExtraction& run : runs) {
        show(makeRunEdgeActor(run.points, run.color, radius));
    }
    const std::vector<FlangeRunPiece> pieces = buildRunGeometries(runs, config_, false);
    for (const FlangeRunPiece& piece : pieces) {
        const RunProfile profile = buildRunProfile(config_, *piece.run);
        // A run with practically no extension keeps its edge tube but gets no sheet.
        if (profile.config.extensionLengthMm > 0.001) {
            paintSolidColor(piece.geometry.surface, piece.run->color);
            show(makeFlangePreviewActor(piece.geometry.surface));
        }
    }
    for (const FlangeJunctionSheet& sheet : buildJunctionSheets(pieces)) {
        paintSolidColor(sheet.sheet, sheet.colour);
        show(makeFlangePreviewActor(sheet.sheet));
    }
    render();
}

// Drops the selection without starting a new search, as the old ids mean nothing on the new
// surface. The user has to select edges again.
void FlangeHandler::onDefaultMeshChanged()
{
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData) {
        return;
    }
    setSourceMesh(polyData);
    edgeSelector_.clearSelection();
    render();
}

void FlangeHandler::requestApply()
{
    if (!deps_.commandManager || !defaultPolyData()) {
        return;
    }
    FlangeApplyInput input;
    input.selectedOn = sourceMesh_.Get();
    input.selectedRevision = selectedRevision_;
    // Without an adopted search the loop stays empty, and the size check below reports the failure
    // at once instead of queuing a command.
    if (workingMesh_) {
        input.loopPointIds = edgeSelector_.loopPointIds;
        input.angleMaps = edgeSelector_.angleMaps;
    }
    input.regions = regions_;
    input.config = config_;
    if (input.loopPointIds.size() < 3) {
        onApplyFinished(false, "tut_ue_msg_flange_nothing_applied");
        return;
    }
    auto command = std::make_unique<FlangeCommand>(deps_.meshModule, deps_.scene, deps_.bus, std::move(input));
    // Taken before ownership moves to the command manager, because the callback needs the failure
    // key and the unique pointer is empty by then.
    FlangeCommand* running = command.get();
    std::shared_ptr<bool> alive = alive_;
    deps_.commandManager->executeCommandAsync(std::move(command), [this, alive, running](bool succeeded) {
        if (*alive) {
            onApplyFinished(succeeded, running->failureKey());
        }
    });
}

void FlangeHandler::onApplyFinished(bool success, const std::string& failureKey)
{
    if (deps_.bus) {
        // Published for success and failure alike, before any hint, so listeners hear the end of
        // every attempt.
        deps_.bus->publish(FlangeApplyFinishedEvent{success});
    }
    if (success) {
        return;
    }
    if (failureKey == "flange_status_mesh_changed") {
        hint(core::Lang::s("flange_status_mesh_changed"));
        return;
    }
    // Failure keys other than the changed mesh share this general text, with the translated button
    // label filled in.
    hint(core::Lang::s("tut_ue_msg_flange_nothing_applied").arg(core::Lang::s("select_edges")));
}

} // namespace fendral::tools::flange
