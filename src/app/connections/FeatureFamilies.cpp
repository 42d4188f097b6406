/*
 * Gathers what the feature families register and turns it into the lists the application is built
 * from: tool recipes with their places, binders and connectors in wiring order, tool pages and
 * heard steps. The families' own order carries through and decides wherever nothing else does.
 * Contradictory registrations, such as a repeated name, a shared place or a circular wait, throw
 * std::invalid_argument with a text that says what clashes. Most functions take the families as a
 * parameter, while toolTypeName reads the built-in list from featureFamilies.
 */
#include "app/connections/FeatureRegistration.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace fendral::app {

// Shorthand for a tool with a single build place. Nothing is checked here; placedRecipes later
// refuses clashing places and treats 0 or less as having no place.
ToolRegistration placed(workspace::ContainerPart part, unsigned groups, int built, int subscribes, int reconfigures)
{
    ToolRegistration tool;
    tool.part = part;
    tool.placement.built = {workspace::BuildPlace{groups, built}};
    tool.placement.subscribes = subscribes;
    tool.placement.reconfigures = reconfigures;
    return tool;
}

const std::vector<FamilyRegistration>& featureFamilies()
{
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid. Moving a family in this list also moves its recipes, pages and otherwise
    // unordered binders.
    static const std::vector<FamilyRegistration> families = {
        sessionFamily(), sharedFamily(), headFamily(),   helmetFamily(),
        insolesFamily(), limbFamily(),   splintFamily(), scoliosisFamily(),
    };
    return families;
}

namespace {

// The member pointer picks the list to sort, so binders and connectors share this code. Names must
// be unique within that list, and a binder can wait only for one in the same list.
std::vector<BinderRegistration> ordered(const std::vector<FamilyRegistration>& families,
                                        std::vector<BinderRegistration> FamilyRegistration::*list)
{
    std::vector<BinderRegistration> listed;
    std::map<std::string, size_t> indexOf;
    for (const FamilyRegistration& family : families) {
        for (const BinderRegistration& binder : family.*list) {
            // The index is stored before the binder is appended, so the current size is exactly
            // the position it is about to get.
            if (!indexOf.emplace(binder.name, listed.size()).second)
                throw std::invalid_argument(std::string("binder listed twice: ") + binder.name);
            listed.push_back(binder);
        }
    }
    std::vector<std::vector<size_t>> waitsFor(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        // Resolved only after all families are read, so a binder may wait for one that is listed
        // later.
        for (const char* name : listed[i].after) {
            const auto found = indexOf.find(name);
            if (found == indexOf.end())
                throw std::invalid_argument(std::string(listed[i].name) + " waits for no binder named " + name);
            waitsFor[i].push_back(found->second);
        }
    }
    // Each turn places the first listed binder whose binders to follow are all placed, so
    // binders nothing orders keep the order they are listed in.
    std::vector<bool> placed(listed.size(), false);
    std::vector<BinderRegistration> order;
    order.reserve(listed.size());
    // Each turn scans again from the front. With A waiting for C, then B and C listed, the first
    // turn skips A and places B, the second places C and the third places A, giving B, C, A.
    while (order.size() < listed.size()) {
        // The list size stands for none found. If it is still there after a full scan, the
        // remaining binders wait in a circle or for themselves, and throwing keeps the loop from
        // running forever or indexing past the end.
        size_t next = listed.size();
        for (size_t i = 0; i < listed.size() && next == listed.size(); ++i) {
            if (placed[i])
                continue;
            bool ready = true;
            for (size_t before : waitsFor[i])
                ready = ready && placed[before];
            if (ready)
                next = i;
        }
        if (next == listed.size())
            throw std::invalid_argument("binders wait for each other");
        placed[next] = true;
        order.push_back(listed[next]);
    }
    return order;
}

// A part as a refusal names it: a tool by its mode's name, an owned handler by its type.
std::string nameOf(const workspace::ContainerPart& part, const std::map<int, std::string>& modeNames)
{
    switch (part.kind) {
    case workspace::ContainerPart::Kind::Tool: {
        const auto mode = modeNames.find(part.id);
        return "tool " + (mode != modeNames.end() ? mode->second : "mode " + std::to_string(part.id));
    }
    case workspace::ContainerPart::Kind::SupportTool:
        return "support tool " + std::to_string(part.id);
    case workspace::ContainerPart::Kind::OwnedHandler: {
        const std::string type = workspace::ownedHandlerName(part.id);
        return "owned handler " + (type.empty() ? std::to_string(part.id) : type);
    }
    }
    return "part " + std::to_string(part.id);
}

// Reserves a place for a part. Places of 0 or less are not reserved, so many parts may have them.
// The map keeps the first holder, which lets the refusal name both parts.
void claim(std::map<int, std::string>& places, int place, const std::string& part, const char* order)
{
    if (place <= 0)
        return;
    const auto [earlier, first] = places.emplace(place, part);
    if (!first)
        throw std::invalid_argument(part + " and " + earlier->second + " share " + order + " place " +
                                    std::to_string(place));
}

} // namespace

