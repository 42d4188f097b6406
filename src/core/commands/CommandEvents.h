#pragma once

#include <string>

// Events published by the command manager: the busy overlay's job announcements and the
// refusal of history changes while the command queue is busy or held, and the notice that
// the oldest undo entries were dropped.

namespace fendral::core {

struct BackgroundTaskStartedEvent {
    // Empty: the overlay shows its own default text.
    std::string message;
    // The job stops early when BackgroundTaskCancelRequestedEvent is published.
    bool cancellable = false;
};

// Asks the running cancellable background job to stop; its command then fails without
// changing anything.
struct BackgroundTaskCancelRequestedEvent { };

struct BackgroundTaskProgressEvent {
    // 0 to 100; negative when the progress is unknown.
    int percent = -1;
};

struct BackgroundTaskFinishedEvent {
    bool succeeded = false;
};

struct HistoryMutationRejectedEvent {
    // "executeCommand", "executeCommandSilently", "pushCommand", "undo" or "redo".
    std::string operation;
    // Empty for undo and redo.
    std::string commandName;
};

// The work standing in a step's history changed: a command other than a marker edit was
// recorded, undone or redone there (step is the history's step), or every history was
// cleared (step -1). CommandManager::hasStandingWork answers what stands now.
struct StepWorkChangedEvent {
    int step = -1;
};

// The history dropped its oldest undo entries to stay within its byte limit; what they did
// stays on the surface, it just cannot be undone any more.
struct HistoryEntriesDroppedEvent {
    int droppedCount = 0;
    // Translation key of the text that tells the user, with %1 for droppedCount.
    std::string messageKey;
};

} // namespace fendral::core
