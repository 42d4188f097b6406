// The parents' head-shape report: the five-step scale, its two pages and how it writes
// percentages in each language.

#include "reports/cranial/ClinicalReport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace cr = fendral::reports::cranialreport;
namespace cri = fendral::reports::cranialreport::internal;

namespace parents_report_test {

// The id 60 is written to the row, to sliceIds and to currentSummarySliceId; the three have to
// agree, or the row is no longer the level the report summarises. A negative cvai stands for a
// value that could not be measured.
cr::ScanReportModel withSummaryCvai(double cvai)
{
    cr::ScanReportModel m;
    // The padding and the ampersand are there for the footer test, which wants the name trimmed
    // and escaped as "Ada &amp; Co".
    m.demographics.fullName = QStringLiteral("  Ada & Co  ");
    cr::SliceRow r;
    r.id = 60;
    r.cvai = cvai;
    r.cephalicIndex = 82.3;
    // One point every 10 degrees on an ellipse 120 mm wide and 140 mm long; the last point stops
    // 10 degrees short of the first, so none is repeated.
    for (int i = 0; i < 36; ++i)
        r.contour.emplace_back(60.0 * std::cos(i * M_PI / 18.0), 70.0 * std::sin(i * M_PI / 18.0));
    m.current.rows << r;
    m.sliceIds << 60;
    m.currentSummarySliceId = 60;
    return m;
}

TEST(ParentsReport, SeverityStepFollowsTheCvaiBands)
{
    struct Case {
        double cvai;
        int step;
    };
    // 3.4 and 3.5 lie on either side of the first limit: the limit itself already belongs to step
    // 2. Step 0 means that no step may be highlighted.
    const QList<Case> cases = {{-1.0, 0}, {3.4, 1}, {3.5, 2}, {6.25, 3}, {8.75, 4}, {11.0, 5}};
    for (const Case& c : cases) {
        const QString html = cr::renderParentsReportHtml(withSummaryCvai(c.cvai), cr::Lang::English);
        const int on = html.indexOf(QStringLiteral("<div class=\"step on\""));
        if (c.step == 0) {
            EXPECT_LT(on, 0);
            EXPECT_TRUE(html.contains(QStringLiteral("Not enough measurements for an assessment")));
            continue;
        }
        // QString::left with a negative length returns the whole text, so the count below would
        // mean nothing without this stop.
        ASSERT_GE(on, 0) << c.cvai;
        // The highlighted step is the c.step-th of the five.
        const QRegularExpression step(QStringLiteral("<div class=\"step( on)?\" style"));
        // The text left of the highlighted step holds only the steps before it: for 6.25 that is
        // two, and 2 + 1 gives step 3. The pattern accepts highlighted and plain steps alike, so
        // the whole page must count five.
        EXPECT_EQ(html.left(on).count(step) + 1, c.step) << c.cvai;
        EXPECT_EQ(html.count(step), 5);
    }
}

TEST(ParentsReport, AlwaysTwoPagesWithTheirFooters)
{
    // The unmeasured case is included because a report without an assessment must keep the same
    // two pages.
    for (double cvai : {-1.0, 5.0, 12.0}) {
        const QString html = cr::renderParentsReportHtml(withSummaryCvai(cvai), cr::Lang::English);
        EXPECT_EQ(html.count(QStringLiteral("<section class=\"page parent\">")), 2);
        EXPECT_TRUE(html.contains(QStringLiteral("Page 1 / 2</span>")));
        EXPECT_TRUE(html.contains(QStringLiteral("Page 2 / 2</span>")));
        EXPECT_TRUE(html.contains(QStringLiteral("<b>Ada &amp; Co</b>")));
    }
    // Marked asymmetry points to the helmet conversation; mild results to positioning advice.
    EXPECT_TRUE(cr::renderParentsReportHtml(withSummaryCvai(7.0), cr::Lang::English)
                    .contains(QStringLiteral("Only your doctor decides whether a helmet is needed")));
    EXPECT_TRUE(cr::renderParentsReportHtml(withSummaryCvai(4.0), cr::Lang::English)
                    .contains(QStringLiteral("With mild or normal results")));
}

TEST(ParentsReport, PercentagesInEachLanguage)
{
    struct Case {
        cr::Lang lang;
        QString text;
    };
    // Turkish writes the sign in front and a decimal comma, Italian the comma with the sign
    // behind, English a point with the sign behind.
    const QList<Case> cases = {{cr::Lang::Turkish, QStringLiteral("%5,2")},
                               {cr::Lang::English, QStringLiteral("5.2%")},
                               {cr::Lang::Italian, QStringLiteral("5,2%")}};
    for (const Case& c : cases) {
        const QString html = cr::renderParentsReportHtml(withSummaryCvai(5.2), c.lang);
        // The Turkish text itself contains "%5", which a further arg call would take for a place
        // marker; a single call inserts it unchanged.
        EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"pt-v\">%1</div>").arg(c.text))) << c.text.toStdString();
    }
}

