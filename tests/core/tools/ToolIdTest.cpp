/*
 * Looks up tool ids with toolTypeName and compares each result with its expected text; 65 and -1
 * stand for ids that have no name and must give "unknown".
 */
#include "core/tools/ToolId.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::core;

namespace {

TEST(ToolTypeName, NamesEveryModeAndUnknownOutsideTheTable)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        {ToolNone, "none"},
        {ToolImport, "import"},
        {ToolCropCircle, "crop_circle"},
        {ToolHeadAlignment, "head_alignment"},
        {ToolFingerRotationSelection, "finger_rotation_selection"},
        {ToolSplintBridgePicker, "splint_bridge_picker"},
        {ToolHsdHoleRegion, "hsd_hole_region"},
        {ToolTrimLinePick, "trim_line_pick"},
        {ToolScoliosisLandmark, "scoliosis_landmark"},
        {ToolInsolesArchFill, "insoles_arch_fill"},
        {65, "unknown"},
        {-1, "unknown"},
    };
    // The rows share one assertion, so the id in the message tells which failed; later rows still
    // run.
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(toolTypeName(id), QString::fromLatin1(name)) << "id " << id;
    }
}

} // namespace
