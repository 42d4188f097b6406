#include "tools/import/ScanSizeQuestion.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

namespace {

class ScanSizeQuestionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    void TearDown() override { core::Lang::clearPublishedLanguage(); }
};

} // namespace

TEST_F(ScanSizeQuestionTest, OnlyASizeOutsideAnInfantsHeadIsQuestionedAndTheUnitGuessIsNamed)
{
    const struct {
        double sideMm;
        double factor;
        bool questioned;
    } cases[] = {{150.0, 1.0, false}, {90.0, 1.0, false},        {320.0, 1000.0, false}, {89.9, 1.0, true},
                 {320.5, 1.0, true},  {780.0, 1000.0, true},     {0.78, 1.0, true},      {0.0, 1.0, false},
                 {-5.0, 1.0, false},  {std::nan(""), 1.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sideMm << " mm, x" << c.factor);
        EXPECT_EQ(!scanSizeQuestion(kInfantHeadScan, c.sideMm, c.factor).isEmpty(), c.questioned);
    }
    // A unit-size scan the import took for metres: the question names the size and the guess.
    const QString scaled = scanSizeQuestion(kInfantHeadScan, 780.0, 1000.0);
    EXPECT_TRUE(scaled.contains(QStringLiteral("780.00 mm")) && scaled.contains(QStringLiteral("by 1000")) &&
                scaled.contains(QStringLiteral("90.00 mm to 320.00 mm")))
        << scaled.toStdString();
    const QString plain = scanSizeQuestion(kInfantHeadScan, 40.0, 1.0);
    EXPECT_TRUE(plain.contains(QStringLiteral("40.00 mm")) && !plain.contains(QStringLiteral("multiplied")))
        << plain.toStdString();
}

// A torso of 44 mm (a file in centimetres) or of 999 mm (a whole body) is questioned with its
// size and the torso's range; the scale choices are the unit changes that make it a torso.
TEST_F(ScanSizeQuestionTest, ATorsoOutsideATrunksSizeIsQuestionedWithTheScalesThatMakeItOne)
{
    const struct {
        double sideMm;
        bool questioned;
        std::vector<double> choices;
    } cases[] = {
        {620.0, false, {}},    {250.0, false, {}},        {950.0, false, {}},   {44.0, true, {10.0}},
        {999.0, true, {}},     {0.62, true, {1000.0}},    {6.2, true, {100.0}}, {24.4, true, {25.4}},
        {6200.0, true, {0.1}}, {620000.0, true, {0.001}}, {0.0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sideMm << " mm");
        const QString question = scanSizeQuestion(kTorsoScan, c.sideMm, 1.0);
        EXPECT_EQ(!question.isEmpty(), c.questioned) << question.toStdString();
        const std::vector<double> choices = scanScaleChoices(kTorsoScan, c.sideMm);
        ASSERT_EQ(choices.size(), c.choices.size());
        for (std::size_t i = 0; i < choices.size(); ++i) {
            EXPECT_NEAR(choices[i], c.choices[i], 1e-12);
            EXPECT_TRUE(isPlausibleScanSize(kTorsoScan, c.sideMm * choices[i]));
        }
    }
    const QString tiny = scanSizeQuestion(kTorsoScan, 44.0, 1.0);
    EXPECT_TRUE(tiny.contains(QStringLiteral("44.00 mm")) && tiny.contains(QStringLiteral("250.00 mm to 950.00 mm")) &&
                tiny.contains(QStringLiteral("brace")))
        << tiny.toStdString();
    // Both ×10 and ×25.4 make a 30 mm side a torso: the one nearer a typical trunk comes first.
    EXPECT_EQ(scanScaleChoices(kTorsoScan, 30.0), (std::vector<double>{25.4, 10.0}));
}
