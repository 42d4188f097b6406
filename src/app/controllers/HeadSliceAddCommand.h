#pragma once

#include "core/commands/ICommand.h"

#include <QPointer>

namespace fendral::app {

class HeadClinicalController;

// One slice added on the head-slicer page, as one undo step: undo deletes the slice (its row,
// ring and volumes), redo cuts it again at the same height and with the same id, so later
// edits of its measurement lines still find it. Does nothing once the controller is gone.
// GUI thread only.
class HeadSliceAddCommand : public core::ICommand {
public:
    HeadSliceAddCommand(HeadClinicalController* controller, double z);

    void execute() override;
    void undo() override;
    // False when no slice was added (no slicer or mesh, a slice already at that height, or a
    // cut that missed the head): such a request leaves nothing to undo.
    bool succeeded() const override { return added_; }
    std::string name() const override { return "HeadSliceAddCommand"; }

private:
    QPointer<HeadClinicalController> controller_;
    double z_;
    int sliceId_ = -1;
    bool added_ = false;
};

} // namespace fendral::app
