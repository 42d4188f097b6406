#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QThreadPool>

using namespace fendral;

int main(int argc, char** argv)
{
    fendral::test::isolateUserFiles();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Background jobs a test left running finish before the statics they use are destroyed.
    QThreadPool::globalInstance()->waitForDone(60000);
    fendral::test::shutdownApp();
    return result;
}
