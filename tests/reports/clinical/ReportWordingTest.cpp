/*
 * Checks the functions that turn dates, measurements and diagnosis codes into report sentences by
 * comparing their output in English, Italian and Turkish with literal texts. Where the wording
 * changes at a limit, the inputs sit close to both sides of it, so neighbouring lines show where
 * one text gives way to the next. The language is passed as an argument, while the unit of the
 * interpretation paragraph comes from QSettings; that test therefore sets the unit itself and puts
 * mm back at its end.
 */
#include "reports/clinical/ReportWording.h"

#include "core/units/MeasurementFormat.h"
#include "reports/clinical/InterpretationTexts.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace fendral::reports::cranialreport;

TEST(ReportWording, AgesAndIntervals)
{
    const auto en = Lang::English;
    // A month counts once its day of the month is reached: March 30 lies before day 31, so one
    // month is complete here, although formatAgeMonthsDays below calls the same span in 2024 two
    // months and a day.
    EXPECT_EQ(ageYearsMonthsText({2023, 1, 31}, {2023, 3, 30}, en), "1 month");
    EXPECT_EQ(ageYearsMonthsText({2021, 5, 10}, {2023, 6, 10}, en), "2 years 1 month");
    EXPECT_EQ(ageYearsMonthsText({2021, 5, 10}, {2023, 6, 10}, Lang::Italian), "2 anni 1 mese");
    EXPECT_EQ(ageYearsMonthsText({2021, 5, 10}, {2023, 5, 10}, en), "2 years");
    EXPECT_EQ(ageYearsMonthsText({2021, 5, 10}, {2023, 8, 9}, en), "2 years 2 months");
    EXPECT_TRUE(ageYearsMonthsText({2023, 5, 10}, {2021, 5, 10}, en).isEmpty());
    const QDate scan(2024, 6, 1);
    // 300 days before 1 June 2024 is 6 August 2023, under a year, so months and days are named.
    // 800 days is two years and 69 days, hence the plural "years".
    EXPECT_TRUE(ageText(scan.addDays(-300), scan, en).contains("months"))
        << ageText(scan.addDays(-300), scan, en).toStdString();
    EXPECT_TRUE(ageText(scan.addDays(-300), scan, en).contains("days"));
    EXPECT_TRUE(ageText(scan.addDays(-800), scan, en).contains("years"));
    EXPECT_EQ(formatAgeMonthsDays({2024, 1, 31}, {2024, 3, 1}, en), "1 month 1 day") << "Jan 31 + 1 month is Feb 29";
    // The day clamped at February stays clamped: Feb 29, then Mar 29.
    EXPECT_EQ(formatAgeMonthsDays({2024, 1, 31}, {2024, 3, 30}, en), "2 months 1 day");
    EXPECT_EQ(formatAgeMonthsDays({2024, 1, 31}, {2024, 3, 1}, Lang::Italian), "1 mese 1 giorno");
    EXPECT_EQ(formatAgeMonthsDays({2024, 1, 31}, {2024, 3, 1}, Lang::Turkish), QString::fromUtf8("1 ay 1 gün"));
    // The same day is a valid age of zero and gets a text; an empty result is kept for a scan
    // dated before the birth.
    EXPECT_EQ(formatAgeMonthsDays({2024, 5, 10}, {2024, 5, 10}, en), "0 days");
    EXPECT_TRUE(formatAgeMonthsDays({2024, 5, 11}, {2024, 5, 10}, en).isEmpty());
    // Three days stay days while four already read as one week, as 4/7 rounds up to 1. At 16 weeks
    // no months are added; at 17 weeks they are: 119 days over an average month of about 30.4 days
    // gives 3.9, with a decimal comma in Turkish.
    const struct {
        int days;
        const char* en;
        const char* tr;
    } intervals[] = {{0, "0 days", "0 gün"},        {3, "3 days", "3 gün"},
                     {1, "1 day", "1 gün"},         {4, "1 week", "1 hafta"},
                     {112, "16 weeks", "16 hafta"}, {119, "17 weeks (3.9 mo)", "17 hafta (3,9 ay)"}};
    for (const auto& row : intervals) {
        EXPECT_EQ(intervalText(scan, scan.addDays(row.days), en), row.en);
        EXPECT_EQ(intervalText(scan, scan.addDays(row.days), Lang::Turkish), QString::fromUtf8(row.tr));
    }
}

