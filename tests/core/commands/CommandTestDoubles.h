/*
 * Supplies commands whose results and failures are scripted through option structs, plus logs that
 * tests compare with the expected order of calls and events. A test fills the options, passes them
 * with a shared trace to a command, and reads entries such as "undo:A" afterwards. A background
 * command can also be held inside its computation by a gate, which lets the test act while the
 * work is under way. Events from the bus go to a separate log, so call order and event order are
 * checked independently.
 */
#pragma once

#include "core/commands/CommandEvents.h"
#include "core/commands/IBackgroundCommand.h"
#include "core/commands/ICommand.h"
#include "core/events/EventBus.h"
#include "core/logging/LogManager.h"

#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace fendral;

namespace fendral::test {

// Calls made on the test commands, in order, from any thread ("execute:A", "destroyed:A").
class CallTrace {
public:
    void add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can iterate over it while other threads go
    // on adding entries.
    std::vector<std::string> entries() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entries_;
    }
    bool contains(const std::string& entry) const
    {
        // Takes no lock of its own: entries() locks the mutex, which is not recursive, so holding
        // it here as well would deadlock. The search runs on the snapshot.
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Script for a RecordingCommand. The setters change the object in place and return it, so they
// chain on a temporary, as in RecordingOptions{}.inCategory("view").holding(64). The command takes
// its options by value, so the result outlives that temporary.
struct RecordingOptions {
    std::string category;
    QJsonObject json;
    bool succeeds = true;
    bool throwsOnExecute = false;
    bool throwsOnUndo = false;
    bool throwsOnRedo = false;
    std::size_t bytes = 0; // what historyBytes() reports

    RecordingOptions& inCategory(std::string value)
    {
        category = std::move(value);
        return *this;
    }
    RecordingOptions& describedAs(QJsonObject value)
    {
        json = std::move(value);
        return *this;
    }
    RecordingOptions& changingNothing()
    {
        succeeds = false;
        return *this;
    }
    RecordingOptions& throwingOnExecute()
    {
        throwsOnExecute = true;
        return *this;
    }
    RecordingOptions& throwingOnUndo()
    {
        throwsOnUndo = true;
        return *this;
    }
    RecordingOptions& throwingOnRedo()
    {
        throwsOnRedo = true;
        return *this;
    }
    RecordingOptions& holding(std::size_t value)
    {
        bytes = value;
        return *this;
    }
};

// A plain command that records its calls; redo keeps the interface's default.
class RecordingCommand : public core::ICommand {
public:
    RecordingCommand(std::string name, std::shared_ptr<CallTrace> trace, RecordingOptions options = {})
        : name_(std::move(name))
        , trace_(std::move(trace))
        , options_(std::move(options))
    { }
    // Shared ownership keeps the trace alive here even if the command is destroyed after the test
    // has let go of its own pointer.
    ~RecordingCommand() override { trace_->add("destroyed:" + name_); }

    void execute() override
    {
        // The entry is added before the throw, so a failing call still shows up in the trace;
        // undo() follows the same order.
        trace_->add("execute:" + name_);
        if (options_.throwsOnExecute) {
            throw std::runtime_error("execute failed");
        }
    }
    void undo() override
    {
        trace_->add("undo:" + name_);
        if (options_.throwsOnUndo) {
            throw std::runtime_error("undo failed");
        }
    }
    void redo() override
    {
        // "redo:" is recorded just for the throwing case. Otherwise the trace gets whatever
        // entries the interface's default redo leads to.
        if (options_.throwsOnRedo) {
            trace_->add("redo:" + name_);
            throw std::runtime_error("redo failed");
        }
        core::ICommand::redo();
    }
    bool succeeded() const override { return options_.succeeds; }
    std::string name() const override { return name_; }
    std::string category() const override { return options_.category; }
    QJsonObject toJson() const override { return options_.json; }
    std::size_t historyBytes() const override { return options_.bytes; }

private:
    std::string name_;
    std::shared_ptr<CallTrace> trace_;
    RecordingOptions options_;
};

// Blocks a computation until the test opens it. Opening twice is harmless.
class Gate {
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag changes under the same mutex the waiter checks it with, so the notification
        // cannot slip in between that check and the waiter going to sleep.
        open_ = true;
        opened_.notify_all();
    }
    void waitUntilOpen()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Set before blocking, so a test that sees entered() return true knows the computation has
        // reached the gate. It stays true after the gate opens.
        entered_ = true;
        // The wait releases the mutex, which lets open() and entered() run meanwhile. The
        // predicate covers spurious wake-ups and a gate opened beforehand, where the call returns
        // at once.
        opened_.wait(lock, [this] { return open_; });
    }
    bool entered() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool entered_ = false;
};

struct BackgroundOptions {
    std::shared_ptr<Gate> gate; // none: computes at once
    bool prepares = true;
    bool prepareThrows = false;
    bool computeThrows = false;
    bool finishThrows = false;
    bool succeeds = true;
    // Other values are passed on without a range check, so a test can also report -5 or 150.
    int progress = -1000; // reported from the computation unless -1000

