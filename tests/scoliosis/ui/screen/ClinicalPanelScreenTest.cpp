/*
 * Shows the clinical panel in a real window and judges its landmark buttons by the share of
 * coloured pixels in screen pictures. One landmark is clicked and another is reported as placed,
 * so a single picture holds both states. The dark theme is measured first, then the placed colour
 * again in the light one.
 */
#include "scoliosis/ui/ScoliosisClinicalPanel.h"
#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using fendral::scoliosis::ui::ScoliosisClinicalPanel;
namespace test = fendral::test;

namespace {

QPushButton* buttonWithId(QWidget* root, const char* id)
{
    // The search goes through all descendants and the first match wins; an unknown id gives null,
    // which the caller has to check.
    for (QPushButton* b : root->findChildren<QPushButton*>())
        if (b->property("tutorialId").toString() == QLatin1String(id))
            return b;
    return nullptr;
}

TEST(ClinicalPanelScreen, LandmarkButtonsShowPickingAndPlacedStatesOnTheScreen)
{
    test::guiApp(true);
    ScoliosisClinicalPanel panel;
    panel.resize(460, 900);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage importPage = test::settledScreenPictureOf(&panel, QStringLiteral("scoliosis-panel-page0"));
    ASSERT_FALSE(importPage.isNull());

    panel.setCurrentStep(1);
    QPushButton* asisLeft = buttonWithId(&panel, "tutorial.scoliosis.lmAsisL");
    QPushButton* c7 = buttonWithId(&panel, "tutorial.scoliosis.lmC7");
    ASSERT_TRUE(asisLeft && c7);
    QSignalSpy picks(&panel, &ScoliosisClinicalPanel::pickLandmarkRequested);
    QTest::mouseClick(asisLeft, Qt::LeftButton);
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.at(0).at(0).toInt(), 1);
    // Marks index 0 as placed, which is the C7 button, while the click above asked for index 1, so
    // the two buttons must look different.
    panel.setLandmarkState({true}, false, false, false, QString());

    // The torso guide pulses the picked landmark, so the window never settles.
    const auto inner = [](const QImage& picture, const QWidget* button) {
        // Cuts four pixels off each side so that the button's edge does not dilute the share of
        // its fill colour.
        return test::deviceRectIn(picture, button).adjusted(4, 4, -4, -4);
    };
    const QImage picking = test::screenPictureOnceShown(
        &panel, [&](const QImage& p) { return test::shareOfColour(p, inner(p, c7), QColor("#14532d")) > 0.5; },
        QStringLiteral("scoliosis-panel-page1"));
    const QRect checked = inner(picking, asisLeft);
    const QRect placed = inner(picking, c7);
    EXPECT_GT(test::shareOfColour(picking, checked, QColor("#4338ca")), 0.5)
        << "the picked landmark is not highlighted";
    EXPECT_GT(test::shareOfColour(picking, placed, QColor("#14532d")), 0.5) << "the placed landmark is not green";

    panel.setDarkMode(false);
    const QImage light = test::screenPictureOnceShown(
        &panel, [&](const QImage& p) { return test::shareOfColour(p, inner(p, c7), QColor("#dcfce7")) > 0.5; },
        QStringLiteral("scoliosis-panel-page1-light"));
    EXPECT_GT(test::shareOfColour(light, inner(light, c7), QColor("#dcfce7")), 0.5);
}

} // namespace
