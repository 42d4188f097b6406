/*
 * Checks that the sculpt page's list of strokes stays in step with the undo history. The fixture
 * connects a real page and a real command history, and its helpers record commands and then
 * publish the events that the session would send. A stroke is listed when its end is announced,
 * while reshapings and mere clicks are recorded without an entry. The tests compare the list with
 * the undo and redo stacks after toolbar undo, page undo, clearing and the dropping of old
 * commands.
 */
#include "app/connections/SculptStrokeHistory.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "ui/panels/SculptTool.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include <memory>

using namespace fendral;

namespace {

// Stands for the reshaping of a painted area, recorded after the stroke that painted it.
struct ReshapeCommand : core::ICommand {
    // The commands do nothing, but they report a chosen size, which lets a test push the history
    // over its byte limit.
    explicit ReshapeCommand(std::size_t bytes = 0)
        : bytes(bytes)
    { }
    void execute() override { }
    void undo() override { }
    std::size_t historyBytes() const override { return bytes; }
    std::size_t bytes;
};

// The page, a command history and a toolbar undo/redo that announce themselves as the
// session does.
class StrokeHistoryTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the page and the history can be handed
    // over. The last argument is the undo that the page's own button calls; it goes through the
    // toolbar helper, so its event is published too.
    StrokeHistoryTest()
    {
        app::SculptStrokeHistory::follow(&page, &history, bus, [this]() { toolbarUndo(); });
        list = page.findChild<QListWidget*>(QStringLiteral("sculptStrokeHistory"));
        undoButton = page.findChild<QPushButton*>(QStringLiteral("sculptUndoStroke"));
        clearButton = page.findChild<QPushButton*>(QStringLiteral("sculptClearHistory"));
        // Found by the start of its text, because the button adds the number of strokes behind the
        // title.
        for (QToolButton* toggle : page.findChildren<QToolButton*>()) {
            if (toggle->text().startsWith(core::Lang::s("sculpt_history_title")))
                historyToggle = toggle;
        }
    }

    // A drag: the handler records the stroke's command at its start and announces it at its end.
    void stroke()
    {
        clickWithoutDrag();
        // The event must follow the recorded command; without it the command stays unlisted, which
        // is what the click helper below relies on.
        bus.publish(mesh::SculptStrokeAppliedEvent{});
    }
    void clickWithoutDrag()
    {
        history.executeCommand(
            std::make_unique<tools::SculptPaintCommand>(nullptr, nullptr, nullptr, 0, nullptr, nullptr));
    }
    void reshape(std::size_t bytes = 0) { history.executeCommand(std::make_unique<ReshapeCommand>(bytes)); }
    // The history moves first and the event comes second, so a listener that looks at the stacks
    // sees them as they are after the undo.
    void toolbarUndo()
    {
        history.undo();
        bus.publish(mesh::UndoRedoPerformedEvent{});
    }
    void toolbarRedo()
    {
        history.redo();
        bus.publish(mesh::UndoRedoPerformedEvent{});
    }
    QString toggleText() const { return historyToggle ? historyToggle->text() : QString(); }

    // Declared first because the page below is a widget and needs the application. The bus and the
    // history also come before the page that follows them.
    QCoreApplication* app = fendral::test::guiApp();
    core::EventBus bus;
    core::CommandManager history{&bus};
    ui::SculptTool page;
    QListWidget* list = nullptr;
    QPushButton* undoButton = nullptr;
    QPushButton* clearButton = nullptr;
    QToolButton* historyToggle = nullptr;
};

TEST_F(StrokeHistoryTest, ToolbarUndoAndRedoTakeTheListedStrokesAwayAndBringThemBack)
{
    ASSERT_TRUE(list && undoButton && historyToggle);
    // Three commands but two list entries, since the reshaping between the strokes has none of its
    // own.
    stroke();
    reshape();
    stroke();
    ASSERT_EQ(list->count(), 2);
    const QString firstEntry = list->item(0)->text();
    const QString secondEntry = list->item(1)->text();

    toolbarUndo();
    EXPECT_EQ(list->count(), 1) << "the second stroke was undone";
    toolbarUndo();
    EXPECT_EQ(list->count(), 1) << "undoing the reshaping leaves the first stroke";
    toolbarUndo();
    EXPECT_EQ(list->count(), 0) << "the whole sculpt work is taken back";
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_EQ(toggleText(), core::Lang::s("sculpt_history_title")) << "no count while nothing is listed";

    // Three redos for three commands; the middle one brings back the reshaping and adds nothing to
    // the list.
    toolbarRedo();
    toolbarRedo();
    toolbarRedo();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), firstEntry);
    EXPECT_EQ(list->item(1)->text(), secondEntry);
    EXPECT_TRUE(undoButton->isEnabled());
    EXPECT_TRUE(toggleText().endsWith(QStringLiteral(" (2)")));
}

