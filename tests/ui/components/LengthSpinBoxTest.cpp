#include "ui/components/LengthSpinBox.h"

#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace measure = fendral::core::measure;

namespace {

class LengthSpinBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        fendral::test::useFreshSettings();
        QLocale::setDefault(core::measure::localeForLanguage("en"));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static void switchUnit(const QString& unit)
    {
        fendral::test::setMeasurementUnit(unit);
        core::measure::notifyUnitChanged();
    }

    static std::unique_ptr<LengthSpinBox> boxWithRange(double minimum, double maximum)
    {
        auto box = std::make_unique<LengthSpinBox>();
        box->setRange(minimum, maximum);
        return box;
    }

    static QValidator::State validate(const LengthSpinBox& box, QString text)
    {
        int position = 0;
        return box.validate(text, position);
    }
};

} // namespace

TEST_F(LengthSpinBoxTest, NewBoxHoldsSixDecimalsAndShowsMillimetres)
{
    LengthSpinBox box;
    EXPECT_EQ(box.decimals(), 6);
    EXPECT_TRUE(box.isUnitAware());
    EXPECT_EQ(box.metricDecimals(), 2);
    EXPECT_DOUBLE_EQ(box.singleStep(), 1.0);
    EXPECT_EQ(box.suffix(), " mm");
    box.setValue(3.1234567);
    EXPECT_DOUBLE_EQ(box.value(), 3.123457) << "held to 0.000001 mm";
    EXPECT_EQ(box.text(), "3.12 mm");
}

TEST_F(LengthSpinBoxTest, InchStepIsTheNearestRoundInchStep)
{
    struct Case {
        double metricStep;
        double singleStepInInches;
    };
    const Case cases[] = {{1, 1.27}, {0.5, 0.508}, {0.1, 0.254}, {2, 2.54}, {5, 6.35}, {10, 12.7}, {50, 25.4}};
    fendral::test::setMeasurementUnit("in");
    LengthSpinBox box;
    for (const Case& c : cases) {
        box.setMetricStep(c.metricStep);
        EXPECT_NEAR(box.singleStep(), c.singleStepInInches, 1e-12) << c.metricStep;
    }
    box.setMetricStep(-1.0);
    EXPECT_DOUBLE_EQ(box.metricStep(), 50.0) << "a step that is not positive is ignored";
    EXPECT_NEAR(LengthSpinBox::inchStepMm(0.0), 1.27, 1e-12);

    switchUnit("mm");
    EXPECT_DOUBLE_EQ(box.singleStep(), 50.0);
}

TEST_F(LengthSpinBoxTest, ShownTextFollowsUnitDecimalsAndLanguage)
{
    struct Case {
        const char* unit;
        const char* language;
        int metricDecimals;
        const char* text;
    };
    const Case cases[] = {
        {"mm", "en", 2, "12.70 mm"}, {"in", "en", 2, "0.500 in"}, {"mm", "tr", 2, "12,70 mm"},
        {"in", "it", 2, "0,500 in"}, {"in", "en", 1, "0.50 in"},  {"mm", "en", 0, "13 mm"},
    };
    for (const Case& c : cases) {
        fendral::test::setMeasurementUnit(c.unit);
        auto box = boxWithRange(0, 100);
        box->setLocale(core::measure::localeForLanguage(c.language));
        box->setMetricDecimals(c.metricDecimals);
        box->setValue(12.7);
        EXPECT_EQ(box->text(), c.text) << c.unit << " " << c.language << " " << c.metricDecimals;
        EXPECT_DOUBLE_EQ(box->value(), 12.7);
    }
}

