#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using fendral::scoliosis::ui::ScoliosisClinicalPanel;
using fendral::scoliosis::ui::ScoliosisTorsoGuideWidget;
namespace test = fendral::test;

namespace {

QPointF hitOf(const ScoliosisTorsoGuideWidget& guide, int landmark)
{
    for (const auto& hit : guide.hits())
        if (hit.landmark == landmark)
            return hit.position;
    ADD_FAILURE() << "landmark " << landmark << " was not drawn";
    return {};
}

// A small square around a dot of the guide, in the picture's pixels.
QRect aroundDot(const QImage& picture, const ScoliosisTorsoGuideWidget& guide, int landmark, int half)
{
    const QPoint centre = test::deviceRectIn(picture, &guide).topLeft() + hitOf(guide, landmark).toPoint();
    return {centre.x() - half, centre.y() - half, 2 * half + 1, 2 * half + 1};
}

QRect inWidget(const QImage& picture, const QWidget& widget, const QRectF& local)
{
    return local.toAlignedRect().translated(test::deviceRectIn(picture, &widget).topLeft());
}

// Top edge of the frame a recommended view gets (2 pixels outside its panel), in the picture.
QRect frameTop(const QImage& picture, const ScoliosisTorsoGuideWidget& guide, int panelIndex)
{
    const QRectF panel = ScoliosisTorsoGuideWidget::panelRect(guide.width(), 3, panelIndex);
    return inWidget(picture, guide, QRectF(panel.center().x() - 20, panel.top() - 3, 40, 2));
}

// What a colour drawn at alpha over a background shows.
QColor over(const QColor& colour, const QColor& background, int alpha)
{
    const double a = alpha / 255.0;
    return QColor::fromRgbF(a * colour.redF() + (1 - a) * background.redF(),
                            a * colour.greenF() + (1 - a) * background.greenF(),
                            a * colour.blueF() + (1 - a) * background.blueF());
}

struct Colours {
    const char* name;
    bool dark;
    QColor accent, placed, tagFill, torsoFill, boxFill;
};

TEST(TorsoGuideScreen, LandmarkGuideShowsPickedPlacedAndRecommendedInBothModes)
{
    test::usePrivateXServer();
    test::guiApp(true);
    ScoliosisClinicalPanel panel;
    panel.resize(460, 1000);
    panel.setCurrentStep(1);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ScoliosisTorsoGuideWidget* guide = nullptr;
    for (ScoliosisTorsoGuideWidget* g : panel.findChildren<ScoliosisTorsoGuideWidget*>())
        if (g->mode() == ScoliosisTorsoGuideWidget::Landmarks)
            guide = g;
    ASSERT_TRUE(guide);
    panel.setActiveLandmark(0);
    panel.setLandmarkState({false, true}, false, false, false, QString());

    for (const Colours& mode : {Colours{"dark", true, QColor("#8f92f2"), QColor("#4ade80"), QColor("#0f172a"),
                                        QColor("#273449"), QColor("#1e293b")},
                                Colours{"light", false, QColor("#4338ca"), QColor("#16a34a"), QColor("#ffffff"),
                                        QColor("#e8eaf3"), QColor("#ffffff")}}) {
        SCOPED_TRACE(mode.name);
        panel.setDarkMode(mode.dark);
        const auto showsTheMode = [&](const QImage& p) {
            return test::shareOfColour(p, frameTop(p, *guide, 1), over(mode.accent, mode.boxFill, 100), 45) > 0.3;
        };
        // The pulse of the picked landmark keeps the window changing, so it never settles.
        const QImage picture = test::screenPictureOnceShown(
            &panel, showsTheMode, QStringLiteral("scoliosis-landmark-guide-%1").arg(mode.name));
        ASSERT_FALSE(picture.isNull());
        ASSERT_FALSE(guide->hits().isEmpty());
        // C7 is being picked: its back-view dot is the accent colour, its tag sits below it.
        EXPECT_GT(test::shareOfColour(picture, aroundDot(picture, *guide, 0, 2), mode.accent, 60), 0.6)
            << "the picked landmark is not highlighted";
        const QRect belowC7 = aroundDot(picture, *guide, 0, 0).translated(0, 12).adjusted(-6, 0, 6, 6);
        EXPECT_GT(test::shareOfColour(picture, belowC7, mode.tagFill, 50), 0.2) << "no name tag below C7";
        // The left ASIS is placed but dimmed (alpha 110) while C7 is in focus.
        const QRect asis = aroundDot(picture, *guide, 1, 1);
        EXPECT_GT(test::shareOfColour(picture, asis, over(mode.placed, mode.torsoFill, 110), 30), 0.6)
            << "the placed landmark is not a dimmed green";
        const QRect pubis = aroundDot(picture, *guide, 3, 1);
        EXPECT_EQ(test::shareOfColour(picture, pubis, over(mode.placed, mode.torsoFill, 110), 30), 0.0)
            << "an unplaced landmark is green";
        // The back view is the recommended one for C7: only it is framed in the accent colour.
        // A 1.2 pixel line of alpha 170 spreads over two rows of the picture.
        const QColor frame = over(mode.accent, mode.boxFill, 100);
        EXPECT_GT(test::shareOfColour(picture, frameTop(picture, *guide, 1), frame, 45), 0.3) << "no frame";
        EXPECT_EQ(test::shareOfColour(picture, frameTop(picture, *guide, 0), frame, 45), 0.0) << "front framed";
    }

    // The mouse over the front view's right ASIS moves the focus to it: the front view is
    // framed and the dot turns accent.
    panel.setDarkMode(true);
    const QPointF asisRight = hitOf(*guide, 2);
    QMouseEvent move(QEvent::MouseMove, asisRight, guide->mapToGlobal(asisRight), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(guide, &move);
    ASSERT_EQ(guide->hoveredLandmark(), 2);
    const QImage hovered = test::screenPictureOnceShown(
        &panel,
        [&](const QImage& p) {
            const QColor frame = over(QColor("#8f92f2"), QColor("#1e293b"), 100);
            return test::shareOfColour(p, frameTop(p, *guide, 0), frame, 45) > 0.3;
        },
        QStringLiteral("scoliosis-landmark-guide-hover"));
    EXPECT_GT(test::shareOfColour(hovered, aroundDot(hovered, *guide, 2, 2), QColor("#8f92f2"), 60), 0.6);
    const QColor frame = over(QColor("#8f92f2"), QColor("#1e293b"), 100);
    EXPECT_GT(test::shareOfColour(hovered, frameTop(hovered, *guide, 0), frame, 45), 0.3) << "front not framed";
    EXPECT_EQ(test::shareOfColour(hovered, frameTop(hovered, *guide, 1), frame, 45), 0.0) << "back still framed";
    // The front panel starts at the widget's left edge; its frame's left side still shows.
    const QRectF front = ScoliosisTorsoGuideWidget::panelRect(guide->width(), 3, 0);
    ASSERT_LT(front.left(), 2.0);
    const QRect leftSide = inWidget(hovered, *guide, QRectF(0, front.center().y() - 20, 2, 40));
    // A vertical side lands on one pixel column, at the frame's full alpha.
    EXPECT_GT(test::shareOfColour(hovered, leftSide, over(QColor("#8f92f2"), QColor("#1e293b"), 170), 45), 0.3)
        << "the frame's left side is cut off";
}

TEST(TorsoGuideScreen, CorrectionGuideDrawsShiftArrowsAndDerotationArcs)
{
    test::usePrivateXServer();
    test::guiApp(true);
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QColor arcColour(dark ? "#fbbf24" : "#d97706");
        const QColor background(dark ? "#0f172a" : "#f1f5f9");
        ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Correction);
        guide.setAutoFillBackground(true);
        QPalette palette = guide.palette();
        palette.setColor(QPalette::Window, background);
        guide.setPalette(palette);
        guide.setDarkMode(dark);
        guide.resize(440, guide.heightForWidth(440));
        guide.setApexLevels(8, 2);
        guide.setCorrection(12.0, 30.0, -8.0, 0.5, true);
        guide.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&guide));
        const QImage picture = test::settledScreenPictureOf(
            &guide, QStringLiteral("scoliosis-correction-guide-%1").arg(dark ? "dark" : "light"));
        ASSERT_FALSE(picture.isNull());
        const QRectF sections = ScoliosisTorsoGuideWidget::panelRect(440, 2, 1);
        // 30° of derotation draws the thoracic arc (clamped to 150°); 0.5° draws no lumbar arc.
        const double s = sections.width() / 300.0;
        const QRectF thoracicInset(sections.left(), sections.top() + (130 - 70) * s, sections.width(), 140 * s);
        const QRectF lumbarInset(sections.left(), sections.top() + (330 - 70) * s, sections.width(), 140 * s);
        EXPECT_GT(test::shareOfColour(picture, inWidget(picture, guide, thoracicInset), arcColour, 40), 0.003)
            << "no thoracic derotation arc";
        EXPECT_EQ(test::shareOfColour(picture, inWidget(picture, guide, lumbarInset), arcColour, 40), 0.0)
            << "a 0.5 degree derotation drew an arc";
        // The legend swatch of the derotation arcs is there too.
        EXPECT_GT(test::shareOfColour(picture, inWidget(picture, guide, QRectF(0, guide.height() - 15, 440, 15)),
                                      arcColour, 40),
                  0.0);
        guide.hide();
    }
}

