/*
 * Holds the process-wide media store as an atomic pointer, null until one is installed; ownership
 * stays with the installer.
 */
#include "tutorial/TutorialMediaStore.h"

#include <atomic>

namespace fendral::tutorial {

namespace {
std::atomic<ITutorialMediaStore*> sharedStore{nullptr};
}

ITutorialMediaStore* sharedTutorialMediaStore()
{
    return sharedStore.load();
}

void setSharedTutorialMediaStore(ITutorialMediaStore* store)
{
    sharedStore.store(store);
}

} // namespace fendral::tutorial
