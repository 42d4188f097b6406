/*
 * Checks the manager's undo and redo stacks, its holds, the histories it keeps per step, the byte
 * limit, the JSON export and its handling of exceptions. Commands write their execute, undo and
 * destruction into a shared trace, so a test can tell a command that was dropped from one that was
 * undone. A log on the manager's bus shows the published events, and a second bus installed as the
 * process-wide one shows strays. Because the work is done inside the calls, results are checked
 * right after them without waiting.
 */
#include "core/commands/CommandManager.h"

#include "CapturedLog.h"
#include "CommandTestDoubles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::core;

// These cases run without a Qt application: the bus delivers at once and the runner
// works synchronously. Other cases of this program make the process's application object,
// so each case here first ends the one left by them.

using fendral::test::BackgroundOptions;
using fendral::test::BusEventLog;
using fendral::test::CallTrace;
using fendral::test::CapturedLog;
using fendral::test::RecordingBackgroundCommand;
using fendral::test::RecordingCommand;
using fendral::test::RecordingOptions;

namespace {

// The members are built in declaration order: first the application is shut down, then the buses
// and their logs, and last the manager, which receives a raw pointer to the bus. Destruction runs
// the other way, so the bus is still there when the manager goes.
class CommandManagerTest : public ::testing::Test {
public:
    // The process-wide bus is a different one, so an event that strays there is seen.
    CommandManagerTest()
        : bus(std::make_shared<EventBus>())
        , events(*bus)
        , processBus(std::make_shared<EventBus>())
        , processEvents(*processBus)
    {
        setGlobalEventBus(processBus);
    }
    ~CommandManagerTest() override { setGlobalEventBus(nullptr); }

    // Each command shares the fixture's trace, so its destruction is recorded even when the
    // manager drops it.
    std::unique_ptr<ICommand> command(const std::string& name, RecordingOptions options = {})
    {
        return std::make_unique<RecordingCommand>(name, trace, std::move(options));
    }

    static std::vector<std::string> names(const CommandManager::CommandList& list)
    {
        std::vector<std::string> result;
        for (const auto& entry : list) {
            result.push_back(entry->name());
        }
        return result;
    }

    static QJsonObject typed(const char* type, int id) { return QJsonObject{{"type", type}, {"id", id}}; }

    // Made first: with an application object the manager would queue its work instead.
    struct NoApplication {
        NoApplication() { fendral::test::shutdownApp(); }
    } noApplication;
    std::shared_ptr<EventBus> bus;
    BusEventLog events;
    std::shared_ptr<EventBus> processBus;
    BusEventLog processEvents;
    std::shared_ptr<CallTrace> trace = std::make_shared<CallTrace>();
    CommandManager manager{bus.get()};
};

using Names = std::vector<std::string>;

TEST_F(CommandManagerTest, NewCommandClearsRedoAndUndoWalksBackMostRecentFirst)
{
    ASSERT_TRUE(manager.executeCommand(command("A")));
    ASSERT_TRUE(manager.executeCommand(command("B")));
    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.executeCommand(command("C")));
    EXPECT_FALSE(manager.canRedo());

    ASSERT_TRUE(manager.undo());
    ASSERT_TRUE(manager.undo());
    EXPECT_FALSE(manager.canUndo());
    // The back of the redo list is the next to be redone: C was undone first and A last, so redo
    // brings back A.
    EXPECT_EQ(names(manager.redoStack()), (Names{"C", "A"}));

    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(names(manager.undoStack()), (Names{"A"}));
    // B is destroyed after C has executed, so the redo side is cleared only once the new command
    // has run. A redo appears in the trace as a second execute.
    EXPECT_EQ(trace->entries(),
              (Names{"execute:A", "execute:B", "undo:B", "execute:C", "destroyed:B", "undo:C", "undo:A", "execute:A"}));
    EXPECT_TRUE(events.entries.empty());
}

TEST_F(CommandManagerTest, CommandThatChangedNothingIsDestroyedAndRedoSurvives)
{
    manager.executeCommand(command("A"));
    manager.undo();

    // True says that the command ran without failing, not that it was recorded: N leaves no undo
    // entry.
    EXPECT_TRUE(manager.executeCommand(command("N", RecordingOptions().changingNothing())));

    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(names(manager.redoStack()), (Names{"A"}));
    EXPECT_TRUE(trace->contains("execute:N"));
    EXPECT_TRUE(trace->contains("destroyed:N"));
}

