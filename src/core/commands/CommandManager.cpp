/*
 * Runs commands, moves them between a live undo and a live redo list, and swaps those lists when
 * the workspace step changes. New commands enter the history through record, which stamps and
 * counts them, clears redo and trims to the byte limit. A background job goes from the queue
 * through startBackgroundJob to a pool thread and returns by a posted call to
 * completeBackgroundJob, which records it and resumes what waited. The busy flag and the hold
 * count in the shared AsyncState together form isBusy, which refuses direct execute, push, undo
 * and redo calls and makes queued work wait.
 */
#include "core/commands/CommandManager.h"

#include "core/commands/CommandEvents.h"
#include "core/commands/IBackgroundCommand.h"
#include "core/events/EventBus.h"
#include "core/logging/LogManager.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_set>
#include <utility>

namespace fendral::core {

namespace {

// name() is the command's own code and may throw as well; the failure is then logged with an empty
// name.
std::string commandNameForLog(const ICommand& command)
{
    try {
        return command.name();
    } catch (...) {
        return {};
    }
}

void logCommandFailure(const ICommand& command, const char* operation, const char* what)
{
    core::logging::LogManager::instance().log(
        QStringLiteral("command_failed"),
        {{QStringLiteral("command"), QString::fromStdString(commandNameForLog(command))},
         {QStringLiteral("operation"), QString::fromLatin1(operation)},
         {QStringLiteral("what"), QString::fromUtf8(what)}});
}

// Runs one step of a command; a throwing command must not take the program down, so the
// exception is logged and reported as false.
template <typename Step> bool runGuarded(const ICommand& command, const char* operation, Step&& step)
{
    // A step hands its results out through its captures; the return value only tells whether it
    // threw. What the step did before throwing is not rolled back here.
    try {
        step();
        return true;
    } catch (const std::exception& error) {
        logCommandFailure(command, operation, error.what());
    } catch (...) {
        logCommandFailure(command, operation, "unknown exception");
    }
    return false;
}

void publishFinished(EventBus* bus, bool succeeded)
{
    if (bus) {
        bus->publish(BackgroundTaskFinishedEvent{succeeded});
    }
}

} // namespace

// ---- AsyncJobHold -------------------------------------------------------------------

CommandManager::AsyncJobHold::AsyncJobHold(std::shared_ptr<AsyncState> state)
    : state_(std::move(state))
{ }

CommandManager::AsyncJobHold::~AsyncJobHold()
{
    release();
}

CommandManager::AsyncJobHold::AsyncJobHold(AsyncJobHold&& other) noexcept
    : state_(std::move(other.state_))
{
    other.state_.reset();
}

CommandManager::AsyncJobHold& CommandManager::AsyncJobHold::operator=(AsyncJobHold&& other) noexcept
{
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
        other.state_.reset();
    }
    return *this;
}

CommandManager::AsyncJobHold CommandManager::AsyncJobHold::tryAcquire(CommandManager& manager)
{
    if (manager.isBusy()) {
        return AsyncJobHold();
    }
    manager.asyncState_->holdCount = 1;
    return AsyncJobHold(manager.asyncState_);
}

void CommandManager::AsyncJobHold::release()
{
    if (!state_) {
        return;
    }
    // The member is emptied before the queue resumes, so a second release, even one made from
    // inside the resume, finds nothing to give back. The local reference keeps the state alive
    // meanwhile.
    const std::shared_ptr<AsyncState> state = std::move(state_);
    state_.reset();
    if (state->holdCount <= 0) {
        return;
    }
    --state->holdCount;
    if (state->holdCount == 0 && state->alive && state->owner) {
        state->owner->resumeQueue();
    }
}

// ---- Construction -------------------------------------------------------------------

CommandManager::CommandManager(EventBus* bus)
    : asyncState_(std::make_shared<AsyncState>())
{
    asyncState_->owner = this;
    asyncState_->bus = bus;
    if (bus) {
        cancelSubscription_ = bus->subscribe<BackgroundTaskCancelRequestedEvent>(
            [state = std::weak_ptr<AsyncState>(asyncState_)](BackgroundTaskCancelRequestedEvent&) {
                const auto alive = state.lock();
                if (alive && alive->alive && alive->owner) {
                    alive->owner->cancelRunningJob();
                }
            },
            SubscriptionLifetime::Application);
    }
}

