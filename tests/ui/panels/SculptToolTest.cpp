/*
 * Checks the SculptTool panel by changing its controls in code and reading back widgets and
 * signals. Each test builds a fresh Page, which creates the panel and finds its inner controls by
 * object name, so those names are part of what is tested. A recurring rule is which changes are
 * announced: edits emit signals, while stored values the panel is told to show must not.
 */
#include "ui/panels/SculptTool.h"

#include "core/i18n/Lang.h"
#include "support/TestEnvironment.h"
#include "ui/components/LengthSpinBox.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>

#include <memory>

using namespace fendral;
using namespace fendral::ui;

namespace {

// The search covers all descendants and needs both type and object name to match; a miss is
// reported under its name and returns null.
template <typename T> T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The raw pointers refer to children owned by the panel and are valid only as long as tool is.
struct Page {
    std::unique_ptr<SculptTool> tool;
    QListWidget* brushes;
    QListWidget* history;
    QTabBar* types;
    QSlider* strengthSlider;
    LengthSpinBox* strengthSpin;
    QDoubleSpinBox* peak;
    QDoubleSpinBox* end;
    QToolButton* remove;
    QPushButton* undo;
    QPushButton* clear;

    Page()
    {
        fendral::test::guiApp();
        // Created in the body and not as a direct member, because guiApp() has to run before any
        // widget is built.
        tool = std::make_unique<SculptTool>();
        brushes = child<QListWidget>(tool.get(), "sculptBrushList");
        history = child<QListWidget>(tool.get(), "sculptStrokeHistory");
        types = child<QTabBar>(tool.get(), "sculptTypeTabs");
        strengthSlider = child<QSlider>(tool.get(), "sculptStrengthSlider");
        strengthSpin = child<LengthSpinBox>(tool.get(), "sculptStrengthSpin");
        peak = child<QDoubleSpinBox>(tool.get(), "sculpt_falloff_peak_width");
        end = child<QDoubleSpinBox>(tool.get(), "sculpt_falloff_end_point");
        remove = child<QToolButton>(tool.get(), "sculptRemoveBrush");
        undo = child<QPushButton>(tool.get(), "sculptUndoStroke");
        clear = child<QPushButton>(tool.get(), "sculptClearHistory");
    }
};

} // namespace

TEST(SculptTool, TheRemoveButtonAndTheListHeightFollowTheBrushCount)
{
    Page page;
    // The panel starts with one brush, and the last one left cannot be removed.
    EXPECT_FALSE(page.remove->isEnabled());
    const int oneRow = page.brushes->height();
    page.tool->addBrushItem(1, QColor(0, 255, 0));
    EXPECT_TRUE(page.remove->isEnabled());
    const int twoRows = page.brushes->height();
    page.tool->addBrushItem(2, QColor(0, 0, 255));
    page.tool->addBrushItem(3, QColor(255, 255, 0));
    const int manyRows = page.brushes->height();
    // 24 stands in when the list gives no row hint. One, two and four brushes would then give
    // heights of 30, 54 and 78.
    const int row = page.brushes->sizeHintForRow(0) > 0 ? page.brushes->sizeHintForRow(0) : 24;
    EXPECT_EQ(oneRow, row + 6);
    EXPECT_EQ(twoRows, 2 * row + 6);
    EXPECT_EQ(manyRows, 3 * row + 6) << "never more than three rows high";
    EXPECT_EQ(page.brushes->currentRow(), 0) << "adding does not select";

    // Row 3 becomes row 2 once row 0 is gone, which is where this text is looked for below.
    page.brushes->item(3)->setText(QStringLiteral("custom"));
    page.tool->removeBrushItem(0);
    EXPECT_EQ(page.brushes->item(0)->text(),
              core::Lang::s("sculpt_brush_item_fmt").arg(1).arg(core::Lang::s("sculpt_type_raise")))
        << "the entries after the removed one are renumbered";
    EXPECT_EQ(page.brushes->item(2)->text(), QStringLiteral("custom")) << "a text without \" - \" is kept";
    page.tool->removeBrushItem(9);
    EXPECT_EQ(page.brushes->count(), 3) << "an out-of-range row removes nothing";
    page.tool->removeBrushItem(0);
    page.tool->removeBrushItem(0);
    EXPECT_FALSE(page.remove->isEnabled());
}

