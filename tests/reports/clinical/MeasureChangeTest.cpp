#include "reports/clinical/MeasureChange.h"

#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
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

TEST(MeasureChange, SeriesOverThreeScansRecordsValuesSourcesAndTheChange)
{
    MetricSeriesContext context;
    ScanMetricInput first;
    first.summaryValid = true;
    first.summaryHeightMm = 40;
    first.summaryCvai = 7.2;
    first.sliceRowsLocal = true;
    ScanMetricInput middle;
    ScanMetricInput last;
    last.asymmetryValid = true;
    last.storedCvai = 5.0;
    context.scans = {first, middle, last};
    context.baselineIndex = 0;
    context.currentIndex = 2;
    context.lang = Lang::English;
    QHash<QString, MeasureChange> changes;
    context.changes = &changes;
    const QJsonObject series = buildMetricSeries(context, "cvai", MeasureKind::Cvai, "%", true, [](double v) {
        return v < 6.25 ? QStringLiteral("mild") : QStringLiteral("moderate");
    });
    EXPECT_EQ(series.value("values").toArray(), (QJsonArray{7.2, QJsonValue(), 5.0}));
    EXPECT_EQ(series.value("sources").toArray(), (QJsonArray{"local", QJsonValue(), "cache"}));
    EXPECT_EQ(series.value("classFrom").toString(), "moderate");
    EXPECT_EQ(series.value("classTo").toString(), "mild");
    ASSERT_TRUE(changes.contains("cvai"));
    EXPECT_FALSE(changes["cvai"].samePlane) << "the current scan has no valid summary slice";
    EXPECT_EQ(changes["cvai"].direction, ChangeDirection::Uncertain);
    EXPECT_EQ(series.value("delta").toObject().value("statusWord").toString(),
              QString::fromUtf8("different slice planes — direction uncertain"));

    context.scans[2].summaryValid = true;
    context.scans[2].summaryHeightMm = 40;
    context.scans[2].summaryCi = 80.0;
    context.scans[2].anthropometryValid = true;
    context.scans[2].storedCi = 90.0;
    context.scans[2].summaryCircumferenceMm = 99.0;
    context.scans[2].storedHeadCircumferenceMm = 430.0;
    EXPECT_EQ(scanMetricValue(context, 2, MeasureKind::CephalicIndex).value(), 80.0);
    EXPECT_EQ(scanMetricValue(context, 2, MeasureKind::Circumference).value(), 430.0) << "stored value stands in";
    EXPECT_FALSE(scanMetricValue(context, 2, MeasureKind::Cvai).has_value())
        << "a valid row is not replaced by the store";
    EXPECT_FALSE(scanMetricValue(context, 5, MeasureKind::Cvai).has_value());
}
