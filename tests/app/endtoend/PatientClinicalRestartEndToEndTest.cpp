// The clinical values a clinician types for a patient on the scoliosis analysis page are kept
// with the patient on the backend: after the program is closed and started again, the same
// patient's page shows them, a second patient's page shows none of them, and the Account panel
// still names the last workspace.

#include "ChildProcess.h"
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "RegistryRoad.h"
#include "app/ApplicationManager.h"
#include "app/bootstrap/WorkspaceState.h"
#include "app/shell/AppShellWindow.h"
#include "support/TestEnvironment.h"
#include "ui/QmlBridge.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace patient_clinical_restart_e2e {

using namespace fendral;
using namespace fendral::app;
using fendral::test::waitUntil;
using Panel = fendral::scoliosis::ui::ScoliosisClinicalPanel;

namespace {

// The first run types this name, the second run picks it from the list, and the backend's rows are
// matched against it, so both processes have to agree on it to the letter.
const QString kPatient = QStringLiteral("Elif Yildiz (e2e)");
const QString kOtherPatient = QStringLiteral("Can Ozturk (e2e)");

// What the analysis page's clinical entries show.
struct ShownClinical {
    // Apart from mainChecked, the starting values differ from what an untouched patient's page
    // gives (0, 0, -1, 0 and 0.0). A page that could not be read therefore fails the second
    // patient's checks instead of passing for an empty one.
    double age = -1;
    int sex = -1, risser = -2, sanders = -1;
    double mainCobb = -1;
    bool mainChecked = false;
};

// Returns the first child of type W whose "tutorialId" property matches. A widget without that
// property yields an empty string and is passed over; null means that no child carries the id.
template <typename W> W* withTutorialId(Panel* panel, const char* id)
{
    for (W* widget : panel->findChildren<W*>())
        if (widget->property("tutorialId").toString() == QLatin1String(id))
            return widget;
    return nullptr;
}

QGroupBox* growthBox(Panel* panel)
{
    return withTutorialId<QGroupBox>(panel, "tutorial.scoliosis.growthBox");
}
QDoubleSpinBox* mainCobb(Panel* panel)
{
    return withTutorialId<QDoubleSpinBox>(panel, "tutorial.scoliosis.rxMainCobb");
}
// Sex, Risser, Sanders, menarche in the page's order.
QComboBox* growthList(Panel* panel, int i)
{
    // Lists are told apart by their position among the box's children, so a combo box inserted
    // before one of them shifts the indexes. value(i) gives null past the end, but the box itself
    // is dereferenced: call this after openAnalysisPage has seen the growth box.
    return growthBox(panel)->findChildren<QComboBox*>().value(i);
}

// The row is recognised by its translated label, so the lookup depends on the panel and Lang using
// the same language at that moment.
QCheckBox* mainRowCheck(Panel* panel)
{
    for (QCheckBox* box : panel->findChildren<QCheckBox*>())
        if (box->text() == core::Lang::s("scg_rx_mt"))
            return box;
    return nullptr;
}

ShownClinical shownOn(Panel* panel)
{
    ShownClinical shown;
    QGroupBox* growth = growthBox(panel);
    // Without the growth box or the main angle's box the untouched starting values go back. This
    // lets shownOn be polled while the page is still being built.
    if (!growth || !mainCobb(panel))
        return shown;
    shown.age = growth->findChild<QDoubleSpinBox*>()->value();
    // Sex is read as a list position, Risser and Sanders as the data behind the chosen entry. The
    // two kinds of number can differ: the fourth Risser entry has index 3 but data 2.
    shown.sex = growthList(panel, 0)->currentIndex();
    shown.risser = growthList(panel, 1)->currentData().toInt();
    shown.sanders = growthList(panel, 2)->currentData().toInt();
    shown.mainCobb = mainCobb(panel)->value();
    QCheckBox* check = mainRowCheck(panel);
    shown.mainChecked = check && check->isChecked();
    return shown;
}

void scrollTo(QWidget* widget)
{
    // Climbs from the widget to the innermost scroll area around it and stops there. A widget
    // outside any scroll area is left where it is, and the pause that follows lets the page come
    // to rest before a click is aimed at it.
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(widget, 40, 40);
            break;
        }
    }
    fendral::test::settle(150);
}