TEST_F(CommandManagerTest, PushedCommandIsRecordedWithoutRunningAndClearsRedo)
{
    manager.executeCommand(command("A"));
    manager.undo();

    // Unlike executeCommand, pushCommand records a command that reports no change.
    EXPECT_TRUE(manager.pushCommand(command("P", RecordingOptions().changingNothing())));

    EXPECT_EQ(names(manager.undoStack()), (Names{"P"}));
    EXPECT_FALSE(manager.canRedo());
    EXPECT_FALSE(trace->contains("execute:P"));
}

TEST_F(CommandManagerTest, SilentCommandRunsWithoutEnteringHistory)
{
    manager.executeCommand(command("A"));
    manager.undo();

    EXPECT_TRUE(manager.executeCommandSilently(command("S")));

    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(names(manager.redoStack()), (Names{"A"}));
    // The manager keeps no share of a silent command, so it is gone when the call returns.
    EXPECT_EQ(trace->entries().back(), "destroyed:S");
}

TEST_F(CommandManagerTest, MissingCommandsAndEmptyStacksChangeNothingAndPublishNothing)
{
    EXPECT_FALSE(manager.executeCommand(nullptr));
    EXPECT_FALSE(manager.executeCommandSilently(nullptr));
    EXPECT_FALSE(manager.pushCommand(nullptr));
    EXPECT_FALSE(manager.undo());
    EXPECT_FALSE(manager.redo());

    // Starts as true, so the check also proves that the callback was called, with false, for the
    // missing command.
    bool doneResult = true;
    manager.executeCommandAsync(nullptr, [&](bool ok) { doneResult = ok; });
    EXPECT_FALSE(doneResult);

    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    EXPECT_TRUE(events.entries.empty());
}

TEST_F(CommandManagerTest, EveryHistoryMutationIsRefusedWhileHeld)
{
    struct Case {
        const char* expectedEvent;
        // Builds its command when it is called, so each attempt hands in a new one.
        std::function<bool(CommandManagerTest&)> mutate;
        const char* refusedCommand; // nullptr: none handed in
    };
    const std::vector<Case> cases = {
        {"rejected:executeCommand:X", [](CommandManagerTest& t) { return t.manager.executeCommand(t.command("X")); },
         "X"},
        {"rejected:executeCommandSilently:Y",
         [](CommandManagerTest& t) { return t.manager.executeCommandSilently(t.command("Y")); }, "Y"},
        {"rejected:pushCommand:Z", [](CommandManagerTest& t) { return t.manager.pushCommand(t.command("Z")); }, "Z"},
        {"rejected:undo:", [](CommandManagerTest& t) { return t.manager.undo(); }, nullptr},
        {"rejected:redo:", [](CommandManagerTest& t) { return t.manager.redo(); }, nullptr},
    };

    manager.executeCommand(command("A"));
    manager.executeCommand(command("B"));
    // Leaves one entry on each stack. Undo and redo would both succeed now, so their refusal below
    // can only come from the hold.
    manager.undo();
    auto hold = CommandManager::AsyncJobHold::tryAcquire(manager);
    ASSERT_TRUE(hold.isHeld());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedEvent);
        events.entries.clear();
        EXPECT_FALSE(c.mutate(*this));
        EXPECT_EQ(events.entries, (Names{c.expectedEvent}));
        EXPECT_EQ(names(manager.undoStack()), (Names{"A"}));
        EXPECT_EQ(names(manager.redoStack()), (Names{"B"}));
        if (c.refusedCommand) {
            // The manager takes ownership even when it refuses, so the command is destroyed
            // unexecuted and the caller cannot offer the same object again.
            const std::string name = c.refusedCommand;
            EXPECT_FALSE(trace->contains("execute:" + name));
            EXPECT_TRUE(trace->contains("destroyed:" + name));
        }
    }

    hold.release();
    // Clears the last refusal, so that the empty log below shows that an accepted command
    // publishes nothing.
    events.entries.clear();
    EXPECT_TRUE(manager.executeCommand(command("C")));
    EXPECT_EQ(names(manager.undoStack()), (Names{"A", "C"}));
    EXPECT_TRUE(events.entries.empty());
    EXPECT_TRUE(processEvents.entries.empty()) << "refusals belong to the manager's own bus";
}