TEST(SculptTool, TheFalloffPointsKeepTheirOrder)
{
    struct Case {
        double peakStart, endStart;
        bool movePeak;
        double value, expectedPeak, expectedEnd;
    };
    // Moving a point past the other pushes that one along, 0.01 away: a peak of 0.95 against an
    // end of 0.9 moves the end to 0.96, and an end of 0.25 against a peak of 0.3 moves the peak to
    // 0.24. Where the order already holds, as with 0.95 and 1.0, the other point stays.
    const Case cases[] = {
        {0.0, 0.9, true, 0.95, 0.95, 0.96}, {0.0, 1.0, true, 0.95, 0.95, 1.0},
        {0.3, 1.0, false, 0.25, 0.24, 0.25}, {0.0, 1.0, false, 0.05, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        Page page;
        // End goes first, so the peak that follows is set against the intended end point and not
        // the default one.
        page.end->setValue(c.endStart);
        page.peak->setValue(c.peakStart);
        QSignalSpy falloff(page.tool.get(), &SculptTool::parametricFalloffChanged);
        (c.movePeak ? page.peak : page.end)->setValue(c.value);
        EXPECT_NEAR(page.peak->value(), c.expectedPeak, 1e-9);
        EXPECT_NEAR(page.end->value(), c.expectedEnd, 1e-9);
        // One signal even when both boxes move, and it carries both final values.
        ASSERT_EQ(falloff.count(), 1);
        EXPECT_NEAR(falloff.at(0).at(1).toDouble(), c.expectedPeak, 1e-9);
        EXPECT_NEAR(falloff.at(0).at(2).toDouble(), c.expectedEnd, 1e-9);
    }
    EXPECT_DOUBLE_EQ(SculptFalloffCanvas::weightAt(0.5, 0.6, 0.4, 1.0), 1.0) << "x1 >= x2: flat top to x1";
    EXPECT_DOUBLE_EQ(SculptFalloffCanvas::weightAt(0.7, 0.6, 0.4, 1.0), 0.0) << "and nothing beyond";
    EXPECT_NEAR(SculptFalloffCanvas::weightAt(0.5, 0.0, 1.0, 1.0), 0.5, 1e-12);
}

TEST(SculptTool, ChangingTheTypeResetsTheStrengthToTheStagesStart)
{
    Page page;
    QSignalSpy strength(page.tool.get(), &SculptTool::sculptStrengthChanged);
    QSignalSpy type(page.tool.get(), &SculptTool::sculptTypeChanged);
    // Type 2 starts at 5.0 and the other two at 0.0. The slider counts tenths, hence 50.
    page.types->setCurrentIndex(2);
    ASSERT_EQ(strength.count(), 1);
    EXPECT_DOUBLE_EQ(strength.at(0).at(1).toDouble(), 5.0);
    EXPECT_EQ(page.strengthSlider->value(), 50);
    page.types->setCurrentIndex(1);
    ASSERT_EQ(strength.count(), 2);
    EXPECT_DOUBLE_EQ(strength.at(1).at(1).toDouble(), 0.0);
    page.types->setCurrentIndex(0);
    EXPECT_EQ(strength.count(), 2) << "already at its target: no strength signal";
    EXPECT_EQ(type.count(), 3);

    // 12.35 is 123.5 tenths, which rounds up to 124.
    page.strengthSpin->setValue(12.35);
    EXPECT_EQ(page.strengthSlider->value(), 124);
}

TEST(SculptTool, DoubleClickingAnEntryShowsItsSettingsAndOpensTheFalloff)
{
    Page page;
    page.tool->addBrushItem(1, Qt::green);
    QSignalSpy active(page.tool.get(), &SculptTool::activeBrushChanged);
    QSignalSpy settings(page.tool.get(), &SculptTool::requestBrushSettings);

    // Brush 0 is already active, so its settings are requested without announcing a change.
    // Emitting the signal directly leaves the current row alone, so for brush 1 below the handler
    // itself has to make the brush active.
    emit page.brushes->itemDoubleClicked(page.brushes->item(0));
    EXPECT_EQ(active.count(), 0);
    EXPECT_EQ(settings.count(), 1);

    emit page.brushes->itemDoubleClicked(page.brushes->item(1));
    ASSERT_EQ(active.count(), 1);
    ASSERT_EQ(settings.count(), 2);
    EXPECT_EQ(active.at(0).at(0).toInt(), 1);
    EXPECT_EQ(settings.at(1).at(0).toInt(), 1);
    EXPECT_TRUE(page.tool->advancedExpanded());
}

TEST(SculptTool, ThePaintHistoryDrivesUndoClearAndTheStageHint)
{
    Page page;
    auto* hint = child<QLabel>(page.tool.get(), "sculptStageHint");
    auto* caption = child<QLabel>(page.tool.get(), "sculptStrengthCaption");
    EXPECT_FALSE(page.undo->isEnabled());
    EXPECT_FALSE(page.clear->isEnabled());
    // The hint's opening tag tells which stage is emphasised: bold first while there are no
    // strokes, grey first once the history has entries.
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("<span style='font-weight:700")));
    const QString plainCaption = caption->styleSheet();

    page.tool->appendStrokeHistoryEntry();
    page.tool->appendStrokeHistoryEntry();
    EXPECT_TRUE(page.undo->isEnabled());
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("<span style='color:#94a3b8;'>")))
        << "the shaping stage is highlighted";
    EXPECT_NE(caption->styleSheet(), plainCaption);
    EXPECT_TRUE(page.history->item(0)->text().startsWith(QStringLiteral("1. ")));

    QSignalSpy undo(page.tool.get(), &SculptTool::undoLastStrokeRequested);
    // The page drops the entry from its own list as well as emitting the request, without waiting
    // for an answer.
    page.undo->click();
    EXPECT_EQ(undo.count(), 1);
    ASSERT_EQ(page.history->count(), 1);
    EXPECT_TRUE(page.history->item(0)->text().startsWith(QStringLiteral("1. ")));
    page.clear->click();
    EXPECT_EQ(undo.count(), 1) << "clearing emits nothing";
    EXPECT_EQ(page.history->count(), 0);
    EXPECT_FALSE(page.undo->isEnabled());
}

