/*
 * Tests the torso sketch widget in three layers: its static geometry and text helpers, the widget
 * on its own, and the widget inside the clinical panel. The widget records a list of hits while it
 * paints, and both hovering and clicking are resolved against that list, so a test has to paint
 * before it looks up a dot or sends a mouse event. Hover and active landmark are separate states:
 * the active one pulses, and the panel's help text follows the hovered landmark first, then the
 * active one, then the general overview. Landmarks are numbered 0 to 9, and -1 means none.
 */
#include "ui/panels/scoliosis/TorsoLandmarkGuide.h"

#include "core/i18n/Lang.h"
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

using fendral::scoliosis::ui::GuideHit;
using fendral::scoliosis::ui::ScoliosisClinicalPanel;
using fendral::scoliosis::ui::ScoliosisTorsoGuideWidget;
namespace Lang = fendral::core::Lang;
namespace sui = fendral::scoliosis::ui;
namespace test = fendral::test;

namespace {

// Qt widgets can only be constructed once a QApplication exists, so the fixture asks for it before
// each test body runs.
class TorsoLandmarkGuideTest : public ::testing::Test {
protected:
    void SetUp() override { test::guiApp(); }
};

// The widget's hits are those of its last paint: paint it at a known width.
void paintAt(ScoliosisTorsoGuideWidget& guide, int width)
{
    // The height comes from the widget's own rule, so the panels get the size that the expected
    // coordinates are computed from. grab() renders at once without showing the widget, which is
    // what refreshes hits(); the picture itself is discarded.
    guide.resize(width, guide.heightForWidth(width));
    (void)guide.grab();
}

// Finds the nth drawn dot of a landmark in paint order, counting from 0. The same landmark can
// appear in several views, so the default gives the first view that has it. A missing dot is
// reported as a non-fatal failure and yields a null point, because ASSERT macros cannot be used in
// a function that returns a value.
QPointF hitOf(const ScoliosisTorsoGuideWidget& guide, int landmark, int nth = 0)
{
    // The && short-circuits, so nth is decremented only for hits of the wanted landmark and not
    // for the dots in between.
    for (const GuideHit& hit : guide.hits())
        if (hit.landmark == landmark && nth-- == 0)
            return hit.position;
    ADD_FAILURE() << "landmark " << landmark << " was not drawn";
    return {};
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton)
{
    // Qt reports the pressed button as already held during its own press event; every other event
    // sent from here has no button held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget's handlers and the signals they emit have
    // finished when this returns and the spies can be read on the next line.
    QApplication::sendEvent(widget, &event);
}

TEST_F(TorsoLandmarkGuideTest, ScaleSharesTheWidthBetweenThePanelsWithinItsBounds)
{
    struct Case {
        double width;
        int panels;
        double scale;
    };
    // Each panel is 300 units wide with 8 pixels between neighbours, and the result is kept within
    // 0.15 and 0.85. Three panels in 440 pixels leave 440 - 16 = 424 for 900 units, about 0.471.
    // At 2000 pixels the raw value would be about 2.2 and is capped; at 100 it would be about
    // 0.093 and is raised. A single panel has no gap to subtract.
    const Case cases[] = {
        {440, 3, (440.0 - 16.0) / 900.0}, {2000, 3, 0.85},         {100, 3, 0.15},
        {440, 2, (440.0 - 8.0) / 600.0},  {200, 1, 200.0 / 300.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ScoliosisTorsoGuideWidget::guideScale(c.width, c.panels), c.scale, 1e-12)
            << c.width << " px, " << c.panels << " panels";

    // At the cap the group of panels is centred, 8 pixels apart.
    const QRectF first = ScoliosisTorsoGuideWidget::panelRect(2000, 3, 0);
    const QRectF last = ScoliosisTorsoGuideWidget::panelRect(2000, 3, 2);
    EXPECT_NEAR(first.width(), 255.0, 1e-9);
    // Equal margins on both sides prove the centring: three panels of 300 * 0.85 = 255 plus two
    // gaps make 781 pixels, which leaves 609.5 on the left and on the right. At 440 pixels the
    // panels use up the width, so the first one starts at 0.
    EXPECT_NEAR(first.left(), 2000 - last.right(), 1e-9);
    EXPECT_NEAR(ScoliosisTorsoGuideWidget::panelRect(2000, 3, 1).left() - first.right(), 8.0, 1e-9);
    EXPECT_EQ(ScoliosisTorsoGuideWidget::panelRect(440, 3, 0).left(), 0.0);

    ScoliosisTorsoGuideWidget landmarks(ScoliosisTorsoGuideWidget::Landmarks);
    ScoliosisTorsoGuideWidget correction(ScoliosisTorsoGuideWidget::Correction);
    // The sketch is 462 units high, and its scaled height is rounded up before a fixed strip is
    // added. Three panels give ceil(217.65) + 18 = 236, while the correction guide with its two
    // panels gives ceil(332.64) + 36 = 369.
    EXPECT_EQ(landmarks.heightForWidth(440), int(std::ceil(424.0 / 900.0 * 462.0)) + 18);
    EXPECT_EQ(correction.heightForWidth(440), int(std::ceil(432.0 / 600.0 * 462.0)) + 36);
    EXPECT_EQ(landmarks.sizeHint(), QSize(340, landmarks.heightForWidth(340)));
    // Without mouse tracking Qt sends move events only while a button is held, so hovering in the
    // landmark sketch depends on this flag.
    EXPECT_TRUE(landmarks.hasMouseTracking());
    EXPECT_FALSE(correction.hasMouseTracking());
}

TEST_F(TorsoLandmarkGuideTest, PointerPicksTheNearestDotButTheActiveOneWinsANearTie)
{
    const QPointF mouse(100, 100);
    const auto at = [&](double distance) { return mouse + QPointF(distance, 0); };
    struct Case {
        const char* what;
        QVector<GuideHit> hits;
        int active;
        int expected;
    };
    // The active dot gets a small allowance: 0.3 pixels farther still wins, 0.6 does not. The
    // allowance also stretches the 12 pixel reach, so the active dot is found at 12.3 where
    // another is not. Order matters too, because in a near tie the active dot wins only if it
    // comes later in the list, which is why the widget has to draw it last in its view.
    const Case cases[] = {
        {"active farther but later", {{4, at(5.0)}, {1, at(5.3)}}, 1, 1},
        {"active farther and earlier", {{1, at(5.3)}, {4, at(5.0)}}, 1, 4},
        {"active beyond the tie slack", {{4, at(5.0)}, {1, at(5.6)}}, 1, 4},
        {"active just outside 12 px", {{1, at(12.3)}}, 1, 1},
        {"another dot just outside 12 px", {{4, at(12.3)}}, 1, -1},
        {"nothing active, nearest wins", {{4, at(5.0)}, {1, at(5.3)}}, -1, 4},
        {"no dots", {}, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sui::landmarkUnderPointer(c.hits, mouse, c.active), c.expected) << c.what;
}

TEST_F(TorsoLandmarkGuideTest, TheActiveLandmarkIsDrawnLastInEachViewAndPulses)
{
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    guide.setActiveLandmark(0);
    paintAt(guide, 440);
    // Nine dots on the front, seven on the back, ten on the side.
    ASSERT_EQ(guide.hits().size(), 26);
    // C7 is not on the front; on the back it is drawn last, on the side as well.
    EXPECT_EQ(guide.hits()[8 + 7].landmark, 0);
    // The side view is painted last, so the end of the whole list is also the end of its ten dots.
    EXPECT_EQ(guide.hits().last().landmark, 0);
    const double s = (440.0 - 16.0) / 900.0;
    const QRectF back = ScoliosisTorsoGuideWidget::panelRect(440, 3, 1);
    // The front view has no dot for this landmark, so the first hit is the one on the back, which
    // is panel 1. Its position is the panel's corner plus the sketch coordinates (150, 62) times
    // the scale.
    const QPointF c7 = hitOf(guide, 0);
    EXPECT_NEAR(c7.x(), back.left() + 150 * s, 1e-9);
    EXPECT_NEAR(c7.y(), back.top() + 62 * s, 1e-9);

    EXPECT_TRUE(guide.isPulsing());
    // The phase is advanced by a timer, so the event loop has to run for several intervals before
    // it can have left 0.
    QTest::qWait(4 * ScoliosisTorsoGuideWidget::kPulseIntervalMs);
    EXPECT_GT(guide.pulsePhase(), 0.0);
    EXPECT_LT(guide.pulsePhase(), 1.0);

    // An unchanged value keeps the running phase; a new one restarts it.
    const double phase = guide.pulsePhase();
    // No events are processed between reading the phase and comparing it, so the timer cannot tick
    // in between and exact equality is a fair test.
    guide.setActiveLandmark(0);
    EXPECT_EQ(guide.pulsePhase(), phase);
    guide.setActiveLandmark(3);
    EXPECT_EQ(guide.pulsePhase(), 0.0);

    // Out of range stops picking; a hovered landmark stays.
    guide.setHoveredLandmark(6);
    // 10 is one past the last landmark and is stored as -1, which also ends the pulsing.
    guide.setActiveLandmark(10);
    EXPECT_EQ(guide.activeLandmark(), -1);
    EXPECT_FALSE(guide.isPulsing());
    EXPECT_EQ(guide.hoveredLandmark(), 6);
    // With nothing active, the hovered landmark takes the top place. Index 8 is the last of the
    // nine front dots, and the repaint is needed because the list still has the old order.
    paintAt(guide, 440);
    EXPECT_EQ(guide.hits()[8].landmark, 6) << "the hovered dot is not on top in the front view";

    guide.setApexLevels(0, 9);
    // Levels outside the range are clamped, not rejected: 0 becomes 1 and 9 becomes 5.
    EXPECT_EQ(guide.thoracicApexLevel(), 1);
    EXPECT_EQ(guide.lumbarApexLevel(), 5);
}

TEST_F(TorsoLandmarkGuideTest, MouseOverADotReportsItAndAClickPicksIt)
{
    ScoliosisTorsoGuideWidget guide(ScoliosisTorsoGuideWidget::Landmarks);
    guide.setActiveLandmark(0);
    paintAt(guide, 440);
    QSignalSpy hovered(&guide, &ScoliosisTorsoGuideWidget::landmarkHovered);
    QSignalSpy clicked(&guide, &ScoliosisTorsoGuideWidget::landmarkClicked);

    // Left ASIS on the front view lies on the screen's right.
    const QPointF asisLeft = hitOf(guide, 1);
    EXPECT_GT(asisLeft.x(), hitOf(guide, 2).x());
    // The offset (3, 2) is about 3.6 pixels from the dot's centre, well within reach, so the hit
    // does not need an exact position.
    sendMouse(&guide, QEvent::MouseMove, asisLeft + QPointF(3, 2));
    ASSERT_EQ(hovered.size(), 1);
    EXPECT_EQ(hovered.at(0).at(0).toInt(), 1);
    EXPECT_EQ(guide.cursor().shape(), Qt::PointingHandCursor);
    sendMouse(&guide, QEvent::MouseMove, asisLeft + QPointF(2, 2));
    EXPECT_EQ(hovered.size(), 1) << "a move over the same dot was reported again";

    sendMouse(&guide, QEvent::MouseButtonPress, asisLeft, Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 1);
    sendMouse(&guide, QEvent::MouseButtonPress, asisLeft, Qt::RightButton);
    EXPECT_EQ(clicked.size(), 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&guide, &leave);
    ASSERT_EQ(hovered.size(), 2);
    EXPECT_EQ(hovered.at(1).at(0).toInt(), -1);
    EXPECT_EQ(guide.cursor().shape(), Qt::ArrowCursor);

    // Away from every dot nothing is hovered, and a click is not a pick.
    sendMouse(&guide, QEvent::MouseMove, QPointF(2, guide.height() - 2));
    // The hover was already cleared by the leave event, so this move changes nothing and emits no
    // second -1.
    sendMouse(&guide, QEvent::MouseButtonPress, QPointF(2, guide.height() - 2), Qt::LeftButton);
    EXPECT_EQ(hovered.size(), 2);
    EXPECT_EQ(clicked.size(), 1);

    // The correction guide has no dots to hover.
    ScoliosisTorsoGuideWidget correction(ScoliosisTorsoGuideWidget::Correction);
    paintAt(correction, 440);
    EXPECT_TRUE(correction.hits().isEmpty());
}

TEST_F(TorsoLandmarkGuideTest, GuideTextsFillTheTemplateAndFallBackToTheOverview)
{
    const QString c7 = sui::landmarkGuideText(0);
    EXPECT_TRUE(c7.contains(Lang::s("scg_guide_c7_title")));
    EXPECT_TRUE(c7.contains(Lang::s("scg_guide_required")));
    EXPECT_TRUE(c7.contains(Lang::s("scg_guide_c7_mistake")));
    const QString crest = sui::landmarkGuideText(7);
    EXPECT_TRUE(crest.contains(Lang::s("scg_guide_crest_r_title")));
    EXPECT_TRUE(crest.contains(Lang::s("scg_guide_optional")));
    EXPECT_TRUE(crest.contains(Lang::s("scg_guide_crest_where")));
    // A percent sign left in the text would mean that a placeholder of the template was not
    // filled.
    EXPECT_FALSE(crest.contains(QLatin1Char('%'))) << crest.toStdString();
    EXPECT_EQ(sui::landmarkGuideText(-1), sui::guideOverviewText());
    EXPECT_EQ(sui::landmarkGuideText(10), sui::guideOverviewText());
    EXPECT_EQ(sui::stepGuideText(5), Lang::s("scg_guide_page_5"));
    EXPECT_TRUE(sui::stepGuideText(8).isEmpty());
    EXPECT_TRUE(sui::stepGuideText(-1).isEmpty());
    // Pages 0 to 7 each need a text. A result equal to its own key counts as having none.
    for (int page = 0; page < 8; ++page)
        EXPECT_NE(sui::stepGuideText(page), QStringLiteral("scg_guide_page_%1").arg(page)) << "no text for " << page;
}

// Shows a panel on the landmark page and collects the widgets the tests work with. The panel owns
// them all, so the pointers are valid as long as this object lives. The guide is looked up before
// the help label, since the label is recognised by sharing the guide's parent. Tests index the
// buttons by landmark number and so rely on the order in which they are found.
struct PanelOnLandmarkPage {
    PanelOnLandmarkPage()
    {
        panel.resize(460, 1000);
        panel.setCurrentStep(1);
        panel.show();
        for (ScoliosisTorsoGuideWidget* g : panel.findChildren<ScoliosisTorsoGuideWidget*>())
            if (g->mode() == ScoliosisTorsoGuideWidget::Landmarks)
                guide = g;
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->objectName() == QLatin1String("scoliosisHelp") && label->parentWidget() == guide->parentWidget())
                help = label;
        for (QPushButton* b : panel.findChildren<QPushButton*>())
            if (b->property("landmark").toBool())
                buttons << b;
    }
    void paintGuide() { (void)guide->grab(); }
    ScoliosisClinicalPanel panel;
    ScoliosisTorsoGuideWidget* guide = nullptr;
    QLabel* help = nullptr;
    QList<QPushButton*> buttons;
};

TEST_F(TorsoLandmarkGuideTest, PanelShowsTheTextOfTheHoveredOrActiveLandmark)
{
    PanelOnLandmarkPage f;
    ASSERT_TRUE(f.guide && f.help);
    ASSERT_EQ(f.buttons.size(), 10);
    EXPECT_EQ(f.guide->property("tutorialId").toString(), QStringLiteral("tutorial.scoliosis.landmarkGuide"));
    EXPECT_EQ(f.help->text(), sui::guideOverviewText());

    f.buttons[1]->click();
    EXPECT_EQ(f.guide->activeLandmark(), 1);
    EXPECT_EQ(f.help->text(), sui::landmarkGuideText(1));

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(f.buttons[6], &enter);
    EXPECT_EQ(f.guide->hoveredLandmark(), 6);
    EXPECT_EQ(f.help->text(), sui::landmarkGuideText(6));
    QEvent leave(QEvent::Leave);
    // Leaving the button ends only the hover; the active landmark 1 was kept underneath and its
    // text comes back.
    QApplication::sendEvent(f.buttons[6], &leave);
    EXPECT_EQ(f.guide->hoveredLandmark(), -1);
    EXPECT_EQ(f.help->text(), sui::landmarkGuideText(1));

    // Hovering a dot in the sketch does the same.
    f.paintGuide();
    sendMouse(f.guide, QEvent::MouseMove, hitOf(*f.guide, 8));
    EXPECT_EQ(f.panel.hoveredLandmark(), 8);
    EXPECT_EQ(f.help->text(), sui::landmarkGuideText(8));

    f.panel.setActiveLandmark(-5);
    // The hover on landmark 8 is still set after picking stops, so the pointer has to leave the
    // dot before the overview can show.
    sendMouse(f.guide, QEvent::MouseMove, QPointF(1, 1));
    EXPECT_EQ(f.help->text(), sui::guideOverviewText());
    EXPECT_FALSE(f.guide->isPulsing());
}

TEST_F(TorsoLandmarkGuideTest, ClickingDotsPicksAndASecondClickOnTheActiveOneStops)
{
    PanelOnLandmarkPage f;
    QSignalSpy picks(&f.panel, &ScoliosisClinicalPanel::pickLandmarkRequested);
    // The spy is already listening here, so the single request counted after the click also shows
    // that setting the landmark from code requests nothing.
    f.panel.setActiveLandmark(0);
    f.paintGuide();

    // C7 on the back view: the active one, so the click stops picking.
    const QPointF c7 = hitOf(*f.guide, 0);
    sendMouse(f.guide, QEvent::MouseMove, c7);
    sendMouse(f.guide, QEvent::MouseButtonPress, c7, Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), -1);
    EXPECT_FALSE(f.buttons[0]->isChecked());

    // Another dot picks its landmark and checks its button without a second request.
    f.paintGuide();
    const QPointF pubis = hitOf(*f.guide, 3);
    sendMouse(f.guide, QEvent::MouseMove, pubis);
    sendMouse(f.guide, QEvent::MouseButtonPress, pubis, Qt::LeftButton);
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks.at(1).at(0).toInt(), 3);
    EXPECT_TRUE(f.buttons[3]->isChecked());
    EXPECT_EQ(f.guide->activeLandmark(), 3);
    EXPECT_TRUE(f.guide->isPulsing());

