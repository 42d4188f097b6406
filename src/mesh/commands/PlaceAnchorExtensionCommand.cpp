/*
 * Forwards to the anchor extension handler, whose own state decides what the preview shows;
 * without a handler, execute and undo do nothing.
 */
#include "mesh/commands/PlaceAnchorExtensionCommand.h"

#include "mesh/commands/IAnchorExtensionHandler.h"

namespace fendral::mesh {

PlaceAnchorExtensionCommand::PlaceAnchorExtensionCommand(IAnchorExtensionHandler* handler)
    : handler_(handler)
{ }

void PlaceAnchorExtensionCommand::execute()
{
    if (handler_) {
        handler_->rebuildPreview();
    }
}

void PlaceAnchorExtensionCommand::undo()
{
    if (handler_) {
        handler_->deactivate();
    }
}

} // namespace fendral::mesh
