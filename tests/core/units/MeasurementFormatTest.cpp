/*
 * Checks how lengths, areas, volumes and angles become text under the stored unit and the default
 * locale. The fixture starts each test with fresh settings and the English locale. Tests then
 * switch either one midway, and the next measure call must already follow it, without
 * notifyUnitChanged. Both outlast a single call, so the order of switches and checks matters.
 */
#include "core/units/MeasurementFormat.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QLocale>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

using namespace fendral;
using namespace fendral::core;

namespace measure = fendral::core::measure;

namespace {

class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        fendral::test::useFreshSettings();
        QLocale::setDefault(measure::localeForLanguage("en"));
    }
    // The default locale is process-wide: without this, tests run later would inherit English, or
    // the Turkish one set below.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(MeasureTest, OnlyTheExactTextInSelectsInches)
{
    const std::vector<std::pair<QString, bool>> cases = {{"in", true},    {"IN", false}, {" in", false},
                                                         {"inch", false}, {"mm", false}, {"", false}};
    // Must come before the loop, which stores a unit.
    EXPECT_FALSE(measure::isInches()) << "no stored unit means millimetres";
    for (const auto& [stored, inches] : cases) {
        fendral::test::setMeasurementUnit(stored);
        EXPECT_EQ(measure::isInches(), inches) << stored.toStdString();
        EXPECT_EQ(measure::isImperial(), inches);
    }
}

TEST_F(MeasureTest, LengthTokensInMillimetresAndInches)
{
    struct Case {
        const char* token;
        const char* metric;
        const char* imperial;
    };
    // In millimetres the number keeps its own text, comma included. In inches len divides by 25.4
    // and lencm by 2.54: 3 / 25.4 = 0.118 gives 0.12, and 60 / 2.54 gives 23.62. The small nonzero
    // results get a third decimal, so 2 mm (0.0787) reads 0.079, while zero stays 0.00. The forms
    // ending in v leave out the unit. From {len:} on, the rows do not count as length tokens and
    // come back unchanged in both units.
    const Case cases[] = {
        {"{len:3}", "3 mm", "0.12 in"},
        {"{len:2}", "2 mm", "0.079 in"},
        {"{lenv:1.5}", "1.5", "0.059"},
        {"{len:0,42}", "0,42 mm", "0,017 in"},
        {"{len:0}", "0 mm", "0.00 in"},
        {"{len:-5}", "-5 mm", "-0.20 in"},
        {"{lencmv:43.5}", "43.5", "17.13"},
        {"{lencm:60}", "60 cm", "23.62 in"},
        {"{len:}", "{len:}", "{len:}"},
        {"{len:1.}", "{len:1.}", "{len:1.}"},
        {"{len:.5}", "{len:.5}", "{len:.5}"},
        {"{len:+1}", "{len:+1}", "{len:+1}"},
        {"{len: 3}", "{len: 3}", "{len: 3}"},
        {"{LEN:3}", "{LEN:3}", "{LEN:3}"},
        {"{ui:confirm}", "{ui:confirm}", "{ui:confirm}"},
    };
    for (const Case& c : cases) {
        fendral::test::setMeasurementUnit("mm");
        EXPECT_EQ(measure::withUnits(c.token), QString::fromUtf8(c.metric)) << c.token;
        fendral::test::setMeasurementUnit("in");
        EXPECT_EQ(measure::withUnits(c.token), QString::fromUtf8(c.imperial)) << c.token;
    }
}

TEST_F(MeasureTest, UnitPlaceholdersAndSurroundingText)
{
    const QString text = "Wall {len:3} thick, area {mm2}/{cm2}, volume {cm3}, lengths in {mm} or {cm}";
    fendral::test::setMeasurementUnit("mm");
    EXPECT_EQ(measure::withUnits(text),
              QString::fromUtf8("Wall 3 mm thick, area mm²/cm², volume cm³, lengths in mm or cm"));
    fendral::test::setMeasurementUnit("in");
    // The square and cubic placeholders carry no number, so only the unit name changes, and mm and
    // cm both end up as in.
    EXPECT_EQ(measure::withUnits(text),
              QString::fromUtf8("Wall 0.12 in thick, area in²/in², volume in³, lengths in in or in"));
    EXPECT_EQ(measure::withUnits("no braces here"), "no braces here");
}

