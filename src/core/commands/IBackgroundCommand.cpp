/*
 * Runs a job's stages in sequence and passes progress on to the stored callback.
 */
#include "core/commands/IBackgroundCommand.h"

#include <utility>

namespace fendral::core {

void IBackgroundCommand::execute()
{
    if (prepareForeground()) {
        computeBackground();
        finishForeground();
    }
}

void IBackgroundCommand::setProgressCallback(ProgressCallback callback)
{
    progressCallback_ = std::move(callback);
}

void IBackgroundCommand::reportProgress(int percent) const
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (progressCallback_) {
        progressCallback_(percent);
    }
}

} // namespace fendral::core