// A correction guide on the X screen with a dark background of its own.
struct ShownCorrectionGuide {
    explicit ShownCorrectionGuide(int width)
    {
        guide.setAutoFillBackground(true);
        QPalette palette = guide.palette();
        palette.setColor(QPalette::Window, QColor("#0f172a"));
        guide.setPalette(palette);
        guide.resize(width, guide.heightForWidth(width));
        guide.setApexLevels(8, 2);
        guide.show();
    }
    QImage pictureWith(double thoracicShift, double thoracicDerotation, double lumbarShift, const QString& name)
    {
        guide.setCorrection(thoracicShift, thoracicDerotation, lumbarShift, 0.0, false);
        return test::settledScreenPictureOf(&guide, name);
    }
    ScoliosisTorsoGuideWidget guide{ScoliosisTorsoGuideWidget::Correction};
};

TEST(TorsoGuideScreen, DerotationArcsStopAtOneHundredFiftyDegreesAndTinyShiftsAreDots)
{
    test::usePrivateXServer();
    test::guiApp(true);
    ShownCorrectionGuide shown(440);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.guide));
    const QRectF sections = ScoliosisTorsoGuideWidget::panelRect(440, 2, 1);
    // 25° and 60° both give the clamped 150° arc, 20° a shorter one: compared below the
    // thoracic inset's centre, where the arc runs and the value text does not.
    const double s = sections.width() / 300.0;
    const QRect arcArea = inWidget(shown.pictureWith(0, 0, 0, {}), shown.guide,
                                   QRectF(sections.left(), sections.top() + 130 * s, sections.width(), 68 * s));
    const QImage at25 = shown.pictureWith(0, 25, 0, QStringLiteral("scoliosis-correction-arc-25"));
    const QImage at60 = shown.pictureWith(0, 60, 0, QStringLiteral("scoliosis-correction-arc-60"));
    const QImage at20 = shown.pictureWith(0, 20, 0, {});
    EXPECT_EQ(test::changedShare(at25.copy(arcArea), at60.copy(arcArea), QRect(QPoint(0, 0), arcArea.size())), 0.0)
        << "the arc grew beyond 150 degrees";
    EXPECT_GT(test::changedShare(at25.copy(arcArea), at20.copy(arcArea), QRect(QPoint(0, 0), arcArea.size())), 0.0);

    // At scale 0.5 a 0.5 mm shift is 0.61 pixels: a dot on the back view, nothing in the sections.
    ShownCorrectionGuide small(308);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&small.guide));
    ASSERT_NEAR(ScoliosisTorsoGuideWidget::guideScale(308, 2), 0.5, 1e-12);
    const QImage tiny = small.pictureWith(0.5, 0, 0.5, QStringLiteral("scoliosis-correction-tiny-shift"));
    const QColor accent("#8f92f2");
    const QRectF back = ScoliosisTorsoGuideWidget::panelRect(308, 2, 0);
    const double yT = 62.0 + 248.0 * 0.62 * 7.5 / 12.0;
    const QPointF apex = back.topLeft() + 0.5 * QPointF(150, yT);
    EXPECT_GT(
        test::shareOfColour(tiny, inWidget(tiny, small.guide, QRectF(apex - QPointF(1, 1), QSizeF(3, 3))), accent, 60),
        0.5)
        << "no dot for a tiny shift on the back view";
    const QRectF smallSections = ScoliosisTorsoGuideWidget::panelRect(308, 2, 1);
    EXPECT_EQ(test::shareOfColour(tiny, inWidget(tiny, small.guide, smallSections), accent, 60), 0.0)
        << "a tiny shift drew something in the top sections";
}

} // namespace
