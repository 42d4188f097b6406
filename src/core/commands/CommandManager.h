#pragma once

#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"

#include <QJsonArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace fendral::core {

class IBackgroundCommand;

// The undo history of one open workspace, kept per workspace step, and the runner that
// executes heavy commands one at a time on the global Qt thread pool.
//
// While a background job runs or a hold is active, every history change is refused with
// HistoryMutationRejectedEvent and commands given to executeCommandAsync wait in a queue.
// A command that throws is logged ("command_failed"), counts as failed and leaves the
// history as it was. The history is bounded in bytes (see setHistoryByteLimit). GUI thread only; the async state is
// shared with posted completions so that they do nothing once the manager is gone.
class CommandManager {
public:
    using CommandList = std::vector<std::shared_ptr<ICommand>>;
    using DoneCallback = std::function<void(bool succeeded)>;

    struct AsyncJob {
        std::shared_ptr<ICommand> command;
        DoneCallback done;
    };

    struct AsyncState {
        bool alive = true;
        bool busy = false;
        std::deque<AsyncJob> queue;
        int holdCount = 0;
        CommandManager* owner = nullptr;
        EventBus* bus = nullptr;
        // The background job computing now; null when idle.
        std::shared_ptr<ICommand> running;
    };

    // An exclusive pause of the queue and the history. Move-only: the hold is given back
    // exactly once, by release() or by the destructor.
    class AsyncJobHold {
    public:
        AsyncJobHold() = default;
        ~AsyncJobHold();
        AsyncJobHold(AsyncJobHold&& other) noexcept;
        AsyncJobHold& operator=(AsyncJobHold&& other) noexcept;
        AsyncJobHold(const AsyncJobHold&) = delete;
        AsyncJobHold& operator=(const AsyncJobHold&) = delete;

        // Empty unless the manager is idle (not busy, no hold).
        static AsyncJobHold tryAcquire(CommandManager& manager);
        // Gives the hold back and resumes queued work when it was the last one.
        void release();
        bool isHeld() const { return state_ != nullptr; }
        explicit operator bool() const { return isHeld(); }

    private:
        explicit AsyncJobHold(std::shared_ptr<AsyncState> state);

        std::shared_ptr<AsyncState> state_;
    };

    struct StepHistory {
        int step = -1;
        CommandList undo;
        CommandList redo;
    };

    // The bus (not owned, may be null: then nothing is published) must outlive the
    // manager and any background job it started.
    explicit CommandManager(EventBus* bus = nullptr);
    ~CommandManager();
    CommandManager(const CommandManager&) = delete;
    CommandManager& operator=(const CommandManager&) = delete;

    EventBus* eventBus() const { return asyncState_->bus; }

    // Drops the commands of the category from the live stacks each time the bus carries
    // Event, for as long as this manager lives (e.g. the marker commands when markers are
    // deleted). The subscription has workspace lifetime.
    template <typename Event> void dropCategoryOnEvent(EventBus& bus, const std::string& category)
    {
        bus.subscribe<Event>([drop = categoryDropper(category)](Event&) { drop(); }, SubscriptionLifetime::Workspace);
    }

    // Removes the category's commands while this manager is alive; safe to call after it died.
    std::function<void()> categoryDropper(const std::string& category) const;

    // True when the command ran (whether or not it was recorded).
    bool executeCommand(std::unique_ptr<ICommand> command);
    // Runs the command without recording it.
    bool executeCommandSilently(std::unique_ptr<ICommand> command);
    // Records a command whose effect its caller has already applied.
    bool pushCommand(std::unique_ptr<ICommand> command);
    // True when a command was moved to the other stack.
    bool undo();
    bool redo();

    // Publishes HistoryMutationRejectedEvent and returns true while busy or held.
    bool rejectIfBusy(const std::string& operationName, const ICommand* command = nullptr);

    // Deferred until the runner is idle while busy or held; only the latest request counts.
    void requestStepSwitch(int step);
    void switchStep(int step);
    void saveStepHistory(int step, const CommandList& undo, const CommandList& redo);
    // Copies the stored lists into undo and redo; false (and untouched) for an unseen step.
    bool loadStepHistory(int step, CommandList& undo, CommandList& redo) const;
    // For telling the user where an undo (redo) that finds nothing in this step has to be
    // made: the other step whose stored undo list ends with the most recently done (or
    // redone) command, or whose redo list ends with the most recently undone one; -1 when
    // no other step has one.
    int otherStepWithLatestUndo() const;
    int otherStepWithLatestRedo() const;

