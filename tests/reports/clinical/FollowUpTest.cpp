#include "reports/clinical/FollowUpNarrative.h"
#include "reports/clinical/FollowUpQuality.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace fendral::reports::cranialreport;

namespace {

QualityScanInput scan(const char* label, double summaryMm, int vertices = 20000, QList<int> heights = {30, 40})
{
    QualityScanInput input;
    input.label = label;
    input.frankfurtAligned = true;
    input.vertexCount = vertices;
    input.sliceHeights = heights;
    input.summaryCircumferenceMm = summaryMm;
    input.definitionVersion = 1;
    return input;
}

const QualityRow& row(const FollowUpQuality& quality, int index)
{
    return quality.rows.at(index);
}

} // namespace

TEST(FollowUpQuality, ScaleRatioLimitsAndRows)
{
    fendral::test::coreApp();
    EXPECT_NEAR(circumferenceRatioHigh(1.0, 40.0), 1.0775, 1e-12);
    EXPECT_NEAR(circumferenceRatioHigh(0.0, 40.0), 1.04, 1e-12);
    const struct {
        double last;
        bool ok;
    } ratios[] = {{384.0, true}, {383.6, false}, {430.9, true}, {431.1, false}};
    for (const auto& r : ratios) {
        const FollowUpQuality q = followUpQualityRows({scan("T1", 400), scan("T2", r.last)}, Lang::English, 1.0);
        EXPECT_EQ(row(q, 2).ok, r.ok) << r.last;
        EXPECT_EQ(q.mismatch, !r.ok) << r.last;
    }
    const FollowUpQuality single = followUpQualityRows({scan("T1", 400)}, Lang::English, 0.0);
    ASSERT_EQ(single.rows.size(), 7);
    EXPECT_TRUE(row(single, 1).value.startsWith(QString::fromUtf8("Yes — T1: +30/+40")));
    EXPECT_EQ(row(single, 2).value, "1.000 (+0.0%)");
    EXPECT_EQ(followUpQualityRows({scan("T1", 400), scan("T2", 409.6)}, Lang::Italian, 1.0).rows[2].value,
              "1,024 (+2,4%)");

    FollowUpQuality q = followUpQualityRows({scan("T1", 0, 20000), scan("T2", 0, 200000)}, Lang::English, 0);
    EXPECT_TRUE(row(q, 4).ok);
    q = followUpQualityRows({scan("T1", 0, 20000), scan("T2", 0, 200001)}, Lang::English, 0);
    EXPECT_FALSE(row(q, 4).ok);
    EXPECT_FALSE(q.mismatch);
    EXPECT_EQ(q.warnings.size(), 1);
    q = followUpQualityRows({scan("T1", 0, 20000, {50, 30, 40}), scan("T2", 0, 20000, {30, 40, 50})}, Lang::English, 0);
    EXPECT_TRUE(row(q, 1).ok);
    q = followUpQualityRows({scan("T1", 0, 20000, {30, 40}), scan("T2", 0, 20000, {30, 40, 50})}, Lang::English, 0);
    EXPECT_TRUE(row(q, 1).value.startsWith(QString::fromUtf8("No — ")));
    QualityScanInput v0 = scan("T1", 0), v2 = scan("T2", 0);
    v0.definitionVersion = 0;
    v2.definitionVersion = 2;
    EXPECT_FALSE(followUpQualityRows({v0, v2}, Lang::English, 0).mismatch);
    v0.definitionVersion = 1;
    EXPECT_TRUE(followUpQualityRows({v0, v2}, Lang::English, 0).mismatch);
    EXPECT_TRUE(followUpQualityRows({}, Lang::English, 0).rows.isEmpty());
}

TEST(FollowUpQuality, GrowthPlausibility)
{
    fendral::test::coreApp();
    QSettings().setValue("app/measurementUnit", "mm");
    GrowthPlausibilityInput input;
    input.baselineRows = {{10, 400}, {20, 400}, {30, 400}, {40, 400}};
    input.currentRows = {{10, 400}, {20, 408}, {30, 412}, {40, 440}};
    input.intervalDays = 30;
    GrowthPlausibility p = growthPlausibility(input, Lang::English);
    EXPECT_NEAR(p.medianCircRatio, 1.025, 1e-12);
    EXPECT_EQ(p.comparedSlices, 4);
    EXPECT_FALSE(p.suppressStable);
    EXPECT_TRUE(p.warning.isEmpty());

    GrowthPlausibilityInput ofc;
    ofc.baselineOfcCm = 44.0;
    ofc.intervalDays = 0;
    ofc.currentOfcCm = 43.0;
    EXPECT_FALSE(growthPlausibility(ofc, Lang::English).ofcRateImplausible) << "shrinking by exactly 1.0 cm";
    ofc.currentOfcCm = 42.99;
    p = growthPlausibility(ofc, Lang::English);
    EXPECT_TRUE(p.ofcRateImplausible);
    EXPECT_TRUE(p.warning.contains(QString::fromUtf8("limit \u22121.0 cm"))) << p.warning.toStdString();
    ofc.intervalDays = 61;
    ofc.ageFromMonths = 2.0;
    ofc.ageToMonths = 4.0;
    ofc.sex = 1;
    ofc.currentOfcCm = 44.0 + 2.5 * 3 + 0.2;
    EXPECT_FALSE(growthPlausibility(ofc, Lang::English).ofcRateImplausible);

    GrowthPlausibilityInput undated;
    undated.baselineRows = {{10, 400}};
    undated.currentRows = {{10, 440}};
    p = growthPlausibility(undated, Lang::English);
    EXPECT_TRUE(p.datesUnknown);
    EXPECT_TRUE(p.warning.contains("acquisition dates are unknown"));
    undated.currentRows = {{10, 380}};
    EXPECT_TRUE(growthPlausibility(undated, Lang::English).warning.contains("outside the expected range"));
}

