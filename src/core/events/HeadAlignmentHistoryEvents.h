#pragma once

#include <functional>
#include <string>

// The requests to the backend client of head alignment histories and its answers. The head
// tools and the compare workspace ask, the backend client (services) answers, so the structs
// live here, below both.

namespace fendral::core {

// Asks for the newest stored alignment history of a mesh: by meshId (the scan's
// "mesh_uploads" row) when it is not empty, else by fileName narrowed by patientId. The
// requester tag comes back unchanged in the answer.
struct HeadAlignmentHistoryFetchRequestedEvent {
    std::string meshId;
    std::string fileName;
    std::string patientId;
    std::string requester;
};

// The answer to a fetch: the operations (JSON array text) and the final transform (JSON
// array of 16 numbers, row by row), whether the request finished and a history was found,
// and the requester tag of the fetch ("compare_workspace" for the compare workspace).
// requestFinished is false when the backend could not be asked or refused; historyFound is
// false when it answered without a stored history.
struct HeadAlignmentHistoryLoadedEvent {
    std::string meshId;
    std::string key;
    std::string operationsJson;
    std::string finalTransformJson;
    bool requestFinished = false;
    bool historyFound = false;
    std::string requester;
};

// Stores the alignment operations recorded for a mesh (JSON array text) and its final
// transform (JSON array of 16 numbers, row by row; may be empty) as the signed-in user's
// newest head alignment of that mesh. onFinished, when set, is called once on the GUI
// thread: an empty text on success, else the user-facing reason of the failure.
struct HeadAlignmentHistorySaveRequestedEvent {
    std::string meshId;
    std::string fileName;
    std::string patientId;
    std::string operationsJson;
    std::string finalTransformJson;
    std::function<void(const std::string& failure)> onFinished;
};

} // namespace fendral::core