TEST_F(MeasureTest, NumberTextsFollowUnitAndLanguage)
{
    fendral::test::setMeasurementUnit("in");
    // The 0 decimals asked for do not hold in inches, where two are shown.
    EXPECT_EQ(measure::formatLength(25.4, 0), "1.00");
    EXPECT_EQ(measure::displayDecimals(-1), 2);
    EXPECT_EQ(measure::formatLengthWithUnit(25.4), "1.00 in");
    // Volumes come in as cm³: 2.54 cubed is 16.387064, one cubic inch.
    EXPECT_EQ(measure::formatVolumeWithUnit(16.387064), QString::fromUtf8("1.00 in³"));
    EXPECT_EQ(measure::formatAngle(90), QString::fromUtf8("90.00°")) << "angles are never converted";

    QLocale::setDefault(measure::localeForLanguage("tr"));
    EXPECT_EQ(measure::formatLength(25.4, 0), "1,00");
    EXPECT_EQ(measure::formatAngle(90), QString::fromUtf8("90,00°"));

    fendral::test::setMeasurementUnit("mm");
    QLocale::setDefault(measure::localeForLanguage("en"));
    EXPECT_EQ(measure::formatLength(12.34, 1), "12.3");
    EXPECT_EQ(measure::displayDecimals(-1), 0);
    // A negative count of decimals acts as 0.
    EXPECT_EQ(measure::number(5, -3), "5");
    EXPECT_EQ(measure::formatAreaMm2WithUnit(3), QString::fromUtf8("3.00 mm²"));
}

TEST_F(MeasureTest, DecimalSeparatorScopeIsPerThreadAndNests)
{
    EXPECT_EQ(measure::formatLengthWithUnit(3), "3.00 mm");
    // Two decimals would leave "-0.00", so the sign is dropped; -0.02 survives rounding and keeps
    // it.
    EXPECT_EQ(measure::formatLengthWithUnit(-0.004), "0.00 mm") << "rounded to zero, unsigned";
    EXPECT_EQ(measure::formatLengthWithUnit(-0.02), "-0.02 mm");
    {
        measure::DecimalSeparatorScope outer(",");
        EXPECT_EQ(measure::formatLengthWithUnit(3), "3,00 mm");

        // result() blocks until the task is done, so the other thread formats while the outer
        // scope is still alive here.
        QFuture<QString> otherThread = QtConcurrent::run([]() { return measure::formatLengthWithUnit(3); });
        EXPECT_EQ(otherThread.result(), "3.00 mm") << "another thread keeps the default separator";
        {
            // The inner scope replaces the outer comma instead of falling back to it, and its end
            // brings the comma back.
            measure::DecimalSeparatorScope inner("");
            EXPECT_EQ(measure::formatLengthWithUnit(3), "3.00 mm") << "an empty scope text behaves as '.'";
        }
        EXPECT_EQ(measure::formatLengthWithUnit(3), "3,00 mm");
    }
    EXPECT_EQ(measure::formatLengthWithUnit(3), "3.00 mm");
}

TEST_F(MeasureTest, LocalesByLanguageOmitGroupSeparators)
{
    // Case and surrounding spaces are ignored, and an unknown code such as "xx" falls back to
    // Turkish.
    EXPECT_EQ(measure::localeForLanguage(" EN ").decimalPoint(), ".");
    EXPECT_EQ(measure::localeForLanguage("it").decimalPoint(), ",");
    EXPECT_EQ(measure::localeForLanguage("xx").language(), QLocale::Turkish);
    EXPECT_EQ(measure::localeForLanguage("en").toString(1234567.5, 'f', 1), "1234567.5");
}

TEST_F(MeasureTest, NotifierAnnouncesTheStoredUnit)
{
    QSignalSpy spy(measure::UnitNotifier::instance(), &measure::UnitNotifier::unitChanged);
    fendral::test::setMeasurementUnit("in");
    measure::notifyUnitChanged();
    // Exactly one signal also shows that storing the unit did not emit by itself. ASSERT ends the
    // test here, so at(0) never reads an empty spy.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "in");
    EXPECT_EQ(measure::UnitNotifier::instance(), measure::UnitNotifier::instance());
}