TEST_F(CommandManagerTest, AManagerWithoutABusRefusesSilently)
{
    CommandManager unwired;
    // A counted hold makes the manager busy without a token, and needs its own endHold.
    unwired.beginHold();

    EXPECT_FALSE(unwired.executeCommand(command("X")));
    EXPECT_FALSE(unwired.undo());
    EXPECT_TRUE(unwired.rejectIfBusy("save"));

    EXPECT_TRUE(trace->contains("destroyed:X"));
    EXPECT_TRUE(events.entries.empty());
    EXPECT_TRUE(processEvents.entries.empty()) << "no fallback to the process-wide bus";
    unwired.endHold();
}

TEST_F(CommandManagerTest, CountedHoldQueuesAsyncCommandsUntilTheLastHoldEnds)
{
    manager.beginHold();
    manager.beginHold();
    EXPECT_TRUE(manager.isBusy());
    // The token is refused while counted holds are open, so the two kinds of hold exclude each
    // other here.
    EXPECT_FALSE(CommandManager::AsyncJobHold::tryAcquire(manager).isHeld());

    std::vector<std::string> done;
    manager.executeCommandAsync(command("Q1"), [&](bool ok) { done.push_back(ok ? "Q1 ok" : "Q1 failed"); });
    manager.executeCommandAsync(command("Q2"), [&](bool ok) { done.push_back(ok ? "Q2 ok" : "Q2 failed"); });
    EXPECT_FALSE(trace->contains("execute:Q1"));
    EXPECT_TRUE(events.entries.empty());

    manager.endHold();
    // One of two holds is still open, so the queue must not move yet.
    EXPECT_TRUE(done.empty());
    manager.endHold();
    EXPECT_FALSE(manager.isBusy());
    // Without an application the last endHold runs the queue before it returns, in the order the
    // commands were handed in.
    EXPECT_EQ(done, (Names{"Q1 ok", "Q2 ok"}));
    EXPECT_EQ(names(manager.undoStack()), (Names{"Q1", "Q2"}));

    // An endHold with no hold open is harmless to the state: the manager stays idle.
    manager.endHold();
    EXPECT_FALSE(manager.isBusy());
}

TEST_F(CommandManagerTest, LeavingAStepAndComingBackRestoresItsHistoryExactly)
{
    manager.switchStep(2);
    manager.executeCommand(command("A"));
    manager.executeCommand(command("B"));
    manager.undo();
    // Copies of the lists, taken before the switch, to compare with what comes back.
    const CommandManager::CommandList step2Undo = manager.undoStack();
    const CommandManager::CommandList step2Redo = manager.redoStack();

    manager.switchStep(3);
    EXPECT_EQ(manager.currentStep(), 3);
    EXPECT_FALSE(manager.canUndo());
    EXPECT_FALSE(manager.canRedo());
    manager.executeCommand(command("C"));

    manager.switchStep(2);
    // Compares the entries themselves and not their names, so the same command objects have to
    // return in the same order.
    EXPECT_EQ(manager.undoStack(), step2Undo);
    EXPECT_EQ(manager.redoStack(), step2Redo);

    manager.switchStep(3);
    EXPECT_EQ(names(manager.undoStack()), (Names{"C"}));
}

TEST_F(CommandManagerTest, ACommandIsHeldDoneWhileItStandsInAnyStepsUndoHistory)
{
    manager.switchStep(2);
    manager.executeCommand(command("Bridge"));
    manager.executeCommand(command("Slot"));
    manager.undo();
    EXPECT_TRUE(manager.holdsDoneCommand("Bridge"));
    EXPECT_FALSE(manager.holdsDoneCommand("Slot")) << "an undone command is not held";

    // In a stored step's history as in the live one; the current step's stale copy is not read.
    manager.switchStep(3);
    // Bridge now lies in the stored history of step 2, not on the live stack, and is still found
    // there.
    EXPECT_TRUE(manager.holdsDoneCommand("Bridge"));
    EXPECT_FALSE(manager.holdsDoneCommand("Slot"));
    manager.switchStep(2);
    manager.undo();
    EXPECT_FALSE(manager.holdsDoneCommand("Bridge"));
    // Leaving step 2 stores its now empty undo stack in place of the earlier one that held Bridge.
    manager.switchStep(3);
    EXPECT_FALSE(manager.holdsDoneCommand("Bridge"));
    manager.clearAllHistories();
    EXPECT_FALSE(manager.holdsDoneCommand("Slot"));
}

