/*
 * Checks when a ToeCapTool page sends its parameters and what they contain. Edits start a delay
 * and go out together, Apply sends a waiting change first, and a reset replaces it. A dimension
 * set by hand is locked, while an automatic one shows the measured value but is sent as 0.
 * ToeCapPageLog records the signals in the order they arrive, which separate signal spies would
 * not show.
 */
#include "ui/panels/ToeCapTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

// What the page emits, in order, with the shapes it sent.
struct ToeCapPageLog {
    // The lambdas keep this log's address, so it must not be moved or destroyed while the page can
    // still emit.
    explicit ToeCapPageLog(ToeCapTool* page)
    {
        QObject::connect(page, &ToeCapTool::paramsChanged, page,
                         [this](const geometry::toecap::ToeCapShapeParams& s, double, double) {
                             heard.push_back("params");
                             shapes.push_back(s);
                         });
        QObject::connect(page, &ToeCapTool::applyRequested, page, [this]() { heard.push_back("apply"); });
    }
    std::vector<std::string> heard;
    std::vector<geometry::toecap::ToeCapShapeParams> shapes;
};

} // namespace

TEST(ToeCapToolTest, EditsAreDebouncedIntoOneParamsChangeAndApplySendsAPendingOneFirst)
{
    test::guiApp();
    ToeCapTool page;
    ToeCapPageLog log(&page);
    // Two edits within the delay have to end up in one signal carrying both values.
    page.clearanceBox()->setValue(4.0);
    page.allowanceBox()->setValue(2.0);
    EXPECT_TRUE(log.heard.empty()) << "nothing before 150 ms";
    QTest::qWait(300);
    ASSERT_EQ(log.heard, std::vector<std::string>{"params"});
    EXPECT_DOUBLE_EQ(log.shapes.back().clearanceMm, 4.0);
    EXPECT_DOUBLE_EQ(log.shapes.back().mtpAllowanceMm, 2.0);

    log.heard.clear();
    // Apply is enabled once the three required points are set; without this the click would do
    // nothing.
    page.setPointsState(3, 3);
    page.bandBox()->setValue(20.0);
    QTest::mouseClick(page.applyButton(), Qt::LeftButton);
    EXPECT_EQ(log.heard, (std::vector<std::string>{"params", "apply"}));
    // Waits past the delay to show that Apply left no second send behind.
    QTest::qWait(250);
    EXPECT_EQ(log.heard.size(), 2u) << "the pending change went out once";
}

TEST(ToeCapToolTest, DimensionsLockWhenSetAndMetricsFillOnlyTheAutomaticOnes)
{
    test::guiApp();
    ToeCapTool page;
    ToeCapPageLog log(&page);
    page.dimensionBox(ToeCapTool::Width)->setValue(70.0);
    EXPECT_TRUE(page.dimensionLocked(ToeCapTool::Width));
    EXPECT_TRUE(page.dimensionReset(ToeCapTool::Width)->isEnabled());
    geometry::toecap::ToeCapBoxMetricsEvent m;
    m.valid = true;
    m.mouthHeightMm = 12.0;
    m.tipHeightMm = 9.0;
    m.lengthMm = 60.0;
    m.widthMm = 95.0;
    m.tooFarBack = true;
    page.setMetrics(m);
    EXPECT_DOUBLE_EQ(page.dimensionBox(ToeCapTool::Width)->value(), 70.0) << "the locked width stays";
    EXPECT_DOUBLE_EQ(page.dimensionBox(ToeCapTool::MouthHeight)->value(), 12.0);
    EXPECT_FALSE(page.dimensionLocked(ToeCapTool::MouthHeight)) << "metrics never lock";
    EXPECT_TRUE(page.metricsLabel()->text().contains(core::Lang::s("ort_toecap_warning_too_far_back").toHtmlEscaped()));
    // The edit of the width is what goes out here. Mouth height shows 12 in its box but is sent as
    // 0, because a measured value is not a user's choice.
    QTest::qWait(250);
    ASSERT_FALSE(log.shapes.empty());
    EXPECT_DOUBLE_EQ(log.shapes.back().widthMm, 70.0);
    EXPECT_DOUBLE_EQ(log.shapes.back().mouthHeightMm, 0.0) << "automatic rows send 0";

    // Typing 0 unlocks; the reset button too.
    page.dimensionBox(ToeCapTool::Width)->setValue(0.0);
    EXPECT_FALSE(page.dimensionLocked(ToeCapTool::Width));

    // Apply needs three points and a positive requirement.
    page.setPointsState(3, 0);
    EXPECT_FALSE(page.applyButton()->isEnabled());
    page.setPointsState(3, 3);
    EXPECT_TRUE(page.applyButton()->isEnabled());

    // A prefill note with nothing pending checks no pick button.
    page.setPrefillState(3, true, -1);
    EXPECT_FALSE(page.prefillLabel()->isHidden());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(page.pickButton(i)->isChecked());
    }
}

TEST(ToeCapToolTest, ResetToDefaultsSendsExactlyOneChange)
{
    test::guiApp();
    ToeCapTool page;
    ToeCapPageLog log(&page);
    page.clearanceBox()->setValue(6.0);
    QTest::mouseClick(page.resetButton(), Qt::LeftButton);
    // Read without waiting: the reset sends at once, with the default of 3 mm and not the 6 mm
    // still pending.
    ASSERT_EQ(log.heard.size(), 1u);
    EXPECT_DOUBLE_EQ(log.shapes.back().clearanceMm, 3.0);
    QTest::qWait(250);
    EXPECT_EQ(log.heard.size(), 1u) << "the pending change was cancelled";
}
