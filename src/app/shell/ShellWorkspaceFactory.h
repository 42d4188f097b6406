#pragma once

#include <QString>

namespace fendral {

class EventBus;
class WorkspaceTemplate;

// The shell window's default workspace factory: the product workspace for a display name
// and a product mode, publishing on bus, without a parent; null for an unknown product.
WorkspaceTemplate* createShellWorkspace(const QString& name, const QString& mode, EventBus* bus);

} // namespace fendral
