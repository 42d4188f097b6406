#include "ui/panels/PalmarCutTool.h"
#include "ui/panels/SplintBridgeTool.h"
#include "ui/panels/SplintFlareTool.h"
#include "ui/panels/SplintGrowTool.h"
#include "ui/panels/SplintPatternTool.h"
#include "ui/panels/StrapSlotTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

namespace {

template <typename Page> QWidget* makePage(QWidget* parent)
{
    return new Page(parent);
}

} // namespace

std::vector<ToolPageRegistration> splintToolPages()
{
    return {
        {"splint_grow", "tutorial.workspace.toolbox.splintGrowPage", &makePage<ui::SplintGrowTool>},
        {"splint_pattern", "tutorial.workspace.toolbox.splintPatternPage", &makePage<ui::SplintPatternTool>},
        {"splint_flare", "tutorial.workspace.toolbox.splintFlarePage", &makePage<ui::SplintFlareTool>},
        {"splint_bridge", "tutorial.workspace.toolbox.splintBridgePage", &makePage<ui::SplintBridgeTool>},
        {"strap_slot", "tutorial.workspace.toolbox.strapSlotPage", &makePage<ui::StrapSlotTool>},
        {"palmar_cut", "tutorial.workspace.toolbox.palmarCutPage", &makePage<ui::PalmarCutTool>},
    };
}

} // namespace fendral::workspace