CommandManager::~CommandManager()
{
    // Completions and resumes already posted hold the state; they must find it dead.
    asyncState_->alive = false;
    asyncState_->owner = nullptr;
    // Queued jobs are discarded without calling their done callbacks. A job already on the pool
    // thread has its own reference to the state, and its completion returns early once it finds
    // the manager gone.
    asyncState_->queue.clear();
    if (asyncState_->bus && cancelSubscription_ != 0) {
        asyncState_->bus->unsubscribe(cancelSubscription_);
    }
}

bool CommandManager::cancelRunningJob()
{
    // running is set only from the start of a background job to its completion, so jobs still in
    // the queue are not reached. A cancelled job still ends through completeBackgroundJob, and
    // busy stays set until then.
    IBackgroundCommand* job = asyncState_->running ? asBackgroundJob(*asyncState_->running) : nullptr;
    if (!job || !job->cancellable()) {
        return false;
    }
    job->requestCancel();
    return true;
}

std::function<void()> CommandManager::categoryDropper(const std::string& category) const
{
    const std::weak_ptr<AsyncState> weakState = asyncState_;
    return [weakState, category]() {
        const std::shared_ptr<AsyncState> state = weakState.lock();
        if (state && state->alive && state->owner) {
            state->owner->removeCommandsOfCategory(category);
        }
    };
}

// ---- Synchronous history ------------------------------------------------------------

bool CommandManager::rejectIfBusy(const std::string& operationName, const ICommand* command)
{
    if (!isBusy()) {
        return false;
    }
    std::string commandName = command ? command->name() : std::string();
    if (EventBus* bus = asyncState_->bus) {
        bus->publish(HistoryMutationRejectedEvent{operationName, std::move(commandName)});
    }
    return true;
}

bool CommandManager::executeCommand(std::unique_ptr<ICommand> command)
{
    if (!command || rejectIfBusy("executeCommand", command.get())) {
        return false;
    }
    // This stays false when execute() throws or the command reports no success. A command that
    // runs without succeeding therefore returns true but leaves both stacks, redo included, as
    // they were.
    bool recordable = false;
    const bool ran = runGuarded(*command, "executeCommand", [&] {
        command->execute();
        recordable = command->succeeded();
    });
    if (ran && recordable) {
        record(std::move(command));
    }
    return ran;
}

bool CommandManager::executeCommandSilently(std::unique_ptr<ICommand> command)
{
    if (!command || rejectIfBusy("executeCommandSilently", command.get())) {
        return false;
    }
    return runGuarded(*command, "executeCommandSilently", [&] { command->execute(); });
}

bool CommandManager::pushCommand(std::unique_ptr<ICommand> command)
{
    if (!command || rejectIfBusy("pushCommand", command.get())) {
        return false;
    }
    record(std::move(command));
    return true;
}

bool CommandManager::undo()
{
    if (rejectIfBusy("undo", nullptr) || undoStack_.empty()) {
        return false;
    }
    // The local reference keeps the command alive while it is on neither stack. If undo() throws,
    // the command goes back to the same end of the list with its stamp and the work count
    // untouched.
    std::shared_ptr<ICommand> command = undoStack_.back();
    undoStack_.pop_back();
    if (!runGuarded(*command, "undo", [&] { command->undo(); })) {
        undoStack_.push_back(std::move(command));
        return false;
    }
    stampMove(command.get());
    countWork(*command, -1);
    redoStack_.push_back(std::move(command));
    return true;
}

bool CommandManager::redo()
{
    if (rejectIfBusy("redo", nullptr) || redoStack_.empty()) {
        return false;
    }
    std::shared_ptr<ICommand> command = redoStack_.back();
    redoStack_.pop_back();
    if (!runGuarded(*command, "redo", [&] { command->redo(); })) {
        redoStack_.push_back(std::move(command));
        return false;
    }
    // Redo does not go through record, which would clear the redo entries still waiting behind
    // this one.
    stampMove(command.get());
    countWork(*command, +1);
    undoStack_.push_back(std::move(command));
    return true;
}

