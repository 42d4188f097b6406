#include "app/ApplicationManager.h"
#include "core/crash/CrashHandler.h"
#include "core/threading/StoppableRun.h"
#include "services/TrustedUpdateKeys.h"

#include <chrono>
#include <cstdio>

using namespace fendral;

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    core::installCrashHandlers();
    {
        // Runs the whole application; returns once the event loop has ended.
        app::ApplicationManager application(argc, argv, {}, services::updates::trustedUpdateKeys());
    }
    // The event loop's own result is not passed on. Work a Cancel left running does not hold up
    // the exit beyond a moment: everything of the user's was saved and closed above.
    return core::exitLeavingCancelledRuns(0, std::chrono::milliseconds(1500));
}
