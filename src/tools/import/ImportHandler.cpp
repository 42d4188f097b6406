#include "tools/import/ImportHandler.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/surface/MeshDensityService.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "mesh/DeepCopyPolyData.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFileStore.h"
#include "mesh/UnitScale.h"
#include "mesh/import/ImportGeometry.h"
#include "mesh/import/ShellOverlayActors.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingMeshExchange.h"
#include "tools/import/IImportView.h"
#include "tools/import/ImportEvents.h"
#include "tools/import/ImportFileDialog.h"
#include "tools/import/ReplaceWorkingSurfaceCommand.h"
#include "tutorial/TutorialEvents.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolManager.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace fendral::tools {

namespace {

using Sentinel = std::shared_ptr<ImportHandler::AliveSentinel>;

// Runs fn on the GUI thread later; nothing without an application object.
template <typename Fn> void postToGui(Fn fn)
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
    }
}

QString exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return core::Lang::s("sys_import_unknown_error");
    }
}

// A limb scan ends where the scanner stopped: its long loops are open ends, not holes. The
// socket selection scans an arm as the upper extremity does, so one scan reads the same there.
bool isLimbProduct(const workspace::ProductFlags& flags)
{
    return flags.lowerExtremity || flags.upperExtremity || flags.afo || flags.splint;
}

} // namespace

void ImportHandler::runInBackground(std::function<void()> task)
{
    if (deps_.runInBackground) {
        deps_.runInBackground(std::move(task));
    } else {
        QThreadPool::globalInstance()->start(std::move(task));
    }
}

ImportHandler::ImportHandler(ImportHandlerDeps deps)
    : deps_(std::move(deps))
    , strategy_(mesh::import_analysis::createMeshAnalysisStrategy(""))
{
    if (!deps_.closeHoles) {
        deps_.closeHoles = &mesh::import_analysis::closeHoles;
    }
    if (mesh::MeshFileLoader* loader = deps_.fileLoader) {
        loaderConnections_.push_back(QObject::connect(
            loader, &mesh::MeshFileLoader::backgroundLoadProgress, loader,
            [this](const std::string& path, int percent) { onBackgroundLoadProgress(path, percent); }));
        loaderConnections_.push_back(QObject::connect(
            loader, &mesh::MeshFileLoader::backgroundLoadFinished, loader,
            [this](const std::string& path, bool loaded, const std::string& errorKey, const QString& errorText) {
                onBackgroundLoadFinished(path, loaded, errorKey, errorText);
            }));
    }
}

ImportHandler::~ImportHandler()
{
    for (const QMetaObject::Connection& connection : loaderConnections_) {
        QObject::disconnect(connection);
    }
    sentinel_->alive.exchange(false);
    cancelRunningAnalysis();
    dropHoleTask();
    subscriptions_.clear();
    clearPatchPreview();
    clearShellOverlays();
}

void ImportHandler::registerEvents()
{
    subscriptions_.clear();
    core::EventBus* bus = deps_.eventBus;
    if (!bus) {
        return;
    }
    auto add = [&](std::uint64_t id) { subscriptions_.add(bus, id); };
    add(bus->subscribe<OpenFileRequestedEvent>([this](OpenFileRequestedEvent&) { openModelFile(); }));
    add(bus->subscribe<mesh::DefaultMeshLoadedEvent>([this](mesh::DefaultMeshLoadedEvent&) { onMeshLoaded(); }));
    add(bus->subscribe<mesh::MeshUnitAutoScaledEvent>([this](mesh::MeshUnitAutoScaledEvent& e) {
        autoScale_ = unitScale_ = e.factor;
        publishUnitScaleState();
    }));
    add(bus->subscribe<ImportUnitScaleRequestedEvent>(
        [this](ImportUnitScaleRequestedEvent& e) { applyUnitScale(e.factor); }));
    add(bus->subscribe<FillHolesRepairRequestedEvent>(
        [this](FillHolesRepairRequestedEvent& e) { startHoleFilling(e.smooth); }));
    add(bus->subscribe<FillHolesApplyRequestedEvent>([this](FillHolesApplyRequestedEvent&) { applyPatch(); }));
    add(bus->subscribe<FillHolesSkipRequestedEvent>([this](FillHolesSkipRequestedEvent&) { skipPatch(); }));
    add(bus->subscribe<FillHolesAcceptAllRequestedEvent>(
        [this](FillHolesAcceptAllRequestedEvent&) { acceptAllPatches(); }));
    add(bus->subscribe<ImportManualCleanupToggledEvent>(
        [this](ImportManualCleanupToggledEvent& e) { setManualCleanup(e.enabled); }));
    add(bus->subscribe<ShellRepairRequestedEvent>(
        [this](ShellRepairRequestedEvent& e) { handleShellRepairRequest(e.strategyIndex); }));
    add(bus->subscribe<tutorial::TutorialStepActivatedEvent>(
        [this](tutorial::TutorialStepActivatedEvent& e) { onTutorialStep(e.step); }));
    add(bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](DefaultMeshSurfaceReplacedEvent&) {
        if (!replacingSurface_) {
            onSurfaceReplacedElsewhere();
        }
    }));
}

