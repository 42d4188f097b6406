/*
 * Tests how design edits become background jobs and how their results reach the owner. An edit
 * makes the scheduler capture the inputs and compute on a worker, which posts a closure to a
 * queue; the test runs that closure itself, so it decides when a result is taken, dropped or
 * followed by another job. A gate holds the worker while the test changes the owner's state. The
 * last test needs no threads: it feeds good and failed results to DesignResults and checks that
 * nothing from the good one survives.
 */
#include "tools/scoliosis/DesignJobScheduler.h"

#include "core/threading/IMainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

using namespace fendral;
using namespace fendral::scoliosis;

namespace {

// Closures posted from the workers, run by the test on its own (the "GUI") thread.
class QueueDispatcher : public core::IMainThreadDispatcher {
public:
    void post(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_all();
    }
    // Runs one posted closure, waiting up to five seconds for it.
    bool runOne()
    {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate is tested before waiting, so a closure posted earlier is not missed. A
            // timeout returns false, which fails the test instead of hanging it.
            if (!ready_.wait_for(lock, std::chrono::seconds(5), [this] { return !tasks_.empty(); }))
                return false;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs with the mutex released. The closure may start the next job, whose worker calls
        // post(); a closure that posted itself, or waited for a posting worker, would hang if the
        // lock were still held.
        task();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

// A gate the first job waits at, so the test can edit while it runs.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The gate never closes again, so later jobs pass straight through.
        open_ = true;
        changed_.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Plays the part of the tool that owns the scheduler. The test thread changes its state and runs
// the callbacks, while compute runs on the worker. Open the gate before an Owner with a waiting
// job goes out of scope, because the scheduler's destructor waits for its worker.
struct Owner {
    QueueDispatcher dispatcher;
    Gate gate;
    BraceDesign design;
    int requestId = 1;
    bool inputsPresent = true;
    std::vector<double> computedShifts; // the design each job computed (worker side)
    std::mutex computedMutex;
    std::vector<DesignJobResult> taken;
    std::vector<bool> busy;
    int cleared = 0;
    std::function<DesignJobResult(const DesignJobInput&)> compute = [this](const DesignJobInput& in) {
        gate.pass();
        {
            // The shift is recorded after the gate, so it shows what the job's own input held once
            // later edits had been made.
            std::lock_guard<std::mutex> lock(computedMutex);
            computedShifts.push_back(in.design.correction.thoracicShift);
        }
        // The request id is not set here, yet a taken result is expected to carry it: the
        // scheduler fills it in from the job's input.
        DesignJobResult r;
        r.design = in.design;
        return r;
    };
    // Must stay the last member: it is built after everything its callbacks use and destroyed
    // first, while a finishing worker can still reach the gate and compute. The lambda looks up
    // compute at each call, so a test can replace it while no job is running.
    DesignJobScheduler scheduler{&dispatcher, callbacks(), [this](const DesignJobInput& in) { return compute(in); }};

    DesignJobScheduler::Callbacks callbacks()
    {
        DesignJobScheduler::Callbacks c;
        c.capture = [this]() -> std::optional<DesignJobInput> {
            if (!inputsPresent)
                return std::nullopt;
            DesignJobInput in;
            // The design is copied into the job, so edits made during the run do not change what
            // that job computes.
            in.design = design;
            in.requestId = requestId;
            return in;
        };
        c.currentRequestId = [this] { return requestId; };
        c.take = [this](DesignJobResult&& r) { taken.push_back(std::move(r)); };
        c.clear = [this] { ++cleared; };
        c.busy = [this](bool b) { busy.push_back(b); };
        return c;
    }
    void edit(double shift)
    {
        design.correction.thoracicShift = shift;
        scheduler.designChanged();
    }
};

TEST(DesignJobScheduler, EditsDuringAJobGiveExactlyOneFurtherJobFromTheLastEdit)
{
    Owner o;
    o.edit(1);
    ASSERT_TRUE(o.scheduler.running());
    // These four edits only mark a job as pending. The first job still computes 1, and the one
    // that follows starts from the design as it is then, 5; shifts 2 to 4 are never computed.
    for (double shift : {2.0, 3.0, 4.0, 5.0})
        o.edit(shift);
    EXPECT_TRUE(o.scheduler.pending());
    o.gate.open();
    ASSERT_TRUE(o.dispatcher.runOne()); // the first result; the pending job starts
    EXPECT_TRUE(o.scheduler.running());
    EXPECT_FALSE(o.scheduler.pending());
    ASSERT_TRUE(o.dispatcher.runOne());
    EXPECT_FALSE(o.scheduler.running());
    // computedShifts is read below without its mutex, so the worker has to be finished.
    o.scheduler.waitForWorker();
    EXPECT_EQ(o.computedShifts, (std::vector<double>{1, 5}));
    ASSERT_EQ(o.taken.size(), 2u);
    EXPECT_EQ(o.taken[1].design.correction.thoracicShift, 5);
    EXPECT_EQ(o.busy, (std::vector<bool>{true, false})); // busy through both runs
}

TEST(DesignJobScheduler, AResultFromBeforeAReAlignmentIsDropped)
{
    Owner o;
    o.edit(1);
    // The running job carries id 1. When its closure runs, the current id is 2, so the result does
    // not match and is dropped.
    o.requestId = 2; // re-aligned while the job ran
    o.gate.open();
    ASSERT_TRUE(o.dispatcher.runOne());
    EXPECT_TRUE(o.taken.empty());
    // The inputs are there, so the current surface is computed again.
    EXPECT_TRUE(o.scheduler.running());
    ASSERT_TRUE(o.dispatcher.runOne());
    ASSERT_EQ(o.taken.size(), 1u);
    EXPECT_EQ(o.taken[0].requestId, 2);

    // Dropped with the inputs gone meanwhile: nothing runs, busy ends, nothing is taken.
    o.edit(2);
    // The gate is already open, so this job may have finished by now. The order still holds,
    // because the ids are compared only when runOne() runs the closure.
    o.requestId = 3;
    o.inputsPresent = false;
    ASSERT_TRUE(o.dispatcher.runOne());
    EXPECT_FALSE(o.scheduler.running());
    EXPECT_EQ(o.taken.size(), 1u);
    EXPECT_FALSE(o.busy.back());
}

TEST(DesignJobScheduler, MissingInputsClearAndAThrowingJobEndsAsAFailure)
{
    Owner o;
    o.inputsPresent = false;
    o.edit(1);
    EXPECT_EQ(o.cleared, 1);
    EXPECT_FALSE(o.scheduler.running());
    // No job started, so the owner was never told it was busy.
    EXPECT_TRUE(o.busy.empty());

    o.inputsPresent = true;
    // The exception must not leave the worker thread, where it would end the program. It comes
    // back through take() as an ordinary result with an error key.
    o.compute = [](const DesignJobInput&) -> DesignJobResult { throw std::runtime_error("boom"); };
    o.edit(2);
    ASSERT_TRUE(o.dispatcher.runOne());
    ASSERT_EQ(o.taken.size(), 1u);
    EXPECT_EQ(o.taken[0].mould.error, "scs_design_failed");
    EXPECT_FALSE(o.taken[0].mould.ok());
    EXPECT_EQ(o.busy, (std::vector<bool>{true, false}));
}

TEST(DesignJobScheduler, AClosureArrivingAfterTheOwnerIsGoneDoesNothing)
{
    auto dispatcher = std::make_unique<QueueDispatcher>();
    int taken = 0;
    {
        DesignJobScheduler::Callbacks c;
        // No busy callback is supplied, so a job must be able to start without one.
        c.capture = [] { return std::optional<DesignJobInput>(DesignJobInput{}); };
        c.currentRequestId = [] { return 0; };
        c.take = [&](DesignJobResult&&) { ++taken; };
        DesignJobScheduler scheduler(dispatcher.get(), c, [](const DesignJobInput&) { return DesignJobResult{}; });
        scheduler.designChanged();
    } // waits for the worker; its closure is still queued
    // A true return proves that a closure was really queued; without it, a count of zero would say
    // nothing about late delivery.
    ASSERT_TRUE(dispatcher->runOne());
    EXPECT_EQ(taken, 0);
}

TEST(DesignResults, AFailedResultEmptiesMapFeaturesAndPlanAndIsNotComputed)
{
    DesignResults results;
    DesignJobResult good;
    // An empty poly data is enough here: computed() goes by the surface being present and the
    // error being empty, not by its points.
    good.mould.surface = vtkSmartPointer<vtkPolyData>::New();
    good.mapData = std::make_shared<const BraceMapData>();
    good.features.features.resize(3);
    good.features.holeCount = 3;
    good.surfaceArea = 100;
    good.features.openArea = 25;
    good.plan.ok = true;
    good.padHeights = {1, 2};
    results.take(std::move(good));
    EXPECT_TRUE(results.computed());
    EXPECT_EQ(results.openAreaFraction(), 0.25);
    results.mould.trim.upper = {400, 390, 380, 370, 360, 350, 340, 330};
    results.mould.trim.lower = {0, 0, 0, 0, 0, 0, 0, 200};
    // The expected span is the eighth pair, 330 - 200 = 130, the smallest gap; the other seven are
    // 340 or more.
    EXPECT_EQ(results.validationInput({}, {}, {}).span, 130.0);

    DesignJobResult failed;
    failed.mould.error = "scs_trim_empty";
    // Only the full surface is set. It does not count as a computed design without the trimmed
    // one.
    failed.mould.fullSurface = vtkSmartPointer<vtkPolyData>::New();
    results.take(std::move(failed));
    EXPECT_FALSE(results.computed());
    EXPECT_FALSE(results.mapData);
    EXPECT_TRUE(results.features.features.empty());
    EXPECT_FALSE(results.plan.ok);
    EXPECT_TRUE(results.padHeights.empty());
    EXPECT_EQ(results.openAreaFraction(), 0.0);

    // Validation then sees no computed design: no compression or span finding.
    const BraceDesign design = [] {
        BraceDesign d;
        // The design itself is marked valid, so the missing findings come from the failed result.
        d.valid = true;
        return d;
    }();
    const CurveAnalysis analysis;
    const ValidationReport report = validateBraceDesign(results.validationInput(design, analysis, {}));
    for (const ValidationCheck& c : report.checks) {
        EXPECT_NE(c.id, "compression");
        EXPECT_NE(c.id, "span");
    }
    EXPECT_TRUE(report.blockFlags(false, results.computed()).second);

    // A surface with an error is not computed either.
    DesignJobResult both;
    both.mould.surface = vtkSmartPointer<vtkPolyData>::New();
    both.mould.error = "scs_trim_empty";
    results.take(std::move(both));
    EXPECT_FALSE(results.computed());
}

} // namespace
