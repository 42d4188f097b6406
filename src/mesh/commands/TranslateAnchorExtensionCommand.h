#pragma once

#include "core/commands/ICommand.h"

namespace fendral::mesh {

class IAnchorExtensionHandler;

// Moves the anchor block to the x, y position where an arrow drag ended; undo puts it
// back where the drag began. GUI thread only.
class TranslateAnchorExtensionCommand : public core::ICommand {
public:
    TranslateAnchorExtensionCommand(IAnchorExtensionHandler* handler, double xBefore, double yBefore, double xAfter,
                                    double yAfter);

    void execute() override;
    void undo() override;
    bool succeeded() const override { return handler_ != nullptr; }
    std::string name() const override { return "TRANSLATE_ANCHOR_EXTENSION"; }

private:
    IAnchorExtensionHandler* handler_;
    double before_[2];
    double after_[2];
};

} // namespace fendral::mesh
