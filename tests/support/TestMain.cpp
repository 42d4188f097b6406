#include "support/TestEnvironment.h"
#include "support/VtkMessageWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cstdio>
#include <string>

using namespace fendral;

int main(int argc, char** argv)
{
    fendral::test::rememberCommandLine(argc, argv);
    fendral::test::isolateUserFiles();
    ::testing::InitGoogleTest(&argc, argv);
    fendral::test::installVtkMessageWatch();
    int result = RUN_ALL_TESTS();
    // Background jobs a test left running finish before the statics they use are destroyed.
    // The global pool goes with the application object, so only while that still exists.
    if (QCoreApplication::instance()) {
        if (QThreadPool* pool = QThreadPool::globalInstance())
            pool->waitForDone(60000);
    }
    fendral::test::shutdownApp();
    // A VTK message from work that outlived its test fails the program: no test owns it.
    for (const std::string& message : fendral::test::takeVtkMessagesOutsideTests()) {
        std::fprintf(stderr, "VTK message outside any test: %s\n", message.c_str());
        result = 1;
    }
    return result;
}