// A click into the number box, everything in it selected and the value typed, Tab to leave.
void typeNumber(QAbstractSpinBox* box, const QString& text)
{
    scrollTo(box);
    // The click and keys go to the line edit inside the spin box. Selecting everything first makes
    // the typed text replace the old number; without it "32" would be added to the digits already
    // there. Losing the focus through Tab makes the spin box interpret the text.
    QLineEdit* edit = box->findChild<QLineEdit*>();
    QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// The list focused by a click on it, its popup closed again, then moved down by the keys.
void chooseByKeys(QComboBox* list, int downs)
{
    scrollTo(list);
    // Focus is set directly with the reason a mouse click would give, so no popup opens and each
    // Down moves the closed list by one entry. Starting from the first entry, downs is thus the
    // index reached.
    list->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(list, Qt::Key_Down);
}

// Opens "Scoliosis" for the chosen patient and shows its analysis page; null with the reason.
Panel* openAnalysisPage(ApplicationManager& app, std::string* why)
{
    if (!fendral::test::openProduct(app, QStringLiteral("Scoliosis"), why))
        return nullptr;
    AppShellWindow* shell = app.shellWindow();
    WorkspaceState& state = app.workspaceState();
    Panel* panel = nullptr;
    // The condition also stores what it finds, so panel is set once the wait succeeds. The panel
    // exists as soon as the workspace is built, whereas its growth box is waited for separately
    // after the step has been clicked.
    if (!waitUntil([&] { return (panel = shell->findChild<Panel*>()) != nullptr; }, 30000)) {
        *why = "the scoliosis workspace shows no clinical panel";
        return nullptr;
    }
    if (!fendral::test::clickStep(state, shell, QStringLiteral("scoliosis_analysis"), why))
        return nullptr;
    if (!waitUntil([&] { return growthBox(panel) && growthBox(panel)->isVisible(); }, 30000)) {
        *why = "the analysis page does not show its growth box";
        return nullptr;
    }
    fendral::test::settle(300);
    return panel;
}

// Back to the welcome screen by the tool bar's back button.
bool backToWelcome(ApplicationManager& app, std::string* why)
{
    AppShellWindow* shell = app.shellWindow();
    // The answer is arranged before the click that may raise the question. A modal question would
    // hold up the code after the click, so an answer arranged later could come too late.
    fendral::test::answerNextConfirmation(true, nullptr, nullptr, {}, 5000);
    if (!fendral::test::clickShownItem(shell, QStringLiteral("toolbarBackButton"))) {
        *why = "the tool bar has no back button";
        return false;
    }
    QQuickItem* root = shell->shellView()->rootObject();
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); }, 30000)) {
        *why = "the back button did not lead to the welcome screen";
        return false;
    }
    return true;
}

// Filled by the script while the program runs and checked by the test after runProgram has
// returned. An entry in failures ends the script, while one in barFaults lets it go on, so several
// window sizes can be reported from one run.
struct Outcome {
    std::vector<std::string> failures;
    ShownClinical typed;
    ShownClinical afterRestart;
    ShownClinical otherPatient;
    QString lastWorkspaceAtStart;
    QString lastWorkspaceRowText;
    std::vector<std::string> barFaults;
};