void ImportHandler::configureForWorkspace(const std::string& productName)
{
    const workspace::ProductFlags flags = workspace::makeProductFlags(QString::fromStdString(productName));
    openEndThreshold_ = isLimbProduct(flags) ? kLimbOpenEndPerimeter : 0.0;
    scanType_ = workspace::scanTypeOf(flags);
    setAnalysisStrategy(mesh::import_analysis::createMeshAnalysisStrategy(productName));
}

void ImportHandler::setAnalysisStrategy(std::shared_ptr<const mesh::import_analysis::IMeshAnalysisStrategy> strategy)
{
    if (!strategy) {
        return;
    }
    strategy_ = std::move(strategy);
    ++sentinel_->analysisCounter;
    cancelRunningAnalysis();
    analysisRunning_ = false;
    autoPrompt_ = false;
    shellReport_.reset();
    selfIntersectionReport_.reset();
}

vtkPolyData* ImportHandler::currentPatch() const
{
    return patch_;
}

vtkPolyData* ImportHandler::workingPolyData() const
{
    mesh::Mesh* mesh = tools::findWorkingMesh(deps_.meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}

void ImportHandler::message(const char* key, const QString& text)
{
    core::publishOn(deps_.eventBus,
                    ImportMessageEvent{QString::fromUtf8(key), text.isEmpty() ? core::Lang::s(key) : text});
}

// ---------------------------------------------------------------------------------------
// Loading and unit scale

bool ImportHandler::pickRefused()
{
    // One pick at a time: a second file queued behind a slow load would replace the first
    // at a moment the user did not choose.
    if (loadInProgress_) {
        message("sys_import_load_in_progress");
        return true;
    }
    // A background command still works on the current mesh: a new one must not slip in
    // under it, and a silent queue would load it at a moment the user did not choose.
    if (deps_.commandManager && deps_.commandManager->isBusy()) {
        message("sys_import_busy");
        return true;
    }
    return false;
}

void ImportHandler::openModelFile()
{
    if (!deps_.fileLoader || pickRefused()) {
        return;
    }
    const QString path = deps_.chooseModelFile ? deps_.chooseModelFile() : chooseModelFileToOpen();
    if (!path.isEmpty()) {
        loadModelFile(path);
    }
}

void ImportHandler::loadModelFile(const QString& filePath)
{
    // The dialog ran its own event loop: what was allowed before it may not be any more.
    if (pickRefused()) {
        return;
    }
    loadInProgress_ = true;
    openedViaDialog_ = true;
    loadingPath_ = filePath.toStdString();
    core::publishOn(deps_.eventBus, ImportLoadProgressEvent{true, 0, core::Lang::s("sys_import_loading_fmt").arg(0)});
    deps_.fileLoader->loadMeshInBackground(loadingPath_, std::string(), scanType_);
}

void ImportHandler::onBackgroundLoadProgress(const std::string& filePath, int percent)
{
    if (!loadInProgress_ || filePath != loadingPath_) {
        return;
    }
    core::publishOn(deps_.eventBus,
                    ImportLoadProgressEvent{true, percent, core::Lang::s("sys_import_loading_fmt").arg(percent)});
}

void ImportHandler::onBackgroundLoadFinished(const std::string& filePath, bool loaded, const std::string& errorKey,
                                             const QString& errorText)
{
    // Another caller's load, or ours superseded by a newer one: that one reports itself.
    if (!loadInProgress_ || filePath != loadingPath_) {
        return;
    }
    loadInProgress_ = false;
    loadingPath_.clear();
    core::publishOn(deps_.eventBus, ImportLoadProgressEvent{false, loaded ? 100 : 0, QString()});
    if (!loaded) {
        openedViaDialog_ = false;
        if (errorKey != "sys_mesh_load_cancelled") {
            message(errorKey.c_str(), errorText);
        }
    }
}

void ImportHandler::onMeshLoaded()
{
    // Every step's history belongs to the previous mesh, however this one came: its
    // snapshots would bring that one back.
    if (deps_.commandManager) {
        deps_.commandManager->clearAllHistories();
    }
    unitScale_ = 1.0;
    autoScale_ = 1.0;
    onMeshChanged();
    publishUnitScaleState();
}

void ImportHandler::onMeshChanged()
{
    if (repairViewOpen_) {
        core::publishOn(deps_.eventBus, ShellRepairDialogCloseRequestedEvent{});
    }
    dropHoleTask();
    if (previewActive_ || searchBusy_) {
        endHolePreview();
    }
    updateImportStats();
    publishDensity();
    if (deps_.view) {
        deps_.view->resetCameraToScene();
    }
    const bool prompt = openedViaDialog_;
    openedViaDialog_ = false;
    runShellAnalysis(prompt);
}

void ImportHandler::onSurfaceReplacedElsewhere()
{
    // Undo, redo or another tool changed the surface: any patch or analysis in flight
    // describes the old one.
    dropHoleTask();
    if (previewActive_ || searchBusy_) {
        endHolePreview();
    } else {
        updateImportStats();
    }
    runShellAnalysis(false);
}

void ImportHandler::publishDensity()
{
    if (vtkPolyData* polyData = workingPolyData()) {
        core::publishOn(deps_.eventBus,
                        makeMeshDensityCheckedEvent(geometry::surface::MeshDensityService{}.analyze(polyData)));
    }
}

void ImportHandler::applyUnitScale(double factor)
{
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        return;
    }
    if (std::abs(factor - unitScale_) < unitScale_ * 1e-12) {
        return;
    }
    vtkPolyData* current = workingPolyData();
    if (!current) {
        return;
    }
    vtkSmartPointer<vtkPolyData> scaled = mesh::deepCopyPolyData(current);
    if (!mesh::scalePolyDataPoints(scaled, factor / unitScale_)) {
        message("sys_import_unit_scale_out_of_range");
        return;
    }
    const double previous = unitScale_;
    const Sentinel sentinel = sentinel_;
    auto restoreScale = [this, sentinel](double scale) {
        if (!sentinel->alive.load()) {
            return;
        }
        unitScale_ = scale;
        if (deps_.fileStore) {
            deps_.fileStore->rewriteLastLoadedVtp(workingPolyData());
        }
        publishUnitScaleState();
    };
    if (!replaceWorkingSurface(
            scaled, "IMPORT_UNIT_SCALE", [restoreScale, previous]() { restoreScale(previous); },
            [restoreScale, factor]() { restoreScale(factor); })) {
        return;
    }
    unitScale_ = factor;
    if (deps_.fileStore) {
        deps_.fileStore->rewriteLastLoadedVtp(workingPolyData());
    }
    onMeshChanged();
    publishUnitScaleState();
    requestRender();
}

