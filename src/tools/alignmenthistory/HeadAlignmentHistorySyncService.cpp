/*
 * Ties file loads, mesh uploads, mesh downloads and patient changes to one open scan, and turns
 * them into requests on the event bus. The handlers keep the scan's path, stored name, id and
 * patient in shared fields; fetchOnce and persist read those fields and publish the fetch and save
 * requests. attach has to hand over a command history, and a file has to be loaded, before persist
 * can send anything.
 */
#include "tools/alignmenthistory/HeadAlignmentHistorySyncService.h"

#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/StorageEvents.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/StorageFileName.h"
#include "tools/head/AlignmentHistory.h"
#include "workspace/WorkspaceEvents.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

namespace fendral::tools::alignmenthistory {

namespace {

QString qtext(const std::string& value)
{
    return QString::fromStdString(value);
}

// A loader reports an STL or OBJ file under its ".ply" name: one scan file is one folder
// and one name without its last extension.
bool sameScanFile(const std::string& a, const std::string& b)
{
    // completeBaseName cuts at the last dot only: a/head.v2.stl and a/head.v2.ply both give
    // head.v2 and match, while a/head.v1.ply does not. The paths are compared as text, so symbolic
    // links are not resolved.
    const QFileInfo first(qtext(a));
    const QFileInfo second(qtext(b));
    return first.absolutePath() == second.absolutePath() && first.completeBaseName() == second.completeBaseName();
}

// The name the mesh file store uploads the scan's cache copy under, and so the key its
// alignment history is kept under.
std::string storedScanName(const std::string& filePath)
{
    // head.v2.stl becomes head.v2.vtp before the mapping. onMeshUploaded compares this result
    // literally with the event's file name, so a change here stops uploads from being recognised.
    return mesh::storageFileName(QFileInfo(qtext(filePath)).completeBaseName() + QStringLiteral(".vtp"));
}

} // namespace

HeadAlignmentHistorySyncService::HeadAlignmentHistorySyncService(core::EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{ }

HeadAlignmentHistorySyncService::~HeadAlignmentHistorySyncService() = default;

void HeadAlignmentHistorySyncService::attach(core::CommandManager* commands, mesh::MeshFileLoader* files)
{
    commands_ = commands;
    // Without this, a second attach with the same loader would report every load twice.
    // Disconnecting an empty connection does nothing, so the first call needs no check.
    disconnect(fileLoadedConnection_);
    if (files) {
        fileLoadedConnection_ = connect(files, &mesh::MeshFileLoader::fileLoaded, this,
                                        [this](const std::string& filePath) { onFileLoaded(filePath); });
    }
    forgetScan();
}

void HeadAlignmentHistorySyncService::subscribeToEvents()
{
    if (!bus_) {
        return;
    }
    subscriptions_.clear();
    const auto workspace = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(
        bus_,
        bus_->subscribe<mesh::CurrentPatientChangedEvent>(
            [this](mesh::CurrentPatientChangedEvent& event) { onCurrentPatientChanged(event.patientId); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<core::MeshUploadedEvent>(
                                 [this](core::MeshUploadedEvent& event) { onMeshUploaded(event); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<core::MeshDownloadedEvent>(
                                 [this](core::MeshDownloadedEvent& event) { onMeshDownloaded(event); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<workspace::HeadAlignmentPersistRequestedEvent>(
                                 [this](workspace::HeadAlignmentPersistRequestedEvent&) { persist(); }, workspace));
}

// The patient and the history texts are kept. A history text begins with the scan's id, name and
// patient, so one left from another scan does not block a save.
void HeadAlignmentHistorySyncService::forgetScan()
{
    loadedPath_.clear();
    fileName_.clear();
    meshId_.clear();
    meshIdFromDownload_ = false;
    fetchedMeshId_.clear();
    downloadedPath_.clear();
    downloadedMeshId_.clear();
}

void HeadAlignmentHistorySyncService::onFileLoaded(const std::string& filePath)
{
    // Copied first, because forgetScan clears the remembered download that is compared with the
    // new file below.
    const std::string downloadedPath = downloadedPath_;
    const std::string downloadedMeshId = downloadedMeshId_;
    forgetScan();
    if (filePath.empty()) {
        return;
    }
    loadedPath_ = filePath;
    fileName_ = storedScanName(filePath);
    if (!downloadedPath.empty() && sameScanFile(downloadedPath, filePath)) {
        meshId_ = downloadedMeshId;
        meshIdFromDownload_ = true;
        fetchOnce();
    }
}

void HeadAlignmentHistorySyncService::onCurrentPatientChanged(const std::string& patientId)
{
    if (patientId == patientId_) {
        return;
    }
    patientId_ = patientId;
    forgetScan();
}

void HeadAlignmentHistorySyncService::onMeshUploaded(const core::MeshUploadedEvent& event)
{
    if (!event.success || event.meshUuid.empty() || fileName_.empty() || meshIdFromDownload_) {
        return;
    }
    if (event.fileName != fileName_ || event.patientId != patientId_) {
        return;
    }
    // No fetch follows an upload. The id is part of the history text, so a history already stored
    // under an empty id counts as new and goes out again at the next persist.
    meshId_ = event.meshUuid;
}

void HeadAlignmentHistorySyncService::onMeshDownloaded(const core::MeshDownloadedEvent& event)
{
    // Slot 0 is the working scan; the other slots are the comparison panels.
    if (!event.success || event.slotIndex != 0 || event.meshUuid.empty() || event.localPath.empty()) {
        return;
    }
    if (!loadedPath_.empty() && sameScanFile(event.localPath, loadedPath_)) {
        meshId_ = event.meshUuid;
        meshIdFromDownload_ = true;
        fetchOnce();
        return;
    }
    // The file is not loaded yet, so the download waits here for onFileLoaded; a later download
    // overwrites it.
    downloadedPath_ = event.localPath;
    downloadedMeshId_ = event.meshUuid;
}

void HeadAlignmentHistorySyncService::fetchOnce()
{
    if (!bus_ || meshId_.empty() || meshId_ == fetchedMeshId_) {
        return;
    }
    // Set before publishing, so a handler that leads back here finds the id already taken.
    // forgetScan clears it, so opening the same scan again asks again.
    fetchedMeshId_ = meshId_;
    bus_->publish(core::HeadAlignmentHistoryFetchRequestedEvent{meshId_, fileName_, patientId_, std::string()});
}

void HeadAlignmentHistorySyncService::persist()
{
    if (!bus_ || !commands_ || fileName_.empty()) {
        return;
    }
    const QJsonArray operations = commands_->historyJson(headanalysis::alignmentOperationTypes());
    if (operations.isEmpty()) {
        return;
    }
    const std::string operationsText = QJsonDocument(operations).toJson(QJsonDocument::Compact).toStdString();
    // The pose is replayed from the same operations that are sent, so the two parts of a request
    // agree.
    const std::string transformText =
        headanalysis::finalTransformText(headanalysis::replayAlignmentPose(operations).transform);
    const std::string history =
        meshId_ + '\n' + fileName_ + '\n' + patientId_ + '\n' + operationsText + '\n' + transformText;
    if (history == storedHistory_ || history == pendingHistory_) {
        return;
    }
    // Set before publishing, since the answer may come during the call and has to find it.
    pendingHistory_ = history;
    // The answer may come after the service is gone; the guarded pointer is then null and the
    // callback returns.
    QPointer<HeadAlignmentHistorySyncService> self(this);
    bus_->publish(core::HeadAlignmentHistorySaveRequestedEvent{
        meshId_, fileName_, patientId_, operationsText, transformText, [self, history](const std::string& failure) {
            if (!self) {
                return;
            }
            // A newer request may have taken this place meanwhile, and its text must stay.
            if (self->pendingHistory_ == history) {
                self->pendingHistory_.clear();
            }
            // After a failure storedHistory_ keeps its old value, so the next persist of this
            // history is sent again.
            if (failure.empty()) {
                self->storedHistory_ = history;
            } else {
                qWarning().noquote() << "[HeadAlignment] alignment history not stored on the server:" << qtext(failure);
            }
            emit self->saveFinished(qtext(failure));
        }});
}

} // namespace fendral::tools::alignmenthistory