void typeClinicalValues(ApplicationManager& app, Outcome& out, const std::string& email)
{
    AppShellWindow* shell = app.shellWindow();
    // Closes the window as a completed script does, so the run ends at the failed step. It returns
    // nothing, which allows "return fail(why)" in these void functions.
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back("first run: " + why);
        shell->close();
    };
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    // The order matters: the patient created last is the one chosen when the analysis page opens,
    // so the values below go to kPatient and the other record stays empty.
    if (!fendral::test::createAndChoosePatient(shell, kOtherPatient, &why) ||
        !fendral::test::createAndChoosePatient(shell, kPatient, &why))
        return fail(why);
    Panel* panel = openAnalysisPage(app, &why);
    if (!panel)
        return fail(why);
    // The main row's check box is not clicked in this script, yet expectElifs wants it ticked. The
    // tick has to follow from entering the angle.
    typeNumber(mainCobb(panel), QStringLiteral("32"));
    // The number is written with the locale's decimal sign, "12,5" under a Turkish locale and
    // "12.5" under an English one. A fixed point could be refused or misread by the spin box.
    typeNumber(growthBox(panel)->findChild<QDoubleSpinBox*>(), QLocale().toString(12.5, 'f', 1));
    chooseByKeys(growthList(panel, 0), 1); // female
    // Three Downs reach index 3 in both lists below. The Risser data start at -1 for "not given",
    // so index 3 holds 2; the Sanders data start at 0, so index 3 holds 3.
    chooseByKeys(growthList(panel, 1), 3); // Risser 2
    chooseByKeys(growthList(panel, 2), 3); // Sanders 3
    fendral::test::grabScreen(shell, QStringLiteral("clinical_restart_1_typed"));
    out.typed = shownOn(panel);
    // The panel sends a burst of edits after a pause; the write follows.
    fendral::test::settle(2000);
    shell->close();
}

void findThemAfterRestart(ApplicationManager& app, Outcome& out, const std::string& email)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back("second run: " + why);
        shell->close();
    };
    std::string why;
    // Read before any product is opened in this process, because opening one further down would
    // set the workspace itself and hide whether it was restored.
    out.lastWorkspaceAtStart = ui::QmlBridge::instance()->currentWorkspace();
    if (!fendral::test::signInToWelcome(shell, email, fendral::test::kTestPassword, &why))
        return fail(why);
    // After the automatic sign-in, the welcome screen's bar as it first comes into view, then at
    // the smallest and largest window.
    const auto checkBar = [&](const QString& tag) {
        // The e-mail where its letters are drawn: a text item left narrower than its text by a
        // layout still draws all of it, over whatever stands beside it.
        QQuickItem* userText = fendral::test::findInWindow(shell, QStringLiteral("currentUserText"));
        // Takes the larger of the item's width and its text's width. With a width of 120 and a
        // text of 180, the area tested for overlap is 180 wide, and the item is also reported as
        // too narrow; the 0.5 allows for rounding.
        const qreal drawnWidth =
            userText ? std::max(userText->width(), userText->property("contentWidth").toReal()) : 0;
        const QRectF user = userText && userText->isVisible()
                                ? userText->mapRectToScene(QRectF(0, 0, drawnWidth, userText->height()))
                                : QRectF();
        if (user.isEmpty())
            out.barFaults.push_back(tag.toStdString() + ": the signed-in user is not shown");
        else if (userText->width() + 0.5 < drawnWidth)
            out.barFaults.push_back(tag.toStdString() + ": the user's e-mail is wider than the place it was given");
        for (const char* button : {"settingsButton", "logoutButton"}) {
            QQuickItem* item = fendral::test::findInWindow(shell, QString::fromLatin1(button));
            const QRectF area = item && item->isVisible()
                                    ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                                    : QRectF();
            // A hidden or absent item has a null rectangle, which intersects nothing. A missing
            // e-mail is therefore reported once above and does not add an overlap fault for each
            // button.
            if (area.intersects(user))
                out.barFaults.push_back(tag.toStdString() + ": " + button + " lies over the user's e-mail");
        }
        fendral::test::grabScreen(shell, QStringLiteral("clinical_restart_welcome_") + tag);
    };
    fendral::test::settle(400);
    checkBar(QStringLiteral("as_started"));
    for (const QSize size : {QSize(1280, 720), QSize(2560, 1440)}) {
        shell->showNormal();
        shell->setGeometry(0, 0, size.width(), size.height());
        waitUntil([&] { return shell->size() == size; }, 10000);
        fendral::test::settle(400);
        checkBar(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }
    // The Account panel of the settings, as the user opens it.
    QTest::keyClick(shell->shellView(), ',', Qt::ControlModifier);
    QQuickItem* rail = nullptr;
    waitUntil(
        [&] { return (rail = fendral::test::findInWindow(shell, QStringLiteral("settingsRailEntry5"))) != nullptr; },
        10000);
    // If the entry is not found the script goes on. The row's text then stays empty and the
    // comparison in the test reports it, while the patient checks still get their turn.
    if (rail)
        fendral::test::clickItem(shell, QStringLiteral("settingsRailEntry5"));
    waitUntil(
        [&] {
            QQuickItem* row = fendral::test::findInWindow(shell, QStringLiteral("currentWorkspaceValue"));
            out.lastWorkspaceRowText = row && row->isVisible() ? row->property("text").toString() : QString();
            return !out.lastWorkspaceRowText.isEmpty();
        },
        10000);
    fendral::test::grabScreen(shell, QStringLiteral("clinical_restart_2_account_panel"));
    QTest::keyClick(shell->shellView(), Qt::Key_Escape);
    fendral::test::settle(300);

    // The other patient first: nothing of Elif's values.
    if (!fendral::test::chooseListedPatient(shell, kOtherPatient, &why))
        return fail(why);
    Panel* panel = openAnalysisPage(app, &why);
    if (!panel)
        return fail(why);
    // An empty page offers no condition to wait for, since it looks the same before and after
    // loading. The pause gives values that arrive late the time to show up and be caught.
    fendral::test::settle(1500);
    out.otherPatient = shownOn(panel);
    if (!backToWelcome(app, &why))
        return fail(why);

    if (!fendral::test::chooseListedPatient(shell, kPatient, &why))
        return fail(why);
    panel = openAnalysisPage(app, &why);
    if (!panel)
        return fail(why);
    // An unset Risser reads -1, so 2 marks the arrival of the stored values. The result of the
    // wait is ignored on purpose: after a timeout the page is read anyway and expectElifs reports
    // what it did show.
    waitUntil([&] { return shownOn(panel).risser == 2; }, 15000);
    out.afterRestart = shownOn(panel);
    fendral::test::grabScreen(shell, QStringLiteral("clinical_restart_3_found_again"));
    shell->close();
}

