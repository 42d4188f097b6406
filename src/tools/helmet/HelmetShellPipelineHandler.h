#pragma once

// The helmet design pipeline after the target: zones and clearance on the helmet target, the
// liner offset (the shell's inner surface, mesh "helmetShellInner"), the solid shell build
// (mesh "helmetShell") with its checks, the foam fit, the "Measure and check" of a finished
// shell against the head (asked for, or after a successful volume step on the rail path; the
// measured solid is kept as "helmetShell" for the export) and the export preflight. Every step copies what it reads on
// the GUI thread, computes on a worker of its own under a counted hold of the command history, and comes back through
// the main-thread dispatcher: a result whose handler is gone is dropped silently, one whose input changed meanwhile is
// dropped with a status. A step's result enters the history as one command that also restores the design session's
// stages on undo; a refused hold or command is reported as a failure, never as done. GUI thread only, except the step's
// computation.

#include "core/commands/CommandManager.h"
#include "core/events/BusSubscriptions.h"
#include "geometry/helmet/LidSeatBox.h"
#include "geometry/helmet/ZoneClearance.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class Mesh;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools::volume {
struct HsdLidSeatDefinedEvent;
} // namespace fendral::tools::volume

namespace fendral::tools::helmet {

namespace report {
struct CapturedViews;
} // namespace report

namespace session {
class DesignSession;
} // namespace session

// Plain pointers that outlive the handler. Without the bus nothing is heard or published;
// without the history, the dispatcher or the mesh module every step is refused. The design
// session is required by the target and pipeline handlers.
struct HelmetPipelineDeps {
    core::EventBus* bus = nullptr;
    session::DesignSession* design = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commands = nullptr;
    core::IMainThreadDispatcher* dispatcher = nullptr;
    mesh::ISceneView* view = nullptr;
    // The 3D view the report pictures are taken from; without it none are taken.
    viewport::VtkWidget* widget = nullptr;
    // The 3D view's main renderer and its input's grabbed marker, for dragging the markers of
    // the target's bump regions.
    vtkRenderer* renderer = nullptr;
    std::function<void(std::int32_t)> setGrabbedMarker;
};

inline constexpr const char* kShellInnerMeshName = "helmetShellInner";
inline constexpr const char* kShellMeshName = "helmetShell";

// A lid seat's box around its lock for the rail measurement, in the lock's frame as the lid
// step places it (origin, outward normal, across the seam, along it): 28 mm each way across
// the seam from the frame's origin (the frame plate on one side, the keeper on the other, and
// their fills), 11 mm each way along it (the plates' and fills' width) and from 20 mm inside
// to 35 mm outside the surface.
LidSeatBox lidSeatBoxOf(const std::array<double, 12>& placement);

// Every box the rail measurement leaves out of the wall check for the lid step's seats: the
// lock seats' boxes (lidSeatBoxOf), then one box per place where the volume step may stand a
// pin and socket tab pair across the cut (the same sites it chooses from the same seam lines
// and seat points): the pin (1.8 mm across) and the socket's roof over it are thinner than
// any wall on purpose. A box reaches 6 mm each way along the seam, 8 mm across it and 20 mm
// to either side of the surface, which holds the tabs' sampling grid. None when no seat is
// defined.
std::vector<LidSeatBox> lidSeatBoxesOf(const volume::HsdLidSeatDefinedEvent& seats);

class HelmetShellPipelineHandler {
public:
    explicit HelmetShellPipelineHandler(HelmetPipelineDeps deps);
    // Drops every late result and waits for the running step.
    ~HelmetShellPipelineHandler();
    HelmetShellPipelineHandler(const HelmetShellPipelineHandler&) = delete;
    HelmetShellPipelineHandler& operator=(const HelmetShellPipelineHandler&) = delete;

    // The first call subscribes; later calls do nothing.
    void subscribeToEvents();

