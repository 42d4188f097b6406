/*
 * Checks when a scan's side length leads to a question to the user, and what that question says.
 */
#include "tools/helmet/InfantHeadSize.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::helmet;

// Sizes from 90 to 320 mm pass, both ends included; 89.9 and 320.5 are questioned. Zero, negative
// and NaN sizes raise no question, and a factor of 1000 alone does not either.
TEST(InfantHeadSize, OnlyASizeOutsideAnInfantsHeadIsQuestionedAndTheUnitGuessIsNamed)
{
    test::coreApp();
    // The texts checked below contain "mm" and English words, so unit and language are fixed
    // first.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    core::Lang::setPublishedLanguage(QStringLiteral("en"));
    const struct {
        double sideMm;
        double factor;
        bool questioned;
    } cases[] = {{150.0, 1.0, false}, {90.0, 1.0, false},        {320.0, 1000.0, false}, {89.9, 1.0, true},
                 {320.5, 1.0, true},  {780.0, 1000.0, true},     {0.78, 1.0, true},      {0.0, 1.0, false},
                 {-5.0, 1.0, false},  {std::nan(""), 1.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sideMm << " mm, x" << c.factor);
        EXPECT_EQ(!infantHeadSizeQuestion(c.sideMm, c.factor).isEmpty(), c.questioned);
    }
    // A unit-size scan the import took for metres: the question names the size and the guess.
    const QString scaled = infantHeadSizeQuestion(780.0, 1000.0);
    EXPECT_TRUE(scaled.contains(QStringLiteral("780.00 mm")) && scaled.contains(QStringLiteral("by 1000")) &&
                scaled.contains(QStringLiteral("90.00 mm to 320.00 mm")))
        << scaled.toStdString();
    // With a factor of 1 nothing was scaled, so the question must not speak of multiplying.
    const QString plain = infantHeadSizeQuestion(40.0, 1.0);
    EXPECT_TRUE(plain.contains(QStringLiteral("40.00 mm")) && !plain.contains(QStringLiteral("multiplied")))
        << plain.toStdString();
    core::Lang::clearPublishedLanguage();
}
