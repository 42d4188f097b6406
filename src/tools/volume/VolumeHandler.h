#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/volume/VolumeSolid.h"
#include "mesh/ExportGate.h"

#include <QString>

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

class vtkPolyData;

namespace fendral::core {
class CommandManager;
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools {

namespace volume {

class IVolumeCompositionStrategy;

// What the volume handler works with: plain pointers that outlive it. Without all of them
// the handler answers no request.
// A device that is already a closed solid (a helmet whose shell step built it): the volume step
// adds no wall to it, only what the product composes onto it (a helmet's lock parts), and the
// result is recorded through commit instead of replacing the working mesh.
struct BuiltSolidTarget {
    std::string meshName; // empty: the working mesh is thickened as usual
    std::string refusalKey; // not empty: nothing is built; the status saying why
    // Records the composed solid, with its crossing pairs when counted, in the history; true
    // when recorded.
    std::function<bool(vtkSmartPointer<vtkPolyData> composed, const mesh::MeasuredCrossings& crossings)> commit;
    // Optional: called on the build's worker with the composed solid once it is measured, so
    // what the product counts of it for commit to record costs the GUI thread nothing. Not
    // called for a cancelled or failed composition.
    std::function<void(vtkPolyData* composed)> measureOnWorker;
};

struct VolumeHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* scene = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
};

// The wall-thickness step. Keeps the parameters the volume page sends; on an apply request
// it copies the working mesh ("default"), lets the product's composition strategy split it,
// builds the shell of the part to thicken on a worker thread of its own and, back on the GUI
// thread, makes the composed result the working mesh through one undoable command.
// Answers with VolumeApplyStartedEvent, rising progress percentages (with the stage at work) and
// VolumeApplyFinishedEvent (on success a text with the shell's triangle count).
// One build at a time: a request while one runs is ignored. VolumeCancelRequestedEvent stops
// the running build between its steps (well within a second on a million triangles). A
// result is dropped (with a status text) when the build was cancelled or failed, the working
// mesh changed meanwhile, or a later request superseded it; a result that arrives after the
// handler is gone is never delivered. The working mesh is only ever read (copied on the GUI
// thread) until a result is committed.
// GUI thread only, except the build.
class VolumeHandler : public core::ITool {
public:
    explicit VolumeHandler(VolumeHandlerDeps deps);
    // Asked at every apply; empty (the default): the working mesh is thickened.
    void setBuiltSolidTarget(std::function<BuiltSolidTarget()> target) { builtSolid_ = std::move(target); }
    ~VolumeHandler() override;
    VolumeHandler(const VolumeHandler&) = delete;
    VolumeHandler& operator=(const VolumeHandler&) = delete;

    // Registering again replaces the earlier subscriptions.
    void subscribeToEvents();
    // Picks the composition strategy of the product; helmet mode for the helmet design product.
    void configureForWorkspace(const std::string& workspaceName);
    void handleApply();
    // Asks the running build to stop; it answers with the cancelled text and commits nothing.
    void requestCancel();
    // Waits for the running build (tests, destruction).
    void waitForBuild();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    // State, for the page and tests.
    const geometry::volume::VolumeSolidParams& parameters() const { return params_; }
    bool busy() const { return busy_.load(); }
    bool cancelRequested() const { return cancelRequested_.load(); }
    const IVolumeCompositionStrategy* strategy() const { return strategy_.get(); }

private:
    struct BuildResult {
        vtkSmartPointer<vtkPolyData> solid;
        vtkSmartPointer<vtkPolyData> passthrough;
        bool composedOnWorker = false;
        // What the export gate measures of the composed solid, when it was composed on the worker.
        mesh::SolidMeasure measure;
        // The wall the build made between its skins, when it knows it.
        mesh::WallFigures wall;
        // The wall it was asked for (unknown for a helmet, whose shell is measured by its design).
        mesh::WallFigures builtWall;
        // The solid's crossing pairs, counted on the worker, for the mesh record.
        mesh::MeasuredCrossings crossings;
        // The flanges united with the wall, and whether they could not be.
        int flangesUnited = 0;
        bool flangesRefused = false;
        // Of those, the parts passed around the thickening (an anchor block and its band).
        int carriedParts = 0;
    };

    struct WorkerProgress;
    struct SurfaceToThicken;
    struct BuildJob;

    std::function<BuiltSolidTarget()> builtSolid_;
    BuiltSolidTarget builtSolidTarget_; // of the running composition onto a built solid

    void finish(bool success, const char* formatKey);
    // The working surface split into what is thickened, its flanges and what passes through,
    // with the scan's loose pieces left out; false when the apply is refused (said on the bus).
    bool prepareSurface(SurfaceToThicken& out);
    // The wall, its flanges and carried parts united, composed and measured, on the worker.
    static BuildResult buildOnWorker(BuildJob& job, WorkerProgress& progressOf);
    void composeOntoBuiltSolid(BuiltSolidTarget target);
    // failureKey: why the composition made nothing, when it says (empty otherwise).
    void onBuiltSolidComposed(vtkSmartPointer<vtkPolyData> composed, mesh::SolidMeasure measure,
                              mesh::MeasuredCrossings crossings, const std::string& failureKey,
                              std::uint64_t generation);
    QString withPiecesNote(const QString& text) const;
    void onVolumeBuilt(BuildResult result, std::uint64_t generation);
    void onBuildProgress(int percent, const char* stageKey, std::uint64_t generation);
    void onTeardown();
    void stopBuild();

    VolumeHandlerDeps deps_;
    std::unique_ptr<IVolumeCompositionStrategy> strategy_;
    bool active_ = false;
    geometry::volume::VolumeSolidParams params_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelRequested_{false};
    // The stop flag of the running build, set with cancelRequested_.
    std::shared_ptr<std::atomic<bool>> buildCancel_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> pendingBuild_;
    // The working polydata and its modification time when the running build started.
    vtkWeakPointer<vtkPolyData> buildSource_;
    vtkMTimeType buildRevision_ = 0;
    // Said with every stage of the running build: the scan's loose pieces it leaves out.
    QString piecesNote_;
    // Requests counted; only the latest one's result is delivered.
    std::uint64_t generation_ = 0;
    // The last percentage published for the running build.
    int lastPercent_ = 0;
    core::BusSubscriptions subscriptions_;
};

} // namespace volume

} // namespace fendral::tools
