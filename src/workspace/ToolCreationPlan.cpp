/*
 * Hands out the number that identifies a handler type inside the container, turns that number back
 * into a readable name, and converts product flags to group bits. The numbers are indices into one
 * list shared by the whole program and guarded by its mutex.
 */
#include "workspace/ToolCreationPlan.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace fendral::workspace {

namespace {

// The types' names as typeid gives them (they live as long as the program), read out only
// when a refusal names a part: start-up pays one push per type.
struct OwnedHandlerNames {
    std::mutex lock;
    std::vector<const char*> byKey;
};

OwnedHandlerNames& ownedHandlerNames()
{
    // A function-local static is built on first use, so a key can be requested even while other
    // globals are being initialised.
    static OwnedHandlerNames names;
    return names;
}

} // namespace

// Keys count up from 0: the first type pushed gives size 1 and key 0.
int nextOwnedHandlerKey(const char* mangledTypeName)
{
    OwnedHandlerNames& names = ownedHandlerNames();
    const std::lock_guard<std::mutex> held(names.lock);
    names.byKey.push_back(mangledTypeName);
    return static_cast<int>(names.byKey.size()) - 1;
}

std::string ownedHandlerName(int key)
{
    const char* mangled = nullptr;
    {
        OwnedHandlerNames& names = ownedHandlerNames();
        const std::lock_guard<std::mutex> held(names.lock);
        if (key < 0 || key >= static_cast<int>(names.byKey.size()))
            return std::string();
        // Just the pointer is copied under the lock; the slower demangling runs after it is
        // released.
        mangled = names.byKey[static_cast<std::size_t>(key)];
    }
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free. If it fails, the mangled name is
    // returned.
    const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

unsigned productGroupOf(const ProductFlags& flags)
{
    unsigned groups = 0;
    if (flags.generic)
        groups |= GroupGeneric;
    if (flags.lowerExtremity)
        groups |= GroupLowerExtremity;
    if (flags.upperExtremity)
        groups |= GroupUpperExtremity;
    if (flags.headSocketAnalyses)
        groups |= GroupHeadSocketAnalyses;
    if (flags.headSocketDesign)
        groups |= GroupHeadSocketDesign;
    if (flags.splint)
        groups |= GroupSplint;
    if (flags.afo)
        groups |= GroupAfo;
    if (flags.insoles)
        groups |= GroupInsoles;
    if (flags.scoliosis)
        groups |= GroupScoliosis;
    return groups;
}

} // namespace fendral::workspace
