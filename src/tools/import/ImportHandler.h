#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "core/tools/ToolId.h"
#include "mesh/import/ImportGeometry.h"
#include "mesh/import/MeshAnalysisStrategy.h"

#include <QMetaObject>
#include <QString>

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class MeshFileLoader;
class MeshFileStore;
} // namespace fendral::mesh

namespace fendral::tools {
class IImportView;
} // namespace fendral::tools

namespace fendral::workspace {
class ToolManager;
} // namespace fendral::workspace

namespace fendral::tools {

// What the import handler works with: plain pointers that outlive it, any may be null
// (the operations that need a missing one do nothing).
struct ImportHandlerDeps {
    IImportView* view = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::EventBus* eventBus = nullptr;
    mesh::MeshFileLoader* fileLoader = nullptr;
    mesh::MeshFileStore* fileStore = nullptr;
    // Asks the user for a model file to open; an empty text when cancelled. Empty: the
    // program's open-model dialog.
    std::function<QString()> chooseModelFile;
    // The workspace's tool manager, looked up when needed (it is made after the tools).
    std::function<workspace::ToolManager*()> toolManagerLookup;
    // Closes holes of a mesh; runs on a pool thread. Empty: mesh::import_analysis::closeHoles.
    std::function<mesh::import_analysis::HoleClosure(vtkPolyData*, const mesh::import_analysis::HoleClosureRequest&)>
        closeHoles;
    // Starts a task off the GUI thread. Empty: the global thread pool.
    std::function<void(std::function<void()>)> runInBackground;
};

// The statistics line of the working mesh.
struct ImportStatistics {
    int objects = 0;
    int holes = 0;
    int openEnds = 0;
};

// The import step of every workspace: loads the model file the user picks as the working
// mesh "default", keeps its unit scale, shows its statistics (objects, holes, open ends),
// examines it in the background with the product's analysis strategy, fills its holes one
// patch at a time with a preview, repairs its shells and switches to the clean-up brush.
// Driven only by bus events; answers on the same bus. Every change of the working
// surface is one undoable command. Heavy work runs on the global thread pool on deep
// copies that each task holds alone; results come back through queued calls on the application object and are
// dropped once stale (a newer request, a new mesh, or the handler gone). GUI thread only.
class ImportHandler : public core::ITool {
public:
    // Shared with the background tasks, so it outlives the handler.
    struct AliveSentinel {
        std::atomic<bool> alive{true};
        std::atomic<std::int64_t> analysisCounter{0};
        std::atomic<std::int64_t> holeGeneration{0};
    };

    // Accept-all closes the remaining holes in passes of the shared hole filling, at most
    // this many in one run; it stops sooner when a pass does not lower the hole count.
    static constexpr int kAcceptAllPatchLimit = 32;
    // Perimeter (mm) above which a boundary loop of a limb scan counts as its open end.
    static constexpr double kLimbOpenEndPerimeter = 150.0;

    explicit ImportHandler(ImportHandlerDeps deps);
    ~ImportHandler() override;
    ImportHandler(const ImportHandler&) = delete;
    ImportHandler& operator=(const ImportHandler&) = delete;

    void registerEvents();
    void setToolManager(workspace::ToolManager* toolManager) { toolManager_ = toolManager; }
    // The product's strategy and open-end rule; drops a running analysis.
    void configureForWorkspace(const std::string& productName);
    // Replaces the product's analysis strategy (non-null); drops a running analysis.
    void setAnalysisStrategy(std::shared_ptr<const mesh::import_analysis::IMeshAnalysisStrategy> strategy);

    // Asks for a model file in the open-model dialog and reads the chosen one in the
    // background, its progress on the page. Refused, without asking, with "sys_import_busy"
    // while a background command runs and with "sys_import_load_in_progress" while an earlier
    // pick is still loading; the same holds for the answer, which comes after the dialog's loop.
    void openModelFile();
    void applyUnitScale(double factor);
    void runShellAnalysis(bool autoPrompt);

    void startHoleFilling(bool smooth);
    void applyPatch();
    void skipPatch();
    void acceptAllPatches();
    void endHolePreview();

    void handleShellRepairRequest(std::int32_t strategyIndex);
    void setManualCleanup(bool enabled);
    void onTutorialStep(const std::string& step);

    // State, for the panel and tests.
    ImportStatistics statistics() const { return statistics_; }
    QString statisticsText() const { return statisticsText_; }
    double unitScale() const { return unitScale_; }
    double autoScale() const { return autoScale_; }
    double openEndThreshold() const { return openEndThreshold_; }
    bool previewActive() const { return previewActive_; }
    bool searchBusy() const { return searchBusy_; }
    bool repairViewOpen() const { return repairViewOpen_; }
    bool analysisRunning() const { return analysisRunning_; }
    bool loadInProgress() const { return loadInProgress_; }
    vtkPolyData* currentPatch() const;
    const mesh::import_analysis::IMeshAnalysisStrategy* strategy() const { return strategy_.get(); }
    const std::shared_ptr<AliveSentinel>& sentinel() const { return sentinel_; }

    void activate() override { }
    void deactivate() override { }
    void execute() override { }
    bool isActive() const override { return false; }

private:
    // True, with the reason said on the page, when a pick is refused now (see openModelFile).
    bool pickRefused();
    void loadModelFile(const QString& filePath);
    vtkPolyData* workingPolyData() const;
    // Runs the surface change as an undoable command (directly without a command manager);
    // false when nothing was changed.
    bool replaceWorkingSurface(vtkSmartPointer<vtkPolyData> surface, const std::string& commandName,
                               std::function<void()> afterUndo = {}, std::function<void()> afterRedo = {});
    void onBackgroundLoadProgress(const std::string& filePath, int percent);
    // errorText: the refusal with its figures, or empty for the key's own text.
    void onBackgroundLoadFinished(const std::string& filePath, bool loaded, const std::string& errorKey,
                                  const QString& errorText);
    void onMeshLoaded();
    void onMeshChanged();
    void onSurfaceReplacedElsewhere();
    void updateImportStats();
    void publishUnitScaleState();
    void publishDensity();
    void requestRender();
    void message(const char* key, const QString& text = {});

