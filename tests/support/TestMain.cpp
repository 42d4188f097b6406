#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace fendral;

int main(int argc, char** argv)
{
    fendral::test::isolateUserFiles();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fendral::test::shutdownApp();
    return result;
}