void ImportHandler::publishUnitScaleState()
{
    double longest = 0.0;
    if (vtkPolyData* polyData = workingPolyData(); polyData && polyData->GetNumberOfPoints() > 0) {
        double b[6];
        polyData->GetBounds(b);
        longest = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    }
    core::publishOn(deps_.eventBus, ImportUnitScaleStateEvent{unitScale_, autoScale_, longest});
}

bool ImportHandler::replaceWorkingSurface(vtkSmartPointer<vtkPolyData> surface, const std::string& commandName,
                                          std::function<void()> afterUndo, std::function<void()> afterRedo)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !tools::findWorkingMesh(deps_.meshModule)) {
        return false;
    }
    mesh::ISceneView* scene = deps_.view ? deps_.view->sceneView() : nullptr;
    auto command = std::make_unique<ReplaceWorkingSurfaceCommand>(deps_.meshModule, scene, deps_.eventBus,
                                                                  std::move(surface), commandName);
    command->setRestoreHooks(std::move(afterUndo), std::move(afterRedo));
    replacingSurface_ = true;
    bool changed = false;
    if (deps_.commandManager) {
        ReplaceWorkingSurfaceCommand* raw = command.get();
        changed = deps_.commandManager->executeCommand(std::move(command)) && raw;
        // executeCommand keeps the command only when it succeeded; read the outcome back.
        changed = changed && !deps_.commandManager->undoStack().empty() &&
                  deps_.commandManager->undoStack().back().get() == raw;
    } else {
        command->execute();
        changed = command->succeeded();
    }
    replacingSurface_ = false;
    return changed;
}

void ImportHandler::requestRender()
{
    if (mesh::ISceneView* scene = deps_.view ? deps_.view->sceneView() : nullptr) {
        scene->render();
    }
}

// ---------------------------------------------------------------------------------------
// Statistics line

void ImportHandler::updateImportStats()
{
    vtkPolyData* polyData = workingPolyData();
    ImportStatistics stats;
    if (polyData) {
        stats.objects = mesh::import_analysis::countConnectedRegions(polyData);
        const mesh::import_analysis::HoleCounts counts =
            mesh::import_analysis::countBoundaryLoops(polyData, openEndThreshold_);
        stats.holes = counts.holes;
        stats.openEnds = counts.openEnds;
    }
    statistics_ = stats;
    QString text = core::Lang::s("import_stats_overlay_fmt").arg(stats.objects).arg(stats.holes);
    if (stats.openEnds > 0) {
        text += QLatin1Char('\n') + core::Lang::s("import_stats_open_end_fmt").arg(stats.openEnds);
    }
    statisticsText_ = text;
    if (deps_.view) {
        deps_.view->setHudInfoMessage(QStringLiteral("import"),
                                      text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")));
    }
    core::publishOn(deps_.eventBus, ImportStatisticsChangedEvent{stats.objects, stats.holes, stats.openEnds});
}

// ---------------------------------------------------------------------------------------
// Import analysis

void ImportHandler::runShellAnalysis(bool autoPrompt)
{
    if (repairViewOpen_) {
        return;
    }
    const std::int64_t requestId = ++sentinel_->analysisCounter;
    cancelRunningAnalysis();
    currentRequest_ = requestId;
    autoPrompt_ = autoPrompt;
    shellReport_.reset();
    selfIntersectionReport_.reset();
    core::publishOn(deps_.eventBus, ShellAnalysisStartedEvent{});
    vtkPolyData* polyData = workingPolyData();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        analysisRunning_ = false;
        return;
    }
    analysisRunning_ = true;
    const Sentinel sentinel = sentinel_;
    const std::shared_ptr<const mesh::import_analysis::IMeshAnalysisStrategy> strategy = strategy_;
    analysisCancel_ = std::make_shared<std::atomic<bool>>(false);
    // The snapshot goes to the task alone (see runInBackground).
    runInBackground([this, sentinel, strategy, copy = mesh::deepCopyPolyData(polyData), requestId,
                     cancel = analysisCancel_]() mutable {
        auto current = [sentinel, requestId]() {
            return sentinel->alive.load() && sentinel->analysisCounter.load() == requestId;
        };
        auto progress = [this, sentinel, requestId, current](int percent) {
            if (!current()) {
                return;
            }
            postToGui([this, sentinel, requestId, percent]() {
                if (sentinel->alive.load() && sentinel->analysisCounter.load() == requestId) {
                    core::publishOn(deps_.eventBus, ShellAnalysisProgressEvent{percent});
                }
            });
        };
        try {
            mesh::import_analysis::MeshAnalysisResult result = strategy->analyze(copy, progress, cancel.get());
            copy = nullptr;
            if (current()) {
                postToGui([this, sentinel, requestId, result = std::move(result)]() {
                    if (sentinel->alive.load()) {
                        onShellAnalysisFinished(requestId, result);
                    }
                });
            }
        } catch (...) {
            copy = nullptr;
            const QString reason = exceptionText(std::current_exception());
            if (sentinel->alive.load()) {
                postToGui([this, sentinel, requestId, reason]() {
                    if (sentinel->alive.load()) {
                        onShellAnalysisFailed(requestId, reason);
                    }
                });
            }
        }
    });
}

