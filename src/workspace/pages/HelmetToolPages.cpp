/*
 * Lists the helmet family's pages, pairing a step key with the factory that builds its widget when
 * called.
 */
#include "ui/panels/HelmetAssemblyTool.h"
#include "ui/panels/HelmetShellTool.h"
#include "ui/panels/HelmetValidateExportTool.h"
#include "ui/panels/HelmetZonesTool.h"
#include "ui/panels/HsdCranialTool.h"
#include "ui/panels/HsdFlattenTool.h"
#include "ui/panels/HsdHingeTool.h"
#include "ui/panels/HsdHoleTool.h"
#include "ui/panels/HsdLidTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> helmetToolPages()
{
    // The two nulls are the object name and the tutorialId, so these pages keep their own. They
    // must stay as placeholders, because the factory is the fourth field. The look and shown hooks
    // are left at their null defaults.
    return {
        {"hsd_zones", nullptr, nullptr, &makeToolPage<ui::HelmetZonesTool>},
        {"hsd_shell", nullptr, nullptr, &makeToolPage<ui::HelmetShellTool>},
        {"hsd_hinge", nullptr, nullptr, &makeToolPage<ui::HsdHingeTool>},
        {"hsd_flatten", nullptr, nullptr, &makeToolPage<ui::HsdFlattenTool>},
        {"hsd_hole", nullptr, nullptr, &makeToolPage<ui::HsdHoleTool>},
        {"hsd_lid", nullptr, nullptr, &makeToolPage<ui::HsdLidTool>},
        {"hsd_assembly", nullptr, nullptr, &makeToolPage<ui::HelmetAssemblyTool>},
        {"hsd_validate_export", nullptr, nullptr, &makeToolPage<ui::HelmetValidateExportTool>},
        {"hsd_cranial", nullptr, nullptr, &makeToolPage<ui::HsdCranialTool>},
    };
}

} // namespace fendral::workspace