void checkToolIds(const std::vector<FamilyRegistration>& families)
{
    std::map<int, std::string> familyOfId;
    std::set<std::string> names;
    for (const FamilyRegistration& family : families) {
        for (const ToolIdRegistration& tool : family.toolIds) {
            const std::string id = "tool mode " + std::to_string(tool.id);
            // Tested before the name is used as a string, because building a std::string from a
            // null pointer is undefined.
            if (!tool.name || !*tool.name)
                throw std::invalid_argument(id + " of " + family.name + " has no name");
            // Ids and names must be unique across all families, not just within one, since
            // toolTypeName looks ids up in a single table.
            const auto [earlier, first] = familyOfId.emplace(tool.id, family.name);
            if (!first)
                throw std::invalid_argument(id + " is declared by " + earlier->second + " and again by " + family.name);
            if (!names.insert(tool.name).second)
                throw std::invalid_argument(std::string("the name ") + tool.name + " is given twice");
        }
    }
}

std::vector<viewport::ToolModeHandlerRecipe> toolModeHandlerRecipes(const std::vector<FamilyRegistration>& families)
{
    std::vector<viewport::ToolModeHandlerRecipe> recipes;
    for (const FamilyRegistration& family : families)
        recipes.insert(recipes.end(), family.inputHandlers.begin(), family.inputHandlers.end());
    return recipes;
}

QString toolTypeName(std::int32_t id)
{
    // Filled once, at the first call. If the check throws, the table stays uninitialised and the
    // next call tries again.
    static const std::map<int, QString> names = [] {
        checkToolIds(featureFamilies());
        std::map<int, QString> byId;
        for (const FamilyRegistration& family : featureFamilies()) {
            for (const ToolIdRegistration& tool : family.toolIds)
                byId.emplace(tool.id, QString::fromLatin1(tool.name));
        }
        return byId;
    }();
    const auto found = names.find(id);
    return found == names.end() ? QStringLiteral("unknown") : found->second;
}

