/*
 * Runs the inner mesh command before touching the store in each direction, so whoever hears of the
 * new pose already finds the surface that belongs to it.
 */
#include "tools/insoles/FootPoseCommand.h"

#include <utility>

namespace fendral::tools::insoles {

InsolesFootPoseCommand::InsolesFootPoseCommand(std::unique_ptr<core::ICommand> inner, FootLandmarkStore* store,
                                               FootPose newPose, std::string commandName)
    : inner_(std::move(inner))
    , store_(store)
    , previousPose_(store ? store->footPose() : FootPose{})
    , newPose_(newPose)
    , commandName_(std::move(commandName))
{ }

void InsolesFootPoseCommand::execute()
{
    if (inner_) {
        inner_->execute();
    }
    // A failed inner command leaves the pose alone. Without an inner command succeeded() is true
    // and the pose is set by itself.
    if (store_ && succeeded()) {
        store_->setFootPose(newPose_);
    }
}

void InsolesFootPoseCommand::undo()
{
    if (inner_) {
        inner_->undo();
    }
    if (store_) {
        store_->setFootPose(previousPose_);
    }
}

void InsolesFootPoseCommand::redo()
{
    if (inner_) {
        inner_->redo();
    }
    if (store_) {
        store_->setFootPose(newPose_);
    }
}

} // namespace fendral::tools::insoles
