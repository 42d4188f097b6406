/*
 * Runs commands through a CommandManager while a Qt application exists, so background jobs compute
 * on the thread pool and report back to the GUI thread. Gates keep a computation blocked for as
 * long as a test needs to look at the busy state, and waitUntil then waits for the effects of
 * opening them. Three records are compared: the call trace of the commands, the events on the
 * manager's bus and the results given to the done callbacks. A second bus, installed as the
 * process-wide one, has to stay empty. Fixture teardown opens the gates and drains the pool before
 * it destroys the manager.
 */
#include "CommandTestDoubles.h"
#include "core/commands/CommandManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::core;

using fendral::test::BackgroundOptions;
using fendral::test::BusEventLog;
using fendral::test::CallTrace;
using fendral::test::Gate;
using fendral::test::RecordingBackgroundCommand;
using fendral::test::RecordingCommand;
using fendral::test::waitUntil;

namespace {

using Names = std::vector<std::string>;

// Member order matters: each log is built from the bus declared before it, and the manager is
// given a raw pointer to the first bus. The manager comes last, so it is built after whatever it
// uses.
class BackgroundCommandRunnerTest : public ::testing::Test {
public:
    BackgroundCommandRunnerTest()
        : app(fendral::test::coreApp())
        , bus(std::make_shared<EventBus>())
        , events(*bus)
        , processBus(std::make_shared<EventBus>())
        , processEvents(*processBus)
        , manager(std::make_unique<CommandManager>(bus.get()))
    {
        // A different process-wide bus, so an event that strays there is seen.
        setGlobalEventBus(processBus);
    }

    ~BackgroundCommandRunnerTest() override
    {
        // A failed expectation must not leave a computation blocked on the pool.
        for (const auto& gate : gates) {
            gate->open();
        }
        // Has to come after the gates are opened, or it would wait for computations that cannot
        // end. The manager is destroyed only once the pool is idle.
        QThreadPool::globalInstance()->waitForDone();
        manager.reset();
        setGlobalEventBus(nullptr);
    }

    // The fixture keeps a share of each gate so that its destructor can open it, even when a test
    // stops early at a failed assertion.
    std::shared_ptr<Gate> newGate()
    {
        gates.push_back(std::make_shared<Gate>());
        return gates.back();
    }

    // A background command that computes until its gate is opened.
    std::unique_ptr<RecordingBackgroundCommand> gated(const std::string& name, const std::shared_ptr<Gate>& gate)
    {
        return std::make_unique<RecordingBackgroundCommand>(name, trace, BackgroundOptions().waitingFor(gate));
    }

    CommandManager::DoneCallback doneRecorder(const std::string& name)
    {
        // Captures the fixture by pointer and records the outcome as a suffix, so a successful job
        // named First gives First:1 and a failed one First:0.
        return [this, name](bool ok) { done.push_back(name + (ok ? ":1" : ":0")); };
    }

    bool finishedCount(std::size_t count) const
    {
        std::size_t finished = 0;
        for (const auto& entry : events.entries) {
            // A prefix test: rfind with start 0 can only match at the beginning. Both finished:1
            // and finished:0 count, so callers must check the outcome separately.
            finished += entry.rfind("finished:", 0) == 0 ? 1 : 0;
        }
        return finished >= count;
    }

    static Names names(const CommandManager::CommandList& list)
    {
        Names result;
        for (const auto& entry : list) {
            result.push_back(entry->name());
        }
        return result;
    }