TEST_F(LengthSpinBoxTest, UnitChangeRelabelsLiveBoxesAndKeepsTheValue)
{
    auto box = boxWithRange(0.5, 30);
    // A key the table lacks is shown as itself, so it can carry its own placeholders.
    box->setRangeTooltipKey("Range %1 to %2");
    box->setValue(12.7);
    QSignalSpy valueChanges(box.get(), &QDoubleSpinBox::valueChanged);
    auto bare = boxWithRange(0, 100);
    bare->setShowUnitSuffix(false);
    bare->setValue(25.4);
    EXPECT_EQ(box->toolTip(), "Range 0.50 to 30.00");
    EXPECT_EQ(bare->text(), "25.40");

    switchUnit("in");
    EXPECT_TRUE(box->inchesApplied());
    EXPECT_EQ(box->text(), "0.500 in");
    EXPECT_EQ(box->toolTip(), "Range 0.020 to 1.181");
    EXPECT_NEAR(box->singleStep(), 1.27, 1e-12);
    EXPECT_DOUBLE_EQ(box->value(), 12.7);
    EXPECT_EQ(bare->text(), "1.000") << "text regenerated without a suffix too";
    EXPECT_EQ(bare->suffix(), "");

    switchUnit("mm");
    EXPECT_EQ(box->text(), "12.70 mm");
    EXPECT_DOUBLE_EQ(box->singleStep(), 1.0);
    EXPECT_EQ(valueChanges.count(), 0);
}

TEST_F(LengthSpinBoxTest, TypedTextIsReadInTheShownUnit)
{
    fendral::test::setMeasurementUnit("in");
    auto box = boxWithRange(0, 100);
    for (const char* typed : {"1,5", "1.5", "1.5 in", " 1.5in "}) {
        EXPECT_NEAR(box->valueFromText(typed), 38.1, 1e-9) << typed;
        EXPECT_EQ(validate(*box, typed), QValidator::Acceptable) << typed;
    }
    EXPECT_EQ(validate(*box, "38 mm"), QValidator::Invalid);

    box->findChild<QLineEdit*>()->setText("2,5 in");
    box->interpretText();
    EXPECT_NEAR(box->value(), 63.5, 1e-9);

    box->setValue(10.0);
    EXPECT_DOUBLE_EQ(box->valueFromText("abc"), 10.0) << "unparsable text keeps the value";
    EXPECT_DOUBLE_EQ(box->valueFromText(""), 10.0);

    box->setPrefix("Max ");
    EXPECT_NEAR(box->valueFromText("Max 2 in"), 50.8, 1e-9);
    EXPECT_EQ(validate(*box, "Max 2 in"), QValidator::Acceptable);
}

TEST_F(LengthSpinBoxTest, ValidationInMillimetres)
{
    struct Case {
        double minimum;
        const char* text;
        QValidator::State state;
    };
    const Case cases[] = {
        {0, "", QValidator::Intermediate},       {0, "-", QValidator::Intermediate},
        {0, ".", QValidator::Intermediate},      {0, "-.", QValidator::Intermediate},
        {0, "-1", QValidator::Invalid},          {-10, "-1", QValidator::Acceptable},
        {-10, "-20", QValidator::Intermediate},  {-10, "1-", QValidator::Invalid},
        {0, "1.2.3", QValidator::Invalid},       {0, "1,2.3", QValidator::Invalid},
        {0, "12", QValidator::Intermediate},     {0, "10.004", QValidator::Acceptable},
        {0, "10.006", QValidator::Intermediate}, {0, "7.123456789", QValidator::Acceptable},
        {0, "1e3", QValidator::Invalid},         {0, "5 mm", QValidator::Acceptable},
    };
    for (const Case& c : cases) {
        auto box = boxWithRange(c.minimum, 10);
        QString text = QString::fromUtf8(c.text);
        int position = 1;
        EXPECT_EQ(box->validate(text, position), c.state) << c.text << " min " << c.minimum;
        EXPECT_EQ(position, 1) << "the cursor is never moved";
    }
}

TEST_F(LengthSpinBoxTest, ToleranceFollowsTheShownDecimalsInInches)
{
    fendral::test::setMeasurementUnit("in");
    auto box = boxWithRange(0, 25.4);
    EXPECT_EQ(validate(*box, "1.0004"), QValidator::Acceptable) << "within half of 0.001 in";
    EXPECT_EQ(validate(*box, "1.0006"), QValidator::Intermediate);
}