TEST_F(CommandManagerTest, SwitchingToTheCurrentStepKeepsTheStacks)
{
    manager.executeCommand(command("BeforeAnyStep"));
    manager.switchStep(1);
    // Entering the first step starts with empty stacks; the command run before it does not carry
    // over into step 1.
    EXPECT_FALSE(manager.canUndo());

    manager.executeCommand(command("A"));
    // Already the current step, so this must not swap the live stacks for a stored history.
    manager.switchStep(1);
    EXPECT_EQ(names(manager.undoStack()), (Names{"A"}));
}

TEST_F(CommandManagerTest, StepSwitchRequestedWhileHeldAppliesOnlyTheLatestOnRelease)
{
    // With no hold open the request applies at once, so A is recorded in step 2.
    manager.requestStepSwitch(2);
    manager.executeCommand(command("A"));
    auto hold = CommandManager::AsyncJobHold::tryAcquire(manager);

    manager.requestStepSwitch(3);
    manager.requestStepSwitch(4);
    EXPECT_EQ(manager.currentStep(), 2);

    hold.release();
    EXPECT_EQ(manager.currentStep(), 4);
    CommandManager::CommandList undo, redo;
    // Step 3 has no stored history: the manager went from 2 straight to 4, and only step 2 was
    // saved on the way.
    EXPECT_FALSE(manager.loadStepHistory(3, undo, redo));
    ASSERT_TRUE(manager.loadStepHistory(2, undo, redo));
    EXPECT_EQ(names(undo), (Names{"A"}));
}

// Carries no data; its type alone connects the publication to the drop registered below.
struct MarkersDeletedTestEvent { };

TEST_F(CommandManagerTest, DeletingMarkersDropsMarkerCommandsFromTheLiveStacksOnly)
{
    // Registered on the same bus that the event is published on below.
    manager.dropCategoryOnEvent<MarkersDeletedTestEvent>(*bus, "marker");
    manager.switchStep(1);
    manager.executeCommand(command("stored marker", RecordingOptions().inCategory("marker")));
    manager.switchStep(2);
    manager.executeCommand(command("M1", RecordingOptions().inCategory("marker")));
    manager.executeCommand(command("P1"));
    manager.executeCommand(command("M2", RecordingOptions().inCategory("marker")));
    manager.executeCommand(command("P2"));
    manager.executeCommand(command("M3", RecordingOptions().inCategory("marker")));
    manager.undo();
    // The undo side now holds M1, P1 and M2, the redo side M3 and P2. Marker commands thus stand
    // on both live stacks, and one more is stored in step 1.
    manager.undo();

    bus->publish(MarkersDeletedTestEvent{});

    EXPECT_EQ(names(manager.undoStack()), (Names{"P1"}));
    EXPECT_EQ(names(manager.redoStack()), (Names{"P2"}));
    // The entry is removed without being undone, so the effect of the command stays in place.
    EXPECT_FALSE(trace->contains("undo:M1"));
    manager.switchStep(1);
    EXPECT_EQ(names(manager.undoStack()), (Names{"stored marker"}));
}

TEST_F(CommandManagerTest, TheByteLimitDropsTheOldestUndoEntriesAndSaysSo)
{
    manager.setHistoryByteLimit(100);
    manager.executeCommand(command("A", RecordingOptions().holding(40)));
    manager.executeCommand(command("B", RecordingOptions().holding(40)));
    EXPECT_EQ(manager.historyBytes(), 80u);
    EXPECT_TRUE(events.entries.empty());

    // 80 held bytes and 40 more make 120, which is over 100. Dropping A brings the total back to
    // 80, and the event reports one dropped entry.
    manager.executeCommand(command("C", RecordingOptions().holding(40)));
    EXPECT_EQ(names(manager.undoStack()), (Names{"B", "C"}));
    EXPECT_EQ(manager.historyBytes(), 80u);
    EXPECT_TRUE(trace->contains("destroyed:A"));
    EXPECT_FALSE(trace->contains("undo:A")) << "what the dropped entry did stays done";
    EXPECT_EQ(events.entries, (Names{"dropped:1:history_oldest_dropped"}));

    // Two entries at once when the new one needs the room of both.
    manager.executeCommand(command("D", RecordingOptions().holding(90)));
    EXPECT_EQ(names(manager.undoStack()), (Names{"D"}));
    EXPECT_EQ(events.entries.back(), "dropped:2:history_oldest_dropped");

    // The newest entry stays undoable even alone over the limit.
    manager.executeCommand(command("Huge", RecordingOptions().holding(500)));
    EXPECT_EQ(names(manager.undoStack()), (Names{"Huge"}));
    // Shows that the entry left over the limit is a working one and not just a name on the stack.
    ASSERT_TRUE(manager.undo());
    EXPECT_TRUE(trace->contains("undo:Huge"));

    // Lowering the limit trims at once; entries that hold nothing cost nothing.
    manager.redo();
    // Huge and Small together hold 510 bytes, so Huge is dropped here, and 10 bytes are left
    // before the limit comes down to 20.
    manager.executeCommand(command("Small", RecordingOptions().holding(10)));
    manager.executeCommand(command("Free"));
    manager.setHistoryByteLimit(20);
    EXPECT_EQ(names(manager.undoStack()), (Names{"Small", "Free"}));
    EXPECT_EQ(manager.historyBytes(), 10u);
}

