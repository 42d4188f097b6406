#include "app/tutorial/CompletionTokenRegistries.h"

#include "app/tutorial/HeadScanCompletionTokens.h"

namespace fendral::tutorial {

std::vector<StepCompletionWatcher::Registry> completionTokenRegistries()
{
    return {registerHscDefaults,          registerDesignToolEvents, registerHsdEvents,    registerUpperExtremityEvents,
            registerLowerExtremityEvents, registerScoliosisEvents,  registerInsolesEvents};
}

} // namespace fendral::tutorial