    // The panel's dark flag reaches the guide.
    f.panel.setDarkMode(false);
    EXPECT_FALSE(f.guide->isDark());
    f.panel.setDarkMode(true);
    EXPECT_TRUE(f.guide->isDark());
}

// Answers the next modal question of the panel with that button.
void answerNextQuestion(QMessageBox::StandardButton answer)
{
    // Call this before the click that opens the question. The modal box blocks inside that click
    // and runs its own event loop, which is where the queued timer fires and presses the button.
    QTimer::singleShot(0, [answer] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                box->button(answer)->click();
    });
}

TEST_F(TorsoLandmarkGuideTest, ClearingWithADesignAsksFirstAndNoKeepsThePicking)
{
    PanelOnLandmarkPage f;
    ScoliosisClinicalPanel::DesignPayload payload;
    // A valid design is what makes the panel ask before clearing.
    payload.design.valid = true;
    f.panel.setDesign(payload);
    f.panel.setActiveLandmark(2);
    QSignalSpy cleared(&f.panel, &ScoliosisClinicalPanel::clearLandmarksRequested);
    QPushButton* clear = nullptr;
    for (QPushButton* b : f.panel.findChildren<QPushButton*>())
        if (b->property("tutorialId") == "tutorial.scoliosis.clearLandmarksButton")
            clear = b;
    ASSERT_TRUE(clear);

    answerNextQuestion(QMessageBox::No);
    clear->click();
    // By now the question has been answered and closed, so a count of 0 means that No really
    // suppressed the request.
    EXPECT_EQ(cleared.size(), 0);
    EXPECT_EQ(f.panel.activeLandmark(), 2);
    EXPECT_TRUE(f.guide->isPulsing());

    answerNextQuestion(QMessageBox::Yes);
    clear->click();
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_EQ(f.panel.activeLandmark(), -1);
    EXPECT_FALSE(f.guide->isPulsing());
    EXPECT_EQ(f.help->text(), sui::guideOverviewText());
}

} // namespace
