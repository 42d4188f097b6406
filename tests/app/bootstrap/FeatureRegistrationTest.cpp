// The families' registrations are the one place a page, its binder and its recipes are
// declared: the binder table and the program's recipes are built from them, and a page the
// toolbox builds without a family, or a binder outside its family's pages, fails here.
#include "app/connections/FeatureRegistration.h"

#include "app/bootstrap/ProgramToolRecipes.h"
#include "geometry/crop/CropToolIds.h"
#include "geometry/limb/LimbToolIds.h"
#include "geometry/mold/MoldToolIds.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "geometry/splint/SplintToolIds.h"
#include "support/TestEnvironment.h"
#include "workspace/ToolContainer.h"
#include "workspace/ToolPageRegistration.h"
#include "workspace/Toolbox.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace fendral;
using app::BinderRegistration;
using app::FamilyRegistration;

namespace {

void bindNothing(const app::WorkspaceWiring&)
{ }

struct PlacedTwiceStandIn { };

FamilyRegistration familyOf(const char* name, std::vector<BinderRegistration> binders)
{
    FamilyRegistration family;
    family.name = name;
    family.binders = std::move(binders);
    return family;
}

std::vector<std::string> namesOf(const std::vector<BinderRegistration>& binders)
{
    std::vector<std::string> names;
    for (const BinderRegistration& binder : binders)
        names.emplace_back(binder.name);
    return names;
}

std::set<std::string> pagesOf(const FamilyRegistration& family)
{
    std::set<std::string> keys(family.otherPages.begin(), family.otherPages.end());
    if (family.pages) {
        for (const workspace::ToolPageRegistration& page : family.pages())
            keys.insert(page.stepKey);
    }
    return keys;
}

std::vector<workspace::ToolRecipe> cropAndSculptRecipes()
{
    std::vector<workspace::ToolRecipe> recipes(2);
    recipes[0].part = workspace::ContainerPart::tool(core::ToolCrop);
    recipes[1].part = workspace::ContainerPart::tool(core::ToolSculpt);
    return recipes;
}

std::vector<workspace::ToolRecipe> flangeRecipes()
{
    std::vector<workspace::ToolRecipe> recipes(1);
    recipes[0].part = workspace::ContainerPart::tool(core::ToolFlange);
    return recipes;
}

FamilyRegistration familyMaking(const char* name, std::vector<workspace::ToolRecipe> (*recipes)(),
                                std::vector<app::ToolRegistration> tools)
{
    FamilyRegistration family;
    family.name = name;
    family.recipes = {recipes};
    family.tools = std::move(tools);
    if (recipes == &flangeRecipes)
        family.toolIds = {{core::ToolFlange, "flange"}};
    else
        family.toolIds = {{core::ToolCrop, "crop"}, {core::ToolSculpt, "sculpt"}, {core::ToolMold, "mold"}};
    return family;
}

} // namespace

