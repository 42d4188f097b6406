#pragma once

#include <string>

// Events first published by the application core: the busy overlay's job announcements
// and the refusal of history changes while the command queue is busy or held.

struct BackgroundTaskStartedEvent {
    // Empty: the overlay shows its own default text.
    std::string message;
};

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

// The workspace bootstrap: the previous workspace is about to be torn down (its tools still
// receive this), and the new one is built; name is its product display name (UTF-8).
struct WorkspaceTeardownEvent {
};

struct WorkspaceSelectedEvent {
    std::string name;
};

// The session controller: the sculpt and brush tools take the working mesh again as their
// target (after every undo or redo), and the background saves of the head workflow.
struct SculptSetTargetMeshEvent {
};

struct HeadAlignmentPersistRequestedEvent {
};

struct CranialAutoSaveRequestedEvent {
};