TEST(ReportWording, VolumeTrendLateralityAndMirrorCheck)
{
    const auto en = Lang::English;
    EXPECT_EQ(volumeChangeText(1.9, 2, en), "stable");
    EXPECT_EQ(volumeChangeText(2.0, 2, en), "increase (growth)");
    EXPECT_EQ(volumeChangeText(-2.0, 2, en), QString::fromUtf8("decrease — may be scan/crop difference"));
    EXPECT_TRUE(helmetWindowText(en).contains(QString::fromUtf8("typically 4–12 months")));

    // A gap of 2.5 between the diagonals still counts as balanced and one of 4 does not. The side
    // is 1 when the first diagonal is longer, 2 when the second is, and 0 when one of them is
    // missing.
    EXPECT_TRUE(flatSideEvidence({130, 127.5}).balanced);
    EXPECT_EQ(flatSideEvidence({130, 126}).axisSide, 1);
    EXPECT_EQ(flatSideEvidence({126, 130}).axisSide, 2);
    EXPECT_EQ(flatSideEvidence({0, 130}).axisSide, 0);
    // With both diagonals at zero the quadrants are judged on their own: 94 against 100 names a
    // side, 96 against 100 does not.
    EXPECT_EQ(flatSideEvidence({0, 0, 10, 10, 100, 94}).quadrantSide, 1);
    EXPECT_EQ(flatSideEvidence({0, 0, 10, 10, 100, 96}).quadrantSide, 0);

    EXPECT_EQ(
        lateralityText({1, 1, false}, en),
        QString::fromUtf8("diagonal axis: right-back ↔ left-front short · back end confirmed (right-back flattened)"));
    EXPECT_EQ(lateralityText({1, 2, false}, en),
              QString::fromUtf8("direction undetermined (diagonal ↔ quadrant conflict)"));
    EXPECT_EQ(lateralityText({0, 0, false}, en), "undetermined");

    MirrorCheck check = mirrorCheck({{1, 0, false}, {2, 0, false}}, en);
    EXPECT_TRUE(check.conflict);
    EXPECT_TRUE(check.warning.startsWith("MIRROR WARNING"));
    // A scan whose axis and quadrant sides disagree counts as side 0, so it cannot contradict the
    // other scan; the warning is then about that one scan and not about mirroring.
    check = mirrorCheck({{1, 2, false}, {1, 0, false}}, en);
    EXPECT_EQ(check.sides, (QList<int>{0, 1}));
    EXPECT_TRUE(check.intraScanConflict);
    EXPECT_TRUE(check.warning.startsWith("The front/back end"));
    EXPECT_TRUE(mirrorCheck({{1, 0, false}, {0, 0, false}, {1, 0, false}}, en).warning.isEmpty());
    EXPECT_EQ(localizeDecimal("3.9", Lang::Italian), "3,9");
    EXPECT_EQ(localizeDecimal("1.2.3", Lang::Turkish), "1,2,3");
    EXPECT_EQ(localizeDecimal("3.9", en), "3.9");
}

// The record's coded diagnoses print in the report's language; a code the reports do not know
// keeps the catalogue's name, and a diagnosis note (or an edited text) prints as written.
TEST(ReportWording, TheDiagnosisIsNamedInTheReportsLanguage)
{
    // Codes and names are parallel lists, matched by position. The translation applies while the
    // diagnosis text still equals the joined names, which is why the text is built from them here.
    fendral::ui::CranialPatientDemographics record;
    record.diagnosisCodes = {QStringLiteral("plagiocephaly"), QStringLiteral("clinic_own_code")};
    record.diagnosisNames = {QStringLiteral("Positional plagiocephaly"), QStringLiteral("Something local")};
    record.diagnosis = record.diagnosisNames.join(QStringLiteral(", "));
    EXPECT_EQ(diagnosisText(record, Lang::Italian), QStringLiteral("Plagiocefalia posizionale, Something local"));
    EXPECT_EQ(diagnosisText(record, Lang::Turkish), QStringLiteral("Pozisyonel plagiosefali, Something local"));
    EXPECT_EQ(diagnosisText(record, Lang::English), record.diagnosis);
    // The codes are still set, but the text no longer matches the joined names, so it wins over
    // them.
    record.diagnosis = QStringLiteral("Plagiocefalia destra, controllo");
    EXPECT_EQ(diagnosisText(record, Lang::English), record.diagnosis) << "a text of its own is printed as written";
    record.diagnosisCodes.clear();
    record.diagnosisNames.clear();
    EXPECT_EQ(diagnosisText(record, Lang::Turkish), record.diagnosis);
}

