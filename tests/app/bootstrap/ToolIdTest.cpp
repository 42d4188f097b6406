// Each tool mode is declared once, by its family, with the text name logs and the tutorials'
// step tokens store: the names stay the ones stored files hold, no mode or name is declared
// twice, and a family places no tool whose mode it does not declare.
#include "app/connections/FeatureRegistration.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace fendral;
using app::FamilyRegistration;

namespace toolidtest {

// The names as logs and tutorial flows have stored them, mode by mode.
TEST(ToolIds, EveryModeKeepsItsStoredNameAndOtherValuesAreUnknown)
{
    const std::pair<std::int32_t, const char*> stored[] = {
        {core::ToolNone, "none"},
        {core::ToolImport, "import"},
        {core::ToolImportCleanup, "import_cleanup"},
        {core::ToolAlignment, "alignment"},
        {core::ToolMarker, "marker"},
        {core::ToolSnapDrag, "snapdrag"},
        {core::ToolCrop, "crop"},
        {core::ToolCropCircle, "crop_circle"},
        {core::ToolDrawingPlane, "drawing_plane"},
        {core::ToolRing, "ring"},
        {core::ToolConstriction, "constriction"},
        {core::ToolFlange, "flange"},
        {core::ToolVolume, "volume"},
        {core::ToolHeadAlignment, "head_alignment"},
        {core::ToolHeadSlices, "head_slices"},
        {core::ToolSculpt, "sculpt"},
        {core::ToolSmoothing, "smoothing"},
        {core::ToolDensify, "densify"},
        {core::ToolUniformRemesh, "uniform_remesh"},
        {core::ToolVectorMeasurement, "vector_measurement"},
        {core::ToolDistanceMeasure, "distance_measure"},
        {core::ToolPerimeterMeasure, "perimeter_measure"},
        {core::ToolAngleMeasure, "angle_measure"},
        {core::ToolVolumeMeasure, "volume_measure"},
        {core::ToolLocalSmooth, "local_smooth"},
        {core::ToolLocalRemesh, "local_remesh"},
        {core::ToolLocalInflate, "local_inflate"},
        {core::ToolFingerRotationSelection, "finger_rotation_selection"},
        {core::ToolFingerRotation, "finger_rotation"},
        {core::ToolInsolesRegionSelection, "insoles_region_selection"},
        {core::ToolInsolesShell, "insoles_shell"},
        {core::ToolAnchorExtension, "anchor_extension"},
        {core::ToolLegEdgeCurl, "leg_edge_curl"},
        {core::ToolSplintBelt, "splint_belt"},
        {core::ToolSplintPattern, "splint_pattern"},
        {core::ToolSplintGrow, "splint_grow"},
        {core::ToolSplintPalmarCut, "splint_palmar_cut"},
        {core::ToolSplintFlare, "splint_flare"},
        {core::ToolSplintFlarePicker, "splint_flare_picker"},
        {core::ToolSplintBridge, "splint_bridge"},
        {core::ToolSplintBridgePicker, "splint_bridge_picker"},
        {core::ToolStrapSlot, "strap_slot"},
        {core::ToolLimbLengthening, "limb_lengthening"},
        {core::ToolRegionSelect, "region_select"},
        {core::ToolRegionPush, "region_push"},
        {core::ToolHsdHinge, "hsd_hinge"},
        {core::ToolHsdHole, "hsd_hole"},
        {core::ToolHsdHoleRegion, "hsd_hole_region"},
        {core::ToolHsdLid, "hsd_lid"},
        {core::ToolHsdSlice, "hsd_slice"},
        {core::ToolCranialSand, "cranial_sand"},
        {core::ToolDefeature, "defeature"},
        {core::ToolLassoCleanup, "lasso_cleanup"},
        {core::ToolToeCap, "toe_cap"},
        {core::ToolMold, "mold"},
        {core::ToolTrimLine, "trim_line"},
        {core::ToolTrimLinePick, "trim_line_pick"},
        {core::ToolHelmetSmooth, "helmet_smooth"},
        {core::ToolHsdDeformity, "hsd_deformity"},
        {core::ToolAfoAlign, "afo_align"},
        {core::ToolHsdBumpRegion, "hsd_bump_region"},
        {core::ToolHsdFlatten, "hsd_flatten"},
        {core::ToolScoliosisLandmark, "scoliosis_landmark"},
        {core::ToolInsolesLandmarks, "insoles_landmarks"},
        {core::ToolInsolesArchFill, "insoles_arch_fill"},
    };
    for (const auto& [id, name] : stored)
        EXPECT_EQ(app::toolTypeName(id), QString::fromLatin1(name)) << "mode " << id;
    EXPECT_EQ(app::toolTypeName(65), "unknown");
    EXPECT_EQ(app::toolTypeName(-1), "unknown");
    EXPECT_NO_THROW(app::checkToolIds(app::featureFamilies()));
}

FamilyRegistration familyDeclaring(const char* name, std::vector<app::ToolIdRegistration> ids)
{
    FamilyRegistration family;
    family.name = name;
    family.toolIds = std::move(ids);
    return family;
}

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
    const Case cases[] = {
        {"twice in one family", {familyDeclaring("splint", {flare, grow, flare})}},
        {"in two families", {familyDeclaring("splint", {flare}), familyDeclaring("limb", {grow, flare})}},
        {"one name for two modes",
         {familyDeclaring("splint", {flare}), familyDeclaring("limb", {{core::ToolFlange, "splint_flare"}})}},
        {"a mode without a name", {familyDeclaring("splint", {{core::ToolSplintFlare, ""}})}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(app::checkToolIds(c.families), std::invalid_argument) << c.fault;
    EXPECT_NO_THROW(app::checkToolIds({familyDeclaring("splint", {flare}), familyDeclaring("limb", {grow})}));

    // A family's tool stands under a mode the family declares.
    FamilyRegistration splint = familyDeclaring("splint", {grow});
    splint.recipes = {&flareRecipes};
    splint.tools = {app::placed(workspace::ContainerPart::tool(core::ToolSplintFlare), 1u, 10)};
    EXPECT_THROW(app::placedRecipes({splint}), std::invalid_argument);
    splint.toolIds.push_back(flare);
    EXPECT_EQ(app::placedRecipes({splint}).size(), 1u);
}

} // namespace toolidtest
