#include "app/controllers/HeadSliceAddCommand.h"

#include "app/controllers/HeadClinicalController.h"

namespace fendral::app {

HeadSliceAddCommand::HeadSliceAddCommand(HeadClinicalController* controller, double z)
    : controller_(controller)
    , z_(z)
{ }

void HeadSliceAddCommand::execute()
{
    const int id = controller_ ? controller_->insertSlice(z_, sliceId_) : -1;
    added_ = id >= 0;
    if (added_)
        sliceId_ = id;
}

void HeadSliceAddCommand::undo()
{
    if (controller_ && added_)
        controller_->takeBackSlice(z_);
}

} // namespace fendral::app
