/*
 * Checks a CranialTimelineBarWidget from outside: how it lays out its cards, how it answers mouse,
 * keys and wheel, and which colour borders a card. Entries of kind 0 are phases and those of kind
 * 1 visits, and each kind asks for activation through its own signal. A click or key only requests
 * a phase; the active one changes through setActivePhase. Whether phase cards answer at all
 * depends on something being connected to the phase signal, so the connections a test makes are
 * part of its setup.
 */
#include "ui/components/CranialTimelineBarWidget.h"

#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

std::vector<CranialTimelineEntry> timelinePhases(int count)
{
    std::vector<CranialTimelineEntry> entries;
    for (int i = 0; i < count; ++i) {
        CranialTimelineEntry e;
        e.kind = 0;
        e.index = i;
        e.title = QStringLiteral("Faz %1").arg(i);
        entries.push_back(e);
    }
    return entries;
}

bool timelineKeyAccepted(CranialTimelineBarWidget& bar, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Key events start out accepted; with the flag cleared here, its later state tells whether the
    // bar took the key or left it for others.
    press.setAccepted(false);
    QCoreApplication::sendEvent(&bar, &press);
    return press.isAccepted();
}

} // namespace

TEST(CranialTimelineBar, EmptyBarIsHiddenAndLetsKeysAndWheelPass)
{
    test::guiApp();
    CranialTimelineBarWidget bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("CranialTimelineBarWidget"));
    EXPECT_FALSE(bar.isVisibleTo(nullptr));
    EXPECT_EQ(bar.sizeHint(), QSize(420, 76));
    EXPECT_EQ(bar.minimumSizeHint(), QSize(112, 64));
    EXPECT_FALSE(timelineKeyAccepted(bar, Qt::Key_Right));
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&bar, &wheel);
    EXPECT_FALSE(wheel.isAccepted());

    // Nothing in this test calls show(): filling the bar shows it and emptying it hides it again.
    // For a null ancestor isVisibleTo() gives the same answer as isVisible().
    bar.setEntries(timelinePhases(2));
    EXPECT_TRUE(bar.isVisibleTo(nullptr));
    bar.setEntries({});
    EXPECT_FALSE(bar.isVisibleTo(nullptr));
}

TEST(CranialTimelineBar, CardsKeepTheirWidthRangeAndNarrowOnesScroll)
{
    test::guiApp();
    CranialTimelineBarWidget bar;
    bar.resize(600, 76);
    bar.setEntries(timelinePhases(2)); // (576 + 8 - 16) / 2 = 284, lowered to 150
    EXPECT_EQ(bar.cardRect(0).width(), 150);
    // A margin of 12 at each side leaves 576 of the 600. Cards are 150 wide with a gap of 8, so
    // the second starts at 12 + 158 = 170.
    EXPECT_EQ(bar.cardRect(1).left(), 12 + 158);
    EXPECT_EQ(bar.maximumScroll(), 0);
    bar.setEntries(timelinePhases(10)); // (576 + 8 - 80) / 10 = 50, raised to 88
    EXPECT_EQ(bar.cardRect(0).width(), 88);
    // Ten cards of 88 plus 8 take 960, less the gap after the last one: 952. With 576 in view, 376
    // are left to scroll.
    EXPECT_EQ(bar.maximumScroll(), 10 * 96 - 8 - 576);
    EXPECT_EQ(bar.cardRect(0).height(), 76 - 20);

    // The active card is scrolled into view.
    bar.setActivePhase(9);
    EXPECT_EQ(bar.scrollOffset(), bar.maximumScroll());
}

TEST(CranialTimelineBar, ClicksAndKeysRequestPhasesWithoutChangingTheActiveOne)
{
    test::guiApp();
    CranialTimelineBarWidget bar;
    bar.resize(600, 76);
    std::vector<CranialTimelineEntry> entries = timelinePhases(3);
    // Differs from the card's position, 1, so the checks can tell that the signal carries the
    // entry's index and not its place in the bar.
    entries[1].index = 5;
    CranialTimelineEntry visit;
    visit.kind = 1;
    visit.index = 2;
    entries.push_back(visit);
    bar.setEntries(entries);
    bar.show();
    // The spy also counts as a listener on the phase signal; without one, phase cards would ignore
    // the clicks and keys below.
    QSignalSpy phases(&bar, &CranialTimelineBarWidget::phaseActivateRequested);
    QSignalSpy visits(&bar, &CranialTimelineBarWidget::visitActivateRequested);

    // Pressed on one card, released on another: nothing.
    QTest::mousePress(&bar, Qt::LeftButton, {}, bar.cardRect(1).center());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, bar.cardRect(2).center());
    EXPECT_EQ(phases.count(), 0);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cardRect(1).center());
    ASSERT_EQ(phases.count(), 1);
    // Taking the call out empties the spy, so the later counts start from 0 again.
    EXPECT_EQ(phases.takeFirst().front().toInt(), 5);
    EXPECT_EQ(bar.activePhase(), 0); // the workspace answers with setActivePhase
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cardRect(3).center());
    ASSERT_EQ(visits.count(), 1);
    EXPECT_EQ(visits.front().front().toInt(), 2);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cardRect(0).center()); // the active phase
    EXPECT_EQ(phases.count(), 0);

    // Keys walk the phases in display order; with the active phase unknown, Left and Right
    // both choose the first.
    EXPECT_TRUE(timelineKeyAccepted(bar, Qt::Key_Right));
    EXPECT_TRUE(timelineKeyAccepted(bar, Qt::Key_End));
    bar.setActivePhase(7);
    EXPECT_TRUE(timelineKeyAccepted(bar, Qt::Key_Left));
    EXPECT_TRUE(timelineKeyAccepted(bar, Qt::Key_Right));
    EXPECT_FALSE(timelineKeyAccepted(bar, Qt::Key_Up));
    std::vector<int> chosen;
    for (const QList<QVariant>& call : phases)
        chosen.push_back(call.front().toInt());
    // With phase 0 active, Right asks for the next entry, index 5, and End for the last phase,
    // index 2, passing over the visit card behind it. Phase 7 matches no entry, so Left and Right
    // then both ask for index 0. The refused Up adds nothing.
    EXPECT_EQ(chosen, (std::vector<int>{5, 2, 0, 0}));
}

