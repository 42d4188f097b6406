/*
 * One design run is a loop across two threads: designChanged calls start, which captures the input
 * and hands it to an async worker, and the worker posts its result through the dispatcher to
 * finished, which either ends the loop or calls start again. The worker reads only its own copies,
 * so running_, pending_ and busy_ change on the GUI thread alone and need no lock. DesignResults
 * holds what an accepted result leaves and turns it into validation input.
 */
#include "tools/scoliosis/DesignJobScheduler.h"

#include "core/threading/IMainThreadDispatcher.h"

#include <cassert>
#include <exception>
#include <utility>

namespace fendral::scoliosis {

void DesignResults::take(DesignJobResult&& result)
{
    mould = std::move(result.mould);
    features = std::move(result.features);
    surfaceArea = result.surfaceArea;
    padHeights = std::move(result.padHeights);
    strapHeights = std::move(result.strapHeights);
    mapData = std::move(result.mapData);
    plan = std::move(result.plan);
}

void DesignResults::clear()
{
    *this = DesignResults{};
}

ValidationInput DesignResults::validationInput(const BraceDesign& design, const CurveAnalysis& analysis,
                                               const BraceIndication& indication) const
{
    // The input points at design and analysis, so both must outlive it.
    ValidationInput in;
    in.design = &design;
    in.analysis = &analysis;
    in.indication = indication;
    in.mouldOk = computed();
    in.deepestPressure = mould.deepestPressure;
    in.span = in.mouldOk ? shortestTrimSpan(mould.trim.upper, mould.trim.lower) : 0.0;
    in.openAreaFraction = openAreaFraction();
    in.slotCount = features.slotCount;
    return in;
}

DesignJobScheduler::DesignJobScheduler(core::IMainThreadDispatcher* dispatcher, Callbacks callbacks, Compute compute)
    : dispatcher_(dispatcher)
    , callbacks_(std::move(callbacks))
    , compute_(compute ? std::move(compute) : Compute([](const DesignJobInput& in) { return runDesignJob(in); }))
{ }

DesignJobScheduler::~DesignJobScheduler()
{
    // Cleared before the wait, so that a result still queued afterwards finds the flag false and
    // never touches the destroyed scheduler.
    alive_->store(false);
    waitForWorker();
}

void DesignJobScheduler::waitForWorker()
{
    // A future that never held a job must not be waited on; wait() leaves it valid, so repeated
    // calls work.
    if (worker_.valid())
        worker_.wait();
}

void DesignJobScheduler::designChanged()
{
    if (running_) {
        pending_ = true;
        return;
    }
    start();
}

void DesignJobScheduler::start()
{
    pending_ = false;
    std::optional<DesignJobInput> input = callbacks_.capture ? callbacks_.capture() : std::nullopt;
    if (!input) {
        if (callbacks_.clear)
            callbacks_.clear();
        setBusy(false);
        return;
    }
    running_ = true;
    setBusy(true);
    // The previous result may arrive before its worker has quite returned from post, so worker_
    // can still be finishing here.
    waitForWorker();
    worker_ = std::async(std::launch::async, [this, alive = alive_, dispatcher = dispatcher_, compute = compute_,
                                              in = std::move(*input)]() {
        DesignJobResult result;
        try {
            result = compute(in);
        } catch (...) {
            result = DesignJobResult{};
            result.design = in.design;
            result.mould.error = "scs_design_failed";
        }
        // Set after the catch so that a failed result carries its id too and is not dropped as
        // outdated.
        result.requestId = in.requestId;
        dispatcher->post([this, alive, result = std::move(result)]() mutable {
            if (alive->load())
                finished(std::move(result));
        });
    });
}

void DesignJobScheduler::finished(DesignJobResult result)
{
    running_ = false;
    // The job only reads the shared scan; a change while it ran is a fault of the owner.
    assert(result.sharedInputsUnchanged && "the shared scan was written while the design job ran");
    // A job captured under id 4 is dropped if the owner is at id 5 by now.
    const bool current = result.sharedInputsUnchanged && callbacks_.currentRequestId &&
                         result.requestId == callbacks_.currentRequestId();
    if (!current) {
        // Dropped: run again for the current surface when the inputs are there.
        if (pending_) {
            start();
            return;
        }
        // Probed first because start() would clear the results when an input is missing; here they
        // stay.
        std::optional<DesignJobInput> input = callbacks_.capture ? callbacks_.capture() : std::nullopt;
        if (input) {
            start();
            return;
        }
        setBusy(false);
        return;
    }
    if (callbacks_.take)
        callbacks_.take(std::move(result));
    // An edit came during the run, so busy stays true and settled waits for the last run.
    if (pending_) {
        start();
        return;
    }
    setBusy(false);
    if (callbacks_.settled)
        callbacks_.settled();
}

void DesignJobScheduler::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (callbacks_.busy)
        callbacks_.busy(busy);
}

} // namespace fendral::scoliosis
