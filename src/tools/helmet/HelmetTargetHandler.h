#pragma once

// The target step of the helmet design: the planned head shape ("helmetTarget") made from the
// working mesh ("default") by the target chain (growth shell, else the spectral target, else
// the mirror target; HelmetTargetChain.h), its clearance map (the growth shell's relief,
// "HelmetReliefMm", which the committed copy leaves out) and its commit as the working mesh. A request copies the scan
// on the GUI thread and computes on a worker of its own under a counted hold of the history; while one runs, later
// requests wait and only the newest of them runs next, so a burst of live previews computes at most two. A result is
// applied only when it answers the newest request, its handler lives and the scan did not change meanwhile; otherwise,
// and when the step cannot start, a failed TargetShapeGeneratedEvent names the reason. The commit is one history entry
// announced by HelmetTargetCommittedEvent. Bumps the clinician marks on the scan (tool 60: loops of markers, each
// marker and each closing an undoable step) are flattened by the growth shell; finishing or deleting one computes the
// shown target again. The step also profiles the scan's left and right volumes on request
// (CranialVolumeProfileRequests.h). The scan's copy (KeptScanCopy.h), which the target build and the volume profile
// share, and its oriented normals are kept between requests while the scan is unchanged. GUI thread only, except the
// computation.

#include "core/commands/CommandManager.h"
#include "core/events/BusSubscriptions.h"
#include "tools/helmet/CranialVolumeProfileRequests.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"
#include "tools/helmet/KeptScanCopy.h"
#include "tools/region/MarkerLoopRegions.h"
#include "ui/panels/HelmetTargetPageEvents.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fendral::tools::helmet {

inline constexpr const char* kTargetMeshName = "helmetTarget";

class HelmetTargetHandler {
public:
    explicit HelmetTargetHandler(HelmetPipelineDeps deps);
    ~HelmetTargetHandler();
    HelmetTargetHandler(const HelmetTargetHandler&) = delete;
    HelmetTargetHandler& operator=(const HelmetTargetHandler&) = delete;

    void subscribeToEvents();

    void requestTarget(const ui::HelmetTargetApplyRequestedEvent& request);
    // Replaces the working mesh by the generated target as one history entry. False (and a
    // failed HelmetTargetCommittedEvent) without a target or when the history refuses.
    bool commitTarget();
    // Colours the target by how far it stands off the scan (or hides the colours).
    void showClearanceMap(bool on);

    // The scan's volume profiles asked of the step (tests).
    CranialVolumeProfileRequests& volumeProfiles() { return volumeProfiles_; }

    // The bump regions being drawn and kept (tests and the wiring).
    const MarkerLoopRegions& bumpRegions() const { return bumps_; }
    MarkerLoopRegions& bumpRegions() { return bumps_; }

    // How many targets were computed, and how many of them found the scan's oriented normals
    // kept from an earlier request; the copies of the scan made for them and for the volume
    // profiles (tests).
    int computedCount() const { return computed_; }
    int keptNormalsCount() const { return keptNormalsUsed_; }
    int scanCopiesMade() const { return scans_.copiesMade(); }
    bool running() const { return hold_.isHeld(); }
    void waitForTarget();

private:
    void start(const ui::HelmetTargetApplyRequestedEvent& request, std::uint64_t serial);
    void publishFailure(const char* reasonKey);
    // Takes the target and its actor out of the mesh model and the view.
    void removeTarget();

    void subscribeToBumpRegions();
    void bumpRegionsEdited();

    HelmetPipelineDeps deps_;
    MarkerLoopRegions bumps_;
    KeptScanCopies scans_;
    CranialVolumeProfileRequests volumeProfiles_{deps_.bus, deps_.dispatcher, deps_.meshModule, &scans_};
    std::optional<ui::HelmetTargetApplyRequestedEvent> lastRequest_;
    // The patient and the scan (DesignSnapshot::ownerPatientId, ownerScanSerial) of the design
    // the shown target was made for.
    std::optional<std::pair<std::string, std::uint64_t>> targetOwner_;
    int keptNormalsUsed_ = 0;
    bool subscribed_ = false;
    // The cranial page's switch starts ticked, with its legend shown: so does the map.
    bool clearanceMap_ = true;
    double reliefRangeMaxMm_ = 1.0; // upper end of the shown target's relief colours
    std::uint64_t latestSerial_ = 0;
    std::optional<std::pair<ui::HelmetTargetApplyRequestedEvent, std::uint64_t>> pending_;
    int computed_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> task_;
    core::CommandManager::AsyncJobHold hold_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::helmet
