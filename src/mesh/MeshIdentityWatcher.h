#pragma once

#include "core/events/BusSubscriptions.h"

#include <string>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

// Remembers where the working mesh came from: the loaded file's name, its upload record
// and whether it was smoothed or linked to a cranial snapshot since. Reset by every load.
// GUI thread only.
class MeshIdentityWatcher {
public:
    MeshIdentityWatcher() = default;
    MeshIdentityWatcher(const MeshIdentityWatcher&) = delete;
    MeshIdentityWatcher& operator=(const MeshIdentityWatcher&) = delete;

    void subscribe(core::EventBus* bus);

    // File name (no folder) of the last loaded working mesh; read by the reports.
    std::string sourceFileName;
    // File name (no folder) of the last loaded working mesh as it was opened (".stl" stays).
    std::string openedFileName;
    std::string uploadReference;
    std::string meshUploadId;
    bool smoothed = false;
    bool snapshotLinked = false;

private:
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::mesh
