// The patient record form every report asks for (head and helmet reports, the brace's report
// after an export) over a window of 1280 x 720, 1920 x 1080 and 2560 x 1440 in Turkish,
// English and Italian: filled with long entries, then refused with its missing-field summary,
// every text and button whole and uncovered, pictured from the X screen.
#include "QuickLayoutFaults.h"
#include "ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QmlBridge.h"
#include "ui/QmlPatientRegistry.h"
#include "ui/QmlSettingsService.h"
#include "ui/QuickItemSearch.h"
#include "ui/UiTestSupport.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

struct Size {
    int width;
    int height;
};
// The largest entry equals the screen that SetUp asks for, so a larger window here needs a larger
// screen there as well.
const Size kSizes[] = {{1280, 720}, {1920, 1080}, {2560, 1440}};

// The parameter is a language code. It is handed to the settings service and becomes part of each
// picture name and of the test name.
class PatientRecordDialogLayout : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the body is not run, so without a display neither the
        // server nor the application is asked for.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        // Qt connects to its display when the application object is made, so the screen has to be
        // chosen before guiApp.
        test::usePrivateXServer("2560x1440");
        test::guiApp(true);
        test::useFreshSettings();
        QmlBridge::instance()->settingsService()->setLanguage(QString::fromLatin1(GetParam()));
        // The bridge and the registry are reached through instance() and shared by the cases of
        // one process, so the state an earlier case may have left is reset here.
        QmlPatientRegistry::instance()->clearCurrentPatient();
        tutorial::setTrainingMode(false);
    }

    // Fills the helmet fields as well as the common ones, with entries long enough to press on the
    // layout. The Turkish letters need a font and line height that hold their marks.
    static CranialPatientDemographics longRecord()
    {
        CranialPatientDemographics record;
        record.fullName = QStringLiteral("Büyükkaraağaçlıoğlu-Yıldırımbeyazıt Şükrü Çağatay");
        record.birthDate = QDate(2025, 3, 14);
        record.doctorName = QStringLiteral("Prof. Dr. Maria Chiara D'Alessandro-Santangelo");
        record.diagnosis = QStringLiteral("Plagiocefalia posizionale posteriore destra con asimmetria facciale");
        record.notes = QStringLiteral("Follow-up every four weeks; helmet worn 23 hours a day.");
        record.evalDate = QDate(2026, 1, 2);
        record.clinicName = QStringLiteral("Centro Ortopedico Pediatrico Santa Maria della Misericordia");
        record.treatmentLabel = QStringLiteral("helmet");
        record.helmetStartDate = QDate(2025, 12, 1);
        record.helmetDailyHours = 22.5;
        record.tapeOfcCm = 41.5;
        return record;
    }
};

// Polls until the layout has no faults or three seconds have passed, and returns what the last
// poll found. A fault that goes away while the scene is still being laid out is therefore not
// reported.
std::vector<std::string> faultsOf(CranialPatientRecordDialog& dialog, const QString& picture)
{
    QQuickItem* root = dialog.view()->rootObject();
    std::vector<std::string> faults;
    test::waitUntil(
        [&] {
            // Assigned rather than appended, so each poll starts from an empty list.
            faults = test::cutOff(root);
            const std::vector<std::string> covered = test::overlapping(root);
            faults.insert(faults.end(), covered.begin(), covered.end());
            return faults.empty();
        },
        3000);
    // Taken whether or not faults remain, so a failing layout can be looked at too.
    test::settledScreenPictureOf(&dialog, picture);
    return faults;
}

} // namespace

// Layout faults are gathered over all sizes and forms and reported at the end, so one bad size
// does not hide the next. The ASSERT lines still stop the case at once, because the steps after
// them depend on what they check.
TEST_P(PatientRecordDialogLayout, ShowsEveryFieldAndItsMessagesWholeAtThreeWindowSizes)
{
    const CranialPatientDemographics record = longRecord();
    std::vector<std::string> faults;
    for (const Size& size : kSizes) {
        QWidget window;
        window.setGeometry(0, 0, size.width, size.height);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 30000));
        for (const PatientRecordForm form : {PatientRecordForm::Cranial, PatientRecordForm::Brace}) {
            const QString tag = QStringLiteral("patient_record_dialog_%1_%2x%3_%4")
                                    .arg(QLatin1String(GetParam()))
                                    .arg(size.width)
                                    .arg(size.height)
                                    .arg(QLatin1String(form == PatientRecordForm::Cranial ? "cranial" : "brace"));
            const auto note = [&](const std::vector<std::string>& found, const char* state) {
                for (const std::string& fault : found)
                    faults.push_back(tag.toStdString() + " " + state + ": " + fault);
            };
            // The dialog is a stack object with a stack parent. Its scope ends before that of the
            // window, so it leaves the parent's child list before the parent would delete it. The
            // record outlives every dialog that points to it.
            CranialPatientRecordDialog dialog(&window, &record, form);
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, 30000));
            // QQuickWidget has no root object until its QML is loaded, and faultsOf searches from
            // that root.
            ASSERT_EQ(dialog.view()->status(), QQuickWidget::Ready);
            note(faultsOf(dialog, tag + QStringLiteral("_filled")), "filled");

            // A date that does not exist: Save is refused and the summary names the field.
            QQuickItem* root = dialog.view()->rootObject();
            test::findQuickItem(root, QStringLiteral("cranialRecordEvalDate"))
                ->setProperty("text", QStringLiteral("31.02.2026"));
            QQuickItem* save = test::findQuickItem(root, QStringLiteral("tutorial.cranialReport.patientSaveBtn"));
            ASSERT_NE(save, nullptr);
            // The click goes to the view in its own coordinates, so the centre of the button is
            // mapped from the item to the scene first.
            const QPointF centre = save->mapToScene(QPointF(save->width() / 2, save->height() / 2));
            QTest::mouseClick(dialog.view(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
            QQuickItem* summary = test::findQuickItem(root, QStringLiteral("tutorial.cranialReport.missingSummary"));
            // A summary that was not found counts as not visible, so the wait runs out and the
            // assertion names the case.
            ASSERT_TRUE(test::waitUntil([&] { return summary && summary->isVisible(); }, 10000)) << tag.toStdString();
            // Accepted would mean that Save had closed the dialog in spite of the impossible date.
            EXPECT_NE(dialog.QDialog::result(), QDialog::Accepted);
            note(faultsOf(dialog, tag + QStringLiteral("_refused")), "refused");
        }
    }
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

// The lambda gives test names ending in /tr, /en and /it. GoogleTest takes letters, digits and
// underscores there, so a code with a hyphen would have to be rewritten.
INSTANTIATE_TEST_SUITE_P(Languages, PatientRecordDialogLayout, ::testing::Values("tr", "en", "it"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
