#pragma once

#include <QString>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {
class WorkspaceTemplate;
} // namespace fendral::workspace

namespace fendral::app {

// The shell window's default workspace factory: the product workspace for a display name
// and a product mode, publishing on bus, without a parent, its toolbox built with every
// family's pages; null for an unknown product.
workspace::WorkspaceTemplate* createShellWorkspace(const QString& name, const QString& mode, core::EventBus* bus);

} // namespace fendral::app
