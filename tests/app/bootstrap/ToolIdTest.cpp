// Each tool mode is declared once, by its family, with the text name logs and the tutorials'
// step tokens store: the names stay the ones stored files hold, no mode or name is declared
// twice, and a family places no tool whose mode it does not declare.
#include "app/connections/FeatureRegistration.h"
#include "geometry/brushes/BrushToolIds.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/fingers/FingerToolIds.h"
#include "geometry/head/HeadToolIds.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/insoles/InsolesToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/measure/MeasureToolIds.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "geometry/surface/SurfaceToolIds.h"
#include "geometry/trimlines/TrimLineToolIds.h"
#include "geometry/volume/VolumeToolIds.h"
#include "torso/design/ScoliosisToolIds.h"
#include "viewport/SessionToolIds.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace fendral;
using app::FamilyRegistration;

namespace toolidtest {

// The values and names as logs and tutorial flows have stored them, mode by mode, whichever
// family header declares the value.
TEST(ToolIds, EveryModeKeepsItsStoredNameAndOtherValuesAreUnknown)
{
    // The numbers and names are written out by hand instead of being read from the registered
    // families, so a renumbered or renamed mode shows up as a mismatch. The rows run from 0 to 64
    // without a gap. A mode added with the next value needs its own row here and moves the first
    // unknown value checked after the loop.
    const struct {
        core::ToolId id;
        // Kept beside the id as a plain number: comparing the constant with itself would pass
        // whatever value its header gave it.
        std::int32_t value;
        const char* name;
    } stored[] = {
        {core::ToolNone, 0, "none"},
        {core::ToolImport, 1, "import"},
        {core::ToolImportCleanup, 2, "import_cleanup"},
        {core::ToolAlignment, 3, "alignment"},
        {core::ToolMarker, 4, "marker"},
        {core::ToolSnapDrag, 5, "snapdrag"},
        {core::ToolCrop, 6, "crop"},
        {core::ToolCropCircle, 7, "crop_circle"},
        {core::ToolDrawingPlane, 8, "drawing_plane"},
        {core::ToolRing, 9, "ring"},
        {core::ToolConstriction, 10, "constriction"},
        {core::ToolFlange, 11, "flange"},
        {core::ToolVolume, 12, "volume"},
        {core::ToolHeadAlignment, 13, "head_alignment"},
        {core::ToolHeadSlices, 14, "head_slices"},
        {core::ToolSculpt, 15, "sculpt"},
        {core::ToolSmoothing, 16, "smoothing"},
        {core::ToolDensify, 17, "densify"},
        {core::ToolUniformRemesh, 18, "uniform_remesh"},
        {core::ToolVectorMeasurement, 19, "vector_measurement"},
        {core::ToolDistanceMeasure, 20, "distance_measure"},
        {core::ToolPerimeterMeasure, 21, "perimeter_measure"},
        {core::ToolAngleMeasure, 22, "angle_measure"},
        {core::ToolVolumeMeasure, 23, "volume_measure"},
        {core::ToolLocalSmooth, 24, "local_smooth"},
        {core::ToolLocalRemesh, 25, "local_remesh"},
        {core::ToolLocalInflate, 26, "local_inflate"},
        {core::ToolFingerRotationSelection, 27, "finger_rotation_selection"},
        {core::ToolFingerRotation, 28, "finger_rotation"},
        {core::ToolInsolesRegionSelection, 29, "insoles_region_selection"},
        {core::ToolInsolesShell, 30, "insoles_shell"},
        {core::ToolAnchorExtension, 31, "anchor_extension"},
        {core::ToolLegEdgeCurl, 32, "leg_edge_curl"},
        {core::ToolSplintBelt, 33, "splint_belt"},
        {core::ToolSplintPattern, 34, "splint_pattern"},
        {core::ToolSplintGrow, 35, "splint_grow"},
        {core::ToolSplintPalmarCut, 36, "splint_palmar_cut"},
        {core::ToolSplintFlare, 37, "splint_flare"},
        {core::ToolSplintFlarePicker, 38, "splint_flare_picker"},
        {core::ToolSplintBridge, 39, "splint_bridge"},
        {core::ToolSplintBridgePicker, 40, "splint_bridge_picker"},
        {core::ToolStrapSlot, 41, "strap_slot"},
        {core::ToolLimbLengthening, 42, "limb_lengthening"},
        {core::ToolRegionSelect, 43, "region_select"},
        {core::ToolRegionPush, 44, "region_push"},
        {core::ToolHsdHinge, 45, "hsd_hinge"},
        {core::ToolHsdHole, 46, "hsd_hole"},
        {core::ToolHsdHoleRegion, 47, "hsd_hole_region"},
        {core::ToolHsdLid, 48, "hsd_lid"},
        {core::ToolHsdSlice, 49, "hsd_slice"},
        {core::ToolCranialSand, 50, "cranial_sand"},
        {core::ToolDefeature, 51, "defeature"},
        {core::ToolLassoCleanup, 52, "lasso_cleanup"},
        {core::ToolToeCap, 53, "toe_cap"},
        {core::ToolMold, 54, "mold"},
        {core::ToolTrimLine, 55, "trim_line"},
        {core::ToolTrimLinePick, 56, "trim_line_pick"},
        {core::ToolHelmetSmooth, 57, "helmet_smooth"},
        {core::ToolHsdDeformity, 58, "hsd_deformity"},
        {core::ToolAfoAlign, 59, "afo_align"},
        {core::ToolHsdBumpRegion, 60, "hsd_bump_region"},
        {core::ToolHsdFlatten, 61, "hsd_flatten"},
        {core::ToolScoliosisLandmark, 62, "scoliosis_landmark"},
        {core::ToolInsolesLandmarks, 63, "insoles_landmarks"},
        {core::ToolInsolesArchFill, 64, "insoles_arch_fill"},
    };
    // The expectations in the loop do not stop the test, so one run lists all the rows that moved.
    // Each failure prints the other half of the pair: the name for a wrong number, the number for
    // a wrong name.
    for (const auto& mode : stored) {
        EXPECT_EQ(mode.id, mode.value) << mode.name;
        EXPECT_EQ(app::toolTypeName(mode.id), QString::fromLatin1(mode.name)) << "mode " << mode.value;
    }
    // 65 is one past the last row and -1 lies below the first. Both must come back as the fallback
    // text, which a log can print, and not as a neighbour's name.
    EXPECT_EQ(app::toolTypeName(65), "unknown");
    EXPECT_EQ(app::toolTypeName(-1), "unknown");
    // The program's own families must pass the check that refuses the made-up families in the next
    // test.
    EXPECT_NO_THROW(app::checkToolIds(app::featureFamilies()));
}

// Only the name and the tool ids are set. With no recipes and no tools in the family, what
// checkToolIds answers depends on the declared modes and names alone.
FamilyRegistration familyDeclaring(const char* name, std::vector<app::ToolIdRegistration> ids)
{
    FamilyRegistration family;
    family.name = name;
    family.toolIds = std::move(ids);
    return family;
}

// One recipe whose part is the flare tool and nothing more. It is a function because a family
// lists its recipe sources by address, as the last part of the next test does.
std::vector<workspace::ToolRecipe> flareRecipes()
{
    std::vector<workspace::ToolRecipe> recipes(1);
    recipes[0].part = workspace::ContainerPart::tool(core::ToolSplintFlare);
    return recipes;
}

TEST(ToolIds, AModeDeclaredTwiceOrAToolWithoutItsModeIsRefused)
{
    const app::ToolIdRegistration flare{core::ToolSplintFlare, "splint_flare"};
    const app::ToolIdRegistration grow{core::ToolSplintGrow, "splint_grow"};
    struct Case {
        const char* fault;
        std::vector<FamilyRegistration> families;
    };
    // Each row breaks one rule. In the first, grow stands between the two flare entries, so
    // comparing neighbours would not find the repeat. In the third the two modes differ and only
    // the text is shared, so names have to be compared across families as well as ids.
    const Case cases[] = {
        {"twice in one family", {familyDeclaring("splint", {flare, grow, flare})}},
        {"in two families", {familyDeclaring("splint", {flare}), familyDeclaring("limb", {grow, flare})}},
        {"one name for two modes",
         {familyDeclaring("splint", {flare}), familyDeclaring("limb", {{core::ToolFlange, "splint_flare"}})}},
        {"a mode without a name", {familyDeclaring("splint", {{core::ToolSplintFlare, ""}})}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(app::checkToolIds(c.families), std::invalid_argument) << c.fault;
    // The same two modes, once each and spread over two families, are accepted. The refusals
    // therefore come from the repeats and the empty name, not from there being more than one
    // family.
    EXPECT_NO_THROW(app::checkToolIds({familyDeclaring("splint", {flare}), familyDeclaring("limb", {grow})}));

    // A family's tool stands under a mode the family declares.
    FamilyRegistration splint = familyDeclaring("splint", {grow});
    // The recipe for the flare tool is present, which leaves the undeclared mode as what is wrong:
    // the family declares grow alone.
    splint.recipes = {&flareRecipes};
    splint.tools = {app::placed(workspace::ContainerPart::tool(core::ToolSplintFlare), 1u, 10)};
    EXPECT_THROW(app::placedRecipes({splint}), std::invalid_argument);
    // Declaring flare is the single change between the two calls. The same placement now passes
    // and yields one recipe for the one placed tool.
    splint.toolIds.push_back(flare);
    EXPECT_EQ(app::placedRecipes({splint}).size(), 1u);
}

} // namespace toolidtest
