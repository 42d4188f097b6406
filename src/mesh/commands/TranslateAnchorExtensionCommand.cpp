/*
 * Hands one of two stored positions to the anchor handler, the end position for execute and the
 * start position for undo; without a handler both do nothing.
 */
#include "mesh/commands/TranslateAnchorExtensionCommand.h"

#include "mesh/commands/IAnchorExtensionHandler.h"

namespace fendral::mesh {

TranslateAnchorExtensionCommand::TranslateAnchorExtensionCommand(IAnchorExtensionHandler* handler, double xBefore,
                                                                 double yBefore, double xAfter, double yAfter)
    : handler_(handler)
    , before_{xBefore, yBefore}
    , after_{xAfter, yAfter}
{ }

void TranslateAnchorExtensionCommand::execute()
{
    if (handler_) {
        // Passes a stored position, not a difference, so no current position has to be read.
        handler_->setTranslation(after_[0], after_[1]);
    }
}

void TranslateAnchorExtensionCommand::undo()
{
    if (handler_) {
        handler_->setTranslation(before_[0], before_[1]);
    }
}

} // namespace fendral::mesh
