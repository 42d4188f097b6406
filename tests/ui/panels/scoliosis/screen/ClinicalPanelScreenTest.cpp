/*
 * Shows the clinical panel as a real window and judges its looks by the colours of the pixels in
 * screen pictures. Both tests start the private X server and the application before they build a
 * panel of their own, and wait for the window to be exposed before they take a picture. Widgets
 * are found by their tutorialId property or by type and visibility. Their rectangles are then
 * mapped into the picture, and the share of an expected colour inside is compared with a
 * threshold.
 */
#include "ui/panels/scoliosis/ScoliosisClinicalPanel.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using fendral::scoliosis::ui::ScoliosisClinicalPanel;
namespace test = fendral::test;

namespace {

// Returns the first button whose dynamic property tutorialId equals id, so a reworded or
// translated label does not matter. The result is null when there is no match, and callers must
// assert on it before use.
QPushButton* buttonWithId(QWidget* root, const char* id)
{
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->property("tutorialId").toString() == QLatin1String(id))
            return b;
    return nullptr;
}

TEST(ClinicalPanelScreen, LandmarkButtonsShowPickingAndPlacedStatesOnTheScreen)
{
    test::usePrivateXServer(); // no other test's window can cover the pictures
    test::guiApp(true);
    ScoliosisClinicalPanel panel;
    panel.resize(460, 900);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage importPage = test::settledScreenPictureOf(&panel, QStringLiteral("scoliosis-panel-page0"));
    ASSERT_FALSE(importPage.isNull());

    // The landmark buttons are looked up and clicked with step 1 showing, after the picture of the
    // first page has been taken.
    panel.setCurrentStep(1);
    QPushButton* asisLeft = buttonWithId(&panel, "tutorial.scoliosis.lmAsisL");
    QPushButton* c7 = buttonWithId(&panel, "tutorial.scoliosis.lmC7");
    ASSERT_TRUE(asisLeft && c7);
    // The spy must be connected before the click, or the signal would be missed. Its one argument
    // is the landmark index, 1 for the left ASIS.
    QSignalSpy picks(&panel, &ScoliosisClinicalPanel::pickLandmarkRequested);
    QTest::mouseClick(asisLeft, Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 1);
    // The list is read by landmark index: {true} places only index 0, which is C7. Index 1, the
    // left ASIS, stays picked but unplaced, so one picture shows both states.
    panel.setLandmarkState({true}, false, false, false, QString());

    // The torso guide pulses the picked landmark, so the window never settles.
    const auto inner = [](const QImage& picture, const QWidget* button) {
        // Four pixels come off each side so that the button's edge does not dilute the share of
        // its fill colour.
        return test::deviceRectIn(picture, button).adjusted(4, 4, -4, -4);
    };
    // The wait looks only at C7's green. The highlight of the picked button is checked afterwards,
    // on the same picture.
    const QImage picking = test::screenPictureOnceShown(
        &panel, [&](const QImage& p) { return test::shareOfColour(p, inner(p, c7), QColor("#14532d")) > 0.5; },
        QStringLiteral("scoliosis-panel-page1"));
    const QRect checked = inner(picking, asisLeft);
    const QRect placed = inner(picking, c7);
    EXPECT_GT(test::shareOfColour(picking, checked, QColor("#4338ca")), 0.5)
        << "the picked landmark is not highlighted";
    EXPECT_GT(test::shareOfColour(picking, placed, QColor("#14532d")), 0.5) << "the placed landmark is not green";

    // No theme was set before this line, so the colours checked above are those the panel starts
    // with.
    panel.setDarkMode(false);
    const QImage light = test::screenPictureOnceShown(
        &panel, [&](const QImage& p) { return test::shareOfColour(p, inner(p, c7), QColor("#dcfce7")) > 0.5; },
        QStringLiteral("scoliosis-panel-page1-light"));
    EXPECT_GT(test::shareOfColour(light, inner(light, c7), QColor("#dcfce7")), 0.5);
}

