#include "tools/volume/VolumeHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/threading/IMainThreadDispatcher.h"
#include "geometry/volume/LocalCrossingRepair.h"
#include "geometry/volume/MainShells.h"
#include "mesh/IMeshModule.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/repair/SinglePrecisionSnap.h"
#include "tools/FreedMemory.h"
#include "tools/volume/ApplyVolumePolyDataCommand.h"
#include "tools/volume/FlangeJoin.h"
#include "tools/volume/VolumeCompositionStrategy.h"
#include "tools/volume/VolumeEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <QLocale>
#include <QStringList>

#include <vtkPolyData.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace fendral::tools {

namespace volume {

namespace volume = geometry::volume;

namespace {

constexpr int kStartedPercent = 5;
// The build's own 0..100 runs from kStartedPercent to kBuiltPercent; the product's
// composition on the worker takes the rest.
constexpr int kBuiltPercent = 95;

bool hasPoints(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0;
}

// The wall a limb shell is built with: the set thickness, or the gradient's edge and body.
mesh::WallFigures askedWall(const volume::VolumeSolidParams& params)
{
    mesh::WallFigures wall;
    if (params.helmetMode != 0) {
        return wall;
    }
    if (params.gradientEnabled) {
        wall.thinnestMm = std::min(params.gradientMin, params.gradientMax);
        wall.thickestMm = std::max(params.gradientMin, params.gradientMax);
    } else {
        wall.thinnestMm = wall.thickestMm = params.thickness;
    }
    if (wall.thinnestMm <= 0.0) {
        return {};
    }
    return wall;
}

// The pieces are not judged: the scan's kept pieces each get their wall, and a product's
// composition adds bodies of its own (a helmet's lock keys).
mesh::ExportExpectations builtWith(const mesh::WallFigures& builtWall, const mesh::WallFigures& skinWall)
{
    mesh::ExportExpectations built;
    built.parts = 0;
    built.builtWall = builtWall;
    built.wall = skinWall;
    return built;
}

VolumeApplyFinishedEvent measuredAnswer(vtkPolyData* solid, const mesh::ExportVerdict& verdict)
{
    const char* key = verdict.passed() ? "volume_status_done_measured_fmt" : "volume_status_built_unsound_fmt";
    return VolumeApplyFinishedEvent{
        true, core::Lang::s(key).arg(QLocale().toString(solid->GetNumberOfPolys()), verdict.summary), verdict.failures};
}

QString toolText(const char* formatKey)
{
    return core::Lang::s(formatKey).arg(core::Lang::s("tool_volume"));
}

// A loose piece holds less than this share of the scan's cells.
constexpr double kLoosePieceShare = 0.05;

// The design elements that change the working surface itself, by the command each records:
// the wall is built on that surface, so the shell holds every one that stands done.
struct SurfaceElement {
    const char* commandName;
    const char* nameKey;
};
constexpr SurfaceElement kSurfaceElements[] = {
    {"ApplyLegEdgeCurlCommand", "volume_element_edge_curl"},
    {"ToeCapApplyCommand", "volume_element_toe_cap"},
    {"SplintBridgeCommand", "volume_element_bridge"},
    {"StrapSlotApplyCommand", "volume_element_strap_slots"},
};

// "The shell holds ..." for the elements the history holds done; empty when none.
QString heldElementsText(const core::CommandManager& history)
{
    QStringList names;
    for (const SurfaceElement& element : kSurfaceElements) {
        if (history.holdsDoneCommand(element.commandName)) {
            names << core::Lang::s(element.nameKey);
        }
    }
    return names.isEmpty() ? QString()
                           : core::Lang::s("volume_elements_held_fmt").arg(names.join(QStringLiteral(", ")));
}

QString stageText(int percent, const char* stageKey)
{
    return core::Lang::s("volume_status_stage_fmt").arg(percent).arg(core::Lang::s(stageKey));
}

} // namespace

// The surface an apply builds on, taken from the working mesh.
struct VolumeHandler::SurfaceToThicken {
    vtkSmartPointer<vtkPolyData> toThicken;
    std::vector<vtkSmartPointer<vtkPolyData>> flangeSolids;
    vtkSmartPointer<vtkPolyData> passthrough;
};

// What a build on the worker owns: its parameters and the surfaces, which are its alone.
struct VolumeHandler::BuildJob {
    volume::VolumeSolidParams params;
    geometry::volume::BoundaryExclusion exclusion;
    VolumeComposer composer;
    std::shared_ptr<std::atomic<bool>> cancel;
    vtkSmartPointer<vtkPolyData> toThicken;
    std::vector<vtkSmartPointer<vtkPolyData>> flangeSolids;
    vtkSmartPointer<vtkPolyData> passthrough;
};

// A worker's progress: a percentage reaches the GUI thread only when it moved.
struct VolumeHandler::WorkerProgress {
    VolumeHandler* handler;
    std::shared_ptr<std::atomic<bool>> alive;
    core::IMainThreadDispatcher* dispatcher;
    std::uint64_t generation;
    int posted = kStartedPercent;

