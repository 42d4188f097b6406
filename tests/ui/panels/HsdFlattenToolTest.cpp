/*
 * Drives a live ui::HsdFlattenTool with simulated clicks and direct setter calls, then checks its
 * widgets and the requests it sends. The fixture owns the page, and googletest builds a new
 * fixture for each test, so box values do not carry over between tests. Generate clicks go through
 * clickGenerate, which hands back the captured events, while previews go in as plain white images
 * whose size is what matters. The measurement unit outlives the page, so it is put back to
 * millimetres after each test.
 */
#include "ui/panels/HsdFlattenTool.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <vector>

using namespace fendral;

namespace {

class HsdFlattenToolTest : public ::testing::Test {
protected:
    void SetUp() override { test::useFreshSettings(); }
    // Runs before the members are destroyed, so the notification goes out while the page still
    // exists. It also runs after a failed assertion, so a test that stops while in inches does not
    // pass that unit on.
    void TearDown() override { switchUnit(QStringLiteral("mm")); }

    static void switchUnit(const QString& unit)
    {
        // The setting is written before the notification, so that whatever reacts to the change
        // can already read the new unit.
        test::setMeasurementUnit(unit);
        core::measure::notifyUnitChanged();
    }

    // The page is never shown here, so isVisible() would be false for every child. isVisibleTo()
    // tells whether the widget would appear if the page were shown.
    bool shown(QWidget* widget) const { return widget->isVisibleTo(&page); }

    // Clicks generate and gives every request it sent.
    std::vector<ui::HsdFlattenGenerateRequestedEvent> clickGenerate()
    {
        // Collecting a vector instead of a single event lets the caller check that one click sent
        // exactly one request.
        std::vector<ui::HsdFlattenGenerateRequestedEvent> sent;
        const QMetaObject::Connection connection =
            QObject::connect(&page, &ui::HsdFlattenTool::generateRequested,
                             [&sent](const ui::HsdFlattenGenerateRequestedEvent& request) { sent.push_back(request); });
        QTest::mouseClick(page.generateButton(), Qt::LeftButton);
        // The lambda holds a reference to the local vector, so the connection must end before this
        // function returns. Otherwise the next click would write to a vector that no longer
        // exists.
        QObject::disconnect(connection);
        return sent;
    }

    static QImage patternImage(int width, int height)
    {
        // A QImage made from a size has uninitialised pixels, hence the fill.
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }

    // Members are built in declaration order, and a QWidget needs the application object first, so
    // app must stay above page.
    QCoreApplication* app = test::guiApp();
    ui::HsdFlattenTool page;
};

} // namespace