void CommandManager::record(std::shared_ptr<ICommand> command)
{
    stampMove(command.get());
    if (command) {
        countWork(*command, +1);
    }
    undoStack_.push_back(std::move(command));
    // Redo is cleared before trimming so that its bytes no longer count; otherwise undo entries
    // could be dropped to make room for commands that are leaving anyway.
    redoStack_.clear();
    trimHistoryToByteLimit();
}

void CommandManager::countWork(const ICommand& command, int change)
{
    // Placed points are not a step's work, and the mould's landmark commands are also moved
    // between the stacks by their tool without passing here.
    const std::string category = command.category();
    if (category == "marker" || category == "mold_landmark") {
        return;
    }
    // Recording two commands and undoing one leaves 1, so the step's work stands; undoing the
    // other gives 0. The count is separate from the lists, so trimming does not lower it. Callers
    // push the command onto its new stack only after this, so the event precedes the stack update.
    standingWork_[currentStep_] += change;
    if (asyncState_->bus) {
        asyncState_->bus->publish(StepWorkChangedEvent{currentStep_});
    }
}

bool CommandManager::hasStandingWork(int step) const
{
    const auto found = standingWork_.find(step);
    return found != standingWork_.end() && found->second > 0;
}

void CommandManager::setHistoryByteLimit(std::size_t bytes)
{
    historyByteLimit_ = bytes;
    trimHistoryToByteLimit();
}

bool CommandManager::holdsDoneCommand(const std::string& name) const
{
    const auto holds = [&name](const CommandList& list) {
        return std::any_of(list.begin(), list.end(), [&name](const std::shared_ptr<ICommand>& command) {
            return command && command->name() == name;
        });
    };
    if (holds(undoStack_)) {
        return true;
    }
    // The stored lists of the current step date from when it was last left and may hold commands
    // undone since, so only the live stack answers for that step.
    for (const auto& [step, history] : stepHistories_) {
        if (step != currentStep_ && holds(history.undo)) {
            return true;
        }
    }
    return false;
}

std::size_t CommandManager::historyBytes() const
{
    // Loading a step copies its stored lists and leaves them in place, so one command can sit in a
    // live and a stored list. Counted by address, a 30-byte command held in both adds 30, not 60.
    std::unordered_set<const ICommand*> counted;
    std::size_t total = 0;
    const auto add = [&](const CommandList& list) {
        for (const auto& command : list) {
            if (command && counted.insert(command.get()).second) {
                total += command->historyBytes();
            }
        }
    };
    add(undoStack_);
    add(redoStack_);
    for (const auto& entry : stepHistories_) {
        add(entry.second.undo);
        add(entry.second.redo);
    }
    return total;
}

// Only the oldest end of an undo list can go: a gap in the middle would let later undos
// restore states that assumed the dropped change was undone first.
void CommandManager::trimHistoryToByteLimit()
{
    std::size_t total = historyBytes();
    if (total <= historyByteLimit_) {
        return;
    }
    // The stored lists of the current step are overwritten when it is left and cannot be
    // loaded before; what they still hold is memory without a use.
    if (stepHistories_.erase(currentStep_) > 0) {
        total = historyBytes();
    }
    int dropped = 0;
    while (total > historyByteLimit_) {
        CommandList* oldestList = nullptr;
        std::uint64_t oldestMove = std::numeric_limits<std::uint64_t>::max();
        // The front entries of the lists compete by their last move. With a limit of 100, a stored
        // C (move 1) and live A (move 2) and B (move 3) of 40 bytes each total 120; C goes, 80
        // remains and the loop ends.
        const auto consider = [&](CommandList& list, std::size_t keep) {
            if (list.size() <= keep) {
                return;
            }
            const auto moved = lastMove_.find(list.front().get());
            // A command put on a stack directly has no stamp and ranks as 0, older than any
            // stamped one.
            const std::uint64_t when = moved == lastMove_.end() ? 0 : moved->second;
            if (!oldestList || when < oldestMove) {
                oldestList = &list;
                oldestMove = when;
            }
        };
        // The live list keeps its newest entry, so the last change can be undone even if it alone
        // exceeds the limit. Stored lists may be emptied.
        consider(undoStack_, 1);
        for (auto& entry : stepHistories_) {
            consider(entry.second.undo, 0);
        }
        // Nothing droppable is left, so the total is allowed to stay above the limit.
        if (!oldestList) {
            break;
        }
        const std::shared_ptr<ICommand> oldest = oldestList->front();
        oldestList->erase(oldestList->begin());
        if (oldest) {
            lastMove_.erase(oldest.get());
            total -= std::min(total, oldest->historyBytes());
        }
        ++dropped;
    }
    if (dropped > 0 && asyncState_->bus) {
        asyncState_->bus->publish(HistoryEntriesDroppedEvent{dropped, "history_oldest_dropped"});
    }
}