    void postIfMoved(int percent, const char* stageKey)
    {
        if (percent <= posted) {
            return;
        }
        posted = percent;
        dispatcher->post([handler = handler, alive = alive, generation = generation, percent, stageKey] {
            if (alive->load()) {
                handler->onBuildProgress(percent, stageKey, generation);
            }
        });
    }
    // The stages after the wall's build (joining, measuring), each 0..100, share the last
    // percentages up to 99, one at a time.
    void finishing(int share, const char* stageKey)
    {
        postIfMoved(kBuiltPercent + 1 + (99 - kBuiltPercent - 1) * share / 100, stageKey);
    }
};

VolumeHandler::VolumeHandler(VolumeHandlerDeps deps)
    : deps_(deps)
    , strategy_(makeVolumeCompositionStrategy("", deps.bus))
{ }

VolumeHandler::~VolumeHandler()
{
    alive_->store(false);
    stopBuild();
    waitForBuild();
}

void VolumeHandler::stopBuild()
{
    cancelRequested_.store(true);
    buildCancel_->store(true);
}

void VolumeHandler::waitForBuild()
{
    if (pendingBuild_.valid()) {
        pendingBuild_.wait();
    }
}

void VolumeHandler::subscribeToEvents()
{
    subscriptions_.clear();
    if (!deps_.bus) {
        return;
    }
    subscriptions_.listen<VolumeWallThicknessChangedEvent>(
        deps_.bus, [this](VolumeWallThicknessChangedEvent& e) { params_.thickness = e.value; });
    subscriptions_.listen<VolumeRimBulgeChangedEvent>(
        deps_.bus, [this](VolumeRimBulgeChangedEvent& e) { params_.rimBulge = e.value; });
    subscriptions_.listen<VolumeRimResolutionChangedEvent>(
        deps_.bus, [this](VolumeRimResolutionChangedEvent& e) { params_.rimResolution = e.value; });
    subscriptions_.listen<VolumeApplyRequestedEvent>(deps_.bus, [this](VolumeApplyRequestedEvent& e) {
        const int productMode = params_.helmetMode;
        params_ = e.params;
        params_.helmetMode = productMode;
        handleApply();
    });
    subscriptions_.listen<VolumeCancelRequestedEvent>(deps_.bus,
                                                      [this](VolumeCancelRequestedEvent&) { requestCancel(); });
    subscriptions_.listen<workspace::WorkspaceTeardownEvent>(
        deps_.bus, [this](workspace::WorkspaceTeardownEvent&) { onTeardown(); });
}

void VolumeHandler::configureForWorkspace(const std::string& workspaceName)
{
    strategy_ = makeVolumeCompositionStrategy(workspaceName, deps_.bus);
    params_.helmetMode = isHelmetDesignProduct(workspaceName) ? 1 : 0;
}

void VolumeHandler::onTeardown()
{
    stopBuild();
    busy_.store(false);
    params_.gradientEnabled = false;
    params_.finish = false;
}

void VolumeHandler::requestCancel()
{
    if (busy_.load()) {
        stopBuild();
    }
}

void VolumeHandler::finish(bool success, const char* formatKey)
{
    core::publishOn(deps_.bus, VolumeApplyFinishedEvent{success, toolText(formatKey), {}});
}

void VolumeHandler::onBuildProgress(int percent, const char* stageKey, std::uint64_t generation)
{
    if (generation != generation_ || !busy_.load() || cancelRequested_.load() || percent <= lastPercent_) {
        return;
    }
    lastPercent_ = percent;
    core::publishOn(deps_.bus, VolumeApplyProgressEvent{percent, withPiecesNote(stageText(percent, stageKey))});
}

QString VolumeHandler::withPiecesNote(const QString& text) const
{
    return piecesNote_.isEmpty() ? text : text + QLatin1Char('\n') + piecesNote_;
}

void VolumeHandler::handleApply()
{
    if (!deps_.bus || !deps_.meshModule || !deps_.commandManager || !deps_.dispatcher) {
        return;
    }
    bool expected = false;
    if (!busy_.compare_exchange_strong(expected, true)) {
        return;
    }
    cancelRequested_.store(false);
    core::publishOn(deps_.bus, VolumeApplyStartedEvent{});

    BuiltSolidTarget solidTarget = builtSolid_ ? builtSolid_() : BuiltSolidTarget{};
    if (!solidTarget.refusalKey.empty()) {
        busy_.store(false);
        core::publishOn(deps_.bus, VolumeApplyFinishedEvent{false, core::Lang::s(solidTarget.refusalKey.c_str()), {}});
        return;
    }
    if (!solidTarget.meshName.empty()) {
        composeOntoBuiltSolid(std::move(solidTarget));
        return;
    }

    SurfaceToThicken surface;
    if (!prepareSurface(surface)) {
        return;
    }
    BuildJob job;
    job.params = params_;
    // The finishing passes would also reshape the part that passes through.
    job.params.finish = params_.finish && !hasPoints(surface.passthrough);
    lastPercent_ = kStartedPercent;
    core::publishOn(
        deps_.bus,
        VolumeApplyProgressEvent{
            kStartedPercent, withPiecesNote(stageText(kStartedPercent, volume::volumeStageKey(0, job.params.finish)))});
    waitForBuild();

    job.exclusion = strategy_->gradientBoundaryExclusion();
    job.composer = strategy_->workerComposer();
    const std::uint64_t generation = ++generation_;
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    // Its own flag: clearing cancelRequested_ for a later apply never restarts a stopped build.
    buildCancel_ = std::make_shared<std::atomic<bool>>(false);
    job.cancel = buildCancel_;
    // The surfaces are the build's alone and the solid comes back alone: VTK frees a polydata
    // twice when its last two references are released on two threads at once.
    job.toThicken = std::move(surface.toThicken);
    job.flangeSolids = std::move(surface.flangeSolids);
    job.passthrough = std::move(surface.passthrough);
    pendingBuild_ =
        std::async(std::launch::async, [this, alive, dispatcher, generation, job = std::move(job)]() mutable {
            WorkerProgress progressOf{this, alive, dispatcher, generation};
            BuildResult result = buildOnWorker(job, progressOf);
            job.toThicken = nullptr;
            job.flangeSolids.clear();
            job.passthrough = nullptr;
            dispatcher->post([this, alive, generation, result = std::move(result)]() mutable {
                if (alive->load()) {
                    onVolumeBuilt(std::move(result), generation);
                }
            });
        });
}

bool VolumeHandler::prepareSurface(SurfaceToThicken& out)
{
    mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData) {
        busy_.store(false);
        finish(false, "status_failed_no_mesh_fmt");
        return false;
    }
    buildSource_ = working->polyData;
    buildRevision_ = working->polyData->GetMTime();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(working->polyData);
    auto [toThicken, passthrough] = strategy_->partition(copy);
    if (!hasPoints(toThicken)) {
        busy_.store(false);
        finish(false, "status_failed_empty_surface_fmt");
        return false;
    }
    // A limb device is one wall: the scanner's loose crumbs are left out, and that is said
    // before the build starts. A helmet's pieces are cut on purpose (a lid, say) and all kept.
    // A flange is a wall of its own: the wall is built on the rest and the flange united with it.
    FlangeSplit flanges = params_.helmetMode == 0 ? separateFlanges(toThicken) : FlangeSplit{toThicken, {}, 0, 0};
    toThicken = flanges.rest;
    flanges.rest = nullptr;
    KeptPieces pieces =
        params_.helmetMode == 0 ? keepMainPieces(toThicken, kLoosePieceShare) : KeptPieces{toThicken, 0, 0, 0};
    if (!flanges.flanges.empty() || flanges.openPieces > 0) {
        pieces.piecesFound =
            std::max(pieces.piecesFound, 1) + static_cast<int>(flanges.flanges.size()) + flanges.openPieces;
        pieces.piecesLeftOut += flanges.openPieces;
        pieces.trianglesLeftOut += flanges.openTriangles;
    }
    // A closed piece would become two nested surfaces (the scan sealed inside the wall): refused
    // with what to do, before anything is built.
    if (const int sealed =
            closedPieces(pieces.piecesLeftOut > 0 && pieces.surface ? pieces.surface.Get() : toThicken.Get());
        sealed > 0) {
        busy_.store(false);
        core::publishOn(
            deps_.bus,
            VolumeApplyFinishedEvent{false, core::Lang::counted("volume_refused_closed_fmt", sealed).arg(sealed), {}});
        return false;
    }
    piecesNote_.clear();
    if (pieces.piecesLeftOut > 0) {
        if (pieces.surface) {
            toThicken = pieces.surface;
        }
        piecesNote_ = core::Lang::counted("volume_pieces_left_out_fmt", pieces.piecesLeftOut)
                          .arg(pieces.piecesFound)
                          .arg(pieces.piecesFound - pieces.piecesLeftOut)
                          .arg(pieces.piecesLeftOut)
                          .arg(core::Lang::counted("mesh_triangles_n", qint64(pieces.trianglesLeftOut))
                                   .arg(QLocale().toString(static_cast<qlonglong>(pieces.trianglesLeftOut))));
    }
    out.toThicken = std::move(toThicken);
    out.passthrough = std::move(passthrough);
    out.flangeSolids = std::move(flanges.flanges);
    return true;
}