void ImportHandler::cancelRunningAnalysis()
{
    if (analysisCancel_) {
        analysisCancel_->store(true);
        analysisCancel_.reset();
    }
}

void ImportHandler::onShellAnalysisFinished(std::int64_t requestId,
                                            const mesh::import_analysis::MeshAnalysisResult& result)
{
    if (requestId != sentinel_->analysisCounter.load()) {
        return;
    }
    analysisRunning_ = false;
    if (result.shell) {
        shellReport_ = *result.shell;
        shellReportRequest_ = requestId;
    }
    if (result.selfIntersection) {
        selfIntersectionReport_ = *result.selfIntersection;
    }
    core::publishOn(deps_.eventBus, ShellAnalysisCompletedEvent{result.hasIssues, result.nestedShell,
                                                                static_cast<std::int32_t>(result.issueCount),
                                                                result.suggestedRepairMode});
    const bool prompt =
        autoPrompt_ && requestId == currentRequest_ && strategy_ && strategy_->offersShellRepairDialog();
    autoPrompt_ = false;
    // The coloured shells are shown for a shell problem; crossings alone are named by the button.
    if (result.hasIssues && prompt && result.shell &&
        (result.shell->hasSignificantExtraShells || result.shell->hasEnclosedShells)) {
        openShellRepairView(*result.shell, requestId);
    }
}

void ImportHandler::onShellAnalysisFailed(std::int64_t requestId, const QString& reason)
{
    if (requestId != sentinel_->analysisCounter.load()) {
        return;
    }
    analysisRunning_ = false;
    autoPrompt_ = false;
    core::publishOn(deps_.eventBus, ShellAnalysisFailedEvent{core::Lang::s("sys_import_analysis_failed").arg(reason)});
}

// ---------------------------------------------------------------------------------------
// Hole filling

void ImportHandler::startHoleFilling(bool smooth)
{
    if (!workingPolyData() || searchBusy_) {
        return;
    }
    clearPatchPreview();
    dropHoleTask();
    searchBusy_ = true;
    previewActive_ = true;
    acceptAll_ = false;
    acceptAllPasses_ = 0;
    holesAtSearch_ = -1;
    unfillable_ = 0;
    leftOpenReasons_.clear();
    leftOpenHoles_.clear();
    smooth_ = smooth;
    holeIndex_ = holeTotal_ = 0;
    skipped_.clear();
    shownHole_.reset();
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    core::publishOn(deps_.eventBus, FillHolesPreviewModeChangedEvent{true});
    // The holes the last run left open are tried again now.
    core::publishOn(deps_.eventBus, ImportMessageEvent{});
    core::publishOn(
        deps_.eventBus,
        FillHolesPreviewStatusEvent{
            0, 0, core::Lang::s(smooth ? "sys_import_holes_searching_smooth" : "sys_import_holes_searching")});
    startHoleSearch();
}

void ImportHandler::dropHoleTask()
{
    ++sentinel_->holeGeneration;
    if (holeTaskStop_) {
        holeTaskStop_->store(true);
        holeTaskStop_.reset();
    }
}

template <typename Compute, typename Deliver> void ImportHandler::runHoleTask(Compute compute, Deliver deliver)
{
    vtkPolyData* polyData = workingPolyData();
    if (!polyData) {
        return;
    }
    const Sentinel sentinel = sentinel_;
    const std::int64_t generation = sentinel_->holeGeneration.load();
    // A task whose result would be dropped stops at its next look (the hole filling's cancel).
    auto stop = std::make_shared<std::atomic<bool>>(false);
    holeTaskStop_ = stop;
    const double threshold = openEndThreshold_;
    // The snapshot goes to the task alone and the result comes back alone (see
    // runInBackground): the task lets go of both before the GUI thread can see the result.
    runInBackground([this, sentinel, generation, copy = mesh::deepCopyPolyData(polyData), threshold, compute, deliver,
                     stop]() mutable {
        auto current = [sentinel, generation]() {
            return sentinel->alive.load() && sentinel->holeGeneration.load() == generation;
        };
        try {
            auto result = compute(copy.Get(), threshold, stop.get());
            copy = nullptr;
            if (current()) {
                postToGui([current, deliver, result = std::move(result)]() {
                    if (current()) {
                        deliver(result);
                    }
                });
            }
        } catch (...) {
            copy = nullptr;
            // Nothing may escape into the thread pool: the run ends as failed instead.
            const QString reason = exceptionText(std::current_exception());
            postToGui([this, current, reason]() {
                if (current()) {
                    failHoleTask(reason);
                }
            });
        }
    });
}

