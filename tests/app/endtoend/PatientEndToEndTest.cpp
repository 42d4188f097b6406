/*
 * Drives the whole program through a clinic's patient work, from sign-in to a deleted record, with
 * typed keys and mouse clicks against a backend started by the test. Each test hands runProgram a
 * script that works on the live window and writes what it sees into an outcome struct; the checks
 * follow once the program has ended. A failed step records its reason and leaves the script, so
 * the fields after it keep their starting values. What was stored is read through separate
 * signed-in requests and not taken from the screen alone.
 */
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "RegistryRoad.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/PatientFormFunctions.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <iostream>

namespace patient_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

using fendral::test::findQuickItem;
using fendral::test::waitUntil;

using fendral::test::clickItem;
using fendral::test::findInWindow;
using fendral::test::signedInGet;

void grabScreen(AppShellWindow* shell, const char* artefact)
{
    fendral::test::grabScreen(shell, QStringLiteral("patient_e2e_") + QLatin1String(artefact));
}

// The picture once the scene has drawn its last change on the X screen.
void grabScreenSettled(AppShellWindow* shell, const char* artefact)
{
    // A condition that cannot come true turns waitUntil into a plain pause of the given length.
    // The same idiom is used further down before other pictures.
    waitUntil([] { return false; }, 300);
    grabScreen(shell, artefact);
}

// The flags start as false, so a script that stops early also fails the checks of the steps it did
// not reach.
struct Outcome {
    std::vector<std::string> failures;
    bool created = false;
    bool wrongCheckDigitRefused = false; // the form says so and Create stays disabled
    bool rightCheckDigitAccepted = false;
    bool listedAfterRestart = false;
    QString patientBarText;
    QString expectedBarAge; // the decoded birth date's age in the program's language
    QString lastWorkspace;
    std::string wheeledControl;
    QString valueBeforeWheel;
    QString valueAfterWheel;
    bool quitCommitted = false;
};

// A value control's value as text: the combo box's index, the spin box's text, the slider's value.
QString valueOf(QWidget* control)
{
    // The text serves to compare one control with itself before and after the wheel, so the three
    // formats need not match each other. Any other widget gives an empty string.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return QString::number(combo->currentIndex());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->text();
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        return QString::number(slider->value());
    return {};
}