TEST(FollowUpNarrative, TurkishSuffixes)
{
    const struct {
        const char* number;
        const char* ablative;
        const char* dative;
    } cases[] = {{"10", "'dan", "'a"},   {"20", "'den", "'ye"},   {"40", "'tan", "'a"}, {"100", "'den", "'e"},
                 {"1000", "'den", "'e"}, {"12,0", "'dan", "'a"},  {"0", "'dan", "'a"},  {"", "'dan", "'a"},
                 {"abc", "'dan", "'a"},  {"%6,5 ", "'ten", "'e"}, {"3", "'ten", "'e"},  {"6", "'dan", "'ya"}};
    for (const auto& c : cases) {
        const auto suffixes = turkishNumberSuffixes(QString::fromUtf8(c.number));
        EXPECT_EQ(suffixes.first, c.ablative) << c.number;
        EXPECT_EQ(suffixes.second, c.dative) << c.number;
    }
    EXPECT_EQ(withAblativeSuffix(Lang::English, "10"), "10");
}

TEST(FollowUpNarrative, SentencesFollowTheChanges)
{
    fendral::test::coreApp();
    QSettings().setValue("app/measurementUnit", "mm");
    FollowUpAssessment a;
    a.scanCount = 2;
    a.cvai = compareMeasure(MeasureKind::Cvai, 10.0, 6.5, true, true);
    QStringList tr = followUpNarrative(a, Lang::Turkish);
    ASSERT_GE(tr.size(), 2);
    EXPECT_TRUE(tr[1].contains("10,0'dan")) << tr[1].toStdString();
    EXPECT_TRUE(tr[1].contains("6,5'e")) << tr[1].toStdString();
    EXPECT_FALSE(followUpNarrative(a, Lang::English)[1].contains("'"));

    a.cvai = compareMeasure(MeasureKind::Cvai, 8.0, 6.0, true, true);
    EXPECT_TRUE(followUpNarrative(a, Lang::English)[1].contains("25% improvement"));

    FollowUpAssessment same;
    same.scanCount = 2;
    same.testRetest = true;
    same.cvai = compareMeasure(MeasureKind::Cvai, 6.2, 5.9, true, true);
    same.cvaiClassFrom = "A";
    same.cvaiClassTo = "B";
    const QStringList sentences = followUpNarrative(same, Lang::English);
    EXPECT_TRUE(sentences.contains(QString::fromUtf8("CVAI measured <b>6.2%</b> and <b>5.9%</b> — difference 0.3 "
                                                     "points (measurement uncertainty; noise band ±0.5).")));
    for (const QString& s : sentences)
        EXPECT_FALSE(s.startsWith("Classification changed"));
    const FollowUpSummary summary = followUpSummary(same, Lang::English);
    ASSERT_EQ(summary.size(), 6);
    EXPECT_EQ(summary[5].sentences.last(), "No directional claim is made for same-day scans.");

    FollowUpAssessment circ;
    circ.scanCount = 2;
    circ.circumference = compareMeasure(MeasureKind::Circumference, 420, 422, true, true);
    for (const QString& s : followUpNarrative(circ, Lang::English))
        EXPECT_FALSE(s.contains("circumference")) << s.toStdString();
    EXPECT_TRUE(followUpSummary(circ, Lang::English)[3].sentences[0].startsWith("3D circumference stayed at"));

    FollowUpAssessment empty;
    const QStringList defaults = followUpNarrative(empty, Lang::English);
    ASSERT_EQ(defaults.size(), 2);
    EXPECT_EQ(defaults[0], "A follow-up of 0 scans was assessed.");
    for (const FollowUpSection& section : followUpSummary(empty, Lang::English))
        EXPECT_FALSE(section.sentences.isEmpty()) << section.heading.toStdString();

    FollowUpAssessment growth;
    growth.scanCount = 2;
    growth.circumference = compareMeasure(MeasureKind::Circumference, 420, 440, true, true);
    growth.intervalDays = 61;
    growth.ageFromMonths = 2.0;
    growth.ageToMonths = 4.0;
    growth.sex = 1;
    growth.baselineOfcPercentile = 0.1;
    growth.currentOfcPercentile = 50.4;
    const QStringList section4 = followUpSummary(growth, Lang::English)[3].sentences;
    EXPECT_TRUE(section4.contains(
        QString::fromUtf8("WHO head-circumference percentile ≈ <P1 → P50 (approximate; 3D scan, not tape OFC).")))
        << section4.join(" | ").toStdString();
    EXPECT_TRUE(section4.join(" ").contains(QString::fromUtf8("Expected OFC growth for this interval ≈ 2.5 cm")));
}
