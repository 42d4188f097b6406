/*
 * Goes to the hole step by a click, then looks up the panel in the workspace's toolbox under the
 * same id, hsd_hole.
 */
#include "HoleStep.h"

#include "EndToEndSession.h"
#include "app/bootstrap/WorkspaceState.h"
#include "support/TestEnvironment.h"
#include "ui/panels/HsdHoleTool.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceTemplate.h"

namespace fendral::test {

ui::HsdHoleTool* clickHoleStep(app::WorkspaceState& state, QWidget* window, std::string* why)
{
    if (!clickStep(state, window, QStringLiteral("hsd_hole"), why))
        return nullptr;
    workspace::Toolbox* toolbox = state.workspace->toolbox();
    ui::HsdHoleTool* page = toolbox ? toolbox->panelAs<ui::HsdHoleTool>(QStringLiteral("hsd_hole")) : nullptr;
    // A missing toolbox or panel fails at once; only a panel that exists but is still hidden is
    // waited for. The failure text is written through why, so it must not be null.
    if (!page || !waitUntil([&] { return page->isVisible(); }, 30000)) {
        *why = "the hole step does not show its page";
        return nullptr;
    }
    return page;
}

} // namespace fendral::test