void CommandManager::removeCommandsOfCategory(const std::string& category)
{
    const auto ofCategory = [&category](const std::shared_ptr<ICommand>& command) {
        return command && command->category() == category;
    };
    undoStack_.erase(std::remove_if(undoStack_.begin(), undoStack_.end(), ofCategory), undoStack_.end());
    redoStack_.erase(std::remove_if(redoStack_.begin(), redoStack_.end(), ofCategory), redoStack_.end());
}

// ---- Workspace steps ----------------------------------------------------------------

void CommandManager::requestStepSwitch(int step)
{
    if (isBusy()) {
        // A running job has to be recorded in the step it started from, so the switch waits for
        // resume. Requests for 3 and then 5 while busy leave only 5.
        pendingStep_ = step;
        hasPendingStep_ = true;
        return;
    }
    // An immediate switch also cancels an older deferred one, which the next resume would
    // otherwise apply on top of it.
    hasPendingStep_ = false;
    switchStep(step);
}

void CommandManager::switchStep(int step)
{
    if (step == currentStep_ && currentStep_ != -1) {
        return;
    }
    // Nothing is stored for -1, so commands recorded before the first switch leave the history.
    // For an unseen step loadStepHistory touches nothing, and the lists stay empty after the
    // clearing below.
    if (currentStep_ != -1) {
        saveStepHistory(currentStep_, undoStack_, redoStack_);
    }
    undoStack_.clear();
    redoStack_.clear();
    loadStepHistory(step, undoStack_, redoStack_);
    currentStep_ = step;
}

void CommandManager::clearAllHistories()
{
    undoStack_.clear();
    redoStack_.clear();
    stepHistories_.clear();
    lastMove_.clear();
    standingWork_.clear();
    if (asyncState_->bus) {
        asyncState_->bus->publish(StepWorkChangedEvent{-1});
    }
}

void CommandManager::saveStepHistory(int step, const CommandList& undo, const CommandList& redo)
{
    stepHistories_[step] = StepHistory{step, undo, redo};
}

bool CommandManager::loadStepHistory(int step, CommandList& undo, CommandList& redo) const
{
    const auto found = stepHistories_.find(step);
    if (found == stepHistories_.end()) {
        return false;
    }
    const auto copyPresent = [](const CommandList& from, CommandList& to) {
        to.clear();
        std::copy_if(from.begin(), from.end(), std::back_inserter(to),
                     [](const std::shared_ptr<ICommand>& command) { return command != nullptr; });
    };
    copyPresent(found->second.undo, undo);
    copyPresent(found->second.redo, redo);
    return true;
}

int CommandManager::otherStepWithLatestUndo() const
{
    return otherStepWithLatest(&StepHistory::undo);
}

int CommandManager::otherStepWithLatestRedo() const
{
    return otherStepWithLatest(&StepHistory::redo);
}

int CommandManager::otherStepWithLatest(CommandList StepHistory::*list) const
{
    int latestStep = -1;
    std::uint64_t latestMove = 0;
    for (const auto& [step, history] : stepHistories_) {
        const CommandList& commands = history.*list;
        if (step == currentStep_ || commands.empty()) {
            continue;
        }
        // The last entry is the one an undo or redo in that step would take. If step 1 ends with
        // move 4 and step 3 with move 9, the result is 3. The test for -1 lets an unstamped
        // command, ranked 0, win when no other step competes.
        const auto moved = lastMove_.find(commands.back().get());
        const std::uint64_t when = moved == lastMove_.end() ? 0 : moved->second;
        if (latestStep == -1 || when > latestMove) {
            latestStep = step;
            latestMove = when;
        }
    }
    return latestStep;
}