TEST(InterpretationTexts, QuadrantPatterns)
{
    // The four values run right front, left front, left back, right back. Equal values give the
    // first index as the lowest, and four zeros give -1 because there is nothing to rank.
    const struct {
        double q[4];
        const char* pattern;
        int lowest;
    } cases[] = {
        {{10, 10, 10, 10}, "No marked left-right difference between quadrants", 0},
        {{9, 10, 10, 10}, "Right front region relatively low", 0},
        {{10, 10, 10, 9}, "Right back (occipital) region relatively low", 3},
        {{9, 10, 9.5, 10.5}, "Cross pattern: right-front and left-back relatively low", 0},
        {{0, 0, 0, 0}, "No quadrant data", -1},
    };
    for (const auto& c : cases) {
        const QuadrantInterpretation r = quadrantInterpretation(c.q[0], c.q[1], c.q[2], c.q[3], Lang::English);
        EXPECT_EQ(r.pattern, c.pattern) << c.q[0] << c.q[1] << c.q[2] << c.q[3];
        EXPECT_EQ(r.lowestIndex, c.lowest);
    }
    const QuadrantInterpretation even = quadrantInterpretation(10, 10, 10, 10, Lang::English);
    EXPECT_EQ(even.diagonalBalance, 100.0);
    EXPECT_TRUE(even.detail.contains("balanced (diff 0.0%)"));
    EXPECT_TRUE(even.detail.contains(QString::fromUtf8("left-front↔right-back")));
    EXPECT_EQ(quadrantInterpretation(9, 10, 10, 10, Lang::English).highestQuadrant, "Front-left (Q2)");
    // The front pair 9 and 10 differs by 1 on a mean of 9.5, which is 10.5%; Turkish puts the
    // percent sign first and uses a decimal comma.
    const QString turkish = quadrantInterpretation(9, 10, 10, 10, Lang::Turkish).detail;
    EXPECT_TRUE(turkish.contains("%10,5")) << turkish.toStdString();
    EXPECT_EQ(glossaryEntries(Lang::English).size(), 11);
    EXPECT_TRUE(glossaryEntries(Lang::English)[3].reference.startsWith(QString::fromUtf8("75%–85% normal")));
}

TEST(InterpretationTexts, InterpretationParagraph)
{
    // QSettings without arguments takes its store from the application's names, so the application
    // has to exist before the unit is written.
    fendral::test::coreApp();
    QSettings().setValue("app/measurementUnit", "mm");
    const QStringList full = interpretationText(82, 2.1, 2.4, 412.3, true, 40, "Temporal level", Lang::English);
    ASSERT_EQ(full.size(), 6);
    EXPECT_EQ(full[0], QString::fromUtf8("Cephalic Index <b>82.0%</b> — Within normal range."));
    EXPECT_EQ(full[1], QString::fromUtf8("CVAI <b>2.1%</b> — CVAI within normal range."));
    EXPECT_EQ(full[2], "Diagonal difference (CVA) <b>2.4 mm</b>.");
    EXPECT_EQ(full[3], "Slice circumference (Temporal level, ear plane +40 mm): <b>412.3 mm</b>.");
    EXPECT_TRUE(full[4].startsWith("Asymmetry is within the normal range; routine"));

    // A CVAI that could not be computed is reported as such and gets no normal-range sentence.
    const QStringList noCvai = interpretationText(82, -1, -1, 0, true, 40, "", Lang::English);
    // The diagonal and circumference sentences drop out when their values are -1 and 0, so later
    // sentences move up and an index from the full list no longer fits.
    ASSERT_EQ(noCvai.size(), 3);
    EXPECT_TRUE(noCvai[1].startsWith("CVAI could not be computed"));
    for (const QString& sentence : noCvai)
        EXPECT_FALSE(sentence.contains("normal range;")) << sentence.toStdString();

    // An index of 74.9 or 90 adds the reservation although the asymmetry is low; 89.9 does not, so
    // the upper limit is inclusive.
    EXPECT_TRUE(interpretationText(74.9, 2, 1, 400, true, 0, "", Lang::English)[4].contains("however"));
    EXPECT_TRUE(interpretationText(90, 2, 1, 400, true, 0, "", Lang::English)[4].contains("however"));
    EXPECT_FALSE(interpretationText(89.9, 2, 1, 400, true, 0, "", Lang::English)[4].contains("however"));
    EXPECT_TRUE(interpretationText(80, 8.75, 1, 99.9, true, 0, "", Lang::English)[3].contains("model error"));
    EXPECT_TRUE(interpretationText(80, 8.75, 1, 99.9, true, 0, "", Lang::English)[4].contains("severe band"));
    EXPECT_EQ(interpretationText(0, -1, -1, 0, false, 0, "", Lang::English).size(), 1);
    QSettings().setValue("app/measurementUnit", "in");
    EXPECT_EQ(interpretationText(82, 2.1, 25.4, 0, true, 0, "", Lang::English)[2],
              "Diagonal difference (CVA) <b>1.00 in</b>.");
    // The setting outlives this test, and a leftover inch unit would change texts expected in mm.
    QSettings().setValue("app/measurementUnit", "mm");
}