VolumeHandler::BuildResult VolumeHandler::buildOnWorker(BuildJob& job, WorkerProgress& progressOf)
{
    auto progress = [&](int buildPercent) {
        progressOf.postIfMoved(kStartedPercent + (kBuiltPercent - kStartedPercent) * buildPercent / 100,
                               buildPercent >= 100 && job.composer
                                   ? "volume_stage_compose"
                                   : volume::volumeStageKey(buildPercent, job.params.finish));
    };
    BuildResult result;
    result.passthrough = job.passthrough;
    result.builtWall = askedWall(job.params);
    try {
        std::int64_t crossings = -1;
        if (!job.composer && job.passthrough && job.passthrough->GetNumberOfCells() > 0) {
            // A part passed around the thickening is united with the wall, as a flange
            // is: appended beside it, it crossed the wall and left the file in pieces.
            std::vector<vtkSmartPointer<vtkPolyData>> carried =
                solidsOfCarriedParts(job.passthrough, job.params, job.cancel.get());
            if (!carried.empty()) {
                result.carriedParts = static_cast<int>(carried.size());
                job.flangeSolids.insert(job.flangeSolids.end(), carried.begin(), carried.end());
                job.passthrough = nullptr;
                result.passthrough = nullptr;
            }
        }
        const WallWithFlanges built = buildWallWithFlanges(
            job.toThicken, job.flangeSolids, job.params, job.exclusion, job.cancel.get(), progress,
            [&progressOf](int joined) { progressOf.finishing(joined, "volume_stage_compose"); }, &result.wall,
            &crossings);
        result.solid = built.solid;
        result.flangesUnited = built.flangesUnited;
        result.flangesRefused = built.flangesRefused;
        if (!job.composer && built.flangesUnited == 0 && result.solid && !job.cancel->load()) {
            // The file holds single-precision corners, and rounding can turn triangles that
            // nearly touch through each other: the wall is handed on, and counted, as its
            // file holds it (a union with flanges is already).
            result.solid = geometry::volume::atFilePrecisionUncrossed(result.solid, job.cancel.get(), &crossings);
        }
        if (result.carriedParts > 0 && result.solid) {
            // Corners the union left a hair apart are one in the file: welded there, so no
            // triangle is written without area.
            const mesh::SinglePrecisionSnapResult snapped = mesh::snapToSinglePrecision(result.solid);
            if (snapped.mesh && snapped.crossingPairsAfter == 0) {
                result.solid = snapped.mesh;
            }
            // Slivers of the band's wall that the union cut off stand alone beside the device.
            const KeptPieces kept = keepMainPieces(result.solid, kLoosePieceShare);
            if (kept.surface) {
                result.solid = kept.surface;
            }
        }
        if (job.composer && result.solid && !job.cancel->load()) {
            const ComposedVolume composed = job.composer(result.solid, job.passthrough, job.cancel.get());
            if (composed.solid != result.solid) {
                crossings = composed.crossingPairs;
            }
            result.solid = composed.solid;
            result.composedOnWorker = true;
        }
        // A stopped build is dropped unmeasured, and so is one stopped while it is measured.
        if ((result.composedOnWorker || !job.composer) && result.solid && !job.cancel->load()) {
            mesh::SolidMeasureOptions options = mesh::measureOptionsFor(builtWith(result.builtWall, result.wall));
            options.knownCrossingPairs = crossings;
            options.cancel = job.cancel.get();
            // Seconds on a large wall: its percentages follow the joining's, up to 99. They
            // come one at a time (the crossing test's are passed on one by one).
            options.progress = [&progressOf](int measured) { progressOf.finishing(measured, "volume_stage_measure"); };
            result.measure = mesh::measureSolid(result.solid, options);
            result.crossings = mesh::measuredCrossings(result.solid, result.measure.crossingPairs);
        }
        if (job.cancel->load() || result.measure.stopped) {
            result = BuildResult{};
        }
    } catch (...) {
        // Reported as a failed build; the working mesh was never touched.
        result.solid = nullptr;
    }
    return result;
}