// Each family places exactly the parts it makes, each once, at places no other part holds.
TEST(FeatureRegistration, APlacementThatLeavesTheOrderOpenIsRefused)
{
    const auto part = [](core::ToolId id) { return workspace::ContainerPart::tool(id); };
    const auto flange = familyMaking("limb", &flangeRecipes, {app::placed(part(core::ToolFlange), 1u, 30, 30)});
    const auto shared = [&](std::vector<app::ToolRegistration> tools) {
        return familyMaking("shared", &cropAndSculptRecipes, std::move(tools));
    };
    const std::vector<app::FamilyRegistration> sound = {
        shared({app::placed(part(core::ToolCrop), 1u, 10, 20), app::placed(part(core::ToolSculpt), 1u, 20, 10, 40)}),
        flange};
    const std::vector<workspace::ToolRecipe> recipes = app::placedRecipes(sound);
    ASSERT_EQ(recipes.size(), 3u);
    EXPECT_EQ(recipes[1].placement.built.at(0).place, 20);
    EXPECT_EQ(recipes[1].placement.reconfigures, 40);

    struct Case {
        const char* fault;
        std::vector<app::FamilyRegistration> families;
    };
    const Case cases[] = {
        {"a part it makes and does not place", {shared({app::placed(part(core::ToolCrop), 1u, 10)}), flange}},
        {"a place without a recipe",
         {shared({app::placed(part(core::ToolCrop), 1u, 10), app::placed(part(core::ToolSculpt), 1u, 20),
                  app::placed(part(core::ToolMold), 1u, 40)}),
          flange}},
        {"a part placed twice in its family",
         {shared({app::placed(part(core::ToolCrop), 1u, 10), app::placed(part(core::ToolSculpt), 1u, 20),
                  app::placed(part(core::ToolCrop), 1u, 40)}),
          flange}},
        {"a part placed by another family too",
         {shared({app::placed(part(core::ToolCrop), 1u, 10), app::placed(part(core::ToolSculpt), 1u, 20),
                  app::placed(part(core::ToolFlange), 1u, 40)}),
          flange}},
        {"two parts at one build place",
         {shared({app::placed(part(core::ToolCrop), 1u, 10), app::placed(part(core::ToolSculpt), 1u, 30)}), flange}},
        {"a subscription and a reconfiguration at one place",
         {shared({app::placed(part(core::ToolCrop), 1u, 10, 20), app::placed(part(core::ToolSculpt), 1u, 20, 10, 30)}),
          flange}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(app::placedRecipes(c.families), std::invalid_argument) << c.fault;

    // The refusal names the part a maintainer has to look for: a tool by its mode's name, an
    // owned handler by its type.
    const auto refusal = [](const std::vector<app::FamilyRegistration>& families) -> std::string {
        try {
            app::placedRecipes(families);
        } catch (const std::invalid_argument& refused) {
            return refused.what();
        }
        return "accepted";
    };
    EXPECT_EQ(refusal(cases[2].families), "tool crop is placed twice, the second time by shared");
    const auto owned = workspace::ContainerPart::owned<PlacedTwiceStandIn>();
    EXPECT_EQ(refusal({shared({app::placed(part(core::ToolCrop), 1u, 10), app::placed(part(core::ToolSculpt), 1u, 20),
                               app::placed(owned, 1u, 40), app::placed(owned, 1u, 50)}),
                       flange}),
              "owned handler (anonymous namespace)::PlacedTwiceStandIn is placed twice, the second time by shared");
}

TEST(FeatureRegistration, BindersKeepTheirListedOrderUnlessTheyWaitForALaterOne)
{
    const std::vector<FamilyRegistration> families = {
        familyOf("workspace", {{"Steps", {}, {"Crop", "Rings"}, &bindNothing}, {"Session", {}, {}, &bindNothing}}),
        familyOf("shared", {{"Import", {}, {}, &bindNothing}, {"Crop", {}, {}, &bindNothing}}),
        familyOf(
            "limb",
            {{"Rings", {}, {}, &bindNothing}, {"Flange", {}, {"Steps"}, &bindNothing}, {"Curl", {}, {}, &bindNothing}}),
    };
    const std::vector<std::string> expected = {"Session", "Import", "Crop", "Rings", "Steps", "Flange", "Curl"};
    EXPECT_EQ(namesOf(app::wiringOrder(families)), expected);
}

TEST(FeatureRegistration, ATableThatCannotBeOrderedIsRefused)
{
    const auto refused = [](std::vector<FamilyRegistration> families) {
        EXPECT_THROW(app::wiringOrder(families), std::invalid_argument);
    };
    // Listed twice, even in two families.
    refused({familyOf("a", {{"Crop", {}, {}, &bindNothing}}), familyOf("b", {{"Crop", {}, {}, &bindNothing}})});
    // Waiting for a binder no family lists.
    refused({familyOf("a", {{"Flange", {}, {"Limb"}, &bindNothing}})});
    // Waiting for each other, over a third.
    refused({familyOf(
        "a", {{"A", {}, {"C"}, &bindNothing}, {"B", {}, {"A"}, &bindNothing}, {"C", {}, {"B"}, &bindNothing}})});
}

// Every page the toolbox builds belongs to one family, every page of a family is bound by one
// of its binders or product connectors, and no binder binds a page of another family.
TEST(FeatureRegistration, EveryPageHasOneFamilyThatBindsIt)
{
    test::guiApp();
    workspace::Toolbox toolbox(nullptr, app::familyToolPages(app::featureFamilies()));
    std::map<std::string, std::string> familyOfPage;
    for (const FamilyRegistration& family : app::featureFamilies()) {
        SCOPED_TRACE(family.name);
        const std::set<std::string> pages = pagesOf(family);
        std::set<std::string> bound;
        for (const auto* list : {&family.binders, &family.connectors}) {
            for (const BinderRegistration& binder : *list) {
                SCOPED_TRACE(binder.name);
                EXPECT_NE(binder.bind, nullptr);
                for (const char* key : binder.pages) {
                    EXPECT_TRUE(pages.count(key)) << key << " is not a page of the family";
                    bound.insert(key);
                }
            }
        }
        for (const std::string& key : pages) {
            EXPECT_TRUE(bound.count(key)) << key << " has no binder";
            const auto [earlier, first] = familyOfPage.emplace(key, family.name);
            EXPECT_TRUE(first) << key << " is a page of " << earlier->second << " too";
        }
    }
    for (const QString& key : toolbox.pageKeys())
        EXPECT_TRUE(familyOfPage.count(key.toStdString())) << key.toStdString() << " has no family";
    // The comparison page is made by the reports layer and joins the toolbox when it is wired.
    std::set<std::string> joinLater;
    for (const auto& [key, family] : familyOfPage) {
        if (!toolbox.pageKeys().contains(QString::fromStdString(key)))
            joinLater.insert(key);
    }
    EXPECT_EQ(joinLater, std::set<std::string>{"head_compare"});
}

// The program's tables: each binder and connector once, after every one it waits for; each
// tool's recipe once, so none hides behind another of the same part, and each at a build
// place its family gives it.
TEST(FeatureRegistration, TheProgramsTableAndRecipesListEachOnce)
{
    std::set<std::string> names;
    for (const auto& table : {app::wiringOrder(app::featureFamilies()), app::connectorOrder(app::featureFamilies())}) {
        std::map<std::string, size_t> position;
        for (size_t i = 0; i < table.size(); ++i) {
            position.emplace(table[i].name, i);
            EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name << " is a binder and a connector";
        }
        for (const BinderRegistration& binder : table) {
            for (const char* before : binder.after)
                EXPECT_LT(position.at(before), position.at(binder.name)) << binder.name << " after " << before;
        }
    }

    std::set<workspace::ContainerPart> parts;
    for (const workspace::ToolRecipe& recipe : app::programToolRecipes()) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(recipe.part.kind)) + " id " +
                     std::to_string(recipe.part.id));
        EXPECT_TRUE(parts.insert(recipe.part).second) << "two recipes";
        EXPECT_FALSE(recipe.placement.built.empty());
        for (const workspace::BuildPlace& place : recipe.placement.built)
            EXPECT_GT(place.place, 0) << "every part of the program has its build place";
    }
}

