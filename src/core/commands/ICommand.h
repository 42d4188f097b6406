#pragma once

#include <QJsonObject>

#include <cstddef>
#include <string>

namespace fendral::core {

// One change to a workspace that the user may take back. Commands are run, undone and
// redone through the workspace's CommandManager on the GUI thread only.
class ICommand {
public:
    virtual ~ICommand() = default;

    virtual void execute() = 0;
    virtual void undo() = 0;
    virtual void redo() { execute(); }

    // Whether the last run changed anything and so belongs in the history.
    virtual bool succeeded() const { return true; }
    virtual std::string name() const { return "UNKNOWN"; }
    // "marker" for the commands that place or insert markers and edit the crop loop;
    // those are dropped from the history when the markers are deleted.
    virtual std::string category() const { return {}; }
    // A description with an upper-case "type" (e.g. "APPLY_HEAD_ALIGNMENT"), or empty.
    virtual QJsonObject toJson() const { return {}; }
    // Bytes the command keeps so that it can be undone and redone (surfaces, points); the
    // history drops its oldest entries to stay within its byte limit.
    virtual std::size_t historyBytes() const { return 0; }
};

} // namespace fendral::core