TEST_F(LengthSpinBoxTest, OutOfUnitHandlingItIsAPlainDoubleSpinBox)
{
    fendral::test::setMeasurementUnit("in");
    auto box = boxWithRange(-5, 200);
    box->setUnitAware(false);
    EXPECT_FALSE(box->inchesApplied());
    EXPECT_EQ(box->decimals(), 2);

    QDoubleSpinBox plain;
    plain.setRange(-5, 200);
    plain.setDecimals(box->decimals());
    plain.setSuffix(box->suffix());
    for (double v : {0.0, 12.7, -3.25, 150.0})
        EXPECT_EQ(box->textFromValue(v), plain.textFromValue(v)) << v;
    for (const char* typed : {"12.5", "12,5", "abc", "-", "1.2.3", "300", "12.5 in", "7 %"}) {
        QString a = typed;
        QString b = typed;
        int pa = 0;
        int pb = 0;
        EXPECT_EQ(box->validate(a, pa), plain.validate(b, pb)) << typed;
        EXPECT_EQ(a, b) << typed;
        EXPECT_DOUBLE_EQ(box->valueFromText(typed), plain.valueFromText(typed)) << typed;
    }

    switchUnit("mm");
    switchUnit("in");
    EXPECT_EQ(box->decimals(), 2) << "unit changes no longer reach it";
    box->setUnitAware(false);
    EXPECT_EQ(box->decimals(), 2);
}

TEST_F(LengthSpinBoxTest, CallerSettersBecomeTheMetricSettings)
{
    LengthSpinBox box;
    box.setDecimals(1);
    box.setSingleStep(2.0);
    box.applyUnit();
    EXPECT_EQ(box.metricDecimals(), 1);
    EXPECT_EQ(box.decimals(), 6);
    EXPECT_DOUBLE_EQ(box.metricStep(), 2.0);

    switchUnit("in");
    EXPECT_NEAR(box.singleStep(), 2.54, 1e-12);
    box.setValue(25.4);
    EXPECT_EQ(box.text(), "1.00 in");

    box.setUnitAware(false);
    box.setDecimals(3);
    box.setSingleStep(7.0);
    box.setUnitAware(true);
    EXPECT_EQ(box.metricDecimals(), 3) << "decimals set while out of unit handling are taken";
    EXPECT_DOUBLE_EQ(box.metricStep(), 2.0) << "a step set meanwhile is not";
    EXPECT_NEAR(box.singleStep(), 2.54, 1e-12);
}

TEST_F(LengthSpinBoxTest, ShowingTheBoxAppliesSettersMadeBeforehand)
{
    auto box = boxWithRange(0, 100);
    box->setDecimals(0);
    box->setSingleStep(5.0);
    box->setValue(12.0);
    box->show();
    EXPECT_EQ(box->decimals(), 6);
    EXPECT_EQ(box->metricDecimals(), 0);
    EXPECT_DOUBLE_EQ(box->metricStep(), 5.0);
    EXPECT_EQ(box->text(), "12 mm");
}

TEST_F(LengthSpinBoxTest, ABoxGoneBeforeAUnitChangeIsNotReached)
{
    {
        LengthSpinBox box;
    }
    auto survivor = boxWithRange(0, 100);
    switchUnit("in");
    EXPECT_TRUE(survivor->inchesApplied()) << "the change reached the boxes still there";
    switchUnit("mm");
}

// Typing past a limit ends at that limit, not at the digits typed before it went out of range.
TEST_F(LengthSpinBoxTest, ANumberTypedOutsideTheRangeBecomesTheNearestLimit)
{
    struct Case {
        const char* typed;
        double expected;
    };
    const Case cases[] = {{"30", 20.0}, {"250", 20.0}, {"12.5", 12.5}};
    for (const Case& c : cases) {
        QToolTip::hideText();
        auto box = boxWithRange(0, 20);
        box->setMetricDecimals(2);
        box->setValue(1.0);
        box->show();
        QLineEdit* edit = box->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(box->value(), c.expected) << c.typed;
        EXPECT_EQ(edit->text(), QString::number(c.expected, 'f', 2) + QStringLiteral(" mm")) << c.typed;
        const bool clamped = c.expected != QString::fromLatin1(c.typed).toDouble();
        EXPECT_EQ(QToolTip::text().contains(QStringLiteral("20.00")), clamped)
            << c.typed << ": the box says when it set the limit: " << QToolTip::text().toStdString();
    }
    auto below = boxWithRange(5, 20);
    below->setValue(10.0);
    QString text = QStringLiteral("2");
    below->fixup(text);
    EXPECT_EQ(text, QStringLiteral("5.00 mm"));
}