// Nothing in the program carries out a phase switch unless a host connects to the request:
// until then a phase card is shown, not offered (no pointing cursor, clicks and keys do
// nothing), while a visit card still answers.
TEST(CranialTimelineBar, PhaseCardsAreNotOfferedWhileNothingCarriesOutTheSwitch)
{
    test::guiApp();
    CranialTimelineBarWidget bar;
    bar.resize(600, 76);
    std::vector<CranialTimelineEntry> entries = timelinePhases(2);
    CranialTimelineEntry visit;
    visit.kind = 1;
    visit.index = 4;
    entries.push_back(visit);
    bar.setEntries(entries);
    bar.show();
    int visitsAsked = 0;
    // Only the visit signal is connected at first, which is what leaves the phase card without an
    // answer in the checks that follow.
    QObject::connect(&bar, &CranialTimelineBarWidget::visitActivateRequested, [&visitsAsked](int) { ++visitsAsked; });

    QTest::mouseMove(&bar, bar.cardRect(1).center());
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor) << "the phase card does not look clickable";
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cardRect(1).center());
    EXPECT_FALSE(timelineKeyAccepted(bar, Qt::Key_Right));
    EXPECT_FALSE(timelineKeyAccepted(bar, Qt::Key_End));
    QTest::mouseMove(&bar, bar.cardRect(2).center());
    EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cardRect(2).center());
    EXPECT_EQ(visitsAsked, 1);

    // Once a host carries out switches, the same card is offered and asked for.
    std::vector<int> asked;
    QObject::connect(&bar, &CranialTimelineBarWidget::phaseActivateRequested,
                     [&asked](int phase) { asked.push_back(phase); });
    QTest::mouseMove(&bar, bar.cardRect(0).center());
    QTest::mouseMove(&bar, bar.cardRect(1).center());
    EXPECT_EQ(bar.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.cardRect(1).center());
    EXPECT_EQ(asked, std::vector<int>{1});
}

TEST(CranialTimelineBarOnScreen, ACardWithACvaiIsBorderedInItsSeverityColourUnlessActive)
{
    // Has to come before guiApp, because a QApplication connects to its display when it is
    // created.
    test::usePrivateXServer(); // no window of a test running beside covers the picture
    test::guiApp(true);
    CranialTimelineBarWidget bar;
    bar.resize(600, 76);
    std::vector<CranialTimelineEntry> entries = timelinePhases(2);
    entries[1].hasCvai = true;
    entries[1].cvai = 7.0;
    bar.setEntries(entries);
    bar.setSeverityColour([](double cvai) { return cvai >= 6.25 ? QColor("#ea580c") : QColor("#16a34a"); });
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The darkest pixel of the card's top edge in the middle of the card (the thin antialiased
    // line is blended with the fill over one or two pixel rows).
    const auto edgeColour = [&bar](const QImage& picture, int position) {
        const QRect area = test::deviceRectIn(picture, &bar);
        const QRect card = bar.cardRect(position);
        // Picture pixels per widget unit. At a scale of 2, a card top at 10 is searched from row
        // 16 to row 24, counted from the top of the bar's area in the picture.
        const double scale = double(area.width()) / bar.width();
        const int x = area.left() + int(card.center().x() * scale);
        QColor darkest = Qt::white;
        for (int y = int((card.top() - 2) * scale); y <= int((card.top() + 2) * scale); ++y) {
            const QColor c = picture.pixelColor(x, area.top() + y);
            if (c.lightness() < darkest.lightness())
                darkest = c;
        }
        return darkest;
    };
    QImage picture = test::settledScreenPictureOf(&bar, QStringLiteral("timeline-cvai"));
    const QColor moderate = edgeColour(picture, 1); // "#ea580c"
    // Unblended, #ea580c has 234 red against 12 blue. The margin of 60 leaves room for blending
    // with the fill, yet rules out the blue accent.
    EXPECT_GT(moderate.red(), moderate.blue() + 60) << moderate.name().toStdString();
    // Being active wins over the severity colour, although the entry still has its value of 7.0.
    bar.setActivePhase(1);
    picture = test::settledScreenPictureOf(&bar, QStringLiteral("timeline-cvai-active"));
    const QColor accent = edgeColour(picture, 1); // "#4a90e2"
    EXPECT_GT(accent.blue(), accent.red() + 60) << accent.name().toStdString();
}