TEST_F(CommandManagerTest, TheByteLimitCountsEveryStepAndNeverDropsRedoEntries)
{
    manager.setHistoryByteLimit(100);
    manager.switchStep(1);
    manager.executeCommand(command("A1", RecordingOptions().holding(30)));
    manager.executeCommand(command("B1", RecordingOptions().holding(30)));
    manager.undo();
    manager.switchStep(2);
    manager.executeCommand(command("A2", RecordingOptions().holding(30)));
    // Three times 30: the count takes in the stored step 1 with both its undo entry A1 and its
    // redo entry B1.
    EXPECT_EQ(manager.historyBytes(), 90u);

    // A1 is the oldest entry of any step: it goes first, B1 waiting to be redone stays.
    manager.executeCommand(command("B2", RecordingOptions().holding(30)));
    EXPECT_EQ(names(manager.undoStack()), (Names{"A2", "B2"}));
    // 120 bytes are over the limit, and dropping A1 alone brings them back to 90. It goes although
    // its step is not the current one.
    EXPECT_EQ(events.entries, (Names{"dropped:1:history_oldest_dropped"}));
    manager.switchStep(1);
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_EQ(names(manager.redoStack()), (Names{"B1"}));
    EXPECT_TRUE(trace->contains("destroyed:A1"));

    // Step 2's entries are now older than anything new in step 1.
    manager.redo();
    manager.switchStep(2);
    manager.executeCommand(command("C2", RecordingOptions().holding(30)));
    // Again 120 bytes, and this time A2 goes. B1 was first executed before A2 but is spared,
    // because its age counts from the redo.
    EXPECT_EQ(names(manager.undoStack()), (Names{"B2", "C2"}));
    manager.switchStep(1);
    EXPECT_EQ(names(manager.undoStack()), (Names{"B1"}));
}

TEST_F(CommandManagerTest, HistoryJsonListsReplayedOperationsThenMatchingCommandsOldestFirst)
{
    // These operations are given as finished JSON and have no commands behind them. The first has
    // a type that is not asked for below, yet it is listed.
    manager.setReplayedHistory(QJsonArray{typed("PLACE_HEAD_MARKER", 1), typed("APPLY_HEAD_ALIGNMENT", 2)});
    manager.executeCommand(command("c3", RecordingOptions().describedAs(typed("APPLY_HEAD_ALIGNMENT", 3))));
    manager.executeCommand(command("unrelated", RecordingOptions().describedAs(typed("CROP", 0))));
    manager.executeCommand(command("no json"));
    manager.executeCommand(command("c4", RecordingOptions().describedAs(typed("ROTATE_MESH", 4))));
    // Differs from a wanted type only in case, and must be left out. Like CROP it has the id 0,
    // which would break the numbering checked below.
    manager.executeCommand(command("lower case", RecordingOptions().describedAs(typed("rotate_mesh", 0))));
    manager.executeCommand(command("c5", RecordingOptions().describedAs(typed("APPLY_HEAD_ALIGNMENT", 5))));
    const QStringList types{"APPLY_HEAD_ALIGNMENT", "ROTATE_MESH"};

    const QJsonArray history = manager.historyJson(types);

    ASSERT_EQ(history.size(), 5);
    // The ids were given in the expected order, so position and id must match: 1 and 2 from the
    // replayed list, then 3, 4 and 5 from the commands.
    for (int i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history.at(i).toObject().value("id").toInt(), i + 1);
    }
    EXPECT_TRUE(manager.hasHistoryOfTypes({"ROTATE_MESH"}));
    // This type occurs only among the replayed operations, and those do not count here, although
    // historyJson lists them.
    EXPECT_FALSE(manager.hasHistoryOfTypes({"PLACE_HEAD_MARKER"}));
    EXPECT_FALSE(manager.hasHistoryOfTypes({"Rotate_Mesh"}));
}

