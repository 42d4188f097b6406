#include "app/shell/ShellWorkspaceFactory.h"

#include "workspace/WorkspaceFactory.h"

WorkspaceTemplate* createShellWorkspace(const QString& name, const QString& mode)
{
    return createProductWorkspace(name, nullptr, mode);
}
