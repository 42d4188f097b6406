#include "app/bootstrap/WorkspaceWiring.h"

#include "app/connections/FeatureRegistration.h"

#include <vector>

namespace fendral::app {

void wireWorkspace(const WorkspaceWiring& wiring)
{
    if (!wiring.workspace) {
        return;
    }
    // The binder table, built once from the families' registrations.
    static const std::vector<BinderRegistration> table = wiringOrder(featureFamilies());
    for (const BinderRegistration& binder : table)
        binder.bind(wiring);
}

void wireProductConnectors(const WorkspaceWiring& wiring)
{
    if (!wiring.workspace || !wiring.context)
        return;
    static const std::vector<BinderRegistration> connectors = connectorOrder(featureFamilies());
    for (const BinderRegistration& connector : connectors)
        connector.bind(wiring);
}

} // namespace fendral::app
