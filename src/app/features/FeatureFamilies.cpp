/*
 * Flattens one list of the given families into a single sequence, turns the names in after into
 * positions in that sequence, and then places the binders one at a time. The two public functions
 * share this work and differ just in the member pointer they pass, so a connector can wait for
 * another connector but not for a binder of the other list. The family table is built once, on
 * first use, while an order is computed afresh on each call.
 */
#include "app/features/FeatureRegistration.h"

#include <map>
#include <stdexcept>
#include <string>

namespace fendral::app {

const std::vector<FamilyRegistration>& featureFamilies()
{
    static const std::vector<FamilyRegistration> families = {
        sessionFamily(), sharedFamily(), headFamily(),   helmetFamily(),
        insolesFamily(), limbFamily(),   splintFamily(), scoliosisFamily(),
    };
    return families;
}

namespace {

std::vector<BinderRegistration> ordered(const std::vector<FamilyRegistration>& families,
                                        std::vector<BinderRegistration> FamilyRegistration::*list)
{
    std::vector<BinderRegistration> listed;
    std::map<std::string, size_t> indexOf;
    for (const FamilyRegistration& family : families) {
        for (const BinderRegistration& binder : family.*list) {
            // The stored index is the slot push_back fills next, so the name is entered before the
            // binder is added.
            if (!indexOf.emplace(binder.name, listed.size()).second)
                throw std::invalid_argument(std::string("binder listed twice: ") + binder.name);
            listed.push_back(binder);
        }
    }
    std::vector<std::vector<size_t>> waitsFor(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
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
    // With A (after C), B and C listed, waitsFor is {2}, {}, {}: the turns place B, then C, then
    // A.
    while (order.size() < listed.size()) {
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
        // A full pass found nothing ready. A binder that names itself in after also ends here.
        if (next == listed.size())
            throw std::invalid_argument("binders wait for each other");
        placed[next] = true;
        order.push_back(listed[next]);
    }
    return order;
}

} // namespace

std::vector<BinderRegistration> wiringOrder(const std::vector<FamilyRegistration>& families)
{
    return ordered(families, &FamilyRegistration::binders);
}

std::vector<BinderRegistration> connectorOrder(const std::vector<FamilyRegistration>& families)
{
    return ordered(families, &FamilyRegistration::connectors);
}

} // namespace fendral::app
