/*
 * Keeps a list of weak pointers to stroke commands in step with the entries on a page. An applied
 * stroke adds to both; an undo, a redo or the page's activation recounts how many strokes still
 * stand and tells the page. The page's own undo request repeats single undos until the stroke's
 * command has left the undo stack. One Tracker holds all this and is shared by the handlers that
 * follow() installs.
 */
#include "app/connections/SculptStrokeHistory.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "ui/panels/SculptTool.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace fendral::app {

namespace {

using StrokeCommand = std::weak_ptr<core::ICommand>;

// Commands are compared by identity. A command already destroyed, or an empty pointer, counts as
// not on the stack; holding strokes weakly lets the history free them.
bool onStack(const core::CommandManager::CommandList& stack, const StrokeCommand& stroke)
{
    const std::shared_ptr<core::ICommand> command = stroke.lock();
    return command && std::find(stack.begin(), stack.end(), command) != stack.end();
}

struct Tracker {
    QPointer<ui::SculptTool> page;
    // Not owned and not guarded: it has to live as long as the page, since the handlers use it
    // whenever the page is still there.
    core::CommandManager* history = nullptr;
    std::function<void()> undoOnce;
    // One per page entry, oldest first; entries the user cleared are dropped from the front.
    std::vector<StrokeCommand> strokes;

    void dropClearedEntries(int entriesOnPage)
    {
        // Signed arithmetic, so a page with more entries than tracked strokes gives a negative
        // excess and drops nothing. Five strokes against three entries drop the two oldest.
        const auto excess = static_cast<std::ptrdiff_t>(strokes.size()) - std::max(entriesOnPage, 0);
        if (excess > 0)
            strokes.erase(strokes.begin(), strokes.begin() + excess);
    }

    // Strokes apply in order: the newest one on the undo stack and every one before it, some
    // of which may have left the history when it dropped its oldest entries for memory.
    int liveStrokes() const
    {
        // Gives a count, so the stroke it stands for is at live - 1. With strokes A, B and C and C
        // undone, the search passes C, finds B and returns 2, even if A is no longer in the
        // history.
        for (int live = static_cast<int>(strokes.size()); live > 0; --live) {
            if (onStack(history->undoStack(), strokes[static_cast<std::size_t>(live - 1)]))
                return live;
        }
        return 0;
    }

    void sync()
    {
        if (!page)
            return;
        // Cleared entries go first, so that the count refers to the same strokes the page lists.
        dropClearedEntries(page->strokeEntryCount());
        page->showLiveStrokes(liveStrokes());
    }

    // The stroke command the handler recorded when this stroke began: the newest one still
    // on the undo stack.
    StrokeCommand newestStrokeCommand() const
    {
        const auto& undo = history->undoStack();
        // Searches from the newest command back, passing over commands of other kinds recorded
        // after the stroke.
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            if (dynamic_cast<tools::SculptPaintCommand*>(it->get()))
                return *it;
        }
        return {};
    }

    void strokeApplied()
    {
        if (!page)
            return;
        dropClearedEntries(page->strokeEntryCount());
        // Cuts off the undone strokes at the end, whose redo the new stroke has ended. The live
        // count is at most the list's size, so this does not add empty entries.
        strokes.resize(static_cast<std::size_t>(liveStrokes()));
        page->appendStrokeHistoryEntry();
        // The page already counts the new stroke and the list does not yet, hence the minus one;
        // without it an older entry too many could stay.
        dropClearedEntries(page->strokeEntryCount() - 1);
        strokes.push_back(newestStrokeCommand());
    }

    void undoLastStroke()
    {
        const int live = liveStrokes();
        if (live > 0 && undoOnce) {
            // A copy, because undoOnce() can lead to sync(), which may erase from the list and
            // would leave a reference dangling.
            const StrokeCommand last = strokes[static_cast<std::size_t>(live - 1)];
            while (onStack(history->undoStack(), last)) {
                const std::size_t before = history->undoStack().size();
                undoOnce();
                // An undo that did not shorten the stack would otherwise repeat forever. With a
                // stroke and two later commands on the stack, the loop normally runs three times.
                if (history->undoStack().size() >= before)
                    break;
            }
        }
        sync();
    }
};

} // namespace

void SculptStrokeHistory::follow(ui::SculptTool* page, core::CommandManager* history, core::EventBus& bus,
                                 std::function<void()> undoOnce)
{
    if (!page)
        return;
    // With no history to compare against, each applied stroke just adds an entry and the page's
    // request runs a single undo.
    if (!history) {
        bus.subscribe<mesh::SculptStrokeAppliedEvent>([guard = QPointer<ui::SculptTool>(page)](auto&) {
            if (guard)
                guard->appendStrokeHistoryEntry();
        });
        // An empty function is not connected, since calling one throws.
        if (undoOnce)
            QObject::connect(page, &ui::SculptTool::undoLastStrokeRequested, page, std::move(undoOnce));
        return;
    }
    page->setFollowsCommandHistory(true);
    // Each lambda below holds a share of the tracker, so it lives until the last of them is gone.
    auto tracker = std::make_shared<Tracker>();
    tracker->page = page;
    tracker->history = history;
    tracker->undoOnce = std::move(undoOnce);
    bus.subscribe<mesh::SculptStrokeAppliedEvent>([tracker](auto&) { tracker->strokeApplied(); });
    bus.subscribe<mesh::UndoRedoPerformedEvent>([tracker](auto&) { tracker->sync(); });
    QObject::connect(page, &ui::SculptTool::sculptActivateRequested, page, [tracker]() { tracker->sync(); });
    QObject::connect(page, &ui::SculptTool::undoLastStrokeRequested, page, [tracker]() { tracker->undoLastStroke(); });
}

} // namespace fendral::app
