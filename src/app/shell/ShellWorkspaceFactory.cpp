/*
 * Joins the product workspace builder to the tool pages of the feature families, so a caller
 * supplies only name, mode and bus.
 */
#include "app/shell/ShellWorkspaceFactory.h"

#include "app/connections/FeatureRegistration.h"
#include "workspace/WorkspaceFactory.h"

namespace fendral::app {

workspace::WorkspaceTemplate* createShellWorkspace(const QString& name, const QString& mode, core::EventBus* bus)
{
    return workspace::createProductWorkspace(name, bus, nullptr, mode, familyToolPages(featureFamilies()));
}

} // namespace fendral::app
