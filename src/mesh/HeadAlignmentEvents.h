#pragma once

#include <string>

// Events of the head alignment and of the mesh colouring that the head tools publish.

namespace fendral::mesh {

// After a landmark alignment: |distance(nasion, left ear) - distance(nasion, right ear)|
// in mm, and whether it is large enough to check the nasion's placement.
struct HeadAlignmentMidlineCheckEvent {
    double earDistanceDifference = 0.0;
    bool warning = false;
};

// The state of the contrast colouring after a toggle request (also when nothing changed).
struct ContrastColorChangedEvent {
    bool enabled = false;
};

// Asks for the newest stored alignment history of a mesh.
struct HeadAlignmentHistoryFetchRequestedEvent {
    std::string meshId;
    std::string fileName;
    std::string patientId;
    std::string requester;
};

// The answer to a fetch: the operations (JSON array text) and the final transform (JSON
// array of 16 numbers, row by row), whether the request finished and a history was found,
// and the requester tag of the fetch ("compare_workspace" for the compare workspace).
struct HeadAlignmentHistoryLoadedEvent {
    std::string meshId;
    std::string key;
    std::string operationsJson;
    std::string finalTransformJson;
    bool requestFinished = false;
    bool historyFound = false;
    std::string requester;
};

} // namespace fendral::mesh