mesh::import_analysis::HoleClosureRequest ImportHandler::holeRequest(bool firstOnly) const
{
    mesh::import_analysis::HoleClosureRequest request;
    request.maxLoopPerimeter = openEndThreshold_;
    request.skip = skipped_;
    request.firstOnly = firstOnly;
    return request;
}

void ImportHandler::startHoleSearch()
{
    struct Found {
        mesh::import_analysis::HoleCounts counts;
        std::vector<mesh::import_analysis::HoleSite> sites;
    };
    runHoleTask(
        [](vtkPolyData* copy, double threshold, const std::atomic<bool>*) {
            return Found{mesh::import_analysis::countBoundaryLoops(copy, threshold),
                         mesh::import_analysis::findHoleSites(copy, threshold)};
        },
        [this](const Found& found) { onHoleSearchFinished(found.counts, found.sites); });
}

void ImportHandler::onHoleSearchFinished(const mesh::import_analysis::HoleCounts& counts,
                                         const std::vector<mesh::import_analysis::HoleSite>& sites)
{
    openEndCount_ = counts.openEnds;
    int remaining = 0;
    for (const mesh::import_analysis::HoleSite& site : sites) {
        const bool skipped = std::any_of(skipped_.begin(), skipped_.end(),
                                         [&](const auto& s) { return mesh::import_analysis::sameHoleSite(s, site); });
        remaining += skipped ? 0 : 1;
    }
    if (remaining > 0 && acceptAll_ && holesAtSearch_ >= 0 &&
        (remaining >= holesAtSearch_ || acceptAllPasses_ >= kAcceptAllPatchLimit)) {
        // The last pass did not lower the holes (its patches did not close them), or the
        // run hit its limit: stop instead of patching the same holes again.
        stopWithHolesLeft(remaining);
        return;
    }
    holesAtSearch_ = remaining;
    if (remaining > 0) {
        // The counter runs over the holes of the whole run: closed and skipped ones count.
        holeTotal_ = std::max(holeTotal_, holeIndex_ + remaining);
        core::publishOn(deps_.eventBus, FillHolesPreviewControlsShownEvent{true});
        if (acceptAll_) {
            runAcceptAllPass();
        } else {
            previewNextPatch();
        }
        return;
    }
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    core::publishOn(deps_.eventBus, FillHolesPreviewControlsShownEvent{false});
    if (!skipped_.empty()) {
        // Only skipped holes are left: the user has seen every hole. Those that could not be
        // closed are named with their reasons; the next Fill Holes tries them again.
        if (unfillable_ > 0) {
            reportLeftOpen(unfillable_);
        }
        endHolePreview();
        return;
    }
    holeTotal_ = 0;
    // Loops the status line counts as holes but no search lists are never reported as none.
    const char* none = counts.holes > 0    ? nullptr
                       : openEndCount_ > 0 ? "sys_import_open_end_kept"
                                           : "sys_import_no_holes_found";
    core::publishOn(deps_.eventBus,
                    FillHolesPreviewStatusEvent{
                        0, 0,
                        none ? core::Lang::s(none)
                             : core::Lang::counted("sys_import_holes_left_fmt", counts.holes).arg(counts.holes)});
    const Sentinel sentinel = sentinel_;
    const std::int64_t generation = sentinel_->holeGeneration.load();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(1500, app, [this, sentinel, generation]() {
            if (sentinel->alive.load() && sentinel->holeGeneration.load() == generation) {
                endHolePreview();
            }
        });
    }
}

void ImportHandler::stopWithHolesLeft(int holesLeft)
{
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    core::publishOn(deps_.eventBus, FillHolesPreviewControlsShownEvent{false});
    reportLeftOpen(holesLeft);
    endHolePreview();
}

void ImportHandler::reportLeftOpen(int holes)
{
    const QString text = leftOpenText(holes);
    core::publishOn(deps_.eventBus, FillHolesPreviewStatusEvent{0, 0, text});
    // The hole status goes with the run; the page's message stays until the next run or load.
    core::publishOn(deps_.eventBus, ImportMessageEvent{QStringLiteral("sys_import_holes_left_fmt"), text});
}

void ImportHandler::noteLeftOpen(const mesh::import_analysis::HoleClosure& closure)
{
    for (const std::string& key : closure.reasonKeys) {
        if (std::find(leftOpenReasons_.begin(), leftOpenReasons_.end(), key) == leftOpenReasons_.end()) {
            leftOpenReasons_.push_back(key);
        }
    }
    for (std::size_t i = 0; i < closure.leftSites.size() && i < closure.reasonKeys.size(); ++i) {
        const mesh::import_analysis::HoleSite& site = closure.leftSites[i];
        const bool known = std::any_of(leftOpenHoles_.begin(), leftOpenHoles_.end(), [&site](const LeftOpenHole& hole) {
            return mesh::import_analysis::sameHoleSite(hole.site, site);
        });
        if (!known) {
            leftOpenHoles_.push_back({site, closure.reasonKeys[i]});
        }
    }
}

