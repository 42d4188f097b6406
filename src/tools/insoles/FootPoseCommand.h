#pragma once

#include "core/commands/ICommand.h"
#include "tools/insoles/FootLandmarkStore.h"

#include <memory>
#include <string>

namespace fendral::tools::insoles {

// Couples a mesh change (an AfoAlignCommand) with the landmark store's pose: execute and
// redo run the inner command and then set the new pose, undo undoes it and sets back the
// pose read when this command was made. Recorded only when the inner command succeeded.
// The store must outlive the command (both live with the workspace). GUI thread only.
class InsolesFootPoseCommand : public core::ICommand {
public:
    InsolesFootPoseCommand(std::unique_ptr<core::ICommand> inner, FootLandmarkStore* store, FootPose newPose,
                           std::string commandName);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return !inner_ || inner_->succeeded(); }
    std::string name() const override { return commandName_; }

private:
    std::unique_ptr<core::ICommand> inner_;
    FootLandmarkStore* store_ = nullptr;
    FootPose previousPose_;
    FootPose newPose_;
    std::string commandName_;
};

} // namespace fendral::tools::insoles
