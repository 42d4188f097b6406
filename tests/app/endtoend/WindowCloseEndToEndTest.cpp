// Closing the window while a design is open, the way a window manager's close button does it
// (WM_DELETE_WINDOW sent to the shell's X window): the program asks the question the tool
// bar's back button asks; "No" keeps the window, the workspace and its scan; "Yes" closes the
// program through its before-quit work.
// Pictures come from the X screen.
#include "ChildProcess.h"
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/ScanCorpus.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QQuickWidget>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace window_close_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// drive() fills this while the program runs, and the test body reads it after runProgram has
// returned. Each flag starts at the value its expectation rejects: closingAfterCancel starts true,
// the others false. A run that stops early therefore cannot pass a flag check it never reached.
struct Outcome {
    std::vector<std::string> failures;
    QString askedOnClose;
    bool cancelClicked = false;
    bool windowKept = false;
    bool workspaceKept = false;
    bool scanKept = false;
    bool closingAfterCancel = true;
    QString askedOnSecondClose;
    bool confirmClicked = false;
    bool closingShown = false;
    bool quitCommitted = false;
};

QImage screenshot(AppShellWindow* shell, const char* name)
{
    return fendral::test::grabScreen(shell, QStringLiteral("window_close_e2e_") + QLatin1String(name));
}

// True when a program question is on the screen.
bool questionShown()
{
    // The dialog is found by its class name through Qt's meta-object, so its type need not be
    // included. A dialog that still exists but is hidden does not count.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("fendral::ui::AppConfirmDialog") && window->isVisible())
            return true;
    }
    return false;
}

// Runs inside the program's event loop and records results instead of asserting. It returns at the
// first failure that would make the later steps meaningless.
void drive(ApplicationManager& app, Outcome& out, const std::string& email, const QString& scanPath)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::openProductWithScan(app, email, fendral::test::kTestPassword, QStringLiteral("Upper Extremity"),
                                            scanPath, &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // Copied before any close is sent, as the reference for the exact comparison after "No".
    const std::vector<double> scan = fendral::test::workingCoordinates(state);
    settle(500);
    screenshot(shell, "1_design_open");

    // The window manager's close: asked, and "No" keeps everything.
    bool answered = false;
    // The answer has to be arranged before the close is sent, because the question appears as a
    // result of that close.
    fendral::test::answerNextConfirmation(false, &out.askedOnClose, &answered,
                                          [shell] { screenshot(shell, "2_close_asks"); });
    if (!fendral::test::closeXWindow(shell->winId()))
        return fail("no X display to send the close to");
    out.cancelClicked = waitUntil([&] { return answered; }, 30000);
    // The answer can be noted before the dialog has left the screen. Waiting for it to go, then
    // settling, gives a wrongly started close time to show before the flags are read.
    waitUntil([] { return !questionShown(); }, 10000);
    settle(500);
    out.windowKept = shell->isVisible();
    // The null test must come first, since the last operand dereferences the pointer. The shell
    // must also show the very widget the state holds, so a workspace swapped for another one
    // fails.
    out.workspaceKept =
        !state.workspace.isNull() && shell->workspaceWidget() == state.workspace.data() && state.workspace->isVisible();
    // Two empty scans would compare equal, so an empty reference counts as a lost scan.
    out.scanKept = !scan.empty() && fendral::test::workingCoordinates(state) == scan;
    out.closingAfterCancel = shell->isClosing() || shell->isQuitCommitted();
    screenshot(shell, "3_kept_after_no");
    // Checked only after the state has been recorded, so a close that asks nothing still reports
    // what became of the window.
    if (!out.cancelClicked)
        return fail("the window's close asked nothing that could be answered");

    // The close again, and "Yes": the program leaves through its before-quit work.
    answered = false;
    fendral::test::answerNextConfirmation(true, &out.askedOnSecondClose, &answered);
    fendral::test::closeXWindow(shell->winId());
    out.confirmClicked = waitUntil([&] { return answered; }, 30000);
    out.closingShown = waitUntil([&] { return shell->isClosing(); }, 30000);
    out.quitCommitted = waitUntil([&] { return shell->isQuitCommitted(); }, 30000);
}

TEST(WindowCloseEndToEnd, TheWindowsCloseAsksAboutTheOpenDesignAndNoKeepsIt)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    QTemporaryDir files;
    const QString scanPath = files.filePath(QStringLiteral("arm_scan.ply"));
    ASSERT_TRUE(fendral::test::writeScanFile(corpus::openCylinder(40.0, 200.0, 30, 48), scanPath));
    const std::string email = "window-close@clinic.test";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, fendral::test::kTestPassword, "E2E Klinik", &why))
        << why;
    Outcome out;
    const int loopResult =
        fendral::test::runProgram([&](ApplicationManager& app) { drive(app, out, email, scanPath); });
    // Reported without stopping, so the expectations below still show how far the run got.
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;

    // The back button's question, put as a quit.
    const QString quitQuestion = core::Lang::s("confirm_close_workspace_title") + QLatin1Char('\n') +
                                 core::Lang::s("confirm_quit_workspace_message");
    // The expected text is the title, a line break and the message, so a wrong title fails as well
    // as a wrong message.
    EXPECT_EQ(out.askedOnClose, quitQuestion) << "the close asks whether to leave the work and quit";
    EXPECT_TRUE(out.cancelClicked);
    EXPECT_TRUE(out.windowKept) << "No keeps the window";
    EXPECT_TRUE(out.workspaceKept) << "No keeps the design's workspace";
    EXPECT_TRUE(out.scanKept) << "No keeps the scan as it was";
    EXPECT_FALSE(out.closingAfterCancel) << "No starts no closing";
    EXPECT_EQ(out.askedOnSecondClose, quitQuestion);
    EXPECT_TRUE(out.confirmClicked);
    EXPECT_TRUE(out.closingShown) << "Yes goes on to the before-quit work";
    EXPECT_TRUE(out.quitCommitted);
    EXPECT_EQ(loopResult, 0) << "the program ends as a closed program does";
}

} // namespace

} // namespace window_close_e2e
