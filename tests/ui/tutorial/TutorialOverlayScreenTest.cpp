// The tour overlay over a real widget on the X screen: what it dims, where clicks pass.
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"
#include "tutorial/TutorialBridge.h"
#include "ui/tutorial/TutorialOverlayController.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTest>

using namespace fendral;
using namespace fendral::tutorial;

namespace {

// Gesture and animation are off so that nothing moves in the picture; the padding of 6 is what the
// region checks below count with.
TutorialStep spotlightStep(bool clickThrough)
{
    TutorialStep step;
    step.id = "afo3d.fc.crop";
    step.target.paddingPx = 6;
    step.target.clickThrough = clickThrough;
    step.target.shape = TargetShape::Rect;
    step.gesture.kind = GestureKind::None;
    step.animation.kind = AnimationKind::None;
    return step;
}

// Puts the overlay over a plain 800 x 600 window with one button and feeds the bridge directly,
// without an adapter. Since nothing follows the target or reacts to a close request, the tests
// change the bridge's state themselves. The controller is declared after the bridge and the host,
// so it is destroyed before both.
struct OverlayScreen : ::testing::Test {
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        // Comes before guiApp because Qt connects to its X display when the application is
        // created.
        fendral::test::usePrivateXServer();
        fendral::test::guiApp(true);
        host = std::make_unique<QWidget>();
        // White, so that an undimmed pixel has a grey value near 255 and dimming can be measured.
        host->setStyleSheet(QStringLiteral("background: #ffffff;"));
        host->resize(800, 600);
        host->move(0, 0);
        button = new QPushButton(QStringLiteral("Crop"), host.get());
        button->setGeometry(100, 100, 50, 20);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        controller.setBridge(&bridge);
        ASSERT_TRUE(controller.attach(host.get()));
    }

    // The target rectangle is written out to match the button's geometry. It is a fixed value:
    // moving the button later does not move the spotlight.
    void showStep(bool clickThrough)
    {
        bridge.setReduceMotion(true); // a still picture: no pulse, no fades
        bridge.setActive(true);
        bridge.setStep(spotlightStep(clickThrough), QStringLiteral("Crop the scan"),
                       QStringLiteral("Press <b>Crop</b>."), {}, QRectF(100, 100, 50, 20), {}, {}, 3, 55, {},
                       QStringLiteral("Crop"), 1, 4);
        // Gives the card time to be laid out and to report its rectangle, which the tests read
        // from the bridge.
        QTest::qWait(400);
    }

    std::unique_ptr<QWidget> host;
    QPushButton* button = nullptr;
    int clicks = 0;
    TutorialBridge bridge;
    TutorialOverlayController controller;
};

} // namespace

TEST_F(OverlayScreen, TheSpotlightLetsClicksThroughAndEverythingElseIsDimmedAndBlocked)
{
    showStep(true);
    ASSERT_NE(controller.overlay(), nullptr);
    EXPECT_TRUE(controller.overlay()->isVisible());
    EXPECT_EQ(controller.overlay()->geometry(), QRect(0, 0, 800, 600));
    ASSERT_FALSE(bridge.cardRect().isEmpty()) << "the card reported where it is";

    const QRegion region = controller.inputRegion();
    // The hole is the target grown by 6 on each side: 100 - 6 = 94, 50 + 12 = 62 and 20 + 12 = 32.
    // The region is where the overlay takes clicks, so the hole must be absent from it, while (93,
    // 93) lies just outside its corner.
    EXPECT_FALSE(region.intersects(QRect(94, 94, 62, 32))) << "the padded target is open to clicks";
    EXPECT_TRUE(region.contains(QPoint(93, 93)));
    EXPECT_TRUE(region.contains(QPoint(157, 127)));
    EXPECT_TRUE(region.contains(bridge.cardRect().center().toPoint())) << "the card takes its own clicks";

    // Real clicks on the window: inside the hole the button gets it, outside the overlay does.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(125, 110));
    QTest::qWait(100);
    EXPECT_EQ(clicks, 1);
    // The button now lies under the next click while the spotlight stays at the old place, so an
    // unchanged count means the overlay took the click.
    button->move(300, 300);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(320, 310));
    QTest::qWait(100);
    EXPECT_EQ(clicks, 1) << "outside the spotlight the overlay takes the click";
    // Back into the hole, so that the picture samples the button there.
    button->move(100, 100);

    const QImage picture =
        fendral::test::settledScreenPictureOf(host.get(), QStringLiteral("tutorial_overlay_spotlight"));
    const QRgb inside = picture.pixel(105, 102);
    const QRgb outside = picture.pixel(600, 550);
    EXPECT_GT(qGray(inside), 200) << "the spotlight is not dimmed";
    EXPECT_LT(qGray(outside), 150) << "the rest of the workspace is dimmed";
    const QPoint cardCentre = bridge.cardRect().center().toPoint();
    EXPECT_GT(qGray(picture.pixel(cardCentre)), 200) << "the card is drawn over the dim layer";
}

TEST_F(OverlayScreen, AMissingTargetLeavesOnlyTheCardToTheOverlay)
{
    showStep(false);
    QRegion region = controller.inputRegion();
    EXPECT_TRUE(region.contains(QPoint(125, 110))) << "no click-through: the target is covered";
    bridge.setHelpRect(QRectF(700, 10, 30, 30));
    region = controller.inputRegion();
    // Growing by 4 moves the corner from (700, 10) to (696, 6), so (697, 7) is in the margin but
    // not on the button itself.
    EXPECT_FALSE(region.contains(QPoint(697, 7))) << "the help button stays usable, grown by 4";

    bridge.setTargetMissing(true);
    region = controller.inputRegion();
    // With no target to point at, the workspace outside the card takes clicks again. toAlignedRect
    // rounds the card outwards to whole pixels.
    EXPECT_EQ(region, QRegion(bridge.cardRect().toAlignedRect()));

    // Escape closes; the overlay goes when the bridge is no longer active.
    QSignalSpy closed(&bridge, &TutorialBridge::closeInvoked);
    controller.overlay()->setFocus();
    QTest::keyClick(controller.overlay(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    // Escape only emits the request here, so the test ends the tour itself.
    bridge.setActive(false);
    EXPECT_FALSE(controller.overlay()->isVisible());
    EXPECT_TRUE(controller.attach(host.get())) << "attaching again keeps the one overlay";
    EXPECT_EQ(host->findChildren<QQuickWidget*>().size(), 1);
}
