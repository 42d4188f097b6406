/*
 * Lists the insoles family's pages, which are found by tutorialId where one is given, not by
 * object name.
 */
#include "ui/panels/InsolesAlignTool.h"
#include "ui/panels/InsolesArchFillTool.h"
#include "ui/panels/InsolesMeasureTool.h"
#include "ui/panels/InsolesRegionTools.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> insolesToolPages()
{
    // The tour identifier stands in the third field here, after a null object name. The region
    // page has neither and keeps its own.
    return {
        {"insoles_align", nullptr, "tutorial.workspace.toolbox.insolesAlignPage", &makeToolPage<ui::InsolesAlignTool>},
        {"insoles_measure", nullptr, "tutorial.workspace.toolbox.insolesMeasurePage",
         &makeToolPage<ui::InsolesMeasureTool>},
        {"insoles_region", nullptr, nullptr, &makeToolPage<ui::InsolesRegionSelectionTool>},
        {"insoles_shell", nullptr, "tutorial.workspace.toolbox.insolesShellPage", &makeToolPage<ui::InsolesShellTool>},
        {"insoles_arch_fill", nullptr, "tutorial.workspace.toolbox.insolesArchFillPage",
         &makeToolPage<ui::InsolesArchFillTool>},
    };
}

} // namespace fendral::workspace