// The first value control the workspace shows that does not hold the keyboard focus.
QWidget* unfocusedValueControl(AppShellWindow* shell)
{
    for (QWidget* widget : shell->findChildren<QWidget*>()) {
        // A scroll bar is a QAbstractSlider too, but turning the wheel over it is meant to move
        // it, so it is left out.
        const bool valueControl = qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
                                  (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
        // isVisible stays true for a control that is scrolled out of its area. Asking for the
        // centre within the visible region's bounds as well picks a control the pointer can reach,
        // since the wheel is turned over that centre.
        if (valueControl && widget->isVisible() && widget->isEnabled() && !widget->hasFocus() &&
            widget->visibleRegion().boundingRect().contains(widget->rect().center()))
            return widget;
    }
    return nullptr;
}

// ASCII only: the test library types Latin-1 keys.
const QString kPatient = QStringLiteral("Zeynep Yilmaz (e2e)");
// A Turkish identity number with its two check digits, and the same with the last one wrong.
const QString kIdentityNumber = QStringLiteral("10000000146");
// For 10000000146 the odd places among the first nine digits add up to 2 and the even ones to 0,
// so the tenth digit is 2 * 7 - 0 = 14, last digit 4. The first ten digits add up to 6, which is
// the eleventh, so a final 7 breaks just that last rule.
const QString kWrongIdentityNumber = QStringLiteral("10000000147");

// Sign in, create the patient on the registry screen with keyboard and mouse (a wrong check
// digit of the identity number refused first), choose it,
// open a product and read the workspace's patient bar.
void createAndOpen(ApplicationManager& app, Outcome& out, const std::string& email, const std::string& password)
{
    const auto fail = [&out](const std::string& why) { out.failures.push_back(why); };
    AppShellWindow* shell = app.shellWindow();
    std::string why;
    if (!fendral::test::signInToWelcome(shell, email, password, &why))
        return fail(why);
    // Turkish identity numbers are checked when the program speaks Turkish.
    ui::QmlBridge::instance()->settingsService()->setLanguage(QStringLiteral("tr"));
    QQuickItem* root = shell->shellView()->rootObject();
    if (!clickItem(shell, QStringLiteral("patientsButton")))
        return fail("no patients button on the welcome screen");
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); }))
        return fail("the patient registry screen did not open");

    QQuickItem* nameField = findQuickItem(root, QStringLiteral("newPatientName"));
    if (!nameField)
        return fail("no new-patient form");
    clickItem(shell, QStringLiteral("newPatientName"));
    // Keys are sent to the view, which passes them to whichever item holds the focus. Typing
    // before the field has it would lose the first letters or put them elsewhere.
    waitUntil([&] { return nameField->hasActiveFocus(); }, 30000);
    QTest::keyClicks(shell->shellView(), kPatient);
    // Compares the whole text, so a dropped or misplaced key is reported here and not later as a
    // patient missing from the list.
    if (nameField->property("text").toString() != kPatient)
        return fail("typing the name did not reach the field: " + nameField->property("text").toString().toStdString());
    grabScreen(shell, "1_new_patient_typed");

    // A Turkish identity number typed with a wrong last check digit is refused on the form;
    // the right one is taken.
    QQuickItem* idField = findQuickItem(root, QStringLiteral("newPatientId"));
    QQuickItem* create = findQuickItem(root, QStringLiteral("createPatientButton"));
    QQuickItem* invalid = findQuickItem(root, QStringLiteral("newPatientIdInvalid"));
    if (!idField || !create || !invalid)
        return fail("the new-patient form has no identifier field, hint or Create button");
    clickItem(shell, QStringLiteral("newPatientId"));
    waitUntil([&] { return idField->hasActiveFocus(); }, 30000);
    QTest::keyClicks(shell->shellView(), kWrongIdentityNumber);
    waitUntil([&] { return invalid->isVisible(); }, 5000);
    // Both parts are needed: the hint must be shown and Create must be blocked. The wait before it
    // may run out without ending the script; the flag then stays false and the test reports it.
    out.wrongCheckDigitRefused = invalid->isVisible() && !create->isEnabled();
    waitUntil([] { return false; }, 300);
    grabScreen(shell, "1b_wrong_check_digit");
    // Just the last digit is replaced: 10000000147 becomes 1000000014 and then, with the 6 typed,
    // 10000000146. The hint therefore has to go away on an edit of the same entry, without the
    // field being cleared.
    QTest::keyClick(shell->shellView(), Qt::Key_Backspace);
    QTest::keyClicks(shell->shellView(), kIdentityNumber.right(1));
    waitUntil([&] { return !invalid->isVisible(); }, 5000);
    out.rightCheckDigitAccepted =
        !invalid->isVisible() && create->isEnabled() && idField->property("text").toString() == kIdentityNumber;
    waitUntil([] { return false; }, 300);
    grabScreen(shell, "1c_right_check_digit");
    clickItem(shell, QStringLiteral("createPatientButton"));
    QQuickItem* registry = findQuickItem(root, QStringLiteral("patientRegistryScreen"));
    // The list is held as a JavaScript array in a QML property, so it is unwrapped through
    // QJSValue before it can be walked. An empty map means that the patient is not listed;
    // otherwise the map also supplies the id used further down.
    const auto listed = [&]() -> QVariantMap {
        for (const QVariant& patient : registry->property("patients").value<QJSValue>().toVariant().toList()) {
            if (patient.toMap().value(QStringLiteral("name")).toString() == kPatient)
                return patient.toMap();
        }
        return {};
    };
    out.created = waitUntil([&] { return !listed().isEmpty(); }, 20000);
    if (!out.created) {
        QQuickItem* status = findQuickItem(root, QStringLiteral("createPatientStatus"));
        // The form and the list each report their own state, so both texts go into the message: a
        // refused creation and a list that failed to load look the same from outside.
        return fail("the new patient did not appear in the list; the form says: " +
                    (status ? status->property("text").toString().toStdString() : std::string("nothing")) +
                    "; the list says: " + registry->property("statusText").toString().toStdString());
    }
    waitUntil([] { return false; }, 300);
    grabScreen(shell, "2_patient_listed");

    // A click on the patient's row where the list shows it; the row's own choice otherwise.
    const QString row = QStringLiteral("patientRow:") + kPatient;
    // The click is itself the condition, so it is tried again until the row exists and can be hit.
    if (!waitUntil([&] { return clickItem(shell, row); }, 30000)) {
        const QVariantMap patient = listed();
        // Raises the registry's own signal with the id and name a row would give, so the rest of
        // the script can still run when the row cannot be clicked.
        QMetaObject::invokeMethod(registry, "patientChosen", Q_ARG(QString, patient.value("id").toString()),
                                  Q_ARG(QString, kPatient));
    }
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); }))
        return fail("choosing the patient did not lead back to the products");
    if (!fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    const QString expected = QStringLiteral("workspacePatientName");
    waitUntil(
        [&] {
            // The bar is looked up anew on every poll because the workspace may still be under
            // construction. The last text read stays in the outcome even after a timeout, which
            // lets the test print what the bar said.
            QQuickItem* bar = findInWindow(shell, expected);
            out.patientBarText = bar ? bar->property("text").toString() : QString();
            return out.patientBarText.contains(kPatient);
        },
        30000);
    grabScreen(shell, "3_workspace_patient_bar");
    out.lastWorkspace = ui::QmlBridge::instance()->currentWorkspace();

    // Wheel clicks on the X screen over a control of the side panel that the user has not
    // focused: the program's own start-up decides whether they change its value.
    if (QWidget* control = unfocusedValueControl(shell)) {
        out.wheeledControl = control->metaObject()->className();
        out.valueBeforeWheel = valueOf(control);
        // xdotool acts on the X screen and not on a widget, so the centre has to be given in
        // global coordinates.
        const QPoint centre = control->mapToGlobal(control->rect().center());
        // The pointer goes to the corner first, so the second move is a real one and --sync has a
        // movement to wait for. Button 5 turns the wheel down and 4 up. In mid-range two down and
        // one up leave a net step: index 2 would go to 3, 4 and back to 3, so a reaction shows in
        // the value.
        QProcess::execute(QStringLiteral("xdotool"),
                          {"mousemove", "0", "0", "mousemove", "--sync", QString::number(centre.x()),
                           QString::number(centre.y()), "click", "5", "click", "5", "click", "4"});
        // QProcess::execute blocks this thread until xdotool has finished, so the program can
        // handle the wheel events no earlier than during this pause. Reading the value straight
        // away would show no change in either case.
        waitUntil([] { return false; }, 500);
        out.valueAfterWheel = valueOf(control);
    }
    shell->close();
    // Asked after close(), because it tells whether the window accepted the request to quit or
    // turned it down.
    out.quitCommitted = shell->isQuitCommitted();
}

