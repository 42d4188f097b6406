#include "ui/panels/HeadAlignmentTool.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/panels/HeadPageEvents.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

class AlignmentPage : public ::testing::Test {
protected:
    AlignmentPage()
    {
        page.setEventBus(&bus);
        QObject::connect(&page, &HeadAlignmentTool::HeadMarkerRequested,
                         [this](int type) { requested.push_back(type); });
    }

    QString guideFor(const char* nameKey) const { return core::Lang::s(nameKey); }

    QCoreApplication* app = test::guiApp();
    core::EventBus bus;
    HeadAlignmentTool page;
    std::vector<int> requested;
};

} // namespace

TEST_F(AlignmentPage, LandmarkButtonsActAsOneChoiceThatCanBeCleared)
{
    page.landmarkButton(3)->click();
    EXPECT_EQ(page.selectedLandmark(), 3);
    page.landmarkButton(4)->click();
    EXPECT_FALSE(page.landmarkButton(3)->isChecked());
    EXPECT_EQ(page.selectedLandmark(), 4);
    EXPECT_TRUE(page.guideLabel()->text().contains(guideFor("hel_lm_right_ear_name")));
    page.landmarkButton(4)->click();
    EXPECT_EQ(page.selectedLandmark(), -1);
    EXPECT_EQ(requested, (std::vector<int>{3, 4, 6}));
}

TEST_F(AlignmentPage, PlacedLandmarksAreRecordedOnceAndTheGuideAsksForTheNext)
{
    EXPECT_TRUE(page.guideLabel()->text().contains(guideFor("hel_lm_left_ear_name")));
    page.onMarkerPlaced();
    EXPECT_TRUE(page.placedLandmarks().empty());
    EXPECT_EQ(requested.back(), 6);

    for (int id : {3, 3, 5, 4}) {
        page.landmarkButton(id)->click();
        page.onMarkerPlaced();
        EXPECT_FALSE(page.landmarkButton(id)->isChecked());
    }
    EXPECT_EQ(page.placedLandmarks(), (std::vector<int>{3, 5, 4}));
    EXPECT_EQ(page.guideLabel()->text(), core::Lang::s("hel_align_guide_all_placed"));

    QSignalSpy reset(&page, &HeadAlignmentTool::resetMarkersRequested);
    const size_t requestsBefore = requested.size();
    page.resetButton()->click();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_TRUE(page.placedLandmarks().empty());
    page.resetMarkerButtons();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(requested.size(), requestsBefore);
}

TEST_F(AlignmentPage, TogglesEmitThenPublishAndSilentResetsEmitNothing)
{
    std::vector<std::string> order;
    QObject::connect(&page, &HeadAlignmentTool::ShowCoordinateAxesRequested,
                     [&](bool on) { order.push_back(on ? "signalOn" : "signalOff"); });
    bus.subscribe<HeadCoordinateAxesShownEvent>(
        [&](HeadCoordinateAxesShownEvent& e) { order.push_back(e.shown ? "eventOn" : "eventOff"); },
        core::SubscriptionLifetime::Application);
    page.axesToggle()->click();
    page.axesToggle()->click();
    EXPECT_EQ(order, (std::vector<std::string>{"signalOn", "eventOn", "signalOff", "eventOff"}));

    QSignalSpy align(&page, &HeadAlignmentTool::HeadAlignmentRequested);
    QSignalSpy rings(&page, &HeadAlignmentTool::rotationRingsToggled);
    page.alignToggle()->click();
    page.rotationRingsToggle()->click();
    page.resetAlignToggle();
    page.resetRotationRingsToggle();
    EXPECT_FALSE(page.alignToggle()->isChecked());
    EXPECT_FALSE(page.rotationRingsToggle()->isChecked());
    EXPECT_EQ(align.count(), 1);
    EXPECT_EQ(rings.count(), 1);
}

TEST_F(AlignmentPage, MarkerSizeIsTheSliderTenthWithOneDecimal)
{
    QSignalSpy sizes(&page, &HeadAlignmentTool::markerSizeChanged);
    page.markerSizeSlider()->setValue(10);
    EXPECT_TRUE(page.markerSizeLabel()->text().endsWith(QStringLiteral("1.0")));
    page.markerSizeSlider()->setValue(100);
    EXPECT_TRUE(page.markerSizeLabel()->text().endsWith(QStringLiteral("10.0")));
    ASSERT_EQ(sizes.count(), 2);
    EXPECT_DOUBLE_EQ(sizes.at(0).at(0).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(page.markerSize(), 10.0);
}

TEST_F(AlignmentPage, MidlineWarningKeepsItsTextWhenHidden)
{
    page.setMidlineWarning(true, 6.5);
    EXPECT_FALSE(page.midlineWarningLabel()->isHidden());
    const QString shown = page.midlineWarningLabel()->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("6")));
    page.setMidlineWarning(false, 99.0);
    EXPECT_TRUE(page.midlineWarningLabel()->isHidden());
    EXPECT_EQ(page.midlineWarningLabel()->text(), shown);
}

TEST_F(AlignmentPage, EarNamesAreNeverClippedSideBySideOrOneBelowTheOther)
{
    QRadioButton* left = page.landmarkButton(3);
    QRadioButton* right = page.landmarkButton(4);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    right->setChecked(true); // bold, the widest a name gets
    page.show();
    for (const int width : {260, 700}) {
        page.resize(width, 900);
        QCoreApplication::processEvents();
        for (QRadioButton* ear : {left, right}) {
            EXPECT_GE(ear->width(), ear->sizeHint().width()) << width << " " << ear->text().toStdString();
            EXPECT_LE(ear->geometry().right(), ear->parentWidget()->contentsRect().right()) << width;
        }
        const bool sideBySide = right->geometry().top() == left->geometry().top();
        EXPECT_EQ(sideBySide, width == 700) << width;
        if (!sideBySide)
            EXPECT_GE(right->geometry().top(), left->geometry().bottom()) << width;
    }
}
