#pragma once

#include "core/commands/ICommand.h"

namespace fendral::mesh {

class IAnchorExtensionHandler;

// Shows the anchor block preview placed by the handler; undo clears it. GUI thread only.
class PlaceAnchorExtensionCommand : public core::ICommand {
public:
    explicit PlaceAnchorExtensionCommand(IAnchorExtensionHandler* handler);

    void execute() override;
    void undo() override;
    bool succeeded() const override { return handler_ != nullptr; }
    std::string name() const override { return "PLACE_ANCHOR_EXTENSION"; }

private:
    IAnchorExtensionHandler* handler_;
};

} // namespace fendral::mesh