    // Runs compute(copy of the working mesh, open-end threshold, stop) on the pool and
    // deliver(result) on the GUI thread while the hole generation is unchanged; stop is set
    // once it changes (dropHoleTask). An exception fails the run.
    template <typename Compute, typename Deliver> void runHoleTask(Compute compute, Deliver deliver);
    // Drops the hole task in flight: its result is not delivered and its hole filling stops.
    void dropHoleTask();
    void startHoleSearch();
    void onHoleSearchFinished(const mesh::import_analysis::HoleCounts& counts,
                              const std::vector<mesh::import_analysis::HoleSite>& sites);
    void previewNextPatch();
    void onPatchReady(const mesh::import_analysis::HoleClosure& closure);
    void runAcceptAllPass();
    void onAcceptAllPassReady(const mesh::import_analysis::HoleClosure& closure);
    void stopWithHolesLeft(int holesLeft);
    // The holes of this run left open, with their reasons, on the hole status and the page.
    void reportLeftOpen(int holes);
    void noteLeftOpen(const mesh::import_analysis::HoleClosure& closure);
    QString leftOpenText(int holes) const;
    mesh::import_analysis::HoleClosureRequest holeRequest(bool firstOnly) const;
    void showPatchPreview(vtkPolyData* patch);
    void clearPatchPreview();
    void failHoleTask(const QString& reason);

    void onShellAnalysisFinished(std::int64_t requestId, const mesh::import_analysis::MeshAnalysisResult& result);
    void onShellAnalysisFailed(std::int64_t requestId, const QString& reason);
    void openShellRepairView(const mesh::ShellReport& report, std::int64_t requestId);
    void closeShellRepairView();
    void clearShellOverlays();
    void repairShells(std::int32_t action);
    void voxelRemesh();
    void finishRepair(vtkSmartPointer<vtkPolyData> repaired, const std::string& errorText, const char* failureKey,
                      const char* commandName);

    // A polydata taken to a task is moved in, and its results are moved out: VTK frees a
    // polydata twice when its last two references are released on two threads at once, and
    // its collector may walk one that the other thread is changing.
    void runInBackground(std::function<void()> task);
    void cancelRunningAnalysis();

    ImportHandlerDeps deps_;
    std::shared_ptr<AliveSentinel> sentinel_ = std::make_shared<AliveSentinel>();
    std::shared_ptr<const mesh::import_analysis::IMeshAnalysisStrategy> strategy_;
    workspace::ToolManager* toolManager_ = nullptr;
    core::BusSubscriptions subscriptions_;

    std::int64_t currentRequest_ = 0;
    // Set when the running analysis is no longer wanted (a newer request, the handler gone).
    std::shared_ptr<std::atomic<bool>> analysisCancel_;
    // Set once the latest hole task's result would be dropped (compute hears it as its stop).
    std::shared_ptr<std::atomic<bool>> holeTaskStop_;
    bool autoPrompt_ = false;
    bool analysisRunning_ = false;
    bool openedViaDialog_ = false;
    bool loadInProgress_ = false;
    std::string loadingPath_;
    // The scan type of the product this workspace is for; every pick is recorded with it.
    std::string scanType_ = "head_scan";
    std::vector<QMetaObject::Connection> loaderConnections_;
    std::optional<mesh::ShellReport> shellReport_;
    std::int64_t shellReportRequest_ = 0;
    std::optional<mesh::SelfIntersectionReport> selfIntersectionReport_;

    bool repairViewOpen_ = false;
    double savedOpacity_ = 1.0;
    std::vector<vtkSmartPointer<vtkActor>> shellOverlays_;

    bool searchBusy_ = false;
    bool previewActive_ = false;
    bool acceptAll_ = false;
    bool smooth_ = false;
    double openEndThreshold_ = 0.0;
    int openEndCount_ = 0;
    int holeIndex_ = 0;
    int holeTotal_ = 0;
    // Holes left to close at the last search (skipped ones not counted), and accept-all
    // passes applied in this run.
    int holesAtSearch_ = -1;
    int acceptAllPasses_ = 0;
    // Holes of this run that could not be closed, and why (translation keys, each once).
    int unfillable_ = 0;
    std::vector<std::string> leftOpenReasons_;
    // The holes the run could not close, where they are and why, each once.
    struct LeftOpenHole {
        mesh::import_analysis::HoleSite site;
        std::string reasonKey;
    };
    std::vector<LeftOpenHole> leftOpenHoles_;
    // Holes the user skipped in this run; the hole whose patch is shown.
    std::vector<mesh::import_analysis::HoleSite> skipped_;
    std::optional<mesh::import_analysis::HoleSite> shownHole_;
    // The previewed patch and the surface with it welded in.
    vtkSmartPointer<vtkPolyData> patch_;
    vtkSmartPointer<vtkPolyData> patchedSurface_;
    std::vector<vtkSmartPointer<vtkActor>> previewActors_;
    // The camera was moved to a patch during this run.
    bool framedPatch_ = false;

    // Set while one of our own commands changes the surface.
    bool replacingSurface_ = false;
    ImportStatistics statistics_;
    QString statisticsText_;
    double unitScale_ = 1.0;
    double autoScale_ = 1.0;
    core::ToolId savedToolId_ = core::ToolNone;
};

} // namespace fendral::tools