// The steps whose handlers hear their page shown and left are the program's four, with the tools
// they make active, in family order; a step heard twice or that is no page of its family is refused.
TEST(FeatureRegistration, HeardStepsArePagesOfTheirFamilyEachHeardOnce)
{
    std::vector<std::pair<std::string, core::ToolId>> heard;
    for (const app::HeardStep& step : app::heardSteps(app::featureFamilies()))
        heard.emplace_back(step.stepKey, step.toolWhenShown);
    const std::vector<std::pair<std::string, core::ToolId>> expected = {
        {"finger_rotation", core::ToolNone},
        {"leg_edge_curl", core::ToolLegEdgeCurl},
        {"splint_flare", core::ToolNone},
        {"splint_bridge", core::ToolSplintBridge},
    };
    EXPECT_EQ(heard, expected);

    FamilyRegistration splint = familyOf("splint", {});
    splint.otherPages = {"splint_flare"};
    splint.heardSteps = {{"splint_flare"}};
    EXPECT_EQ(app::heardSteps({splint}).size(), 1u);
    FamilyRegistration twice = splint;
    twice.name = "twice";
    EXPECT_THROW(app::heardSteps({splint, twice}), std::invalid_argument);
    FamilyRegistration foreign = familyOf("limb", {});
    foreign.heardSteps = {{"splint_flare"}};
    EXPECT_THROW(app::heardSteps({splint, foreign}), std::invalid_argument);
}
