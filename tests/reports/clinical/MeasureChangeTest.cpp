#include "reports/clinical/MeasureChange.h"

#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonValue>

using namespace fendral::reports::cranialreport;
using Dir = ChangeDirection;

TEST(MeasureChange, JudgementsOfTheFourMeasures)
{
    const struct {
        MeasureKind kind;
        double from;
        double to;
        bool samePlane;
        Dir direction;
        bool boundary;
        const char* status;
    } cases[] = {
        {MeasureKind::Cvai, 7.0, 6.7, true, Dir::Stable, false, "stable (noise band)"},
        {MeasureKind::Cvai, 6.4, 6.1, true, Dir::Stable, true,
         "stable — at a class boundary (difference within the noise band)"},
        {MeasureKind::Cvai, 6.4, 5.9, true, Dir::Improving, false, "improving"},
        {MeasureKind::Cvai, 5.0, 4.0, true, Dir::Uncertain, false, "measurement change"},
        {MeasureKind::Cvai, 9.0, 6.5, true, Dir::Improving, false, "improving"},
        {MeasureKind::Cvai, 9.0, 6.5, false, Dir::Uncertain, false, "different slice planes — direction uncertain"},
        {MeasureKind::Cvai, 5.0, 5.5, true, Dir::Uncertain, false, "measurement change"}, // exactly 0.5 leaves the band
        {MeasureKind::Cva, 4.0, 2.8, true, Dir::Improving, false, "improving"},
        {MeasureKind::Cva, 4.0, 3.2, true, Dir::Stable, false, "stable (noise band)"},
        {MeasureKind::Cva, 4.0, 5.0, true, Dir::Worsening, false, "worsening"},
        {MeasureKind::CephalicIndex, 86, 84, true, Dir::Improving, false, "improving"},
        {MeasureKind::CephalicIndex, 80, 86, true, Dir::Worsening, false, "worsening"},
        {MeasureKind::CephalicIndex, 92, 89, true, Dir::Improving, false, "improving"},
        {MeasureKind::CephalicIndex, 92, 90.5, true, Dir::Uncertain, false, "measurement change"},
        {MeasureKind::CephalicIndex, 84.8, 85.1, true, Dir::Stable, true,
         "stable — at a class boundary (difference within the noise band)"},
        {MeasureKind::Circumference, 420, 431, true, Dir::Improving, false, "improving"},
        {MeasureKind::Circumference, 420, 421, true, Dir::Stable, false, "stable (noise band)"},
    };
    for (const auto& c : cases) {
        const MeasureChange change = compareMeasure(c.kind, c.from, c.to, true, c.samePlane);
        EXPECT_TRUE(change.comparable);
        EXPECT_EQ(change.direction, c.direction) << c.from << " -> " << c.to;
        EXPECT_EQ(change.atClassBoundary, c.boundary) << c.from << " -> " << c.to;
        EXPECT_EQ(changeStatusText(change, false, false, Lang::English), c.status) << c.from << " -> " << c.to;
    }
}

TEST(MeasureChange, AbsentValuesMismatchAndSameDay)
{
    const MeasureChange absent = compareMeasure(MeasureKind::Cva, -1.0, 3.0, true, true);
    EXPECT_FALSE(absent.comparable);
    EXPECT_FALSE(absent.hasFrom);
    const QJsonObject json = changeJson(absent, "mm", false, false, Lang::English);
    EXPECT_EQ(json.value("statusWord").toString(), "no data");
    EXPECT_FALSE(json.value("available").toBool());
    EXPECT_TRUE(json.value("delta").isNull());
    EXPECT_TRUE(json.value("from").isNull());
    EXPECT_EQ(json.value("valueText").toString(), QString::fromUtf8("—"));
    EXPECT_FALSE(compareMeasure(MeasureKind::Cvai, 5.0, 6.0, false, true).comparable);

    const MeasureChange cva = compareMeasure(MeasureKind::Cva, 4.0, 2.8, true, true);
    EXPECT_EQ(changeStatusText(cva, false, true, Lang::English), "not comparable (scale / date mismatch)");
    EXPECT_EQ(changeJson(cva, "mm", false, true, Lang::English).value("css").toString(), "neu");
    const MeasureChange cvai = compareMeasure(MeasureKind::Cvai, 9.0, 6.5, true, true);
    EXPECT_EQ(changeJson(cvai, "%", false, true, Lang::English).value("css").toString(), "neg");
    EXPECT_EQ(changeJson(cvai, "%", true, false, Lang::English).value("css").toString(), "unc");
    EXPECT_EQ(changeJson(compareMeasure(MeasureKind::Cva, 4.0, 5.0, true, true), "mm", false, false, Lang::English)
                  .value("css")
                  .toString(),
              "pos");
}

TEST(MeasureChange, ValueTextsLegendAndCachedValueCheck)
{
    fendral::test::coreApp();
    MeasureChange change = compareMeasure(MeasureKind::Cva, 1.0, 2.26, true, true);
    EXPECT_EQ(changeValueText(change, "mm"), "+1.3 mm");
    change = compareMeasure(MeasureKind::Cvai, 1.0, 0.56, true, true);
    EXPECT_EQ(changeValueText(change, "%"), "-0.4 %");
    {
        fendral::core::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        EXPECT_EQ(changeValueText(change, "%"), "-0,4 %");
    }
    EXPECT_TRUE(changeColourLegend(Lang::English).contains("±0.5 points, CVA ±1 "));
    EXPECT_TRUE(changeColourLegend(Lang::Italian).contains("±0,5 punti"));

    bool overridden = false;
    QStringList lines;
    checkCachedAgainstSlice(80.5, 80.0, 0.5, "CI", "T1", 40, overridden, lines);
    EXPECT_FALSE(overridden) << "the band itself agrees";
    checkCachedAgainstSlice(81.0, 80.0, 0.5, "CI", "T1", 40, overridden, lines);
    EXPECT_TRUE(overridden);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("T1 CI: snapshot 81.00 vs özet kesit (+40 mm) 80.00")) << lines[0].toStdString();

    EXPECT_TRUE(sameSummaryPlane({{true, 40}, {true, 40}}, 0, 1));
    EXPECT_FALSE(sameSummaryPlane({{true, 40}, {true, 50}}, 0, 1));
    EXPECT_FALSE(sameSummaryPlane({{true, 40}}, 0, 1));
}