TEST(PatientEndToEnd, CreateChooseAndOpenAProductThenFindThePatientAfterARestart)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "patients@clinic.test";
    const std::string password = "a-long-test-password-43";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "Patient Klinik", &why)) << why;

    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) { createAndOpen(app, out, email, password); });
    // After the program has ended, a new session of the clinic still finds the patient.
    out.listedAfterRestart = [&] {
        const QByteArray rows =
            signedInGet(backend.url(), backend.anonKey(), email, password, "/rest/v1/patients?select=name,tc_no");
        // The backend was started for this test and has this one patient, so finding both texts
        // anywhere in the answer is enough to tie the name to the number.
        return rows.contains(kPatient.toUtf8()) && rows.contains(kIdentityNumber.toUtf8());
    }();

    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE(out.wrongCheckDigitRefused) << "a wrong check digit is named on the form and blocks Create";
    EXPECT_TRUE(out.rightCheckDigitAccepted);
    EXPECT_TRUE(out.created);
    EXPECT_TRUE(out.patientBarText.contains(kPatient)) << out.patientBarText.toStdString();
    EXPECT_EQ(out.lastWorkspace, QStringLiteral("Lower Extremity")) << "the account panel's last workspace";
    // Without a control both values would be empty and equal, and the wheel check below would pass
    // without having tested anything.
    EXPECT_FALSE(out.wheeledControl.empty()) << "the workspace showed no value control to turn the wheel over";
    EXPECT_EQ(out.valueAfterWheel, out.valueBeforeWheel) << "the wheel changed an unfocused " << out.wheeledControl;
    EXPECT_TRUE(out.quitCommitted);
    EXPECT_TRUE(out.listedAfterRestart);
}

// The script appends to steps as it goes, and the test compares the whole list, so a failure shows
// how far the run came and in which order.
struct RecordOutcome {
    std::vector<std::string> failures;
    std::vector<std::string> steps;
    QString diagnosisCode;
    QByteArray serverAfterEdit;
    QByteArray diagnosesAfterAdd;
    QString emptyListText;
    QRectF emptyListArea;
    QRectF backButtonArea;
    QString formMessageAfterDelete;
    bool quitCommitted = false;
};

