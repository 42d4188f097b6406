// The accent a user picks in the settings over an open workspace reaches the workspace's tool
// bar at once: the current step's bubble takes the accent on the X screen.

#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "workspace/WorkspaceModel.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::app;
using fendral::test::waitUntil;

namespace {

const QColor kBlue(0x3b, 0x82, 0xf6);
const QColor kRose(0xf4, 0x3f, 0x5e);

struct Outcome {
    std::vector<std::string> failures;
    double blueBefore = -1;
    double roseAfter = -1;
    double blueAfter = -1;
};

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
    const QString current = model->stepKeys().value(model->currentStep());
    fendral::test::settle(500);
    const QImage before = fendral::test::grabScreen(shell, QStringLiteral("accent_e2e_1_blue"));
    out.blueBefore = fendral::test::stepBubbleShare(before, shell, model, current, kBlue);

    QTest::keyClick(shell, ',', Qt::ControlModifier);
    if (!waitUntil([&] { return fendral::test::clickShownItem(shell, QStringLiteral("settingsRailEntry0")); }, 20000))
        return fail("the settings did not open over the workspace");
    if (!waitUntil([&] { return fendral::test::clickShownItem(shell, QStringLiteral("accentColor_rose")); }, 20000))
        return fail("the settings offer no rose accent");
    fendral::test::settle(300);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("settingsDoneButton")))
        return fail("the settings have no Done button");
    fendral::test::settle(600);
    const QImage after = fendral::test::grabScreen(shell, QStringLiteral("accent_e2e_2_rose"));
    out.roseAfter = fendral::test::stepBubbleShare(after, shell, model, current, kRose);
    out.blueAfter = fendral::test::stepBubbleShare(after, shell, model, current, kBlue);
    shell->close();
}

TEST(AccentColourEndToEnd, TheChosenAccentMarksTheWorkspacesCurrentStep)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "accent@clinic.test";
    Outcome out;
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { pickRoseAccent(app, out, email); }, out.failures));
    EXPECT_GT(out.blueBefore, 0.4) << "the default accent marks the current step";
    EXPECT_GT(out.roseAfter, 0.4) << "the chosen accent marks the current step";
    EXPECT_LT(out.blueAfter, 0.05);
}

} // namespace