    void applyZones(const ZoneClearanceParams& bands);
    void applyLinerOffset(double linerMm);
    // afterCrop: the build that follows a crop of the inner surface. A build from the inner
    // surface exactly as the last crop left it follows the crop too. Such a build's undo gives
    // the earlier shell back without a word to the shell step.
    // Cancellable (cancelStep, or the busy overlay's Cancel): the build then stops at its
    // next stage and answers cancelled with nothing changed.
    void buildShell(double wallMm, bool afterCrop = false);
    // The foam fit of the head in the liner's contact surface, judged with the zones step's
    // bands; progress 30, 50 and 85. Cancellable like the build: a cancelled fit answers
    // skipped and the fit measured before stands.
    void validateFit();
    // The working mesh measured as the helmet on the rail path, and kept as the built shell.
    // Refused once the pipeline started (also when it starts while the measurement runs): its
    // shell is the one the pipeline built, and the working mesh (a confirmed target) is no helmet.
    void measureRailShell();
    void runExportPreflight();
    void setZoneColours(bool on);
    void setLidSeats(const volume::HsdLidSeatDefinedEvent& seats);
    // Head views "front", "back", "right", "left" of the working mesh and, after a fit, the
    // fit's clearance map from "top", "back", "right", "left" over the record's range; the
    // camera is put back afterwards.
    void captureReportViews(report::CapturedViews& views);

    const std::vector<LidSeatBox>& lidSeatBoxes() const { return seatBoxes_; }
    bool zoneColoursOn() const { return zoneColours_; }
    // The head as the last fit measured it, with the fit's arrays and the planned gap it was
    // judged by; null before the first fit.
    vtkPolyData* fitHead() const { return fitHead_; }
    bool stepRunning() const { return hold_.isHeld(); }
    // Asks the running step to stop, when it is one that can (the shell build); otherwise
    // nothing happens. Its answer still comes through the dispatcher.
    void cancelStep();
    // Waits for the running step (tests, destruction); its answer still comes through the
    // dispatcher.
    void waitForStep();

private:
    using Finish = std::function<void(bool computed)>;

    mesh::Mesh* namedMesh(const std::string& name) const;
    mesh::Mesh* targetMesh() const;
    vtkSmartPointer<vtkPolyData> headScanCopy() const;
    // cancel: the step's stop flag, null for a step that cannot be stopped.
    bool startStep(const char* stepName, const char* busyKey, std::function<void()> work, Finish finish,
                   std::shared_ptr<std::atomic<bool>> cancel = nullptr);
    void repaintZones();
    // Takes the named meshes and their actors out of the mesh model and the view.
    void removeMeshes(std::initializer_list<const char*> names);
    // A shell the design no longer holds (no built shell and no rail measurement since a
    // stage before it, the target, the measured working mesh, the scan or the patient changed)
    // leaves the mesh model, so it can no longer be seen, picked or cut through; a design
    // started afresh (another patient or scan) also takes the liner and the inner surface. The
    // steps that withdraw them as a command of the history take them out themselves, undoably.
    void dropWithdrawnSurfaces();
    // The wall the validate run measured counts only while "helmetShell" is the shell it
    // measured; one replaced since (by any road, in the history or outside it) is measured by
    // the export's own gate. Says so with a status change when a measure goes.
    void withdrawWallOfAnotherShell();

    HelmetPipelineDeps deps_;
    bool subscribed_ = false;
    bool zoneColours_ = true;
    // The patient and the scan (DesignSnapshot::ownerPatientId, ownerScanSerial) of the design
    // the meshes in the model were made for.
    std::pair<std::string, std::uint64_t> designOwner_;
    std::vector<LidSeatBox> seatBoxes_;
    std::int32_t lockSeats_ = 0; // the lid's locks, each with a key of its own
    // The fingerprint of the inner surface as the last crop of it left it; 0 before any.
    std::uint64_t croppedInner_ = 0;
    // The head as the last fit measured it, with its "fitClearanceMm".
    vtkSmartPointer<vtkPolyData> fitHead_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> task_;
    // The running step's stop flag; null when it cannot be stopped.
    std::shared_ptr<std::atomic<bool>> cancel_;
    core::CommandManager::AsyncJobHold hold_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::helmet
