#pragma once

#include "core/commands/ICommand.h"
#include "core/geometry/Vec3.h"

#include <memory>

namespace fendral::tools::mold {

class MoldHandler;

// The mould's reference landmark edits, undone and redone on their own by the page's point
// undo and redo (category "mold_landmark"). They reach the handler through a weak handle, so
// an entry that outlives the handler does nothing. GUI thread only.
class PickLandmarkCommand : public core::ICommand {
public:
    PickLandmarkCommand(std::weak_ptr<MoldHandler*> handler, const core::Vec3& point);
    void execute() override;
    void undo() override;
    std::string name() const override { return "PickLandmarkCommand"; }
    std::string category() const override { return "mold_landmark"; }

private:
    std::weak_ptr<MoldHandler*> handler_;
    core::Vec3 point_;
};

class MoveLandmarkCommand : public core::ICommand {
public:
    MoveLandmarkCommand(std::weak_ptr<MoldHandler*> handler, int index, const core::Vec3& from, const core::Vec3& to);
    void execute() override;
    void undo() override;
    std::string name() const override { return "MoveLandmarkCommand"; }
    std::string category() const override { return "mold_landmark"; }

private:
    std::weak_ptr<MoldHandler*> handler_;
    int index_;
    core::Vec3 from_;
    core::Vec3 to_;
};

} // namespace fendral::tools::mold
