/*
 * Runs the patient record dialog with its real QML form and checks the CranialPatientDemographics
 * that comes out of it. A record, or the registry's current patient, fills the form. A test then
 * edits fields by object name and clicks Save, or calls doAccept with plain strings and so passes
 * by the form's own checks. Settings, patient registry and training mode are shared by the whole
 * process, so the fixture resets them before each test. It also collects Qt's messages, and a QML
 * warning during a test fails that test. The merge of a record with the current patient is tested
 * alone, without a window.
 */
#include "ui/dialogs/CranialPatientRecordDialog.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// Shared setup and helpers for tests that show the dialog. The helpers are static and keep nothing
// between calls; the one piece of fixture state is the message handler to put back.
class CranialRecordDialogTest : public ::testing::Test {
protected:
    // The order matters: the application exists before anything else is touched, and the settings
    // are emptied before language and unit are written. The message list is cleared and the
    // collecting handler installed last, so what the setup itself prints is not charged to the
    // form.
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage("en");
        QmlBridge::instance()->settingsService()->setMeasurementUnit("mm");
        // The registry outlives each test, and a patient left in it would prefill the next form.
        QmlPatientRegistry::instance()->clearCurrentPatient();
        tutorial::setTrainingMode(false);
        fendral::test::collectedQtMessages().clear();
        previousHandler_ = qInstallMessageHandler(fendral::test::collectQtMessage);
    }
    void TearDown() override
    {
        // The handler goes back first, so nothing printed while the checks below run is added to
        // the list.
        qInstallMessageHandler(previousHandler_);
        QStringList warnings = fendral::test::collectedQtMessages();
        // This message is about the machine's environment and says nothing of the form, so it must
        // not fail a test.
        warnings.removeIf([](const QString& message) { return message.contains("XDG_RUNTIME_DIR"); });
        EXPECT_TRUE(warnings.isEmpty()) << "the form warned: " << warnings.join("\n").toStdString();
        // One test switches to inches, which would change how later tests' circumferences are
        // read.
        QmlBridge::instance()->settingsService()->setMeasurementUnit("mm");
        tutorial::setTrainingMode(false);
    }

    // The dialog shown (not run modally), its form loaded.
    static std::unique_ptr<CranialPatientRecordDialog> open(const CranialPatientDemographics* existing = nullptr,
                                                            PatientRecordForm form = PatientRecordForm::Cranial)
    {
        // The dialog has no parent, so the returned pointer is its sole owner. The existing record
        // is passed on as a pointer, which may be null for a dialog without one.
        auto dialog = std::make_unique<CranialPatientRecordDialog>(nullptr, existing, form);
        dialog->resize(900, 900);
        dialog->show();
        // EXPECT is used here because the ASSERT macros return without a value and cannot stand in
        // a function that returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), 30000));
        EXPECT_EQ(dialog->view()->status(), QQuickWidget::Ready);
        return dialog;
    }

    // Finds a form item by its object name. An unknown name records a failure and gives null,
    // which setText and clickSave check before they go on.
    static QQuickItem* item(CranialPatientRecordDialog& dialog, const char* name)
    {
        QQuickItem* found = fendral::test::findQuickItem(dialog.view()->rootObject(), QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Writes the text property directly instead of sending keys, so any value can be put in at
    // once, including one like "31.02.2026" that the form has to refuse on Save.
    static void setText(CranialPatientRecordDialog& dialog, const char* field, const QString& text)
    {
        if (QQuickItem* found = item(dialog, field))
            found->setProperty("text", text);
    }

    // A real click on Save; true when the dialog was accepted within the time. A refusal is
    // checked with a short time, an acceptance with a long one.
    static bool clickSave(CranialPatientRecordDialog& dialog, int timeoutMs = 30000)
    {
        // The button is looked up by the same kind of name as the fields; without it the click
        // counts as refused, next to the failure that item has recorded.
        QQuickItem* save = item(dialog, "tutorial.cranialReport.patientSaveBtn");
        if (!save)
            return false;
        // The click needs a point in the view, so the button's centre is mapped from its own
        // coordinates to those of the scene.
        const QPointF centre = save->mapToScene(QPointF(save->width() / 2, save->height() / 2));
        QTest::mouseClick(dialog.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        // The class has its own result(), which returns the record, so the dialog code must be
        // asked for as QDialog::result(). That code is 0, the same as Rejected, until the dialog
        // is accepted. False therefore means "not accepted in time", and a refusal costs the full
        // timeout. Once accepted the code stays, so a second click on the same dialog would prove
        // nothing.
        return fendral::test::waitUntil([&] { return dialog.QDialog::result() == QDialog::Accepted; }, timeoutMs);
    }

    // A record with a recognisable value in each field it sets, so that a field lost on the way
    // shows up. The hours and the circumference have a fraction to make the decimal separator
    // visible, and the birth day 14 cannot pass for a month if day and month are swapped.
    static CranialPatientDemographics markedRecord()
    {
        CranialPatientDemographics record;
        record.fullName = QStringLiteral("Ada Kaya");
        record.birthDate = QDate(2025, 3, 14);
        record.gender = QStringLiteral("Kadın");
        record.evalDate = QDate(2026, 1, 2);
        record.treatmentLabel = QStringLiteral("helmet");
        record.helmetStartDate = QDate(2025, 12, 1);
        record.helmetDailyHours = 22.5;
        record.helmetRulerRequested = true;
        record.tapeOfcCm = 41.5;
        record.anonymised = true;
        record.pseudonymId = QStringLiteral("PX-0042");
        return record;
    }

private:
    // The handler that was active before SetUp; TearDown installs it again.
    QtMessageHandler previousHandler_ = nullptr;
};

} // namespace

// Checks the merge rule row by row: outside training the patient fills what the record leaves
// empty, in training the record comes back untouched.
TEST(CranialRecordPrefill, FillsOnlyGapsFromTheCurrentPatientOutsideTraining)
{
    CranialPatientDemographics current;
    current.fullName = QStringLiteral("Current Patient");
    current.birthDate = QDate(2024, 5, 6);
    current.gender = QStringLiteral("Erkek");
    current.doctorName = QStringLiteral("Dr. Demir");
    current.diagnosis = QStringLiteral("plagiocephaly");

    // This record has a name, no birth date and a doctor made of blanks only. The circumference is
    // a value that the current patient above does not set.
    CranialPatientDemographics named;
    named.fullName = QStringLiteral("Given Name");
    named.doctorName = QStringLiteral("  ");
    named.tapeOfcCm = 44;

    // One row: the inputs, then the three fields expected. A null record stands for a form opened
    // without one.
    struct Case {
        const char* what;
        const CranialPatientDemographics* existing;
        bool training;
        QString name;
        QDate birth;
        QString doctor;
    };
    // In the second row the name is there and stays "Given Name", the missing birth date becomes 6
    // May 2024, and the doctor of two blanks counts as a gap and becomes "Dr. Demir". In the last
    // row the same record keeps its invalid date and its two blanks, because training takes
    // nothing from the patient.
    const Case cases[] = {
        {"no record", nullptr, false, "Current Patient", QDate(2024, 5, 6), "Dr. Demir"},
        {"a name, no birth date, a blank doctor", &named, false, "Given Name", QDate(2024, 5, 6), "Dr. Demir"},
        {"training, no record", nullptr, true, "", QDate(), ""},
        {"training keeps the record as it is", &named, true, "Given Name", QDate(), "  "},
    };
    for (const Case& c : cases) {
        const CranialPatientDemographics prefill =
            CranialPatientRecordDialog::buildPrefill(c.existing, current, c.training);
        // An empty and a null QString compare equal, so the training row without a record matches
        // in either form.
        EXPECT_EQ(prefill.fullName, c.name) << c.what;
        EXPECT_EQ(prefill.birthDate, c.birth) << c.what;
        EXPECT_EQ(prefill.doctorName, c.doctor) << c.what;
        // Without a record there is no circumference to keep, so the check is left to the rows
        // that have one.
        if (c.existing)
            EXPECT_EQ(prefill.tapeOfcCm, 44) << c.what << ": fields the patient does not have stay";
    }
}

// Two rounds through the form without an edit: what the first dialog returns is the second one's
// input, so a field dropped on either the way in or the way out is noticed.
TEST_F(CranialRecordDialogTest, AnonymisationAndTreatmentFieldsSurviveSavingAndReopening)
{
    const CranialPatientDemographics marked = markedRecord();
    auto first = open(&marked);
    EXPECT_EQ(item(*first, "cranialRecordTreatmentLabel")->property("text").toString(), "helmet");
    // The helmet start is written with dots even in English, while the evaluation date of the same
    // form is shown with slashes.
    EXPECT_EQ(item(*first, "cranialRecordHelmetStart")->property("text").toString(), "01.12.2025");
    // The remaining checks read the accepted record, so the test ends here if Save was refused.
    ASSERT_TRUE(clickSave(*first));
    // A copy of its own, which the second dialog is then opened with.
    const CranialPatientDemographics saved = first->result();
    EXPECT_TRUE(saved.anonymised);
    EXPECT_EQ(saved.pseudonymId, "PX-0042");
    EXPECT_EQ(saved.fullName, "Ada Kaya");
    EXPECT_EQ(saved.birthDate, QDate(2025, 3, 14)) << "the English display date is normalised before parsing";
    EXPECT_EQ(saved.gender, "Kadın");
    EXPECT_EQ(saved.evalDate, QDate(2026, 1, 2));
    EXPECT_EQ(saved.treatmentLabel, "helmet");
    EXPECT_EQ(saved.helmetStartDate, QDate(2025, 12, 1));
    EXPECT_DOUBLE_EQ(saved.helmetDailyHours, 22.5);
    EXPECT_TRUE(saved.helmetRulerRequested);
    EXPECT_DOUBLE_EQ(saved.tapeOfcCm, 41.5);

    // The report flow hands the accepted record back the next time.
    auto second = open(&saved);
    ASSERT_TRUE(clickSave(*second));
    // These three are enough for the second round: the mark, the pseudonym that belongs to it, and
    // a number that has been formatted and parsed twice.
    EXPECT_TRUE(second->result().anonymised);
    EXPECT_EQ(second->result().pseudonymId, "PX-0042");
    EXPECT_DOUBLE_EQ(second->result().tapeOfcCm, 41.5);
}

// The numbers a record brings are shown with the language's decimal separator and read back
// as the same values.
TEST_F(CranialRecordDialogTest, PrefilledHoursAndCircumferenceUseTheLanguagesDecimalSeparator)
{
    const CranialPatientDemographics marked = markedRecord();
    // Italian and Turkish write 22.5 as "22,5", English keeps the point. The parsed value has to
    // be 22.5 in all three.
    const struct {
        const char* language;
        const char* hours;
        const char* tape;
    } cases[] = {{"it", "22,5", "41,5"}, {"tr", "22,5", "41,5"}, {"en", "22.5", "41.5"}};
    for (const auto& c : cases) {
        // The language is set before the dialog is opened, and each language gets a new dialog,
        // since the prefilled texts are made for the language in force.
        QmlBridge::instance()->settingsService()->setLanguage(c.language);
        auto dialog = open(&marked);
        EXPECT_EQ(item(*dialog, "cranialRecordHelmetHours")->property("text").toString(), c.hours) << c.language;
        EXPECT_EQ(item(*dialog, "cranialRecordTapeOfc")->property("text").toString(), c.tape) << c.language;
        ASSERT_TRUE(clickSave(*dialog)) << c.language;
        EXPECT_DOUBLE_EQ(dialog->result().helmetDailyHours, 22.5) << c.language;
        EXPECT_DOUBLE_EQ(dialog->result().tapeOfcCm, 41.5) << c.language;
    }
}

// The brace form: no helmet treatment or tape circumference, its own title, and a sex the brace
// record brings shown as given (not changeable); without one the sex is asked as usual.
TEST_F(CranialRecordDialogTest, TheBraceFormLeavesOutTheHelmetFieldsAndKeepsTheGivenSex)
{
    // Only the sex is set, so the name still has to be entered before Save can succeed.
    CranialPatientDemographics known;
    known.gender = recordSexMale();
    auto brace = open(&known, PatientRecordForm::Brace);
    // The fields still exist in the brace form and are found by name; they are merely not visible.
    for (const char* helmetField : {"cranialRecordTreatmentLabel", "cranialRecordHelmetStart",
                                    "cranialRecordHelmetRuler", "cranialRecordTapeOfc"})
        EXPECT_FALSE(item(*brace, helmetField)->isVisible()) << helmetField;
    EXPECT_EQ(brace->windowTitle(), core::Lang::s("scs_report_patient_form_title"));
    QQuickItem* sex = item(*brace, "cranialRecordGender");
    EXPECT_FALSE(sex->isEnabled());
    // Index 0 is the male entry and index 1 the female one, as the test of invalid fields uses it.
    EXPECT_EQ(sex->property("currentIndex").toInt(), 0) << "the male entry";
    setText(*brace, "tutorial.cranialReport.patientNameInput", "Ece Demir");
    ASSERT_TRUE(clickSave(*brace));
    // A disabled selector must still hand its value to the record.
    EXPECT_EQ(brace->result().gender, recordSexMale());

    // Without a record the sex is unknown, so the selector is open. The name is filled in below so
    // that it cannot be the cause of the refusal.
    auto asked = open(nullptr, PatientRecordForm::Brace);
    EXPECT_TRUE(item(*asked, "cranialRecordGender")->isEnabled()) << "an unknown sex is asked";
    setText(*asked, "tutorial.cranialReport.patientNameInput", "Ece Demir");
    EXPECT_FALSE(clickSave(*asked, 1000)) << "the sex is still required";

    // The same record in the default form shows that the lock comes from the brace form and not
    // from the record having a sex.
    auto cranial = open(&known);
    EXPECT_TRUE(item(*cranial, "cranialRecordGender")->isEnabled()) << "the cranial form asks it as always";
    EXPECT_TRUE(item(*cranial, "cranialRecordTapeOfc")->isVisible());
    EXPECT_EQ(cranial->windowTitle(), core::Lang::s("cranial_rec_hasta_bilgileri_kranial_rapor"));
}

// One dialog is refused and then corrected, which also shows that a refusal leaves it open and
// usable.
TEST_F(CranialRecordDialogTest, InvalidFieldsKeepSaveRefusedAndNameThemselves)
{
    auto dialog = open();
    EXPECT_EQ(item(*dialog, "tutorial.cranialReport.patientNameInput")->property("text").toString(), "");
    // A new record starts with today's date, in the order and with the slashes of the English
    // form.
    EXPECT_EQ(item(*dialog, "cranialRecordEvalDate")->property("text").toString(),
              QDate::currentDate().toString("dd/MM/yyyy"));
    setText(*dialog, "tutorial.cranialReport.patientNameInput", "Bo");
    // Index 1 is saved as "Kadın", which is checked at the end.
    item(*dialog, "cranialRecordGender")->setProperty("currentIndex", 1);
    setText(*dialog, "cranialRecordEvalDate", "31.02.2026");
    EXPECT_FALSE(clickSave(*dialog, 1000)) << "31 February is no date";
    const QString summary = item(*dialog, "tutorial.cranialReport.missingSummary")->property("text").toString();
    EXPECT_TRUE(summary.contains("Evaluation date")) << summary.toStdString();
    // The name was filled in, so the summary must list what is wrong and not every required field.
    EXPECT_FALSE(summary.contains("Full name")) << summary.toStdString();

    setText(*dialog, "cranialRecordEvalDate", "");
    // A comma is accepted on input even though the language is English, where prefilled numbers
    // have a point: "7,5" becomes 7.5.
    setText(*dialog, "cranialRecordHelmetHours", "7,5");
    ASSERT_TRUE(clickSave(*dialog));
    EXPECT_EQ(dialog->result().evalDate, QDate::currentDate()) << "an empty evaluation date is today";
    EXPECT_DOUBLE_EQ(dialog->result().helmetDailyHours, 7.5);
    EXPECT_EQ(dialog->result().gender, "Kadın");
    EXPECT_FALSE(dialog->result().anonymised);
}

// The unit setting decides how the typed number is read, while the record holds centimetres
// whatever the unit.
TEST_F(CranialRecordDialogTest, TapeCircumferenceInInchesIsSentInCentimetres)
{
    // Set before the dialog is opened, so the form starts out in inches.
    QmlBridge::instance()->settingsService()->setMeasurementUnit("in");
    auto dialog = open();
    setText(*dialog, "tutorial.cranialReport.patientNameInput", "Bo");
    item(*dialog, "cranialRecordGender")->setProperty("currentIndex", 0);
    setText(*dialog, "cranialRecordTapeOfc", "11");
    EXPECT_FALSE(clickSave(*dialog, 1000)) << "11 in is 27.94 cm, below the range";
    // 15 in times 2.54 is 38.1 cm, which is within the range and is what the record must hold.
    setText(*dialog, "cranialRecordTapeOfc", "15");
    ASSERT_TRUE(clickSave(*dialog));
    EXPECT_DOUBLE_EQ(dialog->result().tapeOfcCm, 38.1);
}

// Compares the two ways out of the dialog by what they leave in the stored settings and in the
// record.
TEST_F(CranialRecordDialogTest, AcceptingRemembersTheClinicAndRejectingTouchesNothing)
{
    // A name of blanks only and a logo path are stored beforehand, so that a change by either way
    // out can be seen.
    QSettings().setValue("report/clinicName", "   ");
    QSettings().setValue("report/clinicLogoPath", "/logos/clinic.png");
    {
        // The block destroys the rejected dialog before the second one is opened on the same
        // settings.
        auto dialog = open();
        EXPECT_EQ(dialog->property("prefillClinicLogoPath").toString(), "/logos/clinic.png");
        QMetaObject::invokeMethod(dialog.get(), "doReject");
        EXPECT_EQ(dialog->QDialog::result(), QDialog::Rejected);
        EXPECT_TRUE(dialog->result().fullName.isEmpty());
        // The value -1 marks a number that was not given.
        EXPECT_EQ(dialog->result().tapeOfcCm, -1);
        EXPECT_EQ(QSettings().value("report/clinicLogoPath").toString(), "/logos/clinic.png");
    }
    auto dialog = open();
    QMetaObject::invokeMethod(dialog.get(), "clearClinicLogo");
    EXPECT_EQ(dialog->property("prefillClinicLogoPath").toString(), "");
    // Called directly, so values reach it that the form would have refused or normalised: an
    // unpadded date, 25 hours and 61 cm. None of them stops the accept; each one is dropped by
    // itself, as the checks below show.
    dialog->doAccept(" Ada ", "1.1.2020", "Erkek", "", "", "", "", "  Klinik Nord ",
                     dialog->property("prefillClinicLogoPath").toString(), "", "", "25", false, "61");
    // The blanks around the clinic name are removed before it is stored, unlike those around the
    // patient's name.
    EXPECT_EQ(QSettings().value("report/clinicName").toString(), "Klinik Nord");
    // A removed logo is stored as an empty path. The key has to remain, because contains() is what
    // tells a removed logo from one that was never chosen.
    EXPECT_TRUE(QSettings().contains("report/clinicLogoPath"));
    EXPECT_EQ(QSettings().value("report/clinicLogoPath").toString(), "");
    EXPECT_EQ(dialog->result().fullName, " Ada ") << "names are taken as given";
    // "1.1.2020" lacks the leading zeros of "01.01.2020", so the birth date stays null.
    EXPECT_EQ(dialog->result().birthDate, QDate()) << "only the form's normalised dates parse";
    EXPECT_EQ(dialog->result().helmetDailyHours, -1) << "25 hours a day";
    EXPECT_EQ(dialog->result().tapeOfcCm, -1) << "61 cm";
}

// The patient's coded diagnoses reach the saved record with their names, so the report names
// them in its own language; the text shown is the names.
TEST_F(CranialRecordDialogTest, ThePatientsCodedDiagnosesStayWithTheSavedRecord)
{
    QmlPatientRegistry* registry = QmlPatientRegistry::instance();
    // The patient as the registry takes it: the diagnoses are a list of maps, each with a code
    // under "kod" and a name under "ad".
    registry->setCurrentPatient({{"id", "p-coded"},
                                 {"ad", "Ada Kaya"},
                                 {"tanilar", QVariantList{QVariantMap{{"kod", "plagiocephaly"},
                                                                      {"ad", "Positional plagiocephaly"}}}}});
    auto dialog = open();
    EXPECT_EQ(dialog->property("prefillDiagnosis").toString(), "Positional plagiocephaly");
    // Only the name of the diagnosis is handed over as text. The code expected below is not among
    // the arguments, so the dialog has to bring it from the current patient.
    dialog->doAccept("Ada Kaya", "14.03.2025", QString::fromUtf8("Kadın"), "", "Positional plagiocephaly", "",
                     "02.01.2026", "", "", "", "", "", false, "");
    ASSERT_EQ(dialog->QDialog::result(), QDialog::Accepted);
    EXPECT_EQ(dialog->result().diagnosisCodes, QStringList{"plagiocephaly"});
    EXPECT_EQ(dialog->result().diagnosisNames, QStringList{"Positional plagiocephaly"});
    // The registry goes on after the test, so the coded patient is taken out again.
    registry->setCurrentPatient({});
}

// Three dialogs in a row, all opened without a record: what the second shows comes from the first
// one's accept, and the third has another current patient.
TEST_F(CranialRecordDialogTest, TheNextReportOfAPatientStartsFromItsLastRecordAndAnotherPatientsNever)
{
    QmlPatientRegistry* registry = QmlPatientRegistry::instance();
    registry->setCurrentPatient({{"id", "p-ada"}, {"ad", "Ada Kaya"}});
    {
        auto first = open();
        // The starting point: nothing is known of this patient beyond the name, so later values
        // can only come from the accept below.
        EXPECT_EQ(first->property("prefillBirthDate").toString(), "");
        first->doAccept("Ada Kaya", "14.03.2025", QString::fromUtf8("Kadın"), "Dr. Demir", "Positional plagiocephaly",
                        "", "02.01.2026", "Klinik", "", "", "", "", false, "43.1");
        ASSERT_EQ(first->QDialog::result(), QDialog::Accepted);
    }
    {
        auto again = open();
        // Handed over as "14.03.2025" and shown as "14/03/2025": the date is kept as a date and
        // formatted again for the language.
        EXPECT_EQ(again->property("prefillBirthDate").toString(), "14/03/2025");
        EXPECT_EQ(again->property("prefillGender").toString(), QString::fromUtf8("Kadın"));
        EXPECT_EQ(again->property("prefillDoctorName").toString(), "Dr. Demir");
        EXPECT_EQ(again->property("prefillDiagnosis").toString(), "Positional plagiocephaly");
        EXPECT_EQ(again->property("prefillTapeOfcCm").toString(), "43.1");
        // The evaluation date is the exception to the carry-over: the first report's 02.01.2026
        // must not come back.
        EXPECT_EQ(again->property("prefillEvalDate").toString(),
                  QDate::currentDate().toString(core::Lang::s("ui_date_format")))
            << "a new report is evaluated today";
        QMetaObject::invokeMethod(again.get(), "doReject");
    }
    // Another patient gets nothing of Ada's record.
    registry->setCurrentPatient({{"id", "p-bo"}, {"ad", "Bo Lind"}});
    {
        auto other = open();
        // The name comes from the registry's patient, so the form is prefilled after all, just not
        // from the earlier record.
        EXPECT_EQ(other->property("prefillFullName").toString(), "Bo Lind");
        EXPECT_EQ(other->property("prefillBirthDate").toString(), "");
        EXPECT_EQ(other->property("prefillGender").toString(), "");
        EXPECT_EQ(other->property("prefillDiagnosis").toString(), "");
        EXPECT_EQ(other->property("prefillTapeOfcCm").toString(), "");
        QMetaObject::invokeMethod(other.get(), "doReject");
    }
    registry->clearCurrentPatient();
}
