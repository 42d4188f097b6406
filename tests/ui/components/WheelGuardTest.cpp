// A wheel turned over a panel scrolls it, whatever control passes under the pointer; only a
// control with the keyboard focus takes the wheel. Real wheel clicks on the X display (the
// test drives the pointer with xdotool), so Qt delivers and passes them on as it does for
// a mouse.

#include "ui/components/WheelGuard.h"

#include "support/ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace fendral;

namespace {

struct Control {
    const char* kind;
    std::function<QWidget*()> make;
    std::function<double(QWidget*)> value;
};

QComboBox* stageChoice()
{
    auto* combo = new QComboBox;
    combo->addItems({"unknown", "Sanders 1", "Sanders 2", "Sanders 3", "Sanders 8"});
    return combo;
}

template <typename T> T* ranged(T* control)
{
    control->setRange(0, 100);
    control->setValue(50);
    return control;
}

const Control kControls[] = {
    {"combo box", [] { return stageChoice(); },
     [](QWidget* w) { return double(static_cast<QComboBox*>(w)->currentIndex()); }},
    {"editable combo box",
     [] {
         QComboBox* combo = stageChoice();
         combo->setEditable(true);
         return combo;
     },
     [](QWidget* w) { return double(static_cast<QComboBox*>(w)->currentIndex()); }},
    {"spin box", [] { return ranged(new QSpinBox); },
     [](QWidget* w) { return double(static_cast<QSpinBox*>(w)->value()); }},
    {"decimal spin box", [] { return ranged(new QDoubleSpinBox); },
     [](QWidget* w) { return static_cast<QDoubleSpinBox*>(w)->value(); }},
    {"slider", [] { return ranged(new QSlider(Qt::Horizontal)); },
     [](QWidget* w) { return double(static_cast<QSlider*>(w)->value()); }},
    {"dial", [] { return ranged(new QDial); }, [](QWidget* w) { return double(static_cast<QDial*>(w)->value()); }},
    {"tab bar",
     [] {
         auto* tabs = new QTabBar;
         for (const char* title : {"Front", "Side", "Top", "Manual"})
             tabs->addTab(QString::fromLatin1(title));
         tabs->setCurrentIndex(1);
         return tabs;
     },
     [](QWidget* w) { return double(static_cast<QTabBar*>(w)->currentIndex()); }},
};

using fendral::test::turnWheelOver;

class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs an X display and xdotool";
        // The pointer and the window stack are the display's: on the shared one, a window of a
        // test running beside can lie under the pointer and take the wheel.
        fendral::test::usePrivateXServer();
        fendral::test::guiApp(true);
        static bool installed = false;
        if (!installed) {
            ui::WheelGuard::installOn(QCoreApplication::instance());
            installed = true;
        }
    }

    // A panel much taller than its scroll area, the control near its top.
    QWidget* showPanelWith(QWidget* control)
    {
        area_ = std::make_unique<QScrollArea>();
        area_->setWindowFlag(Qt::FramelessWindowHint);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The keyboard focus rests elsewhere, as it does while the user reads a panel.
        auto* note = new QLineEdit;
        layout->addWidget(note);
        layout->addWidget(control);
        layout->addSpacing(2000);
        area_->setWidget(page);
        area_->setWidgetResizable(true);
        area_->setGeometry(100, 100, 320, 300);
        area_->show();
        area_->activateWindow();
        EXPECT_TRUE(fendral::test::waitUntil([&] { return area_->isActiveWindow() && control->isVisible(); }, 10000));
        note->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(fendral::test::waitUntil([&] { return note->hasFocus(); }, 10000));
        return control;
    }

    int scrolled() const { return area_->verticalScrollBar()->value(); }

    std::unique_ptr<QScrollArea> area_;
};

} // namespace

TEST_F(WheelGuardTest, AWheelOverAnUnfocusedControlScrollsThePanelAndLeavesTheValue)
{
    for (const Control& kind : kControls) {
        QWidget* control = showPanelWith(kind.make());
        const double before = kind.value(control);
        ASSERT_TRUE(turnWheelOver(control, true, 3)) << "xdotool failed";
        EXPECT_EQ(kind.value(control), before) << kind.kind;
        EXPECT_GT(scrolled(), 0) << kind.kind << ": the panel did not scroll";
        EXPECT_FALSE(control->hasFocus()) << kind.kind << ": the wheel gave it the focus";
        area_.reset();
    }
}

TEST_F(WheelGuardTest, AFocusedControlStillTakesTheWheel)
{
    for (const Control& kind : kControls) {
        QWidget* control = showPanelWith(kind.make());
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(fendral::test::waitUntil([&] { return control->hasFocus(); }, 10000)) << kind.kind;
        const double before = kind.value(control);
        ASSERT_TRUE(turnWheelOver(control, true, 2)) << "xdotool failed";
        EXPECT_NE(kind.value(control), before) << kind.kind << ": the focused control ignored the wheel";
        EXPECT_EQ(scrolled(), 0) << kind.kind << ": the panel scrolled under a focused control";
        area_.reset();
    }
}

TEST_F(WheelGuardTest, TheScrollBarItselfStillScrolls)
{
    showPanelWith(stageChoice());
    ASSERT_TRUE(turnWheelOver(area_->verticalScrollBar(), true, 2)) << "xdotool failed";
    EXPECT_GT(scrolled(), 0);
}
