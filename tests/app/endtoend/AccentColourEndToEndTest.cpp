// The accent a user picks in the settings over an open workspace reaches the workspace's tool
// bar and its side panel at once: the current step's bubble and the page's primary button take
// the accent on the X screen, and no fixed blue is left on that button.

#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "support/ScreenPicture.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace accent_colour_e2e {

using namespace fendral;
using namespace fendral::app;
using fendral::test::waitUntil;

namespace {

// The step's bubble and the page's button show the default accent in different blues, so each is
// measured against its own colour.
const QColor kBlue(0x3b, 0x82, 0xf6);
const QColor kRose(0xf4, 0x3f, 0x5e);
// The face of the side panels' primary buttons in the default accent.
const QColor kButtonBlue(0x4a, 0x90, 0xe2);

// The shares start at -1, which no measurement gives, so the checks for a minimum share fail if
// the drive ended before it took its pictures.
struct Outcome {
    std::vector<std::string> failures;
    double blueBefore = -1;
    double roseAfter = -1;
    double blueAfter = -1;
    double buttonBlueBefore = -1;
    double buttonRoseAfter = -1;
    double buttonBlueAfter = -1;
};

// Several buttons can carry this object name, so the first visible one is taken. The rectangle is
// in the picture's own pixels, and it is empty when no such button is shown.
QRect openButtonRect(const QImage& picture, AppShellWindow* shell)
{
    for (QPushButton* button : shell->findChildren<QPushButton*>(QStringLiteral("tutorial.import.openFileButton"))) {
        if (button->isVisible())
            return fendral::test::deviceRectIn(picture, button);
    }
    return {};
}

// Signs in, opens the product, measures the colours, picks the accent in the settings and measures
// again. Each way out closes the shell, the early ones through fail, which also records the
// reason.
void pickRoseAccent(ApplicationManager& app, Outcome& out, const std::string& email)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("AFO"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    workspace::WorkspaceModel* model = state.workspace->model();
    // The step's key is taken once, before the change, so that both pictures are measured on the
    // bubble of the same step.
    const QString current = model->stepKeys().value(model->currentStep());
    fendral::test::settle(500);
    const QImage before = fendral::test::grabScreen(shell, QStringLiteral("accent_e2e_1_blue"));
    out.blueBefore = fendral::test::stepBubbleShare(before, shell, model, current, kBlue);
    out.buttonBlueBefore = fendral::test::shareOfColour(before, openButtonRect(before, shell), kButtonBlue, 20.0);

    QTest::keyClick(shell, ',', Qt::ControlModifier);
    // The click is tried again until the item is shown, so this line both waits for the settings
    // to open and selects their first entry.
    if (!waitUntil([&] { return fendral::test::clickShownItem(shell, QStringLiteral("settingsRailEntry0")); }, 20000))
        return fail("the settings did not open over the workspace");
    if (!waitUntil([&] { return fendral::test::clickShownItem(shell, QStringLiteral("accentColor_rose")); }, 20000))
        return fail("the settings offer no rose accent");
    fendral::test::settle(300);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("settingsDoneButton")))
        return fail("the settings have no Done button");
    // The workspace needs time to repaint after the settings close. A picture taken at once could
    // still show the settings or the old colour.
    fendral::test::settle(600);
    const QImage after = fendral::test::grabScreen(shell, QStringLiteral("accent_e2e_2_rose"));
    out.roseAfter = fendral::test::stepBubbleShare(after, shell, model, current, kRose);
    out.blueAfter = fendral::test::stepBubbleShare(after, shell, model, current, kBlue);
    // The button is located again because its place in the second picture need not be that of the
    // first.
    const QRect button = openButtonRect(after, shell);
    out.buttonRoseAfter = fendral::test::shareOfColour(after, button, kRose, 20.0);
    // The search for leftovers is wider than the measurements above: the tolerance is 40 instead
    // of 20, and the shares of both blues are added, so a remainder of either one counts.
    out.buttonBlueAfter = fendral::test::shareOfColour(after, button, kButtonBlue, 40.0) +
                          fendral::test::shareOfColour(after, button, kBlue, 40.0);
    shell->close();
}

TEST(AccentColourEndToEnd, TheChosenAccentMarksTheCurrentStepAndTheSidePanelsButtons)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "accent@clinic.test";
    Outcome out;
    // The drive fills the outcome by reference while the program runs, and the shares are compared
    // only after the run has ended.
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { pickRoseAccent(app, out, email); }, out.failures));
    EXPECT_GT(out.blueBefore, 0.4) << "the default accent marks the current step";
    EXPECT_GT(out.roseAfter, 0.4) << "the chosen accent marks the current step";
    EXPECT_LT(out.blueAfter, 0.05);
    EXPECT_GT(out.buttonBlueBefore, 0.4) << "the import page's Open button is filled with the default accent";
    EXPECT_GT(out.buttonRoseAfter, 0.4) << "the import page's Open button takes the chosen accent";
    EXPECT_LT(out.buttonBlueAfter, 0.02) << "no fixed blue is left on the button";
}

} // namespace

} // namespace accent_colour_e2e