    BackgroundOptions& waitingFor(std::shared_ptr<Gate> value)
    {
        gate = std::move(value);
        return *this;
    }
    BackgroundOptions& refusingToPrepare()
    {
        prepares = false;
        return *this;
    }
    BackgroundOptions& throwingOnPrepare()
    {
        prepareThrows = true;
        return *this;
    }
    BackgroundOptions& throwingOnCompute()
    {
        computeThrows = true;
        return *this;
    }
    BackgroundOptions& throwingOnFinish()
    {
        finishThrows = true;
        return *this;
    }
    BackgroundOptions& changingNothing()
    {
        succeeds = false;
        return *this;
    }
    BackgroundOptions& reporting(int percent)
    {
        progress = percent;
        return *this;
    }
};

// Records each phase of a background command and the thread it ran on, so tests can check both the
// order of the phases and where they were executed.
class RecordingBackgroundCommand : public core::IBackgroundCommand {
public:
    RecordingBackgroundCommand(std::string name, std::shared_ptr<CallTrace> trace, BackgroundOptions options = {})
        : name_(std::move(name))
        , trace_(std::move(trace))
        , options_(std::move(options))
    { }
    ~RecordingBackgroundCommand() override { trace_->add("destroyed:" + name_); }

    bool prepareForeground() override
    {
        trace_->add("prepare:" + name_);
        prepareThread_ = std::this_thread::get_id();
        if (options_.prepareThrows) {
            throw std::runtime_error("prepare failed");
        }
        // False refuses the job without an exception, which is a different path from the throw
        // above.
        return options_.prepares;
    }
    void computeBackground() override
    {
        trace_->add("compute:" + name_);
        computeThread_ = std::this_thread::get_id();
        // The trace entry and thread id are already stored at this point, so they are in place
        // while the computation is held at the gate.
        if (options_.gate) {
            options_.gate->waitUntilOpen();
        }
        // Progress is reported after the gate opens and before a scripted failure, so a
        // computation that throws can still have reported progress.
        if (options_.progress != -1000) {
            reportProgress(options_.progress);
        }
        if (options_.computeThrows) {
            throw std::runtime_error("compute failed");
        }
    }
    void finishForeground() override
    {
        trace_->add("finish:" + name_);
        finishThread_ = std::this_thread::get_id();
        if (options_.finishThrows) {
            throw std::runtime_error("finish failed");
        }
    }
    std::string busyMessage() const override { return "busy " + name_; }
    void undo() override { trace_->add("undo:" + name_); }
    bool succeeded() const override { return options_.succeeds; }
    std::string name() const override { return name_; }

    // Read only after the job has completed.
    std::thread::id prepareThread_;
    // Written without a lock by the computing thread, so reading it earlier would be a data race.
    // A default-constructed id means that the phase did not run.
    std::thread::id computeThread_;
    std::thread::id finishThread_;

private:
    std::string name_;
    std::shared_ptr<CallTrace> trace_;
    BackgroundOptions options_;
};

// The runner's and the history's events as they reach the GUI thread, in order:
// "started:<message>", "progress:<percent>", "finished:<0|1>", "rejected:<operation>:<name>".
class BusEventLog {
public:
    // The handlers capture this and are not unsubscribed here, so the log must stay alive, at the
    // same address, for as long as the bus may deliver these events.
    explicit BusEventLog(core::EventBus& bus)
    {
        bus.subscribe<core::BackgroundTaskStartedEvent>(
            [this](core::BackgroundTaskStartedEvent& e) { entries.push_back("started:" + e.message); },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskProgressEvent>(
            [this](core::BackgroundTaskProgressEvent& e) {
                entries.push_back("progress:" + std::to_string(e.percent));
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::BackgroundTaskFinishedEvent>(
            [this](core::BackgroundTaskFinishedEvent& e) {
                entries.push_back(std::string("finished:") + (e.succeeded ? "1" : "0"));
            },
            core::SubscriptionLifetime::Application);
        bus.subscribe<core::HistoryMutationRejectedEvent>(
            [this](core::HistoryMutationRejectedEvent& e) {
                entries.push_back("rejected:" + e.operation + ":" + e.commandName);
            },
            core::SubscriptionLifetime::Application);
        // Dropped entries are logged as "dropped:<count>:<messageKey>", so three entries dropped
        // with the key "limit" give "dropped:3:limit".
        bus.subscribe<core::HistoryEntriesDroppedEvent>(
            [this](core::HistoryEntriesDroppedEvent& e) {
                entries.push_back("dropped:" + std::to_string(e.droppedCount) + ":" + e.messageKey);
            },
            core::SubscriptionLifetime::Application);
    }

    // Has no lock, unlike CallTrace, so it must be read on the thread that delivers the events.
    std::vector<std::string> entries;
};

} // namespace fendral::test
