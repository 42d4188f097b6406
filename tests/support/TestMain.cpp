#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

using namespace fendral;

int main(int argc, char** argv)
{
    fendral::test::rememberCommandLine(argc, argv);
    fendral::test::isolateUserFiles();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Background jobs a test left running finish before the statics they use are destroyed.
    // The global pool goes with the application object, so only while that still exists.
    if (QCoreApplication::instance()) {
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone(60000);
    }
    fendral::test::shutdownApp();
    return result;
}
