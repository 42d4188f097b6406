// The patient a clinician worked on belongs to that session: after signing out and in again,
// a product opened without choosing a patient names none in its patient bar, and the report
// dialogs get no prefill of the earlier patient. Pictures come from the X screen.
#include "EndToEndSession.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/QmlPatientRegistry.h"
#include "workspace/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWidget>

namespace sign_out_patient_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::settle;
using fendral::test::waitUntil;

// The question marks stand for "never read". An early stop therefore fails the check for an empty
// patient id, whereas the prefill check only looks for the earlier name and would pass.
struct Outcome {
    std::vector<std::string> failures;
    QString firstBar;
    QString secondBar;
    QString secondPatientId = QStringLiteral("?");
    QString secondPrefillName = QStringLiteral("?");
};

// Returns an empty text both when the label is not found and when it is blank, so callers can poll
// it while the workspace is still being built.
QString patientBarText(AppShellWindow* shell)
{
    QQuickItem* label = fendral::test::findInWindow(shell, QStringLiteral("workspacePatientName"));
    return label ? label->property("text").toString() : QString();
}

void drive(ApplicationManager& app, Outcome& out, const std::string& email)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    // The chain stops at the first step that fails, leaving that step's reason in why. The patient
    // has to be chosen before the product opens, as the first session's bar is expected to show
    // the name.
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::createAndChoosePatient(shell, QStringLiteral("Elif Sahin (e2e)"), &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    WorkspaceState& state = app.workspaceState();
    // A timeout is not reported here; firstBar then lacks the name and the test fails on it.
    waitUntil([&] { return patientBarText(shell).contains(QStringLiteral("Elif")); }, 20000);
    settle(300);
    out.firstBar = patientBarText(shell);
    fendral::test::grabScreen(shell, QStringLiteral("sign_out_patient_e2e_1_first_session"));

    bool answered = false;
    // The answer is arranged before the click, because a modal confirmation opened by the click
    // could hold up drive() before it got to answer.
    fendral::test::answerNextConfirmation(true, nullptr, &answered);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarBackButton")))
        return fail("the tool bar has no back button");
    QQuickItem* root = shell->shellView()->rootObject();
    // Waits for the workspace object to be gone as well as for the screen to change, so signing
    // out starts with the first workspace already torn down.
    if (!waitUntil([&] { return state.workspace.isNull() && root->property("screen").toString() == "welcome"; }, 30000))
        return fail("the back button did not lead to the welcome screen");
    if (!fendral::test::clickItem(shell, QStringLiteral("logoutButton")) ||
        !waitUntil([&] { return root->property("screen").toString() == QLatin1String("login"); }, 30000))
        return fail("signing out did not lead to the sign-in screen");
    settle(300);

    // Signed in again, a product is opened with no patient chosen.
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why) ||
        !fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    // Waits for any text, not for the expected one, so a leftover name would be caught and not
    // waited away. The pause after it lets a late update of the bar arrive before it is read.
    waitUntil([&] { return !patientBarText(shell).isEmpty(); }, 20000);
    settle(500);
    out.secondBar = patientBarText(shell);
    // Both sessions run in one process and reach the registry through the same instance() call, so
    // a patient kept there past the sign-out would show up here.
    ui::QmlPatientRegistry* registry = ui::QmlPatientRegistry::instance();
    // With no current patient the map has no id, and the invalid QVariant converts to an empty
    // string, which is what the test expects.
    out.secondPatientId = registry->currentPatient().value(QStringLiteral("id")).toString();
    out.secondPrefillName = registry->currentPatientDemographics().fullName;
    fendral::test::grabScreen(shell, QStringLiteral("sign_out_patient_e2e_2_second_session"));
    shell->close();
}

} // namespace

TEST(SignOutPatientEndToEnd, AfterSigningOutAndInTheEarlierPatientIsNotNamed)
{
    if (const std::string skip = fendral::test::endToEndSkipReason(); !skip.empty())
        GTEST_SKIP() << skip;
    const std::string email = "sign-out-patient-e2e@clinic.test";
    Outcome out;
    // The failures vector handed over is the one drive() appends to, so a step that stops the road
    // is recorded in the same list as the run's own result.
    ASSERT_TRUE(fendral::test::runProgramWithBackend(
        email, [&](ApplicationManager& app) { drive(app, out, email); }, out.failures));

    EXPECT_TRUE(out.firstBar.contains(QStringLiteral("Elif Sahin"))) << out.firstBar.toStdString();
    // An exact comparison with the translated text, so a bar that stayed empty fails just as one
    // with the old name does.
    EXPECT_EQ(out.secondBar, core::Lang::s("shell_no_patient_selected")) << out.secondBar.toStdString();
    EXPECT_TRUE(out.secondPatientId.isEmpty()) << out.secondPatientId.toStdString();
    EXPECT_FALSE(out.secondPrefillName.contains(QStringLiteral("Elif"))) << out.secondPrefillName.toStdString();
}

} // namespace sign_out_patient_e2e