TEST_F(HsdFlattenToolTest, StartsEmptyWithSaveOffAndTheAdvancedSectionFolded)
{
    EXPECT_TRUE(page.patternImage().isNull());
    EXPECT_EQ(page.previewLabel()->text(), core::Lang::s("hsd_flatten_preview_empty"));
    EXPECT_EQ(page.previewLabel()->pixmap().isNull(), true);
    EXPECT_EQ(page.previewLabel()->minimumHeight(), 180);
    EXPECT_FALSE(page.saveButton()->isEnabled());
    EXPECT_TRUE(page.generateButton()->isEnabled());
    EXPECT_FALSE(shown(page.summaryLabel()));
    EXPECT_FALSE(shown(page.advancedSection()));
    EXPECT_TRUE(page.advancedSection()->title().isEmpty());
    EXPECT_EQ(page.generateButton()->text(), core::Lang::s("hsd_flatten_generate"));
    EXPECT_EQ(page.saveButton()->text(), core::Lang::s("hsd_flatten_save"));
    EXPECT_EQ(page.advancedToggle()->text(), core::Lang::s("common_advanced_toggle"));
    EXPECT_EQ(page.contourSmoothBox()->toolTip(), core::Lang::s("hsd_flatten_contour_smooth_tip"));
    EXPECT_EQ(page.generateButton()->property("tutorialId").toString(),
              QStringLiteral("tutorial.hsd.flatten.generate"));
    EXPECT_EQ(page.previewLabel()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.flatten.preview"));
    EXPECT_EQ(page.saveButton()->property("tutorialId").toString(), QStringLiteral("tutorial.hsd.flatten.save"));

    // One row per length box, in millimetres. The name is added to each failure message, since the
    // loop would otherwise not tell which box was wrong.
    const struct {
        const char* name;
        double minimum, maximum, step, value;
        const QDoubleSpinBox* box;
    } lengths[] = {
        {"margin", 0.0, 50.0, 1.0, 10.0, page.marginBox()},
        {"line width", 0.1, 3.0, 0.1, 0.4, page.lineWidthBox()},
        {"smoothing", 0.0, 2.0, 0.1, 0.4, page.contourSmoothBox()},
    };
    for (const auto& l : lengths) {
        EXPECT_DOUBLE_EQ(l.box->minimum(), l.minimum) << l.name;
        EXPECT_DOUBLE_EQ(l.box->maximum(), l.maximum) << l.name;
        // The table stores the base class pointer, so metricStep() needs a cast down. A
        // static_cast is unchecked: any row added here must point to a real LengthSpinBox.
        EXPECT_DOUBLE_EQ(static_cast<const ui::LengthSpinBox*>(l.box)->metricStep(), l.step) << l.name;
        EXPECT_DOUBLE_EQ(l.box->value(), l.value) << l.name;
    }
    EXPECT_EQ(page.marginBox()->metricDecimals(), 1);
    EXPECT_EQ(page.lineWidthBox()->metricDecimals(), 2);
    EXPECT_EQ(page.iterationsBox()->minimum(), 5);
    EXPECT_EQ(page.iterationsBox()->maximum(), 200);
    EXPECT_EQ(page.iterationsBox()->singleStep(), 5);
    EXPECT_EQ(page.iterationsBox()->value(), 40);

    // Two clicks cover both directions, and the arrow has to turn with the section each time.
    QTest::mouseClick(page.advancedToggle(), Qt::LeftButton);
    EXPECT_TRUE(shown(page.advancedSection()));
    EXPECT_EQ(page.advancedToggle()->arrowType(), Qt::DownArrow);
    QTest::mouseClick(page.advancedToggle(), Qt::LeftButton);
    EXPECT_FALSE(shown(page.advancedSection()));
    EXPECT_EQ(page.advancedToggle()->arrowType(), Qt::RightArrow);
}

TEST_F(HsdFlattenToolTest, GenerateSendsTheBoxesAndTheCaptionFormatOfTheMoment)
{
    std::vector<ui::HsdFlattenGenerateRequestedEvent> sent = clickGenerate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].marginMm, 10.0);
    EXPECT_DOUBLE_EQ(sent[0].lineWidthMm, 0.4);
    EXPECT_DOUBLE_EQ(sent[0].contourSmoothMm, 0.4);
    EXPECT_EQ(sent[0].unwrapIterations, 40);
    EXPECT_EQ(sent[0].captionFormat, core::Lang::s("hsd_flatten_caption_fmt").toStdString());
    // The numbered placeholders must survive, because the event carries a format and not finished
    // text. The unit token, in contrast, must already have been replaced.
    EXPECT_NE(sent[0].captionFormat.find("%5"), std::string::npos);
    EXPECT_EQ(sent[0].captionFormat.find("{mm}"), std::string::npos);
    // The page never greys itself out on generate.
    EXPECT_TRUE(page.generateButton()->isEnabled());

    // Each value differs from its default and lies inside the box limits, so neither a stale
    // default nor clamping could pass unnoticed. The smoothing value sits exactly on its lower
    // limit of 0.
    page.marginBox()->setValue(4.5);
    page.lineWidthBox()->setValue(1.25);
    page.contourSmoothBox()->setValue(0.0);
    page.iterationsBox()->setValue(115);
    sent = clickGenerate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].marginMm, 4.5);
    EXPECT_DOUBLE_EQ(sent[0].lineWidthMm, 1.25);
    EXPECT_DOUBLE_EQ(sent[0].contourSmoothMm, 0.0);
    EXPECT_EQ(sent[0].unwrapIterations, 115);

    // In inches the boxes still send millimetres; the caption names the unit of the moment.
    switchUnit(QStringLiteral("in"));
    // The boxes are not touched after the switch, so this also proves that changing the unit keeps
    // the stored value. A trip through rounded inches would show: 4.5 mm is about 0.177 in, and
    // 0.18 in would come back as 4.572 mm.
    sent = clickGenerate();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].marginMm, 4.5);
    EXPECT_DOUBLE_EQ(sent[0].lineWidthMm, 1.25);
    const QString inches = QString::fromStdString(sent[0].captionFormat);
    EXPECT_TRUE(inches.contains(QStringLiteral("%2 in"))) << inches.toStdString();
    EXPECT_FALSE(inches.contains(QStringLiteral("mm"))) << inches.toStdString();
    switchUnit(QStringLiteral("mm"));
    // at(0) throws when no request was sent, so an empty result fails the test instead of reading
    // past the end.
    EXPECT_TRUE(QString::fromStdString(clickGenerate().at(0).captionFormat).contains(QStringLiteral("%2 mm")));
}