void VolumeHandler::composeOntoBuiltSolid(BuiltSolidTarget target)
{
    mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
    mesh::Mesh* solid = meshes ? meshes->getMesh(target.meshName) : nullptr;
    if (!solid || !hasPoints(solid->polyData)) {
        busy_.store(false);
        finish(false, "status_failed_no_mesh_fmt");
        return;
    }
    const VolumeComposer composer = strategy_->workerComposer();
    if (!composer) {
        busy_.store(false);
        core::publishOn(deps_.bus,
                        VolumeApplyFinishedEvent{false, core::Lang::s("volume_status_built_shell_nothing_to_add"), {}});
        return;
    }
    buildSource_ = solid->polyData;
    buildRevision_ = solid->polyData->GetMTime();
    std::function<void(vtkPolyData*)> measureOnWorker = target.measureOnWorker;
    builtSolidTarget_ = std::move(target);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(solid->polyData);
    lastPercent_ = kStartedPercent;
    core::publishOn(deps_.bus,
                    VolumeApplyProgressEvent{kStartedPercent, stageText(kStartedPercent, "volume_stage_compose")});
    waitForBuild();
    const std::uint64_t generation = ++generation_;
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    core::IMainThreadDispatcher* dispatcher = deps_.dispatcher;
    buildCancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> cancel = buildCancel_;
    pendingBuild_ =
        std::async(std::launch::async, [this, alive, dispatcher, composer, generation, cancel, copy = std::move(copy),
                                        measureOnWorker = std::move(measureOnWorker)]() mutable {
            WorkerProgress progressOf{this, alive, dispatcher, generation};
            ComposedVolume composed;
            mesh::SolidMeasure measure;
            mesh::MeasuredCrossings crossings;
            try {
                // On the worker, since handing the pages back takes a tenth of a second or more on
                // a large heap: the fusing's peak then starts from what the program holds, not
                // from the pages earlier steps freed and the allocator kept.
                returnFreedMemory();
                composed = composer(std::move(copy), nullptr, cancel.get());
                // What the fusing let go sits with the allocators of the threads that used it,
                // where the measuring's threads could not use it again.
                returnFreedMemory();
                if (composed.solid && !cancel->load()) {
                    // Seconds on a vented crown: measured here, with the pairs the composition
                    // counted, and given up on Cancel.
                    mesh::SolidMeasureOptions options;
                    options.knownCrossingPairs = composed.crossingPairs;
                    options.cancel = cancel.get();
                    options.progress = [&progressOf](int measured) {
                        progressOf.finishing(measured, "volume_stage_measure");
                    };
                    measure = mesh::measureSolid(composed.solid, options);
                    crossings = mesh::measuredCrossings(composed.solid, measure.crossingPairs);
                }
                if (cancel->load() || measure.stopped) {
                    composed = {};
                    measure = {};
                    crossings = {};
                } else if (composed.solid && measureOnWorker) {
                    returnFreedMemory();
                    measureOnWorker(composed.solid);
                }
            } catch (...) {
                composed = {};
                measure = {};
                crossings = {};
            }
            copy = nullptr;
            dispatcher->post([this, alive, generation, solid = std::move(composed.solid), measure = std::move(measure),
                              crossings, failureKey = std::move(composed.failureKey)]() mutable {
                if (alive->load()) {
                    onBuiltSolidComposed(std::move(solid), std::move(measure), crossings, failureKey, generation);
                }
            });
        });
}

