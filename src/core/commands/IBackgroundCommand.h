#pragma once

#include "core/commands/ICommand.h"

#include <atomic>
#include <functional>
#include <string>

namespace fendral::core {

// A command whose heavy half runs off the GUI thread. The CommandManager calls
// prepareForeground and finishForeground on the GUI thread and computeBackground on a
// pool thread; computeBackground must work on data captured by prepareForeground and
// never touch the displayed scene. Used without a Qt application, execute() runs all
// three halves on the calling thread.
class IBackgroundCommand : public ICommand {
public:
    using ProgressCallback = std::function<void(int percent)>;

    // Prepares, computes and finishes on the calling thread; exceptions pass through.
    void execute() override;

    // False abandons the job before anything was changed.
    virtual bool prepareForeground() = 0;
    // May throw; the job then ends as failed and finishForeground is not called.
    virtual void computeBackground() = 0;
    // Applies the computed result.
    virtual void finishForeground() = 0;
    // Shown while the job runs; may be empty.
    virtual std::string busyMessage() const = 0;

    // Set by the runner before the job starts, never while it computes.
    void setProgressCallback(ProgressCallback callback);

    // True for a job whose computeBackground watches cancelRequested(); the runner then
    // offers the user a way to stop it.
    virtual bool cancellable() const { return false; }
    // Asks a running computeBackground to stop early; any thread. A cancelled job leaves no
    // result and does not succeed.
    void requestCancel() { cancelRequested_.store(true); }
    bool cancelRequested() const { return cancelRequested_.load(); }

protected:
    // Percentage 0 to 100, or negative when unknown; called from computeBackground.
    void reportProgress(int percent) const;
    // The flag requestCancel sets, for work that watches an atomic of its own; lives as long as
    // the command.
    const std::atomic<bool>* cancelFlag() const { return &cancelRequested_; }

private:
    ProgressCallback progressCallback_;
    std::atomic<bool> cancelRequested_{false};
};

} // namespace fendral::core