TEST_F(HsdFlattenToolTest, SaveFollowsTheShownTemplateAndTheBusyState)
{
    QSignalSpy save(&page, &ui::HsdFlattenTool::saveRequested);
    // Before any template, not busy is not enough.
    page.setBusy(true);
    EXPECT_FALSE(page.generateButton()->isEnabled());
    EXPECT_FALSE(page.advancedSection()->isEnabled());
    page.setBusy(false);
    EXPECT_TRUE(page.generateButton()->isEnabled());
    EXPECT_TRUE(page.advancedSection()->isEnabled());
    EXPECT_FALSE(page.saveButton()->isEnabled());

    page.setBusy(true);
    // setPreview turns save on by itself, although setBusy(false) has not been called yet.
    page.setPreview(patternImage(400, 300), QStringLiteral("summary"));
    EXPECT_TRUE(page.saveButton()->isEnabled());
    // Going busy again takes save away even with a template present, and leaving busy gives it
    // back because the template is still stored.
    page.setBusy(true);
    EXPECT_FALSE(page.saveButton()->isEnabled());
    page.setBusy(false);
    EXPECT_TRUE(page.saveButton()->isEnabled());
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    EXPECT_EQ(save.count(), 1);

    page.clearPreview();
    EXPECT_FALSE(page.saveButton()->isEnabled());
    // With the template cleared, the end of a busy phase must not bring save back.
    page.setBusy(false);
    EXPECT_FALSE(page.saveButton()->isEnabled());
    // A disabled button ignores the click, so the count stays at the 1 from before.
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    EXPECT_EQ(save.count(), 1);
}

TEST_F(HsdFlattenToolTest, PreviewFitsTheLabelWidthOr320And260High)
{
    // The expected size uses the smaller of the two scale factors. For 640 x 400 in 320 x 260
    // these are 0.5 and 0.65, giving 320 x 200; for 200 x 800 they are 1.6 and 0.325, giving 65 x
    // 260.
    const struct {
        int labelWidth;
        QSize image;
        QSize expected;
    } cases[] = {
        {0, {640, 400}, {320, 200}}, // no width yet: 320 x 260
        {0, {200, 800}, {65, 260}},    {0, {1000, 500}, {320, 160}}, {200, {640, 400}, {200, 125}},
        {500, {300, 600}, {130, 260}}, {300, {100, 50}, {300, 150}}, // a small template is enlarged to fit
    };
    for (const auto& c : cases) {
        // The width has to be set before setPreview, which fits the pixmap to it. The label height
        // of 200 is not the limit, as two expected pixmaps are 260 high.
        page.previewLabel()->resize(c.labelWidth, 200);
        page.setPreview(patternImage(c.image.width(), c.image.height()), QStringLiteral("s"));
        EXPECT_EQ(page.previewLabel()->pixmap().size(), c.expected) << c.labelWidth << " " << c.image.width();
        EXPECT_TRUE(page.previewLabel()->text().isEmpty());
        EXPECT_EQ(page.patternImage().size(), c.image);
    }
    // The stored template keeps its full size for saving; the label only shows it scaled.
    page.clearPreview();
    EXPECT_TRUE(page.previewLabel()->pixmap().isNull());
    EXPECT_EQ(page.previewLabel()->text(), core::Lang::s("hsd_flatten_preview_empty"));
    EXPECT_TRUE(page.patternImage().isNull());
}

TEST_F(HsdFlattenToolTest, SummaryShowsExactlyWhenItHasTextAndStatusIsSetAsGiven)
{
    page.setPreview(patternImage(50, 50), QStringLiteral("212.0 × 148.5 mm · 1.2% / 3.4% · 2 hole contours"));
    EXPECT_TRUE(shown(page.summaryLabel()));
    EXPECT_EQ(page.summaryLabel()->text(), QStringLiteral("212.0 × 148.5 mm · 1.2% / 3.4% · 2 hole contours"));
    // An empty summary hides the label even though a template is present.
    page.setPreview(patternImage(50, 50), QString());
    EXPECT_FALSE(shown(page.summaryLabel()));
    // The reverse case: a null image with text still shows the summary, but save depends on the
    // image and stays off.
    page.setPreview(QImage(), QStringLiteral("text without a template"));
    EXPECT_TRUE(shown(page.summaryLabel()));
    EXPECT_FALSE(page.saveButton()->isEnabled());
    page.clearPreview();
    EXPECT_FALSE(shown(page.summaryLabel()));

    page.setStatusText(QStringLiteral("PNG saved."));
    EXPECT_EQ(page.statusLabel()->text(), QStringLiteral("PNG saved."));
    EXPECT_TRUE(page.statusLabel()->wordWrap());
}