// Matches each family's recipes with its placements one to one and returns the recipes with their
// placement filled in, in family order. A part without a recipe, a recipe without a part and a
// place claimed twice are all refused.
std::vector<workspace::ToolRecipe> placedRecipes(const std::vector<FamilyRegistration>& families)
{
    // Comes first so that the names read below are not null and no id repeats, which means
    // modeNames loses no entry.
    checkToolIds(families);
    std::vector<workspace::ToolRecipe> recipes;
    // Shared by all families, as are the place maps, so a clash between two families is found too.
    // The modes and placements inside the loop belong to one family.
    std::set<workspace::ContainerPart> placedParts;
    std::map<int, std::string> buildPlaces;
    std::map<int, std::string> subscriptionPlaces;
    std::map<int, std::string> modeNames;
    for (const FamilyRegistration& family : families) {
        for (const ToolIdRegistration& tool : family.toolIds)
            modeNames.emplace(tool.id, tool.name);
    }
    for (const FamilyRegistration& family : families) {
        std::set<int> modes;
        for (const ToolIdRegistration& tool : family.toolIds)
            modes.insert(tool.id);
        // Points into the family's own list, which is not changed while these pointers are in use.
        std::map<workspace::ContainerPart, const ToolRegistration*> placements;
        for (const ToolRegistration& tool : family.tools) {
            const std::string part = nameOf(tool.part, modeNames);
            // Only parts of kind Tool need a mode declared by the same family; support tools and
            // owned handlers have none to check.
            if (tool.part.kind == workspace::ContainerPart::Kind::Tool && !modes.count(tool.part.id))
                throw std::invalid_argument(family.name + std::string(" places ") + part +
                                            " without declaring its mode");
            if (!placedParts.insert(tool.part).second)
                throw std::invalid_argument(part + " is placed twice, the second time by " + family.name);
            placements.emplace(tool.part, &tool);
            for (const workspace::BuildPlace& place : tool.placement.built)
                claim(buildPlaces, place.place, part, "build");
            // Subscribing and reconfiguring draw on the same set of places. A tool that gives 40
            // for both clashes with itself, while build place 40 is counted separately and does
            // not.
            claim(subscriptionPlaces, tool.placement.subscribes, part, "subscription");
            claim(subscriptionPlaces, tool.placement.reconfigures, part, "subscription");
        }
        for (std::vector<workspace::ToolRecipe> (*familyRecipes)() : family.recipes) {
            for (workspace::ToolRecipe& recipe : familyRecipes()) {
                const auto found = placements.find(recipe.part);
                if (found == placements.end())
                    throw std::invalid_argument(family.name + std::string(" makes ") + nameOf(recipe.part, modeNames) +
                                                " twice or without a place of its own");
                recipe.placement = found->second->placement;
                // Removing the match makes a second recipe for the same part fail the lookup
                // above, and whatever remains after the loop is a part that no recipe made.
                placements.erase(found);
                recipes.push_back(std::move(recipe));
            }
        }
        // Only the first part left over is named, even if there are several.
        if (!placements.empty())
            throw std::invalid_argument(family.name + std::string(" places ") +
                                        nameOf(placements.begin()->first, modeNames) + " without a recipe");
    }
    return recipes;
}

std::vector<BinderRegistration> wiringOrder(const std::vector<FamilyRegistration>& families)
{
    return ordered(families, &FamilyRegistration::binders);
}

std::vector<BinderRegistration> connectorOrder(const std::vector<FamilyRegistration>& families)
{
    return ordered(families, &FamilyRegistration::connectors);
}

workspace::ToolPages familyToolPages(const std::vector<FamilyRegistration>& families)
{
    workspace::ToolPages pages;
    for (const FamilyRegistration& family : families) {
        if (family.pages) {
            // Kept in a variable because both ends of the inserted range must come from the same
            // vector.
            const workspace::ToolPages own = family.pages();
            pages.insert(pages.end(), own.begin(), own.end());
        }
    }
    return pages;
}

std::vector<HeardStep> heardSteps(const std::vector<FamilyRegistration>& families)
{
    std::vector<HeardStep> steps;
    std::set<std::string> heard;
    for (const FamilyRegistration& family : families) {
        // A family's steps are its other pages together with the step keys of its tool pages; a
        // step that belongs to another family's page is refused below.
        std::set<std::string> pages(family.otherPages.begin(), family.otherPages.end());
        if (family.pages) {
            for (const workspace::ToolPageRegistration& page : family.pages())
                pages.insert(page.stepKey);
        }
        for (const HeardStep& step : family.heardSteps) {
            if (!pages.count(step.stepKey))
                throw std::invalid_argument(std::string(family.name) +
                                            " hears a step that is none of its pages: " + step.stepKey);
            // This set spans all families, so a step has at most one entry in the result.
            if (!heard.insert(step.stepKey).second)
                throw std::invalid_argument(std::string("step heard twice: ") + step.stepKey);
            steps.push_back(step);
        }
    }
    return steps;
}

} // namespace fendral::app
