// The report pre-check: its findings for the patient, the scans and a built model, and the
// dialog's gate, review and re-check after a fix.

#include "reports/cranial/ReportPreflight.h"

#include "core/i18n/Lang.h"
#include "reports/cranial/CranialReportPreflightDialog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace cr = fendral::reports::cranialreport;
namespace pf = fendral::reports::cranialreport::preflight;

namespace report_preflight_test {

constexpr cr::Lang en = cr::Lang::English;

TEST(ReportPreflight, PatientFieldsAndTheSexWordsOfEveryLanguage)
{
    struct Case {
        const char* gender;
        int sex;
    };
    for (const Case& c : {Case{"KIZ", 0}, Case{" Kadın ", 0}, Case{"female", 0}, Case{"F", 0}, Case{"Erkek", 1},
                          Case{"M", 1}, Case{"maschio", 1}, Case{"x", -1}, Case{"", -1}})
        EXPECT_EQ(cr::parseSex(QString::fromUtf8(c.gender)), c.sex) << c.gender;

    // A record without findings is the baseline. The loop below changes one field in a copy, so
    // the single issue it gets can come from nothing but the tape value.
    cr::Demographics complete;
    complete.birthDate = QDate(2024, 1, 1);
    complete.gender = "Erkek";
    complete.tapeOfcCm = 44.0;
    EXPECT_TRUE(pf::checkPatient(complete, en).isEmpty());
    // Zero and a negative tape value both count as not measured, and they give a hint rather than
    // a warning.
    for (double tape : {-1.0, 0.0}) {
        cr::Demographics d = complete;
        d.tapeOfcCm = tape;
        const QList<pf::Issue> issues = pf::checkPatient(d, en);
        ASSERT_EQ(issues.size(), 1) << tape;
        EXPECT_EQ(issues[0].severity, pf::kInfo);
        EXPECT_EQ(issues[0].fixAction, pf::kFixPatient);
    }
    // A default record with an unknown sex word gives three issues in a fixed order. The count of
    // one warning also shows that the third issue is no warning.
    cr::Demographics empty;
    empty.gender = "x";
    const QList<pf::Issue> issues = pf::checkPatient(empty, en);
    ASSERT_EQ(issues.size(), 3);
    EXPECT_EQ(issues[0].severity, pf::kWarning); // the birth date
    EXPECT_EQ(issues[1].severity, pf::kInfo); // the sex
    EXPECT_EQ(pf::warningCount(issues), 1);
}

TEST(ReportPreflight, ScanDatesAlignmentAndSameDayPairs)
{
    // The closing values false, true describe a scan without findings of its own. The last block
    // of this test flips both and gets one finding for each.
    const pf::ScanFacts undated{"T1 · a", QDate(), false, true};
    // Two undated scans of a comparison: two date warnings, no same-day pair.
    QList<pf::Issue> issues = pf::checkScans({undated, {"T2 · b", QDate(), false, true}}, true, en);
    ASSERT_EQ(issues.size(), 2);
    EXPECT_EQ(issues[1].fixAction, pf::kFixDate);
    // scanIndex is the position in the list that was passed in, so 1 means the second scan.
    EXPECT_EQ(issues[1].scanIndex, 1);
    EXPECT_TRUE(issues[1].text.startsWith("T2 · b:")) << issues[1].text.toStdString();
    // The same scans in a single report need no date.
    EXPECT_TRUE(pf::checkScans({undated}, false, en).isEmpty());

    const QDate day(2025, 3, 4);
    issues = pf::checkScans({{"T1", day, false, true}, {"T2", day, false, true}}, true, en);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].severity, pf::kInfo);
    // A same-day finding is attached to the later scan of the pair, while its text names both.
    EXPECT_EQ(issues[0].scanIndex, 1);
    EXPECT_TRUE(issues[0].text.startsWith("T1 and T2")) << issues[0].text.toStdString();
    // Three scans of one day: every earlier one with every later one.
    issues = pf::checkScans({{"T1", day, false, true}, {"T2", day, false, true}, {"T3", day, false, true}}, true, en);
    // The pairs are T1-T2, T1-T3 and T2-T3, so three scans give 3 · 2 / 2 = 3 findings.
    EXPECT_EQ(issues.size(), 3);

    issues = pf::checkScans({{"T1", day, true, false}}, true, en);
    ASSERT_EQ(issues.size(), 2);
    EXPECT_EQ(issues[0].fixAction, pf::kFixNone); // no measurements
    EXPECT_EQ(issues[1].fixAction, pf::kFixAlign);
}

