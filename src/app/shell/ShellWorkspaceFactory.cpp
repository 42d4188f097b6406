#include "app/shell/ShellWorkspaceFactory.h"

#include "workspace/WorkspaceFactory.h"

namespace fendral {

WorkspaceTemplate* createShellWorkspace(const QString& name, const QString& mode, EventBus* bus)
{
    return createProductWorkspace(name, bus, nullptr, mode);
}

} // namespace fendral