TEST_F(StrokeHistoryTest, ThePageUndoTakesTheLastStrokeBackWithItsReshapingAndWaitsWhileHeld)
{
    stroke();
    stroke();
    reshape();
    ASSERT_EQ(history.undoStack().size(), 3u);

    // While the history is held it refuses to undo, so a click on the page's button must change
    // neither the stacks nor the list.
    history.beginHold();
    undoButton->click();
    EXPECT_EQ(list->count(), 2) << "a refused undo keeps the entry";
    EXPECT_EQ(history.undoStack().size(), 3u);
    history.endHold();

    // One click undoes two commands: the reshaping on top and the stroke beneath it. The undo
    // stack goes from 3 to 1 and the redo stack to 2.
    undoButton->click();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(history.undoStack().size(), 1u) << "the reshaping and the stroke went back, the first stroke stays";
    EXPECT_EQ(history.redoStack().size(), 2u);
}

TEST_F(StrokeHistoryTest, ANewStrokeEndsTheRedoOfUndoneEntriesAndClicksAreNotListed)
{
    stroke();
    stroke();
    toolbarUndo();
    // Recording this command ends the redo of the undone second stroke, although nothing is listed
    // for it. The history now holds the first stroke and the click, and the next stroke goes on
    // top.
    clickWithoutDrag();
    stroke();
    ASSERT_EQ(list->count(), 2);
    // The new stroke takes number 2, the place of the stroke that was undone.
    EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("2. ")));

    toolbarUndo();
    EXPECT_EQ(list->count(), 1) << "the newest stroke went back";
    toolbarUndo();
    EXPECT_EQ(list->count(), 1) << "the click is recorded but was never listed";
    // The first two redos bring back the click and the new stroke. The third has nothing left to
    // redo, so the list ends at 2 and not 3.
    toolbarRedo();
    toolbarRedo();
    toolbarRedo();
    EXPECT_EQ(list->count(), 2) << "the stroke undone before the new one does not return";
}

TEST_F(StrokeHistoryTest, AfterTheListIsClearedOnlyNewStrokesFollowTheHistory)
{
    stroke();
    stroke();
    // Clearing empties the list but not the history, so the two strokes can still be undone and
    // redone from the toolbar without coming back as entries.
    clearButton->click();
    ASSERT_EQ(list->count(), 0);
    toolbarUndo();
    EXPECT_EQ(list->count(), 0);
    toolbarRedo();
    EXPECT_EQ(list->count(), 0) << "cleared entries stay cleared";
    // Listed from here on as usual: the clearing affects the earlier strokes and not those that
    // follow.
    stroke();
    ASSERT_EQ(list->count(), 1);
    toolbarUndo();
    EXPECT_EQ(list->count(), 0);
    toolbarRedo();
    EXPECT_EQ(list->count(), 1);
}

TEST_F(StrokeHistoryTest, StrokesWhoseEntriesTheHistoryDroppedForMemoryStayListed)
{
    // Two reshapings of 60 bytes make 120 and exceed this limit, so the second one forces the
    // oldest commands out.
    history.setHistoryByteLimit(100);
    stroke();
    reshape(60);
    stroke();
    ASSERT_EQ(list->count(), 2);
    reshape(60); // the first stroke and its reshaping leave the history; both stay applied
    ASSERT_EQ(history.undoStack().size(), 2u);
    EXPECT_EQ(list->count(), 2);
    // This undoes the second reshaping. The first stroke is no longer in the history, but that
    // must not be mistaken for an undone stroke.
    toolbarUndo();
    EXPECT_EQ(list->count(), 2) << "undoing the reshaping leaves both strokes";
    toolbarRedo();
    // A further stroke is added behind the two kept entries, even though the history holds fewer
    // strokes than the list.
    stroke();
    EXPECT_EQ(list->count(), 3);
}

} // namespace