// Serves the typed values and the restored ones alike, with "when" telling them apart in the
// report. The numbers 12.5 and 32 are exact in binary, so no tolerance is needed.
void expectElifs(const ShownClinical& shown, const char* when)
{
    EXPECT_DOUBLE_EQ(shown.age, 12.5) << when;
    EXPECT_EQ(shown.sex, 1) << when;
    EXPECT_EQ(shown.risser, 2) << when;
    EXPECT_EQ(shown.sanders, 3) << when;
    EXPECT_DOUBLE_EQ(shown.mainCobb, 32.0) << when;
    EXPECT_TRUE(shown.mainChecked) << when;
}

const std::string kEmail = "clinical@clinic.test";

// The program started again, as a second process on the first one's user files, keychain and
// backend (PatientClinicalRestartEndToEnd's first run starts it; alone it has nothing to do).
TEST(PatientClinicalRestartEndToEnd, DISABLED_SecondStartFindsTheValuesOfTheFirst)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // The DISABLED_ prefix keeps this test out of ordinary runs, and this variable, set by the
    // first run for its child, covers runs that ask for disabled tests too.
    if (qEnvironmentVariableIsEmpty("FENDRAL_TEST_USER_FILES"))
        GTEST_SKIP() << "started only by the first run";
    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) { findThemAfterRestart(app, out, kEmail); });
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    for (const std::string& fault : out.barFaults)
        ADD_FAILURE() << "welcome bar: " << fault;
    EXPECT_EQ(out.lastWorkspaceAtStart, QStringLiteral("Scoliosis")) << "the last workspace after a restart";
    // The row shows the product's title in the program's language, whereas currentWorkspace gives
    // its identifier, so the expected text is looked up and not written out.
    EXPECT_EQ(out.lastWorkspaceRowText, ui::QmlBridge::instance()->productTitle(QStringLiteral("Scoliosis")))
        << "the Account panel's last workspace";
    expectElifs(out.afterRestart, "after the restart");
    EXPECT_DOUBLE_EQ(out.otherPatient.age, 0.0) << "the second patient shows the first one's age";
    EXPECT_EQ(out.otherPatient.sex, 0);
    EXPECT_EQ(out.otherPatient.risser, -1);
    EXPECT_EQ(out.otherPatient.sanders, 0);
    EXPECT_DOUBLE_EQ(out.otherPatient.mainCobb, 0.0);
    EXPECT_FALSE(out.otherPatient.mainChecked);
}