// An unticked box shows its outline and the visits table's header is drawn in the panel's
// colours, in both themes: the X screen's pixels at the indicator and at the header.
TEST(ClinicalPanelScreen, UntickedBoxesShowAnOutlineAndTheVisitsHeaderIsNotBlack)
{
    test::usePrivateXServer();
    test::guiApp(true);
    ScoliosisClinicalPanel panel;
    panel.resize(460, 900);
    panel.setCurrentStep(2);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QCheckBox* box = nullptr;
    // isVisible() is false for boxes on the other steps' pages, so this search has to come after
    // show(). The !box condition keeps the first match.
    for (QCheckBox* candidate : panel.findChildren<QCheckBox*>())
        if (candidate->isVisible() && !candidate->isChecked() && !box)
            box = candidate;
    QTableWidget* visits = nullptr;
    for (QTableWidget* table : panel.findChildren<QTableWidget*>())
        if (table->property("tutorialId").toString() == QLatin1String("tutorial.scoliosis.visitTable"))
            visits = table;
    ASSERT_TRUE(box && visits);
    // ensureWidgetVisible() below works only for widgets inside this area, so the box has to sit
    // in it along with the table.
    QScrollArea* scroll = nullptr;
    for (QScrollArea* area : panel.findChildren<QScrollArea*>())
        if (area->isVisible() && area->isAncestorOf(visits))
            scroll = area;
    ASSERT_NE(scroll, nullptr);

    struct Theme {
        bool dark;
        const char* name;
        QColor header;
    };
    for (const Theme& theme : {Theme{false, "light", QColor("#e2e8f0")}, Theme{true, "dark", QColor("#334155")}}) {
        SCOPED_TRACE(theme.name);
        panel.setDarkMode(theme.dark);
        for (QWidget* shown : {static_cast<QWidget*>(box), static_cast<QWidget*>(visits->horizontalHeader())}) {
            // Scrolling comes before the picture because the rectangles below are taken from where
            // the widgets are at that moment, and a widget scrolled out of view has no pixels to
            // check.
            scroll->ensureWidgetVisible(shown);
            const QImage picture = test::settledScreenPictureOf(
                &panel, QStringLiteral("scoliosis-panel-boxes-%1").arg(QLatin1String(theme.name)));
            ASSERT_FALSE(picture.isNull());
            // The style gives the indicator in logical pixels, while the picture is in device
            // pixels. At a ratio of 2, an indicator 16 wide and 1 from the box's left edge becomes
            // 32 wide and 2 from it.
            const double ratio = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
            if (shown == box) {
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                const QRect onScreen = test::deviceRectIn(picture, box);
                const QRect area(onScreen.left() + int(indicator.left() * ratio),
                                 onScreen.top() + int(indicator.top() * ratio), int(indicator.width() * ratio),
                                 int(indicator.height() * ratio));
                // The background beside the box, left of its indicator.
                const int reference = std::max(onScreen.left() - 3, 0);
                // An outline fills only the rim, so the threshold is low. A rim 1 pixel wide
                // around a 16 by 16 indicator is 60 of 256 pixels, a share of 0.23.
                EXPECT_GT(test::shareUnlikeBackground(picture, area, reference), 0.15)
                    << "the unticked box draws no outline";
            } else {
                const QRect header = test::deviceRectIn(picture, visits->horizontalHeader()).adjusted(2, 2, -2, -2);
                // Half is enough because the column titles cover part of the header.
                EXPECT_GT(test::shareOfColour(picture, header, theme.header, 30.0), 0.5)
                    << "the visits header is not drawn in the panel's colour";
                // The dark theme's header, (51, 65, 85), differs from black by more than 40 in
                // every channel, so it is not counted as black here.
                EXPECT_LT(test::shareOfColour(picture, header, QColor(Qt::black), 40.0), 0.1)
                    << "the visits header is a black bar";
            }
        }
    }
}

} // namespace
