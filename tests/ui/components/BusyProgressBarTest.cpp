/*
 * Checks a BusyProgressBar by counting its frames and paints and by reading colours from grabbed
 * pictures of it. A busy range (0 to 0) on a visible bar advances busyFrame() at the pace of
 * kBusyFrameMs; a value range or hiding the bar stops that. Each test first waits for busyFrame()
 * to leave 0, so the frames are known to run before anything is compared.
 */
#include "ui/components/BusyProgressBar.h"

#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"
#include "ui/components/BusyFrames.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace fendral::ui;

namespace {

// These must match the groove and chunk colours in the fixture's stylesheet, #e2e8f0 and #3b82f6,
// since pixels are compared for exact equality.
const QColor kGroove(0xe2, 0xe8, 0xf0);
const QColor kChunk(0x3b, 0x82, 0xf6);

// The columns along the bar's middle row that show the chunk's colour.
int chunkColumns(const QImage& picture)
{
    int columns = 0;
    for (int x = 0; x < picture.width(); ++x)
        if (QColor(picture.pixel(x, picture.height() / 2)) == kChunk)
            ++columns;
    return columns;
}

class BusyProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::guiApp();
        window = std::make_unique<QWidget>();
        window->resize(240, 40);
        bar = new BusyProgressBar(window.get());
        bar->setGeometry(0, 0, 240, 10);
        bar->setTextVisible(false);
        bar->setStyleSheet(QStringLiteral("QProgressBar{background:#e2e8f0;border:none;}"
                                          "QProgressBar::chunk{background:#3b82f6;}"));
        bar->setRange(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QWidget> window;
    BusyProgressBar* bar = nullptr;
};

} // namespace

TEST_F(BusyProgressBarTest, ABusyBarSlidesAQuarterLongChunkOneStepPerBusyFrame)
{
    ASSERT_TRUE(fendral::test::waitUntil([this] { return bar->busyFrame() > 0; }, 5000));
    fendral::test::EventCount paints(bar, QEvent::Paint);
    const long long framesBefore = bar->busyFrame();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    const int moved = int(bar->busyFrame() - framesBefore);
    const int allowed = int(clock.elapsed() / kBusyFrameMs) + 1;
    EXPECT_GE(moved, 4);
    EXPECT_LE(moved, allowed);
    EXPECT_LE(paints.count, allowed + 1) << "the style's own busy animation paints 30 times a second";

    // Two frames apart the chunk stands elsewhere, as long, on the groove's colour.
    const QImage first = bar->grab().toImage();
    // Waits until two frames past the count at the end of the timed second, so the chunk has moved
    // on from the first picture.
    ASSERT_TRUE(fendral::test::waitUntil([&] { return bar->busyFrame() >= framesBefore + moved + 2; }, 5000));
    const QImage second = bar->grab().toImage();
    EXPECT_NE(first, second);
    for (const QImage& picture : {first, second}) {
        const int columns = chunkColumns(picture);
        EXPECT_GT(columns, 0);
        // For a picture 240 wide that is at most 61 chunk columns, and below at least 120 groove
        // columns. A blended pixel at the chunk's edge matches neither colour and counts for
        // neither.
        EXPECT_LE(columns, picture.width() / 4 + 1);
        int grooveColumns = 0;
        for (int x = 0; x < picture.width(); ++x)
            grooveColumns += QColor(picture.pixel(x, picture.height() / 2)) == kGroove ? 1 : 0;
        EXPECT_GE(grooveColumns, picture.width() / 2) << "the rest of the groove is empty";
    }
}

TEST_F(BusyProgressBarTest, AValueRangeShowsTheValueAndStopsTheFrames)
{
    ASSERT_TRUE(fendral::test::waitUntil([this] { return bar->busyFrame() > 0; }, 5000));
    bar->setRange(0, 100);
    bar->setValue(50);
    // Gives a last pending frame and the repaint for the new value time to pass; the five frame
    // lengths measured afterwards must then bring no frame and no paint.
    QTest::qWait(3 * kBusyFrameMs);
    const long long frame = bar->busyFrame();
    fendral::test::EventCount paints(bar, QEvent::Paint);
    QTest::qWait(5 * kBusyFrameMs);
    EXPECT_EQ(bar->busyFrame(), frame) << "no frames without a busy range";
    EXPECT_EQ(paints.count, 0);

    const QImage picture = bar->grab().toImage();
    const int row = picture.height() / 2;
    EXPECT_EQ(QColor(picture.pixel(5, row)), kChunk);
    EXPECT_EQ(QColor(picture.pixel(picture.width() - 5, row)), kGroove);
    // At 50 of 100 a bar 240 wide fills 120 columns; 2 either way allows for rounding at the edge.
    EXPECT_NEAR(chunkColumns(picture), picture.width() / 2, 2);
}

TEST_F(BusyProgressBarTest, AHiddenBusyBarStopsItsFramesAndTakesThemUpWhenShownAgain)
{
    ASSERT_TRUE(fendral::test::waitUntil([this] { return bar->busyFrame() > 0; }, 5000));
    bar->hide();
    QTest::qWait(2 * kBusyFrameMs);
    const long long frame = bar->busyFrame();
    QTest::qWait(5 * kBusyFrameMs);
    EXPECT_EQ(bar->busyFrame(), frame);
    bar->show();
    ASSERT_TRUE(fendral::test::waitUntil([&] { return bar->busyFrame() != frame; }, 5000));
    const long long shown = bar->busyFrame();
    // One new frame could come from the showing alone; three more show that the frames keep
    // running.
    EXPECT_TRUE(fendral::test::waitUntil([&] { return bar->busyFrame() >= shown + 3; }, 5000));
}