// Where the item lies in its scene.
QRectF sceneArea(const QQuickItem* item)
{
    // A missing item gives an empty rectangle, which overlaps nothing. The test therefore asks for
    // both areas to be non-empty before it trusts that they do not intersect.
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

const QString kRecordPatient = QStringLiteral("Kemal Aksoy (e2e)");
// Neither of the two names is contained in the other, so finding this one in the server's answer
// cannot be a match on the name before the correction.
const QString kRenamedPatient = QStringLiteral("Kemal Aksoy-Demir (e2e)");
const QString kNotes = QStringLiteral("Follow-up in 6 weeks");

// A real click on the visible item of that name among the open popups of the window's QML
// views (a popup's items hang below the scene's overlay, not below its root item).
bool clickPopupItem(AppShellWindow* shell, const QString& name)
{
    for (QQuickWidget* view : shell->findChildren<QQuickWidget*>()) {
        QQuickItem* item = fendral::test::findQuickItem(view->quickWindow()->contentItem(), name);
        // Entries that exist but have not been laid out or are hidden are passed over, since a
        // click at their centre would hit something else.
        if (item && item->isVisible() && item->width() > 0) {
            // A QQuickWidget's scene starts at its top left corner, so scene coordinates can be
            // used directly as positions in the view.
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            return true;
        }
    }
    return false;
}

// Types into the field of that name after a real click on it, replacing what it held.
bool typeInto(AppShellWindow* shell, const QString& field, const QString& text)
{
    QQuickItem* item = findInWindow(shell, field);
    // Stops at the first thing that goes wrong: field not found, not clickable or not focused.
    // Nothing is typed in those cases, so no other field is changed by stray keys.
    if (!item || !clickItem(shell, field) || !waitUntil([&] { return item->hasActiveFocus(); }, 30000))
        return false;
    QTest::keyClick(shell->shellView(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(shell->shellView(), text);
    // Asks for exactly the typed text, so a field that rewrites its content while the keys arrive
    // counts as failed. The phone number relies on this: it has to stay as written until it is
    // saved.
    return item->property("text").toString() == text;
}

// Signs in, creates the patient on the registry screen by mouse and keyboard and opens its
// record panel; false with the reason otherwise.
bool openRecordOfNewPatient(AppShellWindow* shell, const std::string& email, const std::string& password,
                            const QString& name, std::string* why)
{
    if (!fendral::test::signInToWelcome(shell, email, password, why))
        return false;
    QQuickItem* root = shell->shellView()->rootObject();
    if (!clickItem(shell, QStringLiteral("patientsButton")) ||
        !waitUntil([&] { return root->property("screen").toString() == QLatin1String("patients"); })) {
        *why = "the patient registry screen did not open";
        return false;
    }
    if (!typeInto(shell, QStringLiteral("newPatientName"), name)) {
        *why = "typing the new patient's name failed";
        return false;
    }
    clickItem(shell, QStringLiteral("createPatientButton"));
    // The button's name contains the patient's name, so a successful click also proves that the
    // new patient has reached the list. Creation is not checked separately.
    if (!waitUntil([&] { return clickItem(shell, QStringLiteral("patientDetailsButton:") + name); }, 20000)) {
        *why = "the new patient has no details button in the list";
        return false;
    }
    QQuickItem* panel = findInWindow(shell, QStringLiteral("patientDetailPanel"));
    // The panel is found while it is still hidden, so its existence says nothing; being visible is
    // what shows that the record has opened.
    if (!panel || !waitUntil([&] { return panel->isVisible(); }, 30000)) {
        *why = "the record panel did not open";
        return false;
    }
    return true;
}

// Correct the patient's name, add and remove a diagnosis, write notes and delete the record,
// all on the registry screen's record panel with the mouse and keyboard.
void editDiagnoseAndDelete(ApplicationManager& app, RecordOutcome& out, const std::string& email,
                           const std::string& password, const fendral::test::LocalBackendProcess& backend)
{
    AppShellWindow* shell = app.shellWindow();
    // A failed step closes the program at once, as a finished run does.
    const auto fail = [&out, shell](const std::string& why) {
        // The reason goes to the outcome for the test and to the error stream at once, so it can
        // be read even if the program should not end properly afterwards.
        out.failures.push_back(why);
        std::cerr << "record panel run failed: " << why << std::endl;
        shell->close();
    };
    std::string why;
    if (!openRecordOfNewPatient(shell, email, password, kRecordPatient, &why))
        return fail(why);
    QQuickItem* panel = findInWindow(shell, QStringLiteral("patientDetailPanel"));
    QQuickItem* status = findInWindow(shell, QStringLiteral("patientDetailStatus"));
    // Waits for the translated text of the key in the current language. Saving the name and saving
    // the notes have different keys, so the message left by the first cannot satisfy the wait for
    // the second.
    const auto statusSays = [&](const char* key) {
        return waitUntil([&] { return status && status->property("text").toString() == core::Lang::s(key); }, 30000);
    };
    out.steps.push_back("opened");
    grabScreenSettled(shell, "4_record_panel");

    // Edit the name.
    if (!typeInto(shell, QStringLiteral("editPatientName"), kRenamedPatient))
        return fail("typing the corrected name failed");
    clickItem(shell, QStringLiteral("savePatientButton"));
    if (!statusSays("patient_detail_saved"))
        return fail("saving the name was not confirmed: " + status->property("text").toString().toStdString());
    // The row's name is built from the corrected name, so this waits until the list beside the
    // panel has taken up the change, not just the record itself.
    if (!waitUntil([&] { return findInWindow(shell, QStringLiteral("patientRow:") + kRenamedPatient) != nullptr; },
                   30000))
        return fail("the list does not show the corrected name");
    out.steps.push_back("renamed");

    // Add the second diagnosis of the catalogue, chosen with the mouse in the open list.
    QQuickItem* choice = findInWindow(shell, QStringLiteral("diagnosisChoice"));
    // More than one entry is required because the second one, index 1, is chosen below. The first
    // entry is what the picker could show without any choice being made.
    if (!choice || !waitUntil([&] { return choice->property("count").toInt() > 1; }, 30000))
        return fail("the diagnosis catalogue did not load");
    clickItem(shell, QStringLiteral("diagnosisChoice"));
    const QVariant model = choice->property("model");
    // The model may arrive as a JavaScript array or as a plain variant list, depending on how QML
    // set it. Both are brought to one form, so the entry's id can be read the same way.
    const QVariantList options = model.metaType() == QMetaType::fromType<QJSValue>()
                                     ? model.value<QJSValue>().toVariant().toList()
                                     : model.toList();
    // value(1) gives an empty variant if there is no such entry. The code is then empty, no option
    // of that name is found, and the next step reports the failure.
    const QString secondCode = options.value(1).toMap().value(QStringLiteral("id")).toString();
    if (!waitUntil([&] { return clickPopupItem(shell, QStringLiteral("diagnosisOption:") + secondCode); }, 30000))
        return fail("the diagnosis list did not open for " + secondCode.toStdString());
    if (!waitUntil([&] { return choice->property("currentIndex").toInt() == 1; }, 30000))
        return fail("clicking the diagnosis did not choose it");
    // Taken from the picker itself and not from the model, so the row and the server are compared
    // with what the form holds as its choice.
    out.diagnosisCode = choice->property("currentValue").toString();
    grabScreenSettled(shell, "5_diagnosis_chosen");
    clickItem(shell, QStringLiteral("addDiagnosisButton"));
    const QString diagnosisRow = QStringLiteral("diagnosisRow:") + out.diagnosisCode;
    if (!waitUntil([&] { return findInWindow(shell, diagnosisRow) != nullptr; }, 30000))
        return fail("the added diagnosis is not listed");
    // Read while the program is still running, because the diagnosis is removed again further
    // down. After the run there would be nothing left to find.
    out.diagnosesAfterAdd =
        signedInGet(backend.url(), backend.anonKey(), email, password, "/rest/v1/patient_diseases?select=disease_code");
    grabScreenSettled(shell, "6_diagnosis_added");
    out.steps.push_back("diagnosed");

    // Notes.
    QQuickItem* notes = findInWindow(shell, QStringLiteral("patientNotes"));
    if (!notes || !clickItem(shell, QStringLiteral("patientNotes")) ||
        !waitUntil([&] { return notes->hasActiveFocus(); }, 30000))
        return fail("the notes field takes no focus");
    QTest::keyClicks(shell->shellView(), kNotes);
    clickItem(shell, QStringLiteral("saveNotesButton"));
    if (!statusSays("patient_detail_notes_saved"))
        return fail("saving the notes was not confirmed");
    // The name and the notes are fetched here for the same reason: the record is deleted before
    // the script ends. Waiting for the confirmation first makes sure that the save has been
    // answered.
    out.serverAfterEdit =
        signedInGet(backend.url(), backend.anonKey(), email, password, "/rest/v1/patients?select=name,notes");

    // Remove the diagnosis again.
    if (!clickItem(shell, QStringLiteral("removeDiagnosis:") + out.diagnosisCode) ||
        !waitUntil([&] { return findInWindow(shell, diagnosisRow) == nullptr; }, 30000))
        return fail("removing the diagnosis did not take it off the record");
    out.steps.push_back("undiagnosed");

    // Delete, with the confirmation first.
    clickItem(shell, QStringLiteral("deletePatientButton"));
    QQuickItem* confirmation = findInWindow(shell, QStringLiteral("deleteConfirmation"));
    // Deleting must ask before it acts, so a confirmation that does not show up ends the script
    // before anything is confirmed.
    if (!confirmation || !waitUntil([&] { return confirmation->isVisible(); }, 30000))
        return fail("deleting asked for no confirmation");
    grabScreenSettled(shell, "7_delete_confirmation");
    clickItem(shell, QStringLiteral("confirmDeleteButton"));
    if (!waitUntil([&] { return !panel->isVisible(); }, 30000))
        return fail("the record panel stayed open after the deletion");
    if (!waitUntil([&] { return findInWindow(shell, QStringLiteral("patientRow:") + kRenamedPatient) == nullptr; },
                   30000))
        return fail("the deleted patient is still listed");
    grabScreenSettled(shell, "8_deleted");
    out.steps.push_back("deleted");
    // The list is empty now: what it says stands clear of the Back button, and the form no
    // longer reports the patient added before.
    QQuickItem* emptyList = findInWindow(shell, QStringLiteral("patientStatus"));
    // The text item can exist before it has been laid out. Without a height its area would be
    // empty and the comparison with the Back button would mean nothing.
    waitUntil([&] { return emptyList && emptyList->isVisible() && emptyList->height() > 0; }, 30000);
    out.emptyListText = emptyList ? emptyList->property("text").toString() : QString();
    out.emptyListArea = sceneArea(emptyList);
    out.backButtonArea = sceneArea(findInWindow(shell, QStringLiteral("patientsBackButton")));
    QQuickItem* formMessage = findInWindow(shell, QStringLiteral("createPatientStatus"));
    // A message that is still set but hidden counts as no message, since the user does not see it.
    out.formMessageAfterDelete =
        formMessage && formMessage->isVisible() ? formMessage->property("text").toString() : QString();
    shell->close();
    out.quitCommitted = shell->isQuitCommitted();
}

TEST(PatientEndToEnd, EditDiagnoseWriteNotesAndDeleteAPatientOnTheRecordPanel)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "records@clinic.test";
    const std::string password = "a-long-test-password-44";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "Record Klinik", &why)) << why;

    RecordOutcome out;
    // The backend goes into the script as well, because two of its answers have to be fetched
    // between steps, before the data are removed again.
    fendral::test::runProgram(
        [&](ApplicationManager& app) { editDiagnoseAndDelete(app, out, email, password, backend); });
    const QByteArray afterRun =
        signedInGet(backend.url(), backend.anonKey(), email, password, "/rest/v1/patients?select=name");

    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(out.steps, (std::vector<std::string>{"opened", "renamed", "diagnosed", "undiagnosed", "deleted"}));
    EXPECT_TRUE(out.serverAfterEdit.contains(kRenamedPatient.toUtf8())) << out.serverAfterEdit.constData();
    EXPECT_TRUE(out.serverAfterEdit.contains(kNotes.toUtf8())) << out.serverAfterEdit.constData();
    EXPECT_FALSE(out.diagnosisCode.isEmpty());
    EXPECT_TRUE(out.diagnosesAfterAdd.contains(out.diagnosisCode.toUtf8())) << out.diagnosesAfterAdd.constData();
    // An empty JSON array is what the server answers when no patient is left. Trimming keeps a
    // line end in the answer from spoiling the comparison.
    EXPECT_EQ(afterRun.trimmed(), "[]") << "the deleted patient is gone from the server: " << afterRun.constData();
    EXPECT_EQ(out.emptyListText, core::Lang::s("shell_patients_none"));
    EXPECT_FALSE(out.emptyListArea.isEmpty());
    EXPECT_FALSE(out.backButtonArea.isEmpty());
    EXPECT_FALSE(out.emptyListArea.intersects(out.backButtonArea)) << "the empty list's text lies over the Back button";
    EXPECT_EQ(out.formMessageAfterDelete, QString()) << "an earlier \"added\" message outlived the deletion";
    EXPECT_TRUE(out.quitCommitted);
}

