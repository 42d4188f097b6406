// The test main's watch over VTK's messages, seen from outside: a copy of this program runs one
// case and its exit code and output say whether the case failed and with what.

#include "infrastructure/diagnostics/VtkErrorFunnel.h"
#include "support/TestEnvironment.h"
#include "support/VtkMessageWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkPolyDataNormals.h>

#include <string>
#include <thread>

using namespace fendral;

namespace {

// Carries the case name from the parent test to its child process.
constexpr char kCaseVariable[] = "FENDRAL_TEST_VTK_WATCH_CASE";
// Part of the text VTK reports for the missing input; used both as an expected message and to
// search the child's output.
constexpr char kMissingInput[] = "has 0 connections but is not optional";

// A filter updated without an input: VTK's pipeline reports an error.
void updateFilterWithoutInput()
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->Update();
}

void warn()
{
    vtkGenericWarningMacro("a warning from the watch's own test");
}

// Names must match the table in the parent test: an unknown one runs nothing and the child simply
// passes.
void runCase(const std::string& name)
{
    if (name == "error") {
        updateFilterWithoutInput();
    } else if (name == "expected-error") {
        fendral::test::ExpectVtkMessage expected(kMissingInput);
        updateFilterWithoutInput();
        EXPECT_EQ(expected.seen(), 1);
    } else if (name == "expected-but-missing") {
        // Nothing is reported during its lifetime, and that alone must fail the test.
        fendral::test::ExpectVtkMessage expected("a text VTK never reports");
    } else if (name == "other-error-than-expected") {
        fendral::test::ExpectVtkMessage expected("a text VTK never reports");
        // An expectation excuses only messages containing its text, so this error still fails the
        // test.
        updateFilterWithoutInput();
    } else if (name == "error-on-a-thread") {
        std::thread worker([] { updateFilterWithoutInput(); });
        // Joined so that the error is raised while the test is still running.
        worker.join();
    } else if (name == "error-behind-the-program-output-window") {
        // The program's own start-up replaces VTK's output window; the watch still sees.
        diagnostics::installVtkErrorFunnel();
        updateFilterWithoutInput();
    } else if (name == "error-handled-by-an-observer") {
        vtkNew<vtkPolyDataNormals> normals;
        vtkNew<vtkCallbackCommand> handler;
        // VTK hands an error to an ErrorEvent observer instead of the output window, so even an
        // empty callback counts as handling it.
        handler->SetCallback([](vtkObject*, unsigned long, void*, void*) {});
        // The pipeline raises the missing input on the filter's executive.
        normals->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, handler);
        normals->Update();
    } else if (name == "warning") {
        warn();
    } else if (name == "expected-warning") {
        fendral::test::ExpectVtkMessage expected("a warning from the watch's own test");
        warn();
    } else if (name == "error-after-the-test") {
        fendral::test::coreApp();
        QThreadPool::globalInstance()->start([] {
            // Spins until GoogleTest has no current test, so that the error comes after the test
            // has ended and not during it.
            while (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
                std::this_thread::yield();
            updateFilterWithoutInput();
        });
    }
}

} // namespace

// Runs in the copy started by VtkMessageWatch.FailsOnErrorsAndKeepsExpectedOnes; skipped otherwise.
TEST(VtkMessageWatchChild, RunsTheCaseNamedInTheEnvironment)
{
    const QByteArray name = qgetenv(kCaseVariable);
    // Also empty when the variable is unset, as in a normal run of the whole program.
    if (name.isEmpty())
        GTEST_SKIP() << "only meaningful in the child process";
    runCase(name.toStdString());
}

TEST(VtkMessageWatch, FailsOnErrorsAndKeepsExpectedOnes)
{
    struct Case {
        const char* name;
        bool fails;
        const char* output; // in the merged output of the run
    };
    // Passing cases look for "1 test" because a skipped or unmatched child also exits with 0, but
    // reports 0 passed tests.
    const Case cases[] = {
        {"error", true, kMissingInput},
        {"expected-error", false, "[  PASSED  ] 1 test"},
        {"expected-but-missing", true, "VTK reported nothing containing \"a text VTK never reports\""},
        {"other-error-than-expected", true, kMissingInput},
        {"error-on-a-thread", true, kMissingInput},
        {"error-behind-the-program-output-window", true, kMissingInput},
        {"error-handled-by-an-observer", false, "[  PASSED  ] 1 test"},
        {"warning", true, "VTK warning: a warning from the watch's own test"},
        {"expected-warning", false, "[  PASSED  ] 1 test"},
        {"error-after-the-test", true,
         "VTK message outside any test: error after VtkMessageWatchChild.RunsTheCaseNamedInTheEnvironment"},
    };
    // applicationFilePath() needs an application object.
    fendral::test::coreApp();
    for (const Case& c : cases) {
        // The child gets the full environment plus the case name. A process for each case keeps an
        // installed output window or a late error from reaching the next one.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kCaseVariable, c.name);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=VtkMessageWatchChild.RunsTheCaseNamedInTheEnvironment"});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.name;
        const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
        // A crash may also leave a nonzero exit code, so it is ruled out separately; otherwise it
        // could pass for an expected failure.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << c.name << "\n" << output;
        EXPECT_EQ(child.exitCode() != 0, c.fails) << c.name << "\n" << output;
        EXPECT_NE(output.find(c.output), std::string::npos) << c.name << "\n" << output;
    }
}
