#include "reports/clinical/ClinicalReferences.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace fendral::reports::cranialreport;

// WHO's medians M, rounded to 0.1 cm, are the 50 medians the reports print.
TEST(WhoHeadCircumference, EveryPublishedMedianRoundsToTheReportMedian)
{
    for (int month = 0; month <= 24; ++month) {
        EXPECT_NEAR(std::round(whoOfcBoysLms()[month].m * 10.0) / 10.0, whoOfcBoysMedianCm[month], 1e-9) << month;
        EXPECT_NEAR(std::round(whoOfcGirlsLms()[month].m * 10.0) / 10.0, whoOfcGirlsMedianCm[month], 1e-9) << month;
        EXPECT_EQ(whoOfcBoysLms()[month].l, 1.0);
        EXPECT_NEAR(whoOfcBoysSdCm[month], whoOfcBoysLms()[month].m * whoOfcBoysLms()[month].s, 1e-12);
    }
    EXPECT_NEAR(whoOfcBoysSdCm[1], 1.17, 0.005) << "WHO's SD at one month, not 1.26";
}

TEST(ClinicalReferences, MonthInterpolationAndExpectedMedian)
{
    EXPECT_NEAR(interpolateByMonth(whoOfcBoysMedianCm, 6.5), 43.65, 1e-9);
    EXPECT_NEAR(interpolateByMonth(whoOfcBoysMedianCm, 30.0), 49.5, 1e-9);
    EXPECT_NEAR(interpolateByMonth(whoOfcBoysMedianCm, -3.0), 34.5, 1e-9);
    EXPECT_NEAR(interpolateByMonth(whoOfcBoysMedianCm, 24.0), 48.3, 1e-12);
    EXPECT_TRUE(std::isnan(interpolateByMonth(whoOfcBoysMedianCm, std::nan(""))));
    EXPECT_NEAR(expectedMedianOfcCm(12, -1), 45.5, 1e-9);
    EXPECT_NEAR(expectedMedianOfcCm(12, 0), 44.9, 1e-9);
}

TEST(ClinicalReferences, OfcPercentileUsesWhoStandardDeviations)
{
    const struct {
        double ofc;
        double age;
        bool male;
        double z;
        const char* text;
    } cases[] = {
        {46.1, 12.0, true, 0.0, "P50"}, {35.0, 1.0, true, -1.97, "P2"}, // below P3, not "within the usual range"
        {44.6, 6.0, true, 1.07, "P86"}, {60.0, 1.0, true, 19.44, ">P99"}, {30.0, 12.0, false, -10.96, "<P1"},
    };
    for (const auto& c : cases) {
        const OfcReference r = ofcPercentile(c.ofc, c.age, c.male);
        ASSERT_TRUE(r.valid) << c.ofc;
        EXPECT_NEAR(r.zScore, c.z, 0.05) << c.ofc;
        EXPECT_EQ(percentileText(r.percentile), c.text) << c.ofc;
        EXPECT_GE(r.percentile, 0.1);
        EXPECT_LE(r.percentile, 99.9);
    }
    EXPECT_NEAR(ofcPercentile(46.1, 12, true).medianCm, 46.1, 1e-9);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [ofc, age] :
         {std::pair{25.0, 6.0}, {65.0, 6.0}, {45.0, 24.01}, {45.0, -0.1}, {45.0, nan}, {nan, 6.0}})
        EXPECT_FALSE(ofcPercentile(ofc, age, true).valid) << ofc << " " << age;
    EXPECT_TRUE(ofcPercentile(45.0, 24.0, true).valid);
}

TEST(ClinicalReferences, ExpectedGrowthAndMonths)
{
    EXPECT_NEAR(expectedOfcGrowthCm(61, 2.0, 4.0, 1), 2.5, 1e-9);
    EXPECT_NEAR(expectedOfcGrowthCm(61, -1.0, 4.0, 1), 61 / 30.4375, 1e-9);
    EXPECT_NEAR(expectedOfcGrowthCm(61, std::nan(""), 4.0, 1), 61 / 30.4375, 1e-9);
    EXPECT_EQ(expectedOfcGrowthCm(0, -1.0, 4.0, 1), 0.0);
    const QDate day(2024, 3, 1);
    EXPECT_EQ(monthsBetween(day, day), 0.0);
    EXPECT_EQ(monthsBetween(day, day.addDays(-1)), -1.0);
    EXPECT_EQ(monthsBetween(QDate(), day), -1.0);
}

TEST(ClinicalReferences, CephalicIndexCvaiAndSliceLevelBands)
{
    const struct {
        double ci;
        int code;
    } ci[] = {{0, 0}, {74.99, 1}, {75, 2}, {84.99, 2}, {85, 3}, {89.99, 3}, {90, 4}};
    for (const auto& row : ci)
        EXPECT_EQ(classifyCephalicIndex(row.ci, Lang::English).classCode, row.code) << row.ci;
    EXPECT_EQ(classifyCephalicIndex(80, Lang::English).label, "Within normal range");

    const struct {
        double cvai;
        int level;
        int choa;
    } cvai[] = {{-1, 0, 0}, {-0.1, 0, 0}, {0, 1, 1}, {3.5, 2, 2}, {6.25, 3, 3}, {8.75, 4, 4}, {11, 5, 5}};
    for (const auto& row : cvai) {
        EXPECT_EQ(classifyCvaiSeverity(row.cvai, Lang::English).level, row.level) << row.cvai;
        EXPECT_EQ(choaLevel(row.cvai), row.choa) << row.cvai;
    }
    // A CVAI that is not a number is no data, not the most severe class.
    EXPECT_EQ(classifyCvaiSeverity(std::nan(""), Lang::English).level, 0);
    EXPECT_EQ(sliceLevelName(30, 120, Lang::English), "Above-ear level");
    EXPECT_EQ(sliceLevelName(94, 120, Lang::English), "Vertex region");
    EXPECT_EQ(sliceLevelName(60, 120, Lang::English), "Temporal level");
    EXPECT_TRUE(sliceLevelName(30, 1, Lang::English).isEmpty());
}