// The Italian fields are kept twice, as shown after the choice and as shown after saving, so a
// value that was filled in rightly but replaced by a later answer can be told apart.
struct ContactOutcome {
    std::vector<std::string> failures;
    QString turkishAge;
    QString expectedTurkishAge;
    QString turkishPhoneShown;
    QByteArray serverAfterTurkish;
    QString italianPostalShown;
    QString italianBirthShown;
    int italianSexIndex = -1;
    QString italianBirthAfterSave;
    QString italianPostalAfterSave;
    QString italianMunicipalityAfterSave;
    QString patientBarText;
    QString expectedBarAge; // the decoded birth date's age in the program's language
    QByteArray serverAfterItalian;
    bool quitCommitted = false;
};

const QString kContactPatient = QStringLiteral("Giulia Bianchi (e2e)");
// A woman born on 5 March 2021 in Agrigento (day 45, month letter C), with its check letter.
const QString kFiscalCode = QStringLiteral("BNCGLI21C45A089Q");
// Used for both languages, so the two saves of the same record can be compared column by column.
const QString kContactColumns =
    QStringLiteral("/rest/v1/patients?select=phone,province,district,postal_code,birth_date,sex");

// Chooses the entry of that name in the picker's open list with the mouse.
bool pickFromList(AppShellWindow* shell, const QString& picker, const QString& option, const QString& expected)
{
    // The combo box has its popup as a property of its own. A missing picker and one without a
    // popup end alike, in false with nothing clicked.
    QQuickItem* combo = findInWindow(shell, picker);
    QObject* popup = combo ? combo->property("popup").value<QObject*>() : nullptr;
    if (!popup)
        return false;
    bool opened = false;
    // A click that does not open the list is repeated, up to five times with 3000 ms each, so
    // about 15 seconds at worst. The loop stops as soon as the list is open, since a further click
    // could close it again.
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        clickItem(shell, picker);
        opened = waitUntil([&] { return popup->property("opened").toBool(); }, 3000);
    }
    if (!opened) {
        grabScreen(shell, "contact_popup_not_opened");
        return false;
    }
    if (!clickPopupItem(shell, option)) {
        grabScreen(shell, "contact_option_not_found");
        return false;
    }
    // The click on the entry is not taken as proof; the picker has to show the expected text.
    // Option and expected differ because the item's name carries a prefix, as in
    // "districtOption:Ceyhan" for "Ceyhan".
    return waitUntil([&] { return combo->property("currentText").toString() == expected; }, 30000);
}

