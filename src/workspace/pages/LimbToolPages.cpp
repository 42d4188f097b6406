#include "ui/panels/AnchorExtensionTool.h"
#include "ui/panels/LegEdgeCurlTool.h"
#include "ui/panels/LimbLengtheningTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> limbToolPages()
{
    return {
        {"limb_lengthening", "tutorial.workspace.toolbox.limbLengtheningPage", nullptr,
         &makeToolPage<ui::LimbLengtheningTool>},
        {"anchor_extension", "tutorial.workspace.toolbox.anchorExtensionPage", nullptr,
         &makeToolPage<ui::AnchorExtensionTool>},
        {"leg_edge_curl", "tutorial.workspace.toolbox.legEdgeCurlPage", nullptr, &makeToolPage<ui::LegEdgeCurlTool>},
    };
}

} // namespace fendral::workspace