void CommandManager::stampMove(const ICommand* command)
{
    // The first stamp is 1, which leaves 0 for unstamped commands. Keys are addresses, so stamping
    // a new command overwrites what an earlier one at the same address left behind.
    lastMove_[command] = ++moves_;
}

// ---- History as JSON ----------------------------------------------------------------

namespace {

bool hasTypeAmong(const QJsonObject& json, const QStringList& types)
{
    // A missing "type" gives an undefined value, which is not a string, so such an object never
    // matches.
    const QJsonValue type = json.value(QStringLiteral("type"));
    return type.isString() && types.contains(type.toString(), Qt::CaseSensitive);
}

} // namespace

QJsonArray CommandManager::historyJson(const QStringList& types) const
{
    QJsonArray history = replayedHistory_;
    for (const auto& command : undoStack_) {
        if (!command) {
            continue;
        }
        const QJsonObject json = command->toJson();
        if (!json.isEmpty() && hasTypeAmong(json, types)) {
            history.append(json);
        }
    }
    return history;
}

bool CommandManager::hasHistoryOfTypes(const QStringList& types) const
{
    return std::any_of(undoStack_.begin(), undoStack_.end(), [&types](const std::shared_ptr<ICommand>& command) {
        return command && hasTypeAmong(command->toJson(), types);
    });
}

// ---- Background runner --------------------------------------------------------------

bool CommandManager::isBusy() const
{
    return asyncState_->busy || asyncState_->holdCount > 0;
}

bool CommandManager::hasQueuedWork() const
{
    return !asyncState_->queue.empty() || hasPendingStep_;
}

IBackgroundCommand* CommandManager::asBackgroundJob(ICommand& command)
{
    // Completions are posted to the application's event loop. Without an application a background
    // command is treated as an ordinary one and runs through execute() on the calling thread.
    if (!QCoreApplication::instance()) {
        return nullptr;
    }
    return dynamic_cast<IBackgroundCommand*>(&command);
}

void CommandManager::executeCommandAsync(std::unique_ptr<ICommand> command, DoneCallback done)
{
    if (!command) {
        if (done) {
            done(false);
        }
        return;
    }
    AsyncJob job{std::shared_ptr<ICommand>(std::move(command)), std::move(done)};
    // Requests made while busy are queued, not refused; they run at the next resume.
    if (isBusy() || !asyncState_->queue.empty()) {
        // Jobs can be waiting while nothing is busy, between the end of a hold and its posted
        // resume; joining the end of the queue keeps the order of requests.
        asyncState_->queue.push_back(std::move(job));
        return;
    }
    if (asBackgroundJob(*job.command)) {
        asyncState_->queue.push_back(std::move(job));
        startNextAsyncJob();
        return;
    }
    const bool ok = runAtOnce(job.command, "executeCommandAsync");
    if (job.done) {
        job.done(ok);
    }
}

void CommandManager::startNextAsyncJob()
{
    // With S, B and T queued and only B a background job, S runs inline, B starts and ends the
    // loop, and T waits for the resume after B completes. isBusy is tested on each turn because a
    // done callback may take a hold.
    while (!isBusy() && !asyncState_->queue.empty()) {
        AsyncJob job = std::move(asyncState_->queue.front());
        asyncState_->queue.pop_front();
        if (IBackgroundCommand* background = asBackgroundJob(*job.command)) {
            if (startBackgroundJob(job, *background)) {
                return;
            }
            continue;
        }
        const bool ok = runAtOnce(job.command, "executeCommandAsync");
        if (job.done) {
            job.done(ok);
        }
    }
}

bool CommandManager::runAtOnce(const std::shared_ptr<ICommand>& command, const char* operation)
{
    bool ok = false;
    const bool ran = runGuarded(*command, operation, [&] {
        command->execute();
        ok = command->succeeded();
    });
    if (ran && ok) {
        record(command);
    }
    return ran && ok;
}

