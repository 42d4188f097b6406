/*
 * Lists the pages that several products have in common, as data that familyToolPages puts ahead of
 * the other families. No widget is built here, since an entry carries just the address of its
 * factory.
 */
#include "ui/panels/CropTool.h"
#include "ui/panels/ExportTool.h"
#include "ui/panels/ExportVTPTool.h"
#include "ui/panels/FingerRotationTool.h"
#include "ui/panels/ImportTool.h"
#include "ui/panels/MoldTool.h"
#include "ui/panels/RegionSelectionTool.h"
#include "ui/panels/SculptTool.h"
#include "ui/panels/SelectionTool.h"
#include "ui/panels/ToeCapTool.h"
#include "ui/panels/VolumeTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> sharedToolPages()
{
    // An entry fills the object name, the tutorialId or neither, and a null leaves the page's own
    // value. To add a page, keep the field order of ToolPageRegistration, because object name and
    // tutorialId are both plain strings and the compiler accepts them swapped. The import page's
    // hook returns false, which leaves the rest of its styling to the toolbox.
    return {
        // The page's lighting popup follows the theme; the toolbox styles the page itself.
        {"import", "tutorial.workspace.toolbox.importPage", nullptr, &makeToolPage<ui::ImportTool>,
         &passDarkModeToPage<ui::ImportTool>},
        {"crop", "tutorial.workspace.toolbox.cropPage", nullptr, &makeToolPage<ui::CropTool>},
        {"sculpt", "tutorial.workspace.toolbox.sculptPage", nullptr, &makeToolPage<ui::SculptTool>},
        {"volume", nullptr, nullptr, &makeToolPage<ui::VolumeTool>},
        {"export", "tutorial.workspace.toolbox.exportPage", nullptr, &makeToolPage<ui::ExportTool>},
        {"export_vtp", nullptr, nullptr, &makeToolPage<ui::ExportVTPTool>},
        {"region_selection", nullptr, nullptr, &makeToolPage<ui::RegionSelectionTool>},
        {"selection", nullptr, nullptr, &makeToolPage<ui::SelectionTool>},
        {"finger_rotation", nullptr, nullptr, &makeToolPage<ui::FingerRotationTool>},
        {"toe_cap", nullptr, "tutorial.workspace.toolbox.toeCapPage", &makeToolPage<ui::ToeCapTool>},
        {"mold", "tutorial.workspace.toolbox.moldPage", nullptr, &makeToolPage<ui::MoldTool>},
    };
}

} // namespace fendral::workspace
