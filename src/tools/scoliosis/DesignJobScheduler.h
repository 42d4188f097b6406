#pragma once

#include "torso/design/DesignJob.h"
#include "torso/design/DesignValidation.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace fendral::core {
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::scoliosis {

// What the last accepted design job left: every part is replaced together, so a failed job
// leaves no map, features or plan of an earlier design behind, and the design counts as
// computed only while the last result has a surface and no error.
struct DesignResults {
    MouldResult mould;
    BraceFeatureLayout features;
    double surfaceArea = 0.0;
    std::vector<double> padHeights;
    std::vector<double> strapHeights;
    BraceMapDataPtr mapData;
    ManufacturingPlan plan;

    void take(DesignJobResult&& result);
    void clear();
    bool computed() const { return mould.ok(); }
    // features.openArea / surfaceArea, 0 without an area.
    double openAreaFraction() const { return surfaceArea > 0.0 ? features.openArea / surfaceArea : 0.0; }
    // The validation input of these results (computed, deepest pressure, shortest span, open
    // area, slots); the shell fields are the caller's.
    ValidationInput validationInput(const BraceDesign& design, const CurveAnalysis& analysis,
                                    const BraceIndication& indication) const;
};

// Runs the brace design job in the background: one job at a time on std::async; a design
// change while it runs marks one job pending, and the finishing job starts it with the inputs
// current then, so any number of edits during a run give exactly one further run from the
// last edit. A result whose request id is no longer current (a re-alignment or a new surface
// copy meanwhile), or one computed while the shared scan was written, is dropped. A job that
// throws is taken as a failed result ("scs_design_failed"), so the busy state always ends.
//
// All members are called on the GUI thread; results come back through the dispatcher and are
// ignored once the scheduler is gone. The destructor waits for a running job.
class DesignJobScheduler {
public:
    struct Callbacks {
        // The job input from the owner's current state, or nothing when an input is missing.
        std::function<std::optional<DesignJobInput>()> capture;
        std::function<int()> currentRequestId;
        // A current result, successful or failed.
        std::function<void(DesignJobResult&&)> take;
        // A change arrived while inputs are missing: the results are to be cleared.
        std::function<void()> clear;
        std::function<void(bool busy)> busy;
        // After a taken result once no job is pending.
        std::function<void()> settled;
    };
    using Compute = std::function<DesignJobResult(const DesignJobInput&)>;

    DesignJobScheduler(core::IMainThreadDispatcher* dispatcher, Callbacks callbacks, Compute compute = {});
    ~DesignJobScheduler();
    DesignJobScheduler(const DesignJobScheduler&) = delete;
    DesignJobScheduler& operator=(const DesignJobScheduler&) = delete;

    // The design, landmarks or analysis changed: start a job, or mark one pending.
    void designChanged();
    bool running() const { return running_; }
    bool pending() const { return pending_; }
    // Blocks until the worker of the running job has ended (its result may still be queued).
    void waitForWorker();

private:
    void start();
    void finished(DesignJobResult result);
    void setBusy(bool busy);

    core::IMainThreadDispatcher* dispatcher_;
    Callbacks callbacks_;
    Compute compute_;
    bool running_ = false;
    bool pending_ = false;
    bool busy_ = false;
    std::future<void> worker_;
    std::shared_ptr<std::atomic_bool> alive_ = std::make_shared<std::atomic_bool>(true);
};

} // namespace fendral::scoliosis