    QCoreApplication* app;
    std::shared_ptr<EventBus> bus;
    BusEventLog events;
    std::shared_ptr<EventBus> processBus;
    BusEventLog processEvents;
    std::shared_ptr<CallTrace> trace = std::make_shared<CallTrace>();
    std::vector<std::shared_ptr<Gate>> gates;
    Names done;
    std::unique_ptr<CommandManager> manager;
};

TEST_F(BackgroundCommandRunnerTest, BackgroundCommandsRunOneAtATimeInOrder)
{
    const auto firstGate = newGate();
    const auto secondGate = newGate();
    auto first = std::make_unique<RecordingBackgroundCommand>("First", trace,
                                                              BackgroundOptions().waitingFor(firstGate).reporting(40));
    // The raw pointer stays usable after the move because the command succeeds, and the undo
    // history then keeps it alive until the thread checks at the end.
    RecordingBackgroundCommand* firstCommand = first.get();

    manager->executeCommandAsync(std::move(first), doneRecorder("First"));
    manager->executeCommandAsync(gated("Second", secondGate), doneRecorder("Second"));
    ASSERT_TRUE(waitUntil([&] { return firstGate->entered(); }));
    EXPECT_TRUE(manager->isBusy());
    // Second is not even prepared while First computes, so its preparation sees the state that
    // First leaves behind.
    EXPECT_FALSE(trace->contains("prepare:Second"));
    EXPECT_EQ(events.entries, (Names{"started:busy First"}));

    firstGate->open();
    ASSERT_TRUE(waitUntil([&] { return secondGate->entered(); }));
    // The progress report and First's finish come before Second's start. Waiting for the second
    // gate is enough to see them, since Second starts only after First is done.
    EXPECT_EQ(events.entries, (Names{"started:busy First", "progress:40", "finished:1", "started:busy Second"}));
    EXPECT_EQ(done, (Names{"First:1"}));

    secondGate->open();
    ASSERT_TRUE(waitUntil([&] { return finishedCount(2); }));
    EXPECT_EQ(events.entries.back(), "finished:1");
    EXPECT_EQ(done, (Names{"First:1", "Second:1"}));
    EXPECT_EQ(names(manager->undoStack()), (Names{"First", "Second"}));
    EXPECT_FALSE(manager->isBusy());

    const auto guiThread = std::this_thread::get_id();
    // Only the computation may leave the GUI thread; preparing and finishing run on the thread
    // that queued the job.
    EXPECT_EQ(firstCommand->prepareThread_, guiThread);
    EXPECT_NE(firstCommand->computeThread_, guiThread);
    EXPECT_EQ(firstCommand->finishThread_, guiThread);
    EXPECT_TRUE(processEvents.entries.empty()) << "the job's events belong to the manager's own bus";
}

TEST_F(BackgroundCommandRunnerTest, AManagerWithoutABusRunsJobsAndPublishesNothing)
{
    manager = std::make_unique<CommandManager>();
    const auto gate = newGate();
    manager->executeCommandAsync(std::make_unique<RecordingBackgroundCommand>(
                                     "Quiet", trace, BackgroundOptions().waitingFor(gate).reporting(60)),
                                 doneRecorder("Quiet"));
    ASSERT_TRUE(waitUntil([&] { return gate->entered(); }));
    // The manager still knows that it is busy and refuses; without a bus there is just no event to
    // say so.
    EXPECT_TRUE(manager->rejectIfBusy("undo"));

    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !done.empty(); }));
    EXPECT_EQ(done, (Names{"Quiet:1"}));
    EXPECT_EQ(names(manager->undoStack()), (Names{"Quiet"}));
    // Delivers what may still be queued, so a late event would show up in the logs before they are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.entries.empty());
    EXPECT_TRUE(processEvents.entries.empty()) << "no fallback to the process-wide bus";
}

TEST_F(BackgroundCommandRunnerTest, PlainCommandsWaitBehindTheRunningJobAndRunInQueueOrder)
{
    const auto gate = newGate();
    manager->executeCommandAsync(gated("Heavy", gate), doneRecorder("Heavy"));
    manager->executeCommandAsync(std::make_unique<RecordingCommand>("P1", trace), doneRecorder("P1"));
    manager->executeCommandAsync(std::make_unique<RecordingCommand>("P2", trace), doneRecorder("P2"));
    // Once the gate is entered the job is surely computing, so P1's absence from the trace means
    // it was held back and not merely slow to start.
    ASSERT_TRUE(waitUntil([&] { return gate->entered(); }));
    EXPECT_FALSE(trace->contains("execute:P1"));

    gate->open();
    ASSERT_TRUE(waitUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done, (Names{"Heavy:1", "P1:1", "P2:1"}));
    EXPECT_EQ(names(manager->undoStack()), (Names{"Heavy", "P1", "P2"}));
}

TEST_F(BackgroundCommandRunnerTest, HistoryChangesAreRefusedWhileAJobRunsAndAcceptedAfterwards)
{
    manager->executeCommand(std::make_unique<RecordingCommand>("A", trace));
    const auto gate = newGate();
    manager->executeCommandAsync(gated("Heavy", gate));
    ASSERT_TRUE(waitUntil([&] { return gate->entered(); }));

    EXPECT_FALSE(manager->executeCommand(std::make_unique<RecordingCommand>("B", trace)));
    EXPECT_FALSE(manager->undo());
    // A refusal names the operation and then the command. Undo has no command to name, so its
    // entry ends with the colon. Running A earlier published nothing.
    EXPECT_EQ(events.entries, (Names{"started:busy Heavy", "rejected:executeCommand:B", "rejected:undo:"}));
    EXPECT_EQ(names(manager->undoStack()), (Names{"A"}));

    gate->open();
    ASSERT_TRUE(waitUntil([&] { return finishedCount(1); }));
    EXPECT_TRUE(manager->executeCommand(std::make_unique<RecordingCommand>("B", trace)));
    EXPECT_TRUE(manager->undo());
    // The second B went on top of Heavy and was undone again, which leaves the finished job as the
    // newest entry.
    EXPECT_EQ(names(manager->undoStack()), (Names{"A", "Heavy"}));
}