void VolumeHandler::onBuiltSolidComposed(vtkSmartPointer<vtkPolyData> composed, mesh::SolidMeasure measure,
                                         mesh::MeasuredCrossings crossings, const std::string& failureKey,
                                         std::uint64_t generation)
{
    if (generation != generation_) {
        return;
    }
    busy_.store(false);
    const BuiltSolidTarget target = std::move(builtSolidTarget_);
    builtSolidTarget_ = {};
    if (cancelRequested_.load()) {
        finish(false, "status_cancelled_fmt");
        return;
    }
    if (!hasPoints(composed)) {
        if (failureKey.empty()) {
            finish(false, "status_failed_fmt");
        } else {
            core::publishOn(deps_.bus, VolumeApplyFinishedEvent{false, core::Lang::s(failureKey.c_str()), {}});
        }
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
    mesh::Mesh* solid = meshes ? meshes->getMesh(target.meshName) : nullptr;
    if (!solid || !solid->polyData || solid->polyData != buildSource_.Get() ||
        solid->polyData->GetMTime() != buildRevision_) {
        finish(false, "status_stale_fmt");
        return;
    }
    const VolumeApplyFinishedEvent answer = measuredAnswer(composed, mesh::judgeForExport(measure, builtWith({}, {})));
    if (!target.commit || !target.commit(std::move(composed), crossings)) {
        finish(false, "status_failed_fmt");
        return;
    }
    core::publishOn(deps_.bus, answer);
}

void VolumeHandler::onVolumeBuilt(BuildResult result, std::uint64_t generation)
{
    if (generation != generation_) {
        // A later request owns the busy flag and the answer.
        return;
    }
    busy_.store(false);
    if (cancelRequested_.load()) {
        finish(false, "status_cancelled_fmt");
        return;
    }
    if (result.flangesRefused) {
        // The flanged or anchored scan stays as it is: the person changes or undoes that part.
        finish(false,
               result.carriedParts > 0 ? "volume_status_anchor_not_united_fmt" : "volume_status_flange_not_united_fmt");
        return;
    }
    if (!hasPoints(result.solid)) {
        finish(false, "status_failed_fmt");
        return;
    }
    mesh::MeshHandler* meshes = deps_.meshModule->meshHandler();
    mesh::Mesh* working = meshes ? meshes->getMesh("default") : nullptr;
    if (!working || !working->polyData || working->polyData != buildSource_.Get() ||
        working->polyData->GetMTime() != buildRevision_) {
        finish(false, "status_stale_fmt");
        return;
    }
    vtkSmartPointer<vtkPolyData> composed =
        result.composedOnWorker ? result.solid : strategy_->compose(result.solid, result.passthrough);
    if (!hasPoints(composed)) {
        finish(false, "status_failed_fmt");
        return;
    }
    const mesh::MeasuredCrossings crossings = composed == result.solid ? result.crossings : mesh::MeasuredCrossings{};
    // Read before the wall is recorded: what the surface it was built on holds.
    const QString heldElements = heldElementsText(*deps_.commandManager);
    auto command = std::make_unique<ApplyVolumePolyDataCommand>(deps_.meshModule, deps_.scene, composed, deps_.bus,
                                                                result.builtWall, crossings);
    if (!deps_.commandManager->executeCommand(std::move(command))) {
        finish(false, "status_failed_fmt");
        return;
    }
    // The text names what was measured of the surface now in the view: its pieces are the
    // view's objects.
    const mesh::ExportExpectations built = builtWith(result.builtWall, result.wall);
    const mesh::SolidMeasure measure = composed == result.solid && result.measure.triangles > 0
                                           ? result.measure
                                           : mesh::measureSolid(composed, mesh::measureOptionsFor(built));
    VolumeApplyFinishedEvent answer = measuredAnswer(composed, mesh::judgeForExport(measure, built));
    const int flangesUnited = result.flangesUnited - result.carriedParts;
    if (flangesUnited > 0) {
        answer.message +=
            QLatin1Char('\n') + core::Lang::counted("volume_flanges_united_fmt", flangesUnited).arg(flangesUnited);
    }
    if (result.carriedParts > 0 && result.flangesUnited > 0) {
        answer.message += QLatin1Char('\n') + core::Lang::s("volume_anchor_united");
    }
    if (!heldElements.isEmpty()) {
        answer.message += QLatin1Char('\n') + heldElements;
    }
    answer.message = withPiecesNote(answer.message);
    core::publishOn(deps_.bus, std::move(answer));
}

} // namespace volume

} // namespace fendral::tools
