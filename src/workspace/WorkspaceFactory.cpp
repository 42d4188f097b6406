/*
 * Turns a product's display name into a newly built workspace, passing on the bus, parent and tool
 * pages. The names are compared as fixed text, so a translated name finds no workspace.
 */
#include "workspace/WorkspaceFactory.h"

#include "workspace/AFOWorkspace.h"
#include "workspace/HSCWorkspace.h"
#include "workspace/HSDWorkspace.h"
#include "workspace/InsolesWorkspace.h"
#include "workspace/LEWorkspace.h"
#include "workspace/ScoliosisWorkspace.h"
#include "workspace/SplintWorkspace.h"
#include "workspace/UESelectionWorkspace.h"
#include "workspace/UEWorkspace.h"

namespace fendral::workspace {

// The names differ from one another, so the order of the tests does not matter. Only the
// lower-extremity, AFO and scoliosis workspaces receive the mode; for the others it has no effect.
WorkspaceTemplate* createProductWorkspace(const QString& displayName, core::EventBus* bus, QWidget* parent,
                                          const QString& mode, const ToolPages& pages)
{
    if (displayName == QLatin1String("Lower Extremity"))
        return new LEWorkspace(bus, parent, mode, pages);
    if (displayName == QLatin1String("Zazo Duroda Zezezozi"))
        return new HSCWorkspace(bus, parent, pages);
    if (displayName == QLatin1String("Vava Vuvavi Rodezi"))
        return new HSDWorkspace(bus, parent, pages);
    if (displayName == QLatin1String("Upper Extremity"))
        return new UEWorkspace(bus, parent, pages);
    if (displayName == QLatin1String("Selection"))
        return new UESelectionWorkspace(bus, parent, pages);
    if (displayName == QLatin1String("Insoles"))
        return new InsolesWorkspace(bus, parent, pages);
    if (displayName == QLatin1String("Splint"))
        return new SplintWorkspace(bus, parent, pages);
    if (displayName == QLatin1String("AFO"))
        return new AFOWorkspace(bus, parent, mode, pages);
    if (displayName == QLatin1String("Scoliosis"))
        return new ScoliosisWorkspace(bus, parent, mode, pages);
    // An empty name or one in different case, such as "insoles", also ends here, with nothing
    // created, so callers must check the result.
    return nullptr;
}

} // namespace fendral::workspace