bool CommandManager::startBackgroundJob(const AsyncJob& job, IBackgroundCommand& command)
{
    // Preparation runs on the calling thread before anything is marked busy, so after a throw or a
    // refusal there is no runner state to reset and startNextAsyncJob goes on with the next job.
    bool prepared = false;
    if (!runGuarded(command, "prepareForeground", [&] { prepared = command.prepareForeground(); })) {
        publishFinished(asyncState_->bus, false);
        if (job.done) {
            job.done(false);
        }
        return false;
    }
    if (!prepared) {
        if (job.done) {
            job.done(false);
        }
        return false;
    }

    // Both fields are set before the start event goes out: a subscriber that tries to change the
    // history is refused, and one that asks for cancellation already finds the job.
    asyncState_->busy = true;
    asyncState_->running = job.command;
    EventBus* bus = asyncState_->bus;
    if (bus) {
        bus->publish(BackgroundTaskStartedEvent{command.busyMessage(), command.cancellable()});
    }
    command.setProgressCallback([bus](int percent) {
        if (bus) {
            bus->publish(BackgroundTaskProgressEvent{percent});
        }
    });

    // The worker hands every shared reference on to the posted completion, so the command
    // and the state are released on the GUI thread, not on the pool thread.
    auto worker = [state = asyncState_, job, background = &command]() mutable {
        // An exception must not escape into the thread pool. It becomes this flag, which makes the
        // completion skip finishForeground and report failure. The raw background pointer stays
        // valid because the captured job shares ownership of the command.
        bool computed = true;
        try {
            background->computeBackground();
        } catch (...) {
            computed = false;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [state = std::move(state), job = std::move(job), computed]() {
                completeBackgroundJob(state, job, computed);
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start(QRunnable::create(std::move(worker)), 0);
    return true;
}

void CommandManager::completeBackgroundJob(const std::shared_ptr<AsyncState>& state, const AsyncJob& job, bool computed)
{
    state->running = nullptr;
    if (!state->alive || !state->owner) {
        return;
    }
    bool result = false;
    if (computed) {
        auto& command = static_cast<IBackgroundCommand&>(*job.command);
        runGuarded(command, "finishForeground", [&] {
            command.finishForeground();
            result = command.succeeded();
        });
        // finishForeground may have ended the manager, so it is checked again. record is called
        // directly because pushCommand would be refused while busy is still set.
        if (result && state->alive && state->owner) {
            state->owner->record(job.command);
        }
    }
    // Cleared after recording but before the event and done, so both see the updated history and
    // may start another command.
    state->busy = false;
    publishFinished(state->bus, result);
    if (job.done) {
        job.done(result);
    }
    // done may have destroyed the manager or started a new job. In the second case resume returns
    // at once, and that job's completion picks up the rest.
    if (state->alive && state->owner) {
        state->owner->resume();
    }
}

void CommandManager::resume()
{
    if (isBusy()) {
        return;
    }
    // Queued jobs go before the step switch, so they are recorded in the step they were requested
    // in. If one of them is a background job, the switch stays pending until its completion calls
    // resume again.
    if (!asyncState_->queue.empty()) {
        startNextAsyncJob();
        if (isBusy()) {
            return;
        }
    }
    if (hasPendingStep_) {
        hasPendingStep_ = false;
        switchStep(pendingStep_);
    }
}

void CommandManager::resumeQueue()
{
    if (!asyncState_->alive || !hasQueuedWork()) {
        return;
    }
    // Posting lets the code that ended the hold finish first. If a new hold exists when the posted
    // call runs, resume returns and the end of that hold posts again.
    if (QCoreApplication::instance()) {
        postResume(asyncState_);
    } else {
        resume();
    }
}

void CommandManager::postResume(const std::shared_ptr<AsyncState>& state)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state]() {
            if (state->alive && state->owner) {
                state->owner->resume();
            }
        },
        Qt::QueuedConnection);
}

void CommandManager::beginHold()
{
    ++asyncState_->holdCount;
}

void CommandManager::endHold()
{
    // A surplus call is ignored, so the count does not go negative. With two holds, the first end
    // leaves 1 and starts nothing; the second reaches 0 and resumes.
    if (asyncState_->holdCount <= 0) {
        return;
    }
    --asyncState_->holdCount;
    if (asyncState_->holdCount == 0) {
        resumeQueue();
    }
}

} // namespace fendral::core
