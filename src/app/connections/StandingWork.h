#pragma once

#include "core/commands/CommandManager.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace fendral::app {

// What each finished piece of work under a key said of its result, by the history entry that
// made it: the outcome that describes the surface is the one of the newest entry still on the
// undo list of the step shown now (each step keeps its own history), so an undo that takes an
// entry back brings the earlier outcome back, or none, and a redo brings it back again.
// GUI thread.
template <typename Outcome> class StandingWork {
public:
    explicit StandingWork(const core::CommandManager* history)
        : history_(history)
    { }

    // The entry the finished work left on top of the history, with what it said.
    void record(const QString& key, Outcome outcome)
    {
        if (history_ && !history_->undoStack().empty())
            entries_[key].push_back({history_->undoStack().back(), std::move(outcome)});
    }
    bool tracks(const QString& key) const { return entries_.contains(key); }
    // The outcome of the newest of key's entries on the undo list; null when none is.
    const Outcome* standing(const QString& key)
    {
        if (!history_)
            return nullptr;
        std::vector<Entry>& entries = entries_[key];
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [](const Entry& e) { return e.command.expired(); }),
            entries.end());
        const core::CommandManager::CommandList& undo = history_->undoStack();
        const Entry* newest = nullptr;
        auto newestAt = undo.end();
        for (const Entry& entry : entries) {
            const auto at = std::find(undo.begin(), undo.end(), entry.command.lock());
            if (at != undo.end() && (!newest || at > newestAt)) {
                newest = &entry;
                newestAt = at;
            }
        }
        return newest ? &newest->outcome : nullptr;
    }
    void clear() { entries_.clear(); }

private:
    struct Entry {
        std::weak_ptr<core::ICommand> command;
        Outcome outcome;
    };
    const core::CommandManager* history_;
    QHash<QString, std::vector<Entry>> entries_;
};

} // namespace fendral::app
