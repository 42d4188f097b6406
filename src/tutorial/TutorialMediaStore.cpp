#include "tutorial/TutorialMediaStore.h"

#include <atomic>

namespace fendral::tutorial {

namespace {
std::atomic<TutorialMediaStore*> sharedStore{nullptr};
}

TutorialMediaStore* sharedTutorialMediaStore()
{
    return sharedStore.load();
}

void setSharedTutorialMediaStore(TutorialMediaStore* store)
{
    sharedStore.store(store);
}

} // namespace fendral::tutorial