TEST(PatientClinicalRestartEndToEnd, TheValuesTypedForAPatientAreThereAfterARestartAndOnlyForThatPatient)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    // Has to outlive the second process as well, which signs in to the same backend, so it belongs
    // to the test and not to the first run.
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(
        fendral::test::startBackendForProgram(backend, kEmail, fendral::test::kTestPassword, "Klinik Degerler", &why))
        << why;
    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) { typeClinicalValues(app, out, kEmail); });
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    // Checks the page before anything is stored or reloaded, so a fault in typing can be told from
    // one in saving.
    expectElifs(out.typed, "as typed");
    // What the backend keeps for the patient, read with a session of its own.
    const QByteArray stored =
        fendral::test::signedInGet(backend.url(), backend.anonKey(), kEmail, fendral::test::kTestPassword,
                                   "/rest/v1/patients?select=name,clinical");
    // Stays empty when no row bears the name; its numbers then read as 0 and the checks below fail
    // with the raw answer printed. The clinical column is a string that itself holds JSON, hence
    // the second parse.
    QJsonObject elif;
    for (const QJsonValue& row : QJsonDocument::fromJson(stored).array())
        if (row.toObject().value("name").toString() == kPatient)
            elif = QJsonDocument::fromJson(row.toObject().value("clinical").toString().toUtf8()).object();
    EXPECT_DOUBLE_EQ(elif.value("age").toDouble(), 12.5) << stored.constData();
    EXPECT_EQ(elif.value("sex").toInt(), 1) << stored.constData();
    EXPECT_EQ(elif.value("risser").toInt(), 2) << stored.constData();
    EXPECT_EQ(elif.value("sanders").toInt(), 3) << stored.constData();
    EXPECT_EQ(elif.value("radiographCurves").toArray().size(), 1) << stored.constData();

    // The restart: a new process of the program on the same user files and backend.
    const std::string output = QDir::tempPath().toStdString() + "/clinical-second-start.log";
    // Starts this same test binary again. The link is resolved here because /proc/self means
    // whichever process reads it. The filter picks the one disabled test, and this process's HOME
    // is handed over as the user files to continue with.
    const pid_t second = fendral::test::startProgram(
        {QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString(),
         "--gtest_also_run_disabled_tests",
         "--gtest_filter=PatientClinicalRestartEndToEnd.DISABLED_SecondStartFindsTheValuesOfTheFirst"},
        {{"FENDRAL_TEST_USER_FILES", qgetenv("HOME").toStdString()}}, "", output);
    // Zero and negative numbers are not process ids of a child; on POSIX they address groups of
    // processes in wait and kill calls, so the test stops before using one.
    ASSERT_GT(second, 0);
    const int code = fendral::test::waitForExit(second, 110000);
    // The code -1 is taken as "has not ended in time", and the child is then killed so that it
    // does not outlive the backend it uses.
    if (code == -1)
        fendral::test::killProgram(second);
    QFile log(QString::fromStdString(output));
    const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    EXPECT_EQ(code, 0) << said.right(6000).constData();
    // Exit code 0 alone proves little: googletest also returns it for a skipped test or a filter
    // that matches nothing. The OK line shows that the second run really took place and passed.
    EXPECT_TRUE(said.contains("[       OK ] PatientClinicalRestartEndToEnd.DISABLED_SecondStart"))
        << said.right(6000).constData();
}

} // namespace

} // namespace patient_clinical_restart_e2e
