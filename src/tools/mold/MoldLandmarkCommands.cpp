/*
 * Both commands hold only data and a weak handle. Each execute or undo first turns the handle into
 * a handler pointer and then lets the handler change its landmark list and spheres.
 */
#include "tools/mold/MoldLandmarkCommands.h"

#include "tools/mold/MoldHandler.h"

namespace fendral::tools::mold {

namespace {

// Returns null once the handler's own shared slot is gone. The raw pointer is not kept alive by
// the lock, so it is used at once, on the GUI thread.
MoldHandler* reach(const std::weak_ptr<MoldHandler*>& handle)
{
    const std::shared_ptr<MoldHandler*> held = handle.lock();
    return held ? *held : nullptr;
}

} // namespace

PickLandmarkCommand::PickLandmarkCommand(std::weak_ptr<MoldHandler*> handler, const core::Vec3& point)
    : handler_(std::move(handler))
    , point_(point)
{ }

void PickLandmarkCommand::execute()
{
    if (MoldHandler* handler = reach(handler_)) {
        handler->addLandmark(point_);
    }
}

void PickLandmarkCommand::undo()
{
    // Removes whichever landmark is last, so this relies on undo running in reverse order of the
    // picks.
    if (MoldHandler* handler = reach(handler_)) {
        handler->removeLastLandmark();
    }
}

MoveLandmarkCommand::MoveLandmarkCommand(std::weak_ptr<MoldHandler*> handler, int index, const core::Vec3& from,
                                         const core::Vec3& to)
    : handler_(std::move(handler))
    , index_(index)
    , from_(from)
    , to_(to)
{ }

void MoveLandmarkCommand::execute()
{
    if (MoldHandler* handler = reach(handler_)) {
        handler->setLandmarkPosition(index_, to_);
    }
}

void MoveLandmarkCommand::undo()
{
    // Both ends are stored as absolute positions, so repeated undo and redo add no drift.
    if (MoldHandler* handler = reach(handler_)) {
        handler->setLandmarkPosition(index_, from_);
    }
}

} // namespace fendral::tools::mold