TEST_F(BackgroundCommandRunnerTest, FailedJobsReportFailureLeaveHistoryAloneAndLetTheQueueGoOn)
{
    struct Case {
        const char* label;
        BackgroundOptions options;
        Names expectedEvents;
        bool finishCalled;
    };
    // The start is announced only after prepare has succeeded. A prepare that throws therefore
    // gives a lone finished:0, and one that refuses gives no event, although the done callback
    // receives false in both cases. A job that changed nothing counts as failed too, but this is
    // known only after finishForeground has run.
    const std::vector<Case> cases = {
        {"computation throws", BackgroundOptions().throwingOnCompute(), {"started:busy Job", "finished:0"}, false},
        {"finish throws", BackgroundOptions().throwingOnFinish(), {"started:busy Job", "finished:0"}, true},
        {"result changed nothing", BackgroundOptions().changingNothing(), {"started:busy Job", "finished:0"}, true},
        {"prepare throws", BackgroundOptions().throwingOnPrepare(), {"finished:0"}, false},
        {"prepare refuses", BackgroundOptions().refusingToPrepare(), {}, false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        manager = std::make_unique<CommandManager>(bus.get());
        manager->executeCommand(std::make_unique<RecordingCommand>("A", trace));
        manager->executeCommand(std::make_unique<RecordingCommand>("B", trace));
        // Leaves A to undo and B to redo, so that the job meets a history with entries on both
        // sides.
        manager->undo();
        events.entries.clear();
        done.clear();
        // A new trace for each case, so that finish:Job from an earlier case cannot satisfy the
        // check below.
        trace = std::make_shared<CallTrace>();

        manager->executeCommandAsync(std::make_unique<RecordingBackgroundCommand>("Job", trace, c.options),
                                     doneRecorder("Job"));
        manager->executeCommandAsync(std::make_unique<RecordingCommand>("Next", trace), doneRecorder("Next"));
        ASSERT_TRUE(waitUntil([&] { return done.size() == 2; }));

        EXPECT_EQ(done, (Names{"Job:0", "Next:1"}));
        EXPECT_EQ(events.entries, c.expectedEvents);
        EXPECT_EQ(trace->contains("finish:Job"), c.finishCalled);
        // The failed job adds no entry. Next then runs as an ordinary command, is recorded after A
        // and clears B from the redo side.
        EXPECT_EQ(names(manager->undoStack()), (Names{"A", "Next"}));
        EXPECT_FALSE(manager->canRedo());
        EXPECT_FALSE(manager->isBusy());
    }
}

TEST_F(BackgroundCommandRunnerTest, StepSwitchRequestedDuringAJobAppliesTheLatestAfterItFinishes)
{
    manager->switchStep(1);
    // A value that no step in this test has, so it would show if the handler never ran.
    int stepWhenFinished = -2;
    bus->subscribe<BackgroundTaskFinishedEvent>(
        [&](BackgroundTaskFinishedEvent&) { stepWhenFinished = manager->currentStep(); },
        SubscriptionLifetime::Application);
    const auto gate = newGate();
    manager->executeCommandAsync(gated("Heavy", gate));
    ASSERT_TRUE(waitUntil([&] { return gate->entered(); }));

    manager->requestStepSwitch(2);
    manager->requestStepSwitch(3);
    EXPECT_EQ(manager->currentStep(), 1);

    gate->open();
    ASSERT_TRUE(waitUntil([&] { return manager->currentStep() != 1; }));
    // The finished event still sees step 1: the switch waits until the job's end has been
    // published, so Heavy is recorded in the step where it was started.
    EXPECT_EQ(stepWhenFinished, 1);
    EXPECT_EQ(manager->currentStep(), 3);
    CommandManager::CommandList undo, redo;
    // Nothing is stored for step 2, so the manager went from 1 straight to 3 and dropped the older
    // request.
    EXPECT_FALSE(manager->loadStepHistory(2, undo, redo));
    ASSERT_TRUE(manager->loadStepHistory(1, undo, redo));
    EXPECT_EQ(names(undo), (Names{"Heavy"}));
}

TEST_F(BackgroundCommandRunnerTest, TokenHoldPausesTheQueueAndReleaseStartsItOnTheGuiThread)
{
    auto hold = CommandManager::AsyncJobHold::tryAcquire(*manager);
    ASSERT_TRUE(hold);
    // The token is exclusive: a second attempt fails at once and does not wait for the first
    // holder.
    EXPECT_FALSE(CommandManager::AsyncJobHold::tryAcquire(*manager));
    EXPECT_TRUE(manager->isBusy());

    auto owned = std::make_unique<RecordingBackgroundCommand>("Heavy", trace);
    RecordingBackgroundCommand* heavy = owned.get();
    manager->executeCommandAsync(std::move(owned), doneRecorder("Heavy"));
    // Gives the queue a chance to start the job, so the check below shows that the hold stops it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(trace->contains("prepare:Heavy"));

    hold.release();
    EXPECT_FALSE(hold);
    // Releasing does not start the job inside the call; it begins in a later turn of the event
    // loop, which waitUntil lets run.
    EXPECT_FALSE(trace->contains("prepare:Heavy"));
    ASSERT_TRUE(waitUntil([&] { return done.size() == 1; }));
    EXPECT_EQ(done, (Names{"Heavy:1"}));
    EXPECT_EQ(heavy->prepareThread_, std::this_thread::get_id());
    EXPECT_TRUE(CommandManager::AsyncJobHold::tryAcquire(*manager));
}

TEST_F(BackgroundCommandRunnerTest, ManagerDestroyedWhileAJobComputesIgnoresItsCompletion)
{
    const auto gate = newGate();
    manager->executeCommandAsync(gated("Orphan", gate), doneRecorder("Orphan"));
    manager->executeCommandAsync(std::make_unique<RecordingCommand>("Queued", trace), doneRecorder("Queued"));
    ASSERT_TRUE(waitUntil([&] { return gate->entered(); }));
    // Clears the start event, so the log shows only what is published from the manager's
    // destruction onwards.
    events.entries.clear();

    // The gate is still shut, so the destructor has to return without waiting for the computation.
    manager.reset();
    gate->open();
    QThreadPool::globalInstance()->waitForDone();
    // The running command outlives its manager and is destroyed after its computation. Waiting for
    // that makes the absence checks below meaningful.
    ASSERT_TRUE(waitUntil([&] { return trace->contains("destroyed:Orphan"); }));

    EXPECT_TRUE(events.entries.empty());
    EXPECT_TRUE(done.empty());
    EXPECT_FALSE(trace->contains("finish:Orphan"));
    EXPECT_FALSE(trace->contains("execute:Queued"));
    // The queued command is destroyed without running, and its done callback is not called either.
    EXPECT_TRUE(trace->contains("destroyed:Queued"));
}

} // namespace

