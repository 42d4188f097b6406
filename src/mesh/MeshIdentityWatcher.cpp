/*
 * Follows bus events to keep a running record of the working mesh's origin in public fields that
 * others read directly. A load starts the record afresh; the upload, download, smoothing and
 * snapshot events that follow fill it in. The handlers capture this, so the watcher has to stay at
 * one address while it is subscribed.
 */
#include "mesh/MeshIdentityWatcher.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"

#include <QFileInfo>

namespace fendral::mesh {

void MeshIdentityWatcher::subscribe(core::EventBus* bus)
{
    // Without a bus the fields keep their initial values.
    if (!bus) {
        return;
    }
    const auto lifetime = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(bus, bus->subscribe<DefaultMeshLoadedEvent>(
                                [this](DefaultMeshLoadedEvent& event) {
                                    // With filePath "/cache/head.vtp" and openedPath
                                    // "/scans/head.stl" this gives "head.vtp" and "head.stl"; with
                                    // an empty openedPath both names are "head.vtp".
                                    sourceFileName = QFileInfo(event.filePath).fileName().toStdString();
                                    openedFileName = event.openedPath.isEmpty()
                                                         ? sourceFileName
                                                         : QFileInfo(event.openedPath).fileName().toStdString();
                                    // Cleared with each load, or the ids and flags of the mesh
                                    // before would be reported for the new one.
                                    uploadReference.clear();
                                    meshUploadId.clear();
                                    smoothed = false;
                                    snapshotLinked = false;
                                },
                                lifetime));
    // Set by the request itself, not by its outcome, and kept until the next load. Both kinds of
    // request count alike.
    subscriptions_.add(
        bus, bus->subscribe<SmoothingRequestedEvent>([this](SmoothingRequestedEvent&) { smoothed = true; }, lifetime));
    subscriptions_.add(bus, bus->subscribe<SmoothingRequestedWithoutCommandEvent>(
                                [this](SmoothingRequestedWithoutCommandEvent&) { smoothed = true; }, lifetime));
    subscriptions_.add(bus, bus->subscribe<core::MeshUploadedEvent>(
                                [this](core::MeshUploadedEvent& event) {
                                    if (!event.success) {
                                        return;
                                    }
                                    // Each value is taken only when present: an upload that
                                    // reports a hash but no uuid updates uploadReference and
                                    // leaves the known meshUploadId as it was.
                                    if (!event.meshUuid.empty()) {
                                        meshUploadId = event.meshUuid;
                                    }
                                    if (!event.fileHash.empty()) {
                                        uploadReference = event.fileHash;
                                    }
                                },
                                lifetime));
    subscriptions_.add(bus, bus->subscribe<core::MeshDownloadedEvent>(
                                [this](core::MeshDownloadedEvent& event) {
                                    // Only slot 0 counts here; downloads into other slots leave
                                    // the record alone.
                                    if (event.success && event.slotIndex == 0) {
                                        meshUploadId = event.meshUuid;
                                    }
                                },
                                lifetime));
    subscriptions_.add(bus, bus->subscribe<core::CranialSnapshotUuidUpdatedEvent>(
                                [this](core::CranialSnapshotUuidUpdatedEvent& event) {
                                    if (!event.meshUuid.isEmpty()) {
                                        meshUploadId = event.meshUuid.toStdString();
                                    }
                                    // Independent of the uuid above. An event without
                                    // snapshotSaved does not take the flag back; only a load does.
                                    if (event.snapshotSaved) {
                                        snapshotLinked = true;
                                    }
                                },
                                lifetime));
}

} // namespace fendral::mesh