TEST(ReportPreflight, AModelWithoutRowsOrWithoutItsSummarySlice)
{
    // A model without rows gets the slice finding alone. The missing summary slice is not reported
    // on top of it, although no row could match the summary id.
    cr::ScanReportModel model;
    QList<pf::Issue> issues = pf::checkReportModel(model, en);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].text, cr::reportText(en, "cpf_no_slice_data"));
    cr::SliceRow row;
    row.id = 50;
    model.current.rows = {row};
    // Id 0 belongs to no row, the only one being 50, so the rows are there but the summary has
    // nothing to show.
    model.currentSummarySliceId = 0;
    issues = pf::checkReportModel(model, en);
    ASSERT_EQ(issues.size(), 1);
    EXPECT_EQ(issues[0].text, cr::reportText(en, "cpf_no_summary_slice"));
    model.currentSummarySliceId = 50;
    EXPECT_TRUE(pf::checkReportModel(model, en).isEmpty());
}

// The dialog's texts are compared word for word, so the language is pinned to English for each
// test and released afterwards, which keeps it from leaking into later tests. The application
// object has to exist before a widget is built.
class PreflightDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    void TearDown() override { fendral::core::Lang::clearPublishedLanguage(); }
};

// Runs `act` on the pre-check dialog once it is shown.
void onDialog(std::function<void(QDialog*)> act, int timeoutMs = 5000)
{
    // This has to be called before run(), which does not return while the dialog is open. The
    // queued timer then fires inside the dialog's own event loop. The lambda copies its arguments
    // because onDialog has long returned by then.
    QTimer::singleShot(0, [act, timeoutMs]() {
        QDialog* dialog = nullptr;
        fendral::test::waitUntil(
            [&dialog] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    if (top->objectName() == QLatin1String("cranialReportPreflightDialog") && top->isVisible())
                        dialog = qobject_cast<QDialog*>(top);
                }
                return dialog != nullptr;
            },
            timeoutMs);
        if (dialog)
            act(dialog);
    });
}

TEST_F(PreflightDialogTest, TheGateOpensOnlyForWarningsAndTheReviewAlwaysOpens)
{
    const pf::Issue info{pf::kInfo, pf::kFixNone, -1, "just so you know"};
    bool shown = false;
    // If the gate did open, reject() would close the dialog and the test would fail instead of
    // hanging.
    onDialog(
        [&shown](QDialog* d) {
            shown = true;
            d->reject();
        },
        300);
    EXPECT_TRUE(cr::CranialReportPreflightDialog::run(
        nullptr, cr::CranialReportPreflightDialog::kGate, [info]() { return QList<pf::Issue>{info}; }, {}, false));
    // No dialog means that no event loop has run yet and the timer is still queued. Spinning the
    // loop here lets it fire and give up after its 300 ms, before `shown` is read or goes out of
    // scope.
    fendral::test::waitUntil([] { return false; }, 100);
    EXPECT_FALSE(shown);

    QString text;
    onDialog([&text](QDialog* d) {
        text = d->findChild<QLabel*>("pfAllClear")->text();
        d->findChild<QPushButton*>("pfBack")->click();
    });
    EXPECT_FALSE(
        cr::CranialReportPreflightDialog::run(nullptr, cr::CranialReportPreflightDialog::kReview, {}, {}, true));
    EXPECT_EQ(text, "No issues left — the report can be created.");
}

TEST_F(PreflightDialogTest, AFixRechecksAndRelabelsTheCreateButtonAndALeavingFixDeclines)
{
    QList<pf::Issue> open{{pf::kWarning, pf::kFixDate, 0, "T1: no date"}};
    // Both callbacks share `open` by reference: the fix empties the list, and the next collect
    // sees that.
    const auto collect = [&open]() { return open; };
    const auto fixDate = [&open](const pf::Issue&) {
        open.clear();
        // Returning 0 keeps the dialog open and makes it collect again. The second half of the
        // test returns 1, which closes the dialog, and run() gives false.
        return 0;
    };
    QStringList labels;
    onDialog([&labels](QDialog* d) {
        auto* primary = d->findChild<QPushButton*>("pfPrimary");
        labels << primary->text();
        d->findChild<QPushButton*>("pfFix")->click();
        // The label is awaited rather than read at once, since the re-check need not have finished
        // when click() returns.
        fendral::test::waitUntil([primary] { return primary->text() != "Create anyway"; }, 2000);
        labels << primary->text();
        primary->click();
    });
    EXPECT_TRUE(cr::CranialReportPreflightDialog::run(nullptr, cr::CranialReportPreflightDialog::kGate, collect,
                                                      fixDate, false));
    EXPECT_EQ(labels, (QStringList{"Create anyway", "Create report"}));

    open = {{pf::kWarning, pf::kFixAlign, 0, "T1: not aligned"}};
    onDialog([](QDialog* d) { d->findChild<QPushButton*>("pfFix")->click(); });
    EXPECT_FALSE(cr::CranialReportPreflightDialog::run(
        nullptr, cr::CranialReportPreflightDialog::kGate, collect, [](const pf::Issue&) { return 1; }, false));
}

} // namespace report_preflight_test
