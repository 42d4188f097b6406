// The families' registrations are the one place a page, its binder and its recipes are
// declared: the binder table and the program's recipes are built from them, and a page the
// toolbox builds without a family, or a binder outside its family's pages, fails here.
#include "app/features/FeatureRegistration.h"

#include "app/bootstrap/ProgramToolRecipes.h"
#include "support/TestEnvironment.h"
#include "workspace/ToolCreationPlan.h"
#include "workspace/Toolbox.h"
#include "workspace/pages/ToolPageRegistration.h"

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

} // namespace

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
    workspace::Toolbox toolbox(nullptr);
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

    // The toolbox's families are the ones registered here, page for page.
    std::vector<std::string> built;
    for (const workspace::ToolPageRegistration& page : workspace::familyToolPages())
        built.emplace_back(page.stepKey);
    std::vector<std::string> registered;
    for (const FamilyRegistration& family : app::featureFamilies()) {
        if (family.pages) {
            for (const workspace::ToolPageRegistration& page : family.pages())
                registered.emplace_back(page.stepKey);
        }
    }
    EXPECT_EQ(registered, built);
}

// The program's tables: each binder and connector once, after every one it waits for; each
// tool's recipe once, so none hides behind another of the same part, and each made by the
// creation plan, which makes nothing it has no recipe for.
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

    std::set<workspace::ContainerPart> planned;
    for (const workspace::PlannedPart& part : workspace::toolCreationPlan())
        planned.insert(part.part);
    std::set<workspace::ContainerPart> parts;
    for (const workspace::ToolRecipe& recipe : app::programToolRecipes()) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(recipe.part.kind)) + " id " +
                     std::to_string(recipe.part.id));
        EXPECT_TRUE(parts.insert(recipe.part).second) << "two recipes";
        EXPECT_TRUE(planned.count(recipe.part)) << "a recipe the creation plan never makes";
    }
    for (const workspace::ContainerPart& part : planned)
        EXPECT_TRUE(parts.count(part)) << "kind " << static_cast<int>(part.kind) << " id " << part.id
                                       << " is planned without a recipe";
}
