#include "app/bootstrap/ProgramToolRecipes.h"

#include "tools/crop/CropStepRecipes.h"
#include "tools/fingers/FingerRotationRecipes.h"
#include "tools/head/HeadAnalysisRecipes.h"
#include "tools/head/HeadToolRecipes.h"
#include "tools/helmet/HelmetPipelineRecipes.h"
#include "tools/helmet/HelmetStepRecipes.h"
#include "tools/import/ImportStepRecipes.h"
#include "tools/insoles/InsolesStepRecipes.h"
#include "tools/limb/LimbExtensionRecipes.h"
#include "tools/limb/flange/FlangeStepRecipes.h"
#include "tools/limb/legedge/LegEdgeCurlRecipes.h"
#include "tools/limb/ring/RingToolRecipes.h"
#include "tools/measure/MeasureToolRecipes.h"
#include "tools/mold/MoldRecipes.h"
#include "tools/region/DefeatureRecipes.h"
#include "tools/region/RegionPushRecipes.h"
#include "tools/scoliosis/ScoliosisRecipes.h"
#include "tools/sculpt/SculptStepRecipes.h"
#include "tools/shellfeatures/cranial/CranialSliceRecipes.h"
#include "tools/shellfeatures/flatten/FlattenStepRecipes.h"
#include "tools/shellfeatures/hinge/HingeStepRecipes.h"
#include "tools/shellfeatures/holes/HoleStepRecipes.h"
#include "tools/shellfeatures/layers/LayerManagerRecipes.h"
#include "tools/shellfeatures/lid/LidStepRecipes.h"
#include "tools/shellfeatures/symmetry/CranialSymmetryRecipes.h"
#include "tools/splint/SplintToolRecipes.h"
#include "tools/volume/VolumeStepRecipes.h"

namespace fendral::app {

std::vector<workspace::ToolRecipe> programToolRecipes()
{
    std::vector<workspace::ToolRecipe> recipes = workspace::workspaceToolRecipes();
    for (workspace::ToolRecipe& recipe : tools::importStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::measureToolRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::fingers::fingerRotationRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::insoles::insolesStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::crop::cropStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::sculptStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::volume::volumeStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::flange::flangeStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::legedge::legEdgeCurlRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::headanalysis::headToolRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::headanalysis::headAnalysisRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::limb::ringToolRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::limb::limbExtensionRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::regionPushRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::defeatureRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::mold::moldRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : scoliosis::scoliosisToolRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::hingeStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::holeStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::lidStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::flattenStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::layerManagerRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::cranialSliceRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::shellfeatures::cranialSymmetryRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::splint::splintToolRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::helmetStepRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    for (workspace::ToolRecipe& recipe : tools::helmet::helmetPipelineRecipes()) {
        recipes.push_back(std::move(recipe));
    }
    return recipes;
}

} // namespace fendral::app