// In these cases a first code of 1 speaks of the right and 2 of the left. The sentence stays empty
// when the first code is 0 or when the second names the other side, as in (1, 2).
TEST(ParentsReport, FlatSideSentence)
{
    EXPECT_EQ(cri::parentsFlatSideText(0, 1, cr::Lang::English), QString());
    EXPECT_EQ(cri::parentsFlatSideText(1, 2, cr::Lang::English), QString());
    EXPECT_TRUE(cri::parentsFlatSideText(1, 0, cr::Lang::English).contains(QStringLiteral("right-back")));
    EXPECT_TRUE(cri::parentsFlatSideText(2, 2, cr::Lang::English).contains(QStringLiteral("left back")));
}

TEST(ParentsReport, ScaleMarksBeforeAndNow)
{
    // Different steps get one mark each. The counts show that both marks exist, not which step
    // carries which.
    const QString moved = cri::severityScaleHtml(2, 4, cr::Lang::English);
    EXPECT_EQ(moved.count(QStringLiteral("<em class=\"prev\">before</em>")), 1);
    EXPECT_EQ(moved.count(QStringLiteral("<em>now</em>")), 1);
    const QString same = cri::severityScaleHtml(3, 3, cr::Lang::English);
    EXPECT_FALSE(same.contains(QStringLiteral("before")));
}

} // namespace parents_report_test

namespace parents_report_test {

// A 6.5-month-old girl: the WHO sentence speaks of the tape value only while the scan agrees
// with it; a scan far from the tape says the doctor will check instead of reassuring.
TEST(ParentsReport, TheWhoSentenceNeedsATapeValueTheScanAgreesWith)
{
    struct Case {
        double tapeCm;
        double scanCm;
        bool reassures;
        bool disagrees;
    };
    // 0.3 cm between tape and scan counts as agreement; 3.4 cm above and 2.1 cm below do not, so
    // the difference matters in both directions.
    const Case cases[] = {{43.1, 43.4, true, false}, {43.1, 46.5, false, true}, {43.1, 41.0, false, true}};
    const QString usual = cr::reportText(cr::Lang::English, "cpr_within_the_usual_range_for_age");
    const QString check = cr::reportText(cr::Lang::English, "cpr_tape_scan_disagree");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanCm);
        cr::ScanReportModel m = withSummaryCvai(4.0);
        // 0 is the code parseSex gives for a girl; the model is filled by hand here, so it is set
        // directly.
        m.sex = 0;
        m.current.ageMonths = 6.5;
        m.current.tapeOfcCm = c.tapeCm;
        m.current.maxCircumferenceCm = c.scanCm;
        const QString html = cr::renderParentsReportHtml(m, cr::Lang::English);
        EXPECT_EQ(html.contains(usual), c.reassures);
        EXPECT_EQ(html.contains(check), c.disagrees);
    }
}

} // namespace parents_report_test