QString ImportHandler::leftOpenText(int holes) const
{
    QString text = core::Lang::counted("sys_import_holes_left_fmt", holes).arg(holes);
    const auto reasonText = [](const std::string& key) {
        QString reason = core::Lang::s(QString::fromStdString(key));
        while (reason.endsWith(QLatin1Char('.'))) {
            reason.chop(1);
        }
        return reason;
    };
    QStringList named;
    // Each hole left open by where it is, so the person can find it, with the reason of the
    // holes it shares one with; past a handful of holes, how many more.
    constexpr std::size_t kNamedHoles = 8;
    const QLocale locale;
    std::vector<std::string> reasons;
    for (const LeftOpenHole& hole : leftOpenHoles_) {
        if (std::find(reasons.begin(), reasons.end(), hole.reasonKey) == reasons.end()) {
            reasons.push_back(hole.reasonKey);
        }
    }
    std::size_t listed = 0;
    for (const std::string& key : reasons) {
        QStringList places;
        for (const LeftOpenHole& hole : leftOpenHoles_) {
            if (hole.reasonKey != key || listed == kNamedHoles) {
                continue;
            }
            ++listed;
            places << core::Lang::s("sys_import_hole_left_at_fmt")
                          .arg(locale.toString(hole.site.perimeter, 'f', 1),
                               locale.toString(hole.site.centre[0], 'f', 1),
                               locale.toString(hole.site.centre[1], 'f', 1),
                               locale.toString(hole.site.centre[2], 'f', 1));
        }
        if (!places.isEmpty()) {
            named << core::Lang::s("sys_import_holes_left_group_fmt")
                         .arg(places.join(QStringLiteral(", ")), reasonText(key));
        }
    }
    if (leftOpenHoles_.size() > listed) {
        named << core::Lang::s("sys_import_holes_left_more_fmt").arg(leftOpenHoles_.size() - listed);
    }
    // Reasons of holes that were not placed (no site known) are named as before.
    for (const std::string& key : leftOpenReasons_) {
        if (std::find(reasons.begin(), reasons.end(), key) == reasons.end()) {
            named << reasonText(key);
        }
    }
    if (!named.isEmpty()) {
        text += QLatin1Char('\n') +
                core::Lang::s("sys_import_holes_left_reasons_fmt").arg(named.join(QStringLiteral("; ")));
    }
    return text;
}

void ImportHandler::previewNextPatch()
{
    if (!previewActive_) {
        return;
    }
    clearPatchPreview();
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    shownHole_.reset();
    core::publishOn(deps_.eventBus, FillHolesPreviewStatusEvent{holeIndex_ + 1, holeTotal_,
                                                                core::Lang::s("sys_import_hole_previewing")});
    const auto close = deps_.closeHoles;
    const mesh::import_analysis::HoleClosureRequest request = holeRequest(true);
    runHoleTask(
        [close, request](vtkPolyData* copy, double, const std::atomic<bool>* stop) {
            mesh::import_analysis::HoleClosureRequest stoppable = request;
            stoppable.cancel = stop;
            return close(copy, stoppable);
        },
        [this](const mesh::import_analysis::HoleClosure& closure) { onPatchReady(closure); });
}

void ImportHandler::onPatchReady(const mesh::import_analysis::HoleClosure& closure)
{
    if (closure.tried.empty()) {
        // No hole left that was not skipped.
        endHolePreview();
        return;
    }
    shownHole_ = closure.tried.front();
    if (closure.surface && closure.patch) {
        patch_ = closure.patch;
        patchedSurface_ = closure.surface;
        showPatchPreview(patch_);
        core::publishOn(deps_.eventBus,
                        FillHolesPreviewStatusEvent{holeIndex_ + 1, holeTotal_, core::Lang::s("hsd_lid_status_ready")});
        requestRender();
        return;
    }
    // A hole that cannot be closed counts as skipped, its reason is kept for the end of the run.
    noteLeftOpen(closure);
    if (closure.reasonKeys.empty()) {
        leftOpenReasons_.push_back("sys_import_hole_unfillable");
    }
    ++unfillable_;
    skipPatch();
}

void ImportHandler::runAcceptAllPass()
{
    clearPatchPreview();
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    shownHole_.reset();
    core::publishOn(deps_.eventBus,
                    FillHolesPreviewStatusEvent{holeIndex_ + 1, holeTotal_, core::Lang::s("sys_import_holes_closing")});
    const auto close = deps_.closeHoles;
    const mesh::import_analysis::HoleClosureRequest request = holeRequest(false);
    runHoleTask(
        [close, request](vtkPolyData* copy, double, const std::atomic<bool>* stop) {
            mesh::import_analysis::HoleClosureRequest stoppable = request;
            stoppable.cancel = stop;
            return close(copy, stoppable);
        },
        [this](const mesh::import_analysis::HoleClosure& closure) { onAcceptAllPassReady(closure); });
}

void ImportHandler::onAcceptAllPassReady(const mesh::import_analysis::HoleClosure& closure)
{
    noteLeftOpen(closure);
    if (!closure.surface || closure.holesClosed <= 0 || !replaceWorkingSurface(closure.surface, "FILL_HOLES_PATCH")) {
        stopWithHolesLeft(holesAtSearch_);
        return;
    }
    ++acceptAllPasses_;
    holeIndex_ = std::min(holeTotal_, holeIndex_ + closure.holesClosed);
    updateImportStats();
    requestRender();
    startHoleSearch();
}

