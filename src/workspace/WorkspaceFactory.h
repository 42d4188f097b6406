#pragma once

#include "workspace/ToolPageRegistration.h"

#include <QString>

class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::workspace {

class WorkspaceTemplate;

// The product workspace for a display name (exact, case-sensitive), owned by the caller;
// null for any other name. The mode picks the CNC variant of "AFO" and "Lower Extremity"
// ("cnc") and is kept as the scoliosis variant. The workspace publishes on bus (not owned,
// may be null). Its toolbox is built with the pages given.
WorkspaceTemplate* createProductWorkspace(const QString& displayName, core::EventBus* bus, QWidget* parent,
                                          const QString& mode, const ToolPages& pages);

} // namespace fendral::workspace