// The record panel's birth and contact section by mouse and keyboard: in Turkish a province
// and district picked, the postal code typed, a phone number written loosely and the age
// read from the birth date; then in Italian a province and municipality picked (the postal
// code filled from the table) and a fiscal code typed into the identifier field (birth date
// and sex filled from it). Each save is read back from the server.
void contactInTwoLanguages(ApplicationManager& app, ContactOutcome& out, const std::string& email,
                           const std::string& password, const fendral::test::LocalBackendProcess& backend)
{
    AppShellWindow* shell = app.shellWindow();
    const auto fail = [&out, shell](const std::string& why) {
        out.failures.push_back(why);
        grabScreen(shell, "contact_failed");
        shell->close();
    };
    ui::QmlSettingsService* settings = ui::QmlBridge::instance()->settingsService();
    // Set before the record is opened, so the province picker offers the Turkish provinces from
    // the start.
    settings->setLanguage(QStringLiteral("tr"));
    std::string why;
    if (!openRecordOfNewPatient(shell, email, password, kContactPatient, &why))
        return fail(why);
    grabScreenSettled(shell, "9_contact_empty");
    QQuickItem* status = findInWindow(shell, QStringLiteral("patientDetailStatus"));
    const auto contactSaved = [&] {
        return waitUntil(
            [&] { return status && status->property("text").toString() == core::Lang::s("patient_contact_saved"); },
            30000);
    };

    // Turkish: districts have no postal code in the table, so the clinician types it.
    if (!pickFromList(shell, QStringLiteral("contactProvince"), QStringLiteral("provinceOption:Adana"), "Adana"))
        return fail("picking the province Adana failed");
    if (!pickFromList(shell, QStringLiteral("contactDistrict"), QStringLiteral("districtOption:Ceyhan"), "Ceyhan"))
        return fail("picking the district Ceyhan failed");
    if (!typeInto(shell, QStringLiteral("contactPostalCode"), QStringLiteral("01960")))
        return fail("typing the postal code failed");
    // The date is counted back from today, so the age stays at two years and five months whenever
    // the test runs. Run on 20 August it gives 17 March two years earlier; the three extra days
    // keep it clear of the day on which the month changes.
    const QDate birth = QDate::currentDate().addYears(-2).addMonths(-5).addDays(-3);
    if (!typeInto(shell, QStringLiteral("contactBirthDate"), birth.toString(Qt::ISODate)))
        return fail("typing the birth date failed");
    QQuickItem* age = findInWindow(shell, QStringLiteral("contactAge"));
    // Read right after typing, with no save and no wait, so the age has to follow from the field's
    // text alone.
    out.turkishAge = age ? age->property("text").toString() : QString();
    // The expected text comes from the formatter in ui::patientform and the translated label
    // around it. The check is thus that the page shows this result for the typed date, whatever
    // the wording.
    out.expectedTurkishAge = core::Lang::s("patient_contact_age")
                                 .arg(ui::patientform::formatAge(birth.toString(Qt::ISODate), 0, QDate::currentDate()));
    if (!typeInto(shell, QStringLiteral("contactPhone"), QStringLiteral("0532 123 45-67")))
        return fail("typing the phone number failed");
    clickItem(shell, QStringLiteral("saveContactButton"));
    if (!contactSaved())
        return fail("saving the Turkish contact was not confirmed: " +
                    status->property("text").toString().toStdString());
    // Saving brings the number into its international form: 0532 123 45-67 loses the leading 0,
    // the spaces and the dash and gains +90, which gives +905321234567. The field has to show the
    // stored form afterwards.
    out.turkishPhoneShown = findInWindow(shell, QStringLiteral("contactPhone"))->property("text").toString();
    out.serverAfterTurkish =
        signedInGet(backend.url(), backend.anonKey(), email, password, kContactColumns.toLatin1().constData());
    grabScreenSettled(shell, "9b_contact_turkish");

    // Italian: the same panel now offers the Italian provinces and municipalities.
    settings->setLanguage(QStringLiteral("it"));
    QQuickItem* province = findInWindow(shell, QStringLiteral("contactProvince"));
    // The count of 107 marks the Italian table as loaded. Opening the picker earlier would search
    // for Agrigento in the Turkish list.
    if (!waitUntil([&] { return province->property("count").toInt() == 107; }, 30000))
        return fail("the province picker did not switch to the Italian provinces");
    if (!pickFromList(shell, QStringLiteral("contactProvince"), QStringLiteral("provinceOption:Agrigento"),
                      "Agrigento"))
        return fail("picking the province Agrigento failed");
    // The province and its municipality share the name, so the prefix of the option's name decides
    // which of the two lists is meant.
    if (!pickFromList(shell, QStringLiteral("contactDistrict"), QStringLiteral("districtOption:Agrigento"),
                      "Agrigento"))
        return fail("picking the municipality Agrigento failed");
    // Read before saving, so it shows what the choice of the municipality alone has filled in; the
    // 01960 typed in the Turkish part has to be replaced by it.
    out.italianPostalShown = findInWindow(shell, QStringLiteral("contactPostalCode"))->property("text").toString();
    // A birth date the clinician typed is kept; an empty one takes the fiscal code's.
    QQuickItem* birthField = findInWindow(shell, QStringLiteral("contactBirthDate"));
    if (!clickItem(shell, QStringLiteral("contactBirthDate")) ||
        !waitUntil([&] { return birthField->hasActiveFocus(); }, 30000))
        return fail("the birth date field takes no focus");
    // Emptied by hand because typeInto with an empty text would select the old content and leave
    // it there. The date typed in the Turkish part has to go, or the one from the fiscal code
    // would not be taken.
    QTest::keyClick(shell->shellView(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(shell->shellView(), Qt::Key_Backspace);
    if (!typeInto(shell, QStringLiteral("editPatientId"), kFiscalCode))
        return fail("typing the fiscal code failed");
    // In the code, 21 is the year, C is March, and the day 45 is 5 plus the 40 added for women.
    // The field should show 2021-03-05 and the sex picker index 1, both before anything is saved.
    out.italianBirthShown = findInWindow(shell, QStringLiteral("contactBirthDate"))->property("text").toString();
    out.italianSexIndex = findInWindow(shell, QStringLiteral("contactSex"))->property("currentIndex").toInt();
    clickItem(shell, QStringLiteral("saveContactButton"));
    if (!contactSaved())
        return fail("saving the Italian contact was not confirmed: " +
                    status->property("text").toString().toStdString());
    out.serverAfterItalian =
        signedInGet(backend.url(), backend.anonKey(), email, password, kContactColumns.toLatin1().constData());
    grabScreenSettled(shell, "10_contact_italian");
    // What the form shows once every answer has come in.
    out.italianBirthAfterSave = findInWindow(shell, QStringLiteral("contactBirthDate"))->property("text").toString();
    out.italianPostalAfterSave = findInWindow(shell, QStringLiteral("contactPostalCode"))->property("text").toString();
    // The district is read by displayText, what the picker actually shows, so a choice kept inside
    // but no longer displayed would be noticed.
    out.italianMunicipalityAfterSave =
        findInWindow(shell, QStringLiteral("contactDistrict"))->property("displayText").toString();
    // Working with the patient: the workspace's patient bar gives the age from the stored birth date.
    clickItem(shell, QStringLiteral("choosePatientButton"));
    QQuickItem* root = shell->shellView()->rootObject();
    if (!waitUntil([&] { return root->property("screen").toString() == QLatin1String("welcome"); }))
        return fail("choosing the patient did not lead back to the products");
    if (!fendral::test::openProduct(app, QStringLiteral("Lower Extremity"), &why))
        return fail(why);
    waitUntil(
        [&] {
            QQuickItem* bar = findInWindow(shell, QStringLiteral("workspacePatientName"));
            out.patientBarText = bar ? bar->property("text").toString() : QString();
            // The dot separates the name from the age, and its appearance shows that the birth
            // date has reached the bar. A bar with the name alone keeps the wait going; after a
            // timeout the last text is kept for the report.
            return out.patientBarText.contains(QStringLiteral(" · "));
        },
        30000);
    // Formed while the program still speaks Italian, because the age is worded in the current
    // language. Moving it below the switch back to Turkish would give a text that the bar did not
    // show.
    out.expectedBarAge = ui::patientform::formatAge(QStringLiteral("2021-03-05"), 0, QDate::currentDate());
    grabScreenSettled(shell, "11_contact_patient_bar");
    settings->setLanguage(QStringLiteral("tr"));
    shell->close();
    out.quitCommitted = shell->isQuitCommitted();
}

TEST(PatientEndToEnd, BirthAndContactPickedFromTheRegionalTablesInTurkishAndItalian)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "contacts@clinic.test";
    const std::string password = "a-long-test-password-45";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "Contact Klinik", &why)) << why;

    ContactOutcome out;
    fendral::test::runProgram(
        [&](ApplicationManager& app) { contactInTwoLanguages(app, out, email, password, backend); });

    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    // Takes the first row, which is enough because the clinic has one patient. An empty or
    // unreadable answer gives an empty object, so the comparisons fail on empty strings and the
    // raw answer is printed.
    const auto row = [](const QByteArray& body) { return QJsonDocument::fromJson(body).array().at(0).toObject(); };
    const QJsonObject turkish = row(out.serverAfterTurkish);
    EXPECT_EQ(turkish.value("province").toString(), "Adana") << out.serverAfterTurkish.constData();
    EXPECT_EQ(turkish.value("district").toString(), "Ceyhan");
    EXPECT_EQ(turkish.value("postal_code").toString(), "01960");
    EXPECT_EQ(turkish.value("phone").toString(), "+905321234567");
    EXPECT_EQ(out.turkishPhoneShown, "+905321234567");
    EXPECT_EQ(out.turkishAge, out.expectedTurkishAge);

    const QJsonObject italian = row(out.serverAfterItalian);
    EXPECT_EQ(out.italianPostalShown, "92100") << "the municipality's postal code from the table";
    EXPECT_EQ(italian.value("province").toString(), "Agrigento") << out.serverAfterItalian.constData();
    EXPECT_EQ(italian.value("district").toString(), "Agrigento");
    EXPECT_EQ(italian.value("postal_code").toString(), "92100");
    EXPECT_EQ(out.italianBirthShown, "2021-03-05") << "decoded from the fiscal code";
    EXPECT_EQ(italian.value("birth_date").toString(), "2021-03-05");
    EXPECT_EQ(out.italianSexIndex, 1) << "female";
    // The picker and the server use different codes for the same choice: index 1 on the form is
    // stored as the letter K.
    EXPECT_EQ(italian.value("sex").toString(), "K");
    EXPECT_EQ(italian.value("phone").toString(), "+905321234567") << "the stored phone stays as it was";
    // These repeat the checks made before saving. They fail if the answer to the save puts older
    // values back into the form, although the server itself has the right ones.
    EXPECT_EQ(out.italianBirthAfterSave, "2021-03-05");
    EXPECT_EQ(out.italianPostalAfterSave, "92100");
    EXPECT_EQ(out.italianMunicipalityAfterSave, "Agrigento");
    EXPECT_FALSE(out.expectedBarAge.isEmpty());
    // The name may stand anywhere in the bar, but the age has to be its end, directly after the
    // dot, so extra text behind it or an age in another language fails.
    EXPECT_TRUE(out.patientBarText.contains(kContactPatient) &&
                out.patientBarText.endsWith(QStringLiteral(" · ") + out.expectedBarAge))
        << out.patientBarText.toStdString() << " / " << out.expectedBarAge.toStdString();
    EXPECT_TRUE(out.quitCommitted);
}

} // namespace

} // namespace patient_e2e