TEST(SculptTool, StoredSettingsAreShownSilentlyAndOnlyForTheActiveBrush)
{
    Page page;
    QSignalSpy strength(page.tool.get(), &SculptTool::sculptStrengthChanged);
    QSignalSpy type(page.tool.get(), &SculptTool::sculptTypeChanged);
    page.tool->showBrushSettings(1, 1, 30, 3.0, Qt::blue, 0.4f, 5, 0.2, 0.8, 2.0);
    EXPECT_EQ(page.types->currentIndex(), 0) << "brush 1 is not the active brush";

    // Type 7 is above the last tab, 2. Strength arrives both as slider steps, 30, and as 3.0,
    // which agree at ten steps a unit.
    page.tool->showBrushSettings(0, 7, 30, 3.0, Qt::blue, 0.4f, 5, 0.2, 0.8, 2.0);
    EXPECT_EQ(page.types->currentIndex(), 2) << "the type is clamped";
    EXPECT_EQ(page.strengthSlider->value(), 30);
    EXPECT_DOUBLE_EQ(page.peak->value(), 0.2);
    EXPECT_EQ(page.tool->brushColour(), QColor(Qt::blue));
    // Showing stored values must not look like an edit, or they could be sent back as new ones.
    EXPECT_EQ(strength.count(), 0);
    EXPECT_EQ(type.count(), 0);
}

TEST(SculptTool, TheModeSwitchSelectsRegionOrPaintAndHidesSilently)
{
    Page page;
    auto* modes = child<QTabBar>(page.tool.get(), "sculptModeTabs");
    QSignalSpy region(page.tool.get(), &SculptTool::regionSelectModeActivated);
    QSignalSpy paint(page.tool.get(), &SculptTool::paintModeActivated);
    page.tool->setExtendedControlsVisible(true);
    modes->setCurrentIndex(1);
    EXPECT_EQ(region.count(), 1);
    page.tool->setExtendedControlsVisible(false);
    EXPECT_EQ(modes->currentIndex(), 0);
    EXPECT_EQ(paint.count(), 0) << "hiding returns to painting without a signal";
}