    // The replayed history, then the JSON of each undo-stack command, oldest first, whose
    // "type" is one of types.
    QJsonArray historyJson(const QStringList& types) const;
    bool hasHistoryOfTypes(const QStringList& types) const;
    void setReplayedHistory(const QJsonArray& history) { replayedHistory_ = history; }
    const QJsonArray& replayedHistory() const { return replayedHistory_; }

    // The history keeps at most this many bytes of its commands' historyBytes(), all steps
    // together. Recording beyond it drops the oldest undo entries (never a redo entry, never
    // the newest entry) and publishes HistoryEntriesDroppedEvent with "history_oldest_dropped".
    // 20 point edits of a million-triangle scan (points and normals, about 18 MB each) fit, as
    // do repairs that change a few of its cells (only those are kept); of edits that change
    // most of the cells, about six of such a scan.
    static constexpr std::size_t kDefaultHistoryByteLimit = std::size_t(384) << 20;
    // Trims at once when the history already holds more.
    void setHistoryByteLimit(std::size_t bytes);
    std::size_t historyByteLimit() const { return historyByteLimit_; }
    // What the live stacks and the stored steps hold, each command counted once.
    std::size_t historyBytes() const;

    // Forgets every step's history, the live one and the stored ones (a new working mesh:
    // the old snapshots would bring the previous one back). The current step stays.
    void clearAllHistories();

    // Removes every command of that category from both live stacks, keeping the others' order.
    void removeCommandsOfCategory(const std::string& category);

    // Runs the command now, or queues it while busy, held or behind queued work. The
    // outcome reaches the caller through done and BackgroundTaskFinishedEvent.
    void executeCommandAsync(std::unique_ptr<ICommand> command, DoneCallback done = {});
    // Starts queued jobs while the manager is idle.
    void startNextAsyncJob();
    // Asks the running background job to stop when it is cancellable (also on
    // BackgroundTaskCancelRequestedEvent); true when it was asked.
    bool cancelRunningJob();

    // Counted hold: the caller checks isBusy() first, then pairs beginHold with endHold.
    void beginHold();
    void endHold();
    bool isBusy() const;
    // Resumes queued work and a pending step switch on the GUI thread.
    void resumeQueue();

    // Live history of the current step, most recent last. Callers may edit them directly.
    CommandList& undoStack() { return undoStack_; }
    CommandList& redoStack() { return redoStack_; }
    const CommandList& undoStack() const { return undoStack_; }
    const CommandList& redoStack() const { return redoStack_; }
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // -1 before the first step switch.
    int currentStep() const { return currentStep_; }

    // Whether a command other than a marker or mould landmark edit was recorded (or redone) in the step and not
    // undone since: the step's work stands. Entries the byte limit dropped still count, since
    // what they did stays on the surface; clearAllHistories forgets it.
    bool hasStandingWork(int step) const;
    // Whether a command of that name stands done (not undone) in some step's history, the live
    // one or a stored one. Entries the byte limit dropped are not seen.
    bool holdsDoneCommand(const std::string& name) const;

private:
    void record(std::shared_ptr<ICommand> command);
    void trimHistoryToByteLimit();
    bool runAtOnce(const std::shared_ptr<ICommand>& command, const char* operation);
    bool startBackgroundJob(const AsyncJob& job, IBackgroundCommand& command);
    void resume();
    bool hasQueuedWork() const;
    // The other step whose stored list (undo or redo) ends with the most recently moved command.
    int otherStepWithLatest(CommandList StepHistory::*list) const;
    void stampMove(const ICommand* command);
    // Counts a command entering (+1) or leaving (-1) the current step's standing work.
    void countWork(const ICommand& command, int change);

    static IBackgroundCommand* asBackgroundJob(ICommand& command);
    static void completeBackgroundJob(const std::shared_ptr<AsyncState>& state, const AsyncJob& job, bool computed);
    static void postResume(const std::shared_ptr<AsyncState>& state);

    std::shared_ptr<AsyncState> asyncState_;
    std::uint64_t cancelSubscription_ = 0;
    int pendingStep_ = 0;
    bool hasPendingStep_ = false;
    CommandList undoStack_;
    CommandList redoStack_;
    int currentStep_ = -1;
    std::map<int, StepHistory> stepHistories_;
    // Per step: commands recorded or redone there minus those undone, marker edits left out.
    std::map<int, int> standingWork_;
    // When each command last entered a stack (recorded, undone or redone), in moves counted
    // from the manager's start; entries of released commands are never looked up again.
    std::unordered_map<const ICommand*, std::uint64_t> lastMove_;
    std::uint64_t moves_ = 0;
    std::size_t historyByteLimit_ = kDefaultHistoryByteLimit;
    QJsonArray replayedHistory_;
};

} // namespace fendral::core
