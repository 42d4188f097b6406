#pragma once

#include "ui/panels/HelmetTargetPageEvents.h"

#include <QFuture>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace fendral::core {
class EventBus;
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools::helmet {

class KeptScanCopies;
struct CranialVolumeProfileParams;

// The target step's volume profile of the working scan ("default"): each request profiles the
// target step's kept copy of the scan (KeptScanCopy.h: one copy per version of the scan, the
// one the target build reads too) on a thread of the global pool (slices of the requested
// step clamped to 2.5..6 mm, 64 rays, the band from 10 to 90 % of the head's height,
// asymmetry threshold 1.5 %), and the answer is published as a CranialVolumeProfileReadyEvent
// on the GUI thread. The profile is kept with that version of the scan: a request for the
// same step on an unchanged scan is answered at once from it; another scan, or the scan
// aligned or edited since, is profiled afresh. One profile is computed at a time: requests
// made meanwhile wait and only the newest of them runs next. An answer is dropped when a
// newer request was made, the owner is gone or the scan changed meanwhile; a request without
// a scan is answered at once with the profile's "no mesh" diagnostic. The destructor waits
// for a profile being computed. GUI thread only, except the computation.
class CranialVolumeProfileRequests {
public:
    // scans outlives this object.
    CranialVolumeProfileRequests(core::EventBus* bus, core::IMainThreadDispatcher* dispatcher,
                                 mesh::IMeshModule* meshes, KeptScanCopies* scans);
    ~CranialVolumeProfileRequests();
    CranialVolumeProfileRequests(const CranialVolumeProfileRequests&) = delete;
    CranialVolumeProfileRequests& operator=(const CranialVolumeProfileRequests&) = delete;

    void request(const ui::HelmetVolumeProfileRequestedEvent& request);
    // Blocks until the profile being computed, if any, has ended (tests).
    void waitForProfile();
    // How many profiles were computed, not answered from a kept one (tests).
    int computedCount() const { return computed_; }

    // What the target step asks of the profile for a requested slice step.
    static CranialVolumeProfileParams paramsFor(double sliceStepMm);

private:
    void start(const ui::HelmetVolumeProfileRequestedEvent& request, std::uint64_t serial);

    core::EventBus* bus_;
    core::IMainThreadDispatcher* dispatcher_;
    mesh::IMeshModule* meshes_;
    KeptScanCopies* scans_;
    std::uint64_t latest_ = 0;
    int computed_ = 0;
    bool busy_ = false;
    std::optional<ui::HelmetVolumeProfileRequestedEvent> pending_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    QFuture<void> running_;
};

} // namespace fendral::tools::helmet