namespace {

// Computes until it is asked to stop (or five seconds pass); it then has no result.
class StoppableCommand : public IBackgroundCommand {
public:
    bool prepareForeground() override { return true; }
    void computeBackground() override
    {
        // Atomic because the test polls it from the GUI thread while this runs on the pool.
        computing = true;
        // The fixture's destructor opens gates but knows nothing of this command, so an endless
        // loop would block its wait for the pool. When time runs out without a request,
        // stoppedEarly stays false and the job counts as a success, which the test would notice.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!cancelRequested() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stoppedEarly = cancelRequested();
    }
    void finishForeground() override { }
    std::string busyMessage() const override { return "stoppable"; }
    bool cancellable() const override { return true; }
    bool succeeded() const override { return !stoppedEarly; }
    void undo() override { }
    std::string name() const override { return "Stoppable"; }

    std::atomic<bool> computing{false};
    bool stoppedEarly = false;
};

} // namespace

TEST_F(BackgroundCommandRunnerTest, ACancelRequestStopsACancellableJobWhichThenFails)
{
    std::vector<bool> cancellableAnnounced;
    bus->subscribe<BackgroundTaskStartedEvent>(
        [&](BackgroundTaskStartedEvent& e) { cancellableAnnounced.push_back(e.cancellable); });
    auto job = std::make_unique<StoppableCommand>();
    // Read only before the cancel request: a failed job does not enter the history, so nothing in
    // this test keeps the command alive afterwards.
    StoppableCommand* running = job.get();
    manager->executeCommandAsync(std::move(job), doneRecorder("Stoppable"));
    // The request must reach a job that is already computing, not one still waiting to start.
    ASSERT_TRUE(waitUntil([&] { return running->computing.load(); }));
    EXPECT_EQ(cancellableAnnounced, std::vector<bool>{true});

    bus->publish(BackgroundTaskCancelRequestedEvent{});
    ASSERT_TRUE(waitUntil([&] { return finishedCount(1); }));
    EXPECT_EQ(done, (Names{"Stoppable:0"}));
    EXPECT_TRUE(manager->undoStack().empty());
    EXPECT_FALSE(manager->cancelRunningJob()) << "nothing runs any more";
}

TEST_F(BackgroundCommandRunnerTest, AJobThatCannotStopIgnoresCancelRequests)
{
    const auto gate = newGate();
    manager->executeCommandAsync(gated("Gated", gate), doneRecorder("Gated"));
    ASSERT_TRUE(waitUntil([&] { return gate->entered(); }));
    // The refusal has no effect on the job, which still finishes with success once its gate opens.
    EXPECT_FALSE(manager->cancelRunningJob());
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return finishedCount(1); }));
    EXPECT_EQ(done, (Names{"Gated:1"}));
}
