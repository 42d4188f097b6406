/*
 * Lists the limb family's pages, with one hook that runs when the ring page is shown.
 */
#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "ui/panels/RingTool.h"
#include "workspace/FlangeTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

namespace {

// The cast is unchecked, so this hook belongs only in an entry whose factory makes a RingTool.
void askRingsForTheirState(QWidget* panel)
{
    static_cast<ui::RingTool*>(panel)->requestUiState(true);
}

} // namespace

std::vector<ToolPageRegistration> limbToolPages()
{
    // The ring entry spells out a null look hook to reach onShown, the last field. Flange is the
    // page here that takes the dark mode.
    return {
        {"limb_lengthening", "tutorial.workspace.toolbox.limbLengtheningPage", nullptr,
         &makeToolPage<ui::LimbLengtheningTool>},
        {"anchor_extension", "tutorial.workspace.toolbox.anchorExtensionPage", nullptr,
         &makeToolPage<ui::AnchorExtensionTool>},
        {"leg_edge_curl", "tutorial.workspace.toolbox.legEdgeCurlPage", nullptr, &makeToolPage<ui::LegEdgeCurlTool>},
        // The ring page asks for the rings' state each time it is shown.
        {"ring", "tutorial.workspace.toolbox.ringPage", nullptr, &makeToolPage<ui::RingTool>, nullptr,
         &askRingsForTheirState},
        {"flange", nullptr, nullptr, &makeToolPage<FlangeTool>, &passDarkModeToPage<FlangeTool>},
    };
}

} // namespace fendral::workspace
