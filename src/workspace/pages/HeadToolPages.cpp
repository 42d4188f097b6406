/*
 * Lists the head family's pages as plain data that pairs a step key with a factory.
 */
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/panels/HeadAlignmentTool.h"
#include "ui/panels/HeadSlicerTool.h"
#include "workspace/pages/ToolPageRegistration.h"

namespace fendral::workspace {

std::vector<ToolPageRegistration> headToolPages()
{
    // The order follows ToolPageRegistration's fields, and those left out stay null. The slicer
    // alone takes the dark mode here.
    return {
        {"cranial_capture", "tutorial.workspace.toolbox.cranialCapturePage", "tutorial.cranialCapture.tool",
         &makeToolPage<ui::CranialPhotoCaptureTool>},
        {"head_align", "tutorial.workspace.toolbox.headAlignPage", nullptr, &makeToolPage<ui::HeadAlignmentTool>},
        {"head_slicer", "tutorial.workspace.toolbox.headSlicerPage", nullptr, &makeToolPage<ui::HeadSlicerTool>,
         &passDarkModeToPage<ui::HeadSlicerTool>},
    };
}

} // namespace fendral::workspace