TEST_F(CommandManagerTest, ThrowingCommandIsLoggedAndLeavesTheHistoryAsItWas)
{
    struct Case {
        const char* operation;
        const char* commandName;
        // Returns what the caller of the operation would learn, so the five ways of running a
        // command can share the checks below.
        std::function<bool(CommandManagerTest&)> run;
    };
    const std::vector<Case> cases = {
        {"executeCommand", "X",
         [](CommandManagerTest& t) {
             return t.manager.executeCommand(t.command("X", RecordingOptions().throwingOnExecute()));
         }},
        {"executeCommandSilently", "Y",
         [](CommandManagerTest& t) {
             return t.manager.executeCommandSilently(t.command("Y", RecordingOptions().throwingOnExecute()));
         }},
        {"executeCommandAsync", "Z",
         [](CommandManagerTest& t) {
             // Starts as true, so only a callback that reports failure can make the case pass.
             bool result = true;
             t.manager.executeCommandAsync(t.command("Z", RecordingOptions().throwingOnExecute()),
                                           [&](bool ok) { result = ok; });
             return result;
         }},
        {"undo", "U", [](CommandManagerTest& t) { return t.manager.undo(); }},
        {"redo", "R", [](CommandManagerTest& t) { return t.manager.redo(); }},
    };

    manager.executeCommand(command("A"));
    manager.executeCommand(command("U", RecordingOptions().throwingOnUndo()));
    manager.executeCommand(command("R", RecordingOptions().throwingOnRedo()));
    // R leaves the undo side, so U is the next to undo and R the next to redo. Both throw when
    // their turn comes. No case changes the stacks, so each one starts from this same history.
    manager.undo();
    const CommandManager::CommandList undoBefore = manager.undoStack();
    const CommandManager::CommandList redoBefore = manager.redoStack();
    ASSERT_EQ(names(undoBefore), (Names{"A", "U"}));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // A new capture for each case, so exactly one record has to come from the operation just
        // run.
        CapturedLog log;
        EXPECT_FALSE(c.run(*this));
        // The command that threw keeps its place: U stays on top of the undo side and R stays
        // ready to be redone.
        EXPECT_EQ(manager.undoStack(), undoBefore);
        EXPECT_EQ(manager.redoStack(), redoBefore);
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].first, "command_failed");
        EXPECT_EQ(records[0].second.value("command"), c.commandName);
        EXPECT_EQ(records[0].second.value("operation"), c.operation);
        EXPECT_TRUE(records[0].second.value("what").endsWith("failed"));
    }
}

TEST_F(CommandManagerTest, WithoutQtApplicationBackgroundCommandRunsSynchronouslyThroughExecute)
{
    // If an application existed, the command would go to the pool, and the checks right after the
    // call would come too early.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    auto owned = std::make_unique<RecordingBackgroundCommand>("Heavy", trace);
    // Still valid after the move, since the history keeps the successful command.
    RecordingBackgroundCommand* heavy = owned.get();
    bool result = false;

    manager.executeCommandAsync(std::move(owned), [&](bool ok) { result = ok; });

    EXPECT_TRUE(result);
    // The three phases run in order inside the call, on the calling thread, and no start or finish
    // event is published for them.
    EXPECT_EQ(trace->entries(), (Names{"prepare:Heavy", "compute:Heavy", "finish:Heavy"}));
    EXPECT_EQ(heavy->computeThread_, std::this_thread::get_id());
    EXPECT_EQ(names(manager.undoStack()), (Names{"Heavy"}));
    EXPECT_FALSE(manager.isBusy());
    EXPECT_TRUE(events.entries.empty());

    manager.executeCommandAsync(
        std::make_unique<RecordingBackgroundCommand>("Broken", trace, BackgroundOptions().throwingOnCompute()),
        [&](bool ok) { result = ok; });
    // The result was true from the first command, so false shows that the callback ran again. The
    // exception ends the job before its finish phase and leaves only Heavy in the history.
    EXPECT_FALSE(result);
    EXPECT_EQ(names(manager.undoStack()), (Names{"Heavy"}));
    EXPECT_FALSE(trace->contains("finish:Broken"));
}

} // namespace
