#include "app/ApplicationManager.h"
#include "core/crash/CrashHandler.h"
#include "services/TrustedUpdateKeys.h"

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
    // The event loop's own result is not passed on.
    return 0;
}