void ImportHandler::failHoleTask(const QString& reason)
{
    core::publishOn(deps_.eventBus, FillHolesPreviewControlsShownEvent{false});
    core::publishOn(deps_.eventBus,
                    FillHolesPreviewStatusEvent{0, 0, core::Lang::s("sys_import_hole_fill_failed").arg(reason)});
    endHolePreview();
}

void ImportHandler::showPatchPreview(vtkPolyData* patch)
{
    mesh::ISceneView* scene = deps_.view ? deps_.view->sceneView() : nullptr;
    if (!scene || !patch) {
        return;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(patch);
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetRepresentationToSurface();
    actor->GetProperty()->SetColor(0.1, 0.9, 0.2);
    actor->GetProperty()->SetOpacity(0.55);
    scene->addProp(actor);
    previewActors_.push_back(actor);
    // The patch's points are the whole surface's: frame only what its triangles use, seen
    // from outside the hole.
    const mesh::import_analysis::PatchPlacement placement = mesh::import_analysis::placementOf(patch);
    if (placement.valid) {
        const bool facing = placement.outward[0] != 0.0 || placement.outward[1] != 0.0 || placement.outward[2] != 0.0;
        deps_.view->frameBounds(placement.bounds.data(), facing ? placement.outward.data() : nullptr);
        framedPatch_ = true;
    }
}

void ImportHandler::clearPatchPreview()
{
    mesh::ISceneView* scene = deps_.view ? deps_.view->sceneView() : nullptr;
    for (const auto& actor : previewActors_) {
        if (scene && scene->hasProp(actor)) {
            scene->removeProp(actor);
        }
    }
    previewActors_.clear();
}

void ImportHandler::applyPatch()
{
    if (!previewActive_ || acceptAll_ || !patchedSurface_ || !workingPolyData()) {
        return;
    }
    if (!replaceWorkingSurface(patchedSurface_, "FILL_HOLES_PATCH")) {
        return;
    }
    ++holeIndex_;
    shownHole_.reset();
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    clearPatchPreview();
    updateImportStats();
    requestRender();
    startHoleSearch();
}

void ImportHandler::skipPatch()
{
    // Only a hole whose preview was reached can be skipped.
    if (!previewActive_ || acceptAll_ || !shownHole_) {
        return;
    }
    skipped_.push_back(*shownHole_);
    shownHole_.reset();
    ++holeIndex_;
    // A preview still being computed describes the hole just skipped.
    dropHoleTask();
    if (holeIndex_ < holeTotal_) {
        previewNextPatch();
        return;
    }
    if (unfillable_ > 0) {
        core::publishOn(deps_.eventBus, FillHolesPreviewControlsShownEvent{false});
        reportLeftOpen(unfillable_);
    }
    endHolePreview();
}

void ImportHandler::acceptAllPatches()
{
    if (!previewActive_ || acceptAll_) {
        return;
    }
    acceptAll_ = true;
    acceptAllPasses_ = 0;
    if (holesAtSearch_ < 0) {
        // The first search has not reported yet: it starts the first pass.
        return;
    }
    // Drop a preview still being computed; the pass closes that hole too.
    dropHoleTask();
    runAcceptAllPass();
}

void ImportHandler::endHolePreview()
{
    const bool wasActive = previewActive_ || searchBusy_;
    previewActive_ = false;
    acceptAll_ = false;
    holeIndex_ = holeTotal_ = 0;
    skipped_.clear();
    shownHole_.reset();
    patch_ = nullptr;
    patchedSurface_ = nullptr;
    clearPatchPreview();
    searchBusy_ = false;
    if (framedPatch_ && deps_.view) {
        // Back from the close-up of the last patch to the whole scan.
        framedPatch_ = false;
        deps_.view->resetCameraToScene();
        requestRender();
    }
    if (wasActive) {
        core::publishOn(deps_.eventBus, FillHolesPreviewModeChangedEvent{false});
    }
    updateImportStats();
}

// ---------------------------------------------------------------------------------------
// Shell repair

void ImportHandler::handleShellRepairRequest(std::int32_t strategyIndex)
{
    vtkPolyData* polyData = workingPolyData();
    if (!polyData || polyData->GetNumberOfCells() == 0) {
        core::publishOn(deps_.eventBus, ShellRepairInfoRequestedEvent{0, core::Lang::s("sys_import_load_mesh_first")});
        return;
    }
    if (strategyIndex == 0 || strategyIndex == 1) {
        repairShells(strategyIndex);
    } else if (strategyIndex == -10) {
        closeShellRepairView();
        requestRender();
    } else if (strategyIndex == -3) {
        voxelRemesh();
    } else if (!shellReport_ && !selfIntersectionReport_) {
        runShellAnalysis(false);
    } else if (shellReport_ && (shellReport_->hasSignificantExtraShells || shellReport_->hasEnclosedShells)) {
        openShellRepairView(*shellReport_, shellReportRequest_);
    } else if (selfIntersectionReport_ && selfIntersectionReport_->hasIntersections) {
        // Never called clean while its triangles cross: the count, and the rebuild that removes them.
        core::publishOn(deps_.eventBus,
                        ShellRepairInfoRequestedEvent{1,
                                                      core::Lang::s("sys_import_self_intersection_found")
                                                          .arg(QLocale().toString(static_cast<qlonglong>(
                                                              selfIntersectionReport_->intersectingPairs))),
                                                      true});
    } else if (shellReport_) {
        core::publishOn(deps_.eventBus,
                        ShellRepairInfoRequestedEvent{
                            0, core::Lang::counted("sys_import_mesh_clean_no_shells", shellReport_->shellCount)
                                   .arg(shellReport_->shellCount)});
    } else {
        core::publishOn(deps_.eventBus, ShellRepairInfoRequestedEvent{0, core::Lang::s("sys_import_splint_clean")});
    }
}

void ImportHandler::openShellRepairView(const mesh::ShellReport& report, std::int64_t requestId)
{
    if (!sentinel_->alive.load() || requestId != sentinel_->analysisCounter.load() || repairViewOpen_) {
        return;
    }
    repairViewOpen_ = true;
    mesh::ISceneView* scene = deps_.view ? deps_.view->sceneView() : nullptr;
    vtkPolyData* polyData = workingPolyData();
    if (scene && polyData) {
        clearShellOverlays();
        shellOverlays_ = mesh::import_analysis::buildShellComponentActors(polyData, report.shells);
        for (const auto& actor : shellOverlays_) {
            scene->addProp(actor);
        }
    }
    if (mesh::Mesh* mesh = tools::findWorkingMesh(deps_.meshModule); mesh && mesh->actor) {
        savedOpacity_ = mesh->actor->GetProperty()->GetOpacity();
        mesh->actor->GetProperty()->SetOpacity(0.15);
    }
    requestRender();
    core::publishOn(deps_.eventBus, ShellRepairDialogRequestedEvent{report});
}

void ImportHandler::closeShellRepairView()
{
    const bool wasOpen = repairViewOpen_;
    repairViewOpen_ = false;
    clearShellOverlays();
    if (mesh::Mesh* mesh = tools::findWorkingMesh(deps_.meshModule); wasOpen && mesh && mesh->actor) {
        mesh->actor->GetProperty()->SetOpacity(savedOpacity_);
    }
}

void ImportHandler::clearShellOverlays()
{
    mesh::ISceneView* scene = deps_.view ? deps_.view->sceneView() : nullptr;
    for (const auto& actor : shellOverlays_) {
        if (scene && scene->hasProp(actor)) {
            scene->removeProp(actor);
        }
    }
    shellOverlays_.clear();
}

void ImportHandler::repairShells(std::int32_t action)
{
    closeShellRepairView();
    vtkPolyData* polyData = workingPolyData();
    if (!polyData || !strategy_) {
        requestRender();
        return;
    }
    std::string errorText;
    vtkSmartPointer<vtkPolyData> repaired = strategy_->repair(polyData, action, errorText);
    finishRepair(repaired, errorText, "sys_import_repair_failed",
                 action == 1 ? "IMPORT_DROP_ENCLOSED_SHELLS" : "IMPORT_KEEP_LARGEST_SHELL");
}

void ImportHandler::voxelRemesh()
{
    vtkPolyData* polyData = workingPolyData();
    if (!polyData || !strategy_) {
        return;
    }
    core::publishOn(deps_.eventBus, ShellAnalysisStartedEvent{});
    std::string errorText;
    mesh::import_analysis::SelfIntersectionAnalysisStrategy voxel;
    const mesh::import_analysis::IMeshAnalysisStrategy& rebuild =
        strategy_->offersShellRepairDialog() ? static_cast<const mesh::import_analysis::IMeshAnalysisStrategy&>(voxel)
                                             : *strategy_;
    vtkSmartPointer<vtkPolyData> repaired = rebuild.repair(polyData, 0, errorText);
    finishRepair(repaired, errorText, "sys_import_voxel_remesh_failed", "IMPORT_VOXEL_REMESH");
}

void ImportHandler::finishRepair(vtkSmartPointer<vtkPolyData> repaired, const std::string& errorText,
                                 const char* failureKey, const char* commandName)
{
    if (repaired && repaired->GetNumberOfCells() > 0 && replaceWorkingSurface(repaired, commandName)) {
        dropHoleTask();
        if (previewActive_ || searchBusy_) {
            endHolePreview();
        } else {
            updateImportStats();
        }
        requestRender();
        runShellAnalysis(false);
        return;
    }
    const QString reason =
        errorText.empty() ? core::Lang::s("sys_import_unknown_error") : QString::fromStdString(errorText);
    core::publishOn(deps_.eventBus, ShellRepairInfoRequestedEvent{0, core::Lang::s(failureKey).arg(reason)});
    requestRender();
}

// ---------------------------------------------------------------------------------------
// Clean-up brush and tutorial

void ImportHandler::setManualCleanup(bool enabled)
{
    workspace::ToolManager* manager = toolManager_;
    if (!manager && deps_.toolManagerLookup) {
        manager = deps_.toolManagerLookup();
    }
    if (!manager) {
        return;
    }
    if (enabled) {
        savedToolId_ = manager->activeTool();
        manager->setActiveTool(core::ToolImportCleanup);
    } else {
        manager->setActiveTool(savedToolId_);
        savedToolId_ = core::ToolNone;
    }
}

void ImportHandler::onTutorialStep(const std::string& step)
{
    if (step != "hsc.import.shell_check" || repairViewOpen_) {
        return;
    }
    if (shellReport_ && (shellReport_->hasSignificantExtraShells || shellReport_->hasEnclosedShells)) {
        openShellRepairView(*shellReport_, shellReportRequest_);
    } else {
        core::publishOn(deps_.eventBus, ShellRepairInfoRequestedEvent{2, QString()});
    }
}

} // namespace fendral::tools
