/*
 * Joins the completion-token tables of the feature families into one list, copying each table so
 * that the caller owns the result outright.
 */
#include "app/tutorial/CompletionTokenRegistries.h"

#include "app/connections/FeatureRegistration.h"

namespace fendral::tutorial {

std::vector<StepCompletionWatcher::Registry> completionTokenRegistries()
{
    std::vector<StepCompletionWatcher::Registry> registries;
    for (const app::FamilyRegistration& family : app::featureFamilies())
        registries.insert(registries.end(), family.completionTokens.begin(), family.completionTokens.end());
    return registries;
}

} // namespace fendral::tutorial
