/*
 * Lists the splint family's pages, pairing a step key and an object name with a factory.
 */
#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintPatternTool.h"
#include "ui/panels/StrapSlotTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> splintToolPages()
{
    // All six give an object name and leave the tutorialId null. None sets a look or shown hook,
    // so a page that needs one adds it after the factory, with onDarkMode before onShown.
    return {
        {"splint_grow", "tutorial.workspace.toolbox.splintGrowPage", nullptr, &makeToolPage<ui::SplintGrowTool>},
        {"splint_pattern", "tutorial.workspace.toolbox.splintPatternPage", nullptr,
         &makeToolPage<ui::SplintPatternTool>},
        {"splint_flare", "tutorial.workspace.toolbox.splintFlarePage", nullptr, &makeToolPage<ui::SplintFlareTool>},
        {"splint_bridge", "tutorial.workspace.toolbox.splintBridgePage", nullptr, &makeToolPage<ui::SplintBridgeTool>},
        {"strap_slot", "tutorial.workspace.toolbox.strapSlotPage", nullptr, &makeToolPage<ui::StrapSlotTool>},
        {"palmar_cut", "tutorial.workspace.toolbox.palmarCutPage", nullptr, &makeToolPage<ui::PalmarCutTool>},
    };
}

} // namespace fendral::workspace
