#include "mesh/MeshFileStore.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/logging/LogManager.h"
#include "mesh/MeshCache.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshExportWriter.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/StorageFileName.h"
#include "tutorial/TrainingCaseRegistry.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace fendral::mesh {

namespace {

constexpr int kCacheMinimumAgeMinutes = 30;

// The hash and the size of one opened file: the cache file is replaced by a rename, so both
// describe the same version even when a newer one replaces it meanwhile.
struct FileDigest {
    QString md5Hex;
    std::int64_t sizeBytes = 0;
};

FileDigest digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        return {};
    }
    return {QString::fromLatin1(hash.result().toHex()), std::int64_t(file.size())};
}

} // namespace

MeshFileStore::MeshFileStore(core::EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    if (!bus_) {
        return;
    }
    subscriptions_.add(bus_, bus_->subscribe<CurrentPatientChangedEvent>(
                                 [this](CurrentPatientChangedEvent& event) { currentPatientId_ = event.patientId; },
                                 core::SubscriptionLifetime::Workspace));
}

MeshFileStore::~MeshFileStore() = default;

void MeshFileStore::trimCache()
{
    if (!ensureMeshCacheDirectory()) {
        return;
    }
    // The walk over every cached file grows with the cache, so it runs on the pool and the load
    // does not wait for it; one prune at a time, so two quick loads do not both remove files
    // for the same excess. Files changed in the last half hour are never removed: the copy of
    // the load that asked for this prune is not among those it may take.
    const QString folder = meshCacheDirectory();
    const std::int64_t limit = cacheLimitBytesFromSettings();
    QThreadPool::globalInstance()->start([folder, limit]() {
        static std::mutex oneAtATime;
        const std::lock_guard<std::mutex> lock(oneAtATime);
        pruneMeshCacheFolder(folder, limit, kCacheMinimumAgeMinutes);
    });
}

MeshCacheSlot MeshFileStore::reserveLoadCopy(const QString& baseName, const std::string& patientId,
                                             const std::string& scanType)
{
    // A new scan waits for its own verdict; the one before, never accepted, is not uploaded.
    loadAccepted_ = false;
    heldUpload_.reset();
    const QString loadFolder = takeCacheLoadFolder();
    lastLoad_.path = loadFolder.isEmpty()
                         ? std::string()
                         : (loadFolder + QLatin1Char('/') + baseName + QStringLiteral(".vtp")).toStdString();
    lastLoad_.patientId = patientId.empty() ? currentPatientId_ : patientId;
    lastLoad_.scanType = scanType;
    return lastLoad_;
}

void MeshFileStore::keepLoadedCopy(const MeshCacheSlot& slot, vtkSmartPointer<vtkPolyData> polyData)
{
    if (slot.path.empty()) {
        core::logging::LogManager::instance().log(QStringLiteral("mesh_cache_unavailable"),
                                                  {{QStringLiteral("folder"), meshCacheDirectory()}});
        return;
    }
    // The prune walks the whole cache, so it starts once the copy is on disk (or failed, when
    // room may be what it lacked) rather than beside the load it would slow down; the next
    // load's own folder is made then too.
    QPointer<MeshFileStore> self(this);
    writeAndUpload(slot, polyData, [self]() {
        if (self) {
            self->trimCache();
            prepareCacheLoadFolder();
        }
    });
}

void MeshFileStore::rewriteLastLoadedVtp(vtkPolyData* polyData)
{
    if (!polyData || lastLoad_.path.empty()) {
        return;
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    QPointer<MeshFileStore> self(this);
    const MeshCacheSlot slot = lastLoad_;
    auto rewrite = [self, slot, copy](bool) {
        if (self) {
            self->writeAndUpload(slot, copy);
        }
    };
    const auto pending = pendingSaves_.find(slot.path);
    if (pending != pendingSaves_.end()) {
        pending->second.push_back(rewrite);
    } else {
        rewrite(true);
    }
}

void MeshFileStore::writeAndUpload(const MeshCacheSlot& slot, vtkSmartPointer<vtkPolyData> polyData,
                                   const std::function<void()>& afterWrite)
{
    QPointer<MeshFileStore> self(this);
    saveVTPAsync(slot.path, polyData, [self, slot, afterWrite](bool written) {
        if (!self) {
            return;
        }
        if (afterWrite) {
            afterWrite();
        }
        if (!written) {
            // Never upload whatever an earlier write may have left at that path.
            core::logging::LogManager::instance().log(QStringLiteral("mesh_cache_write_failed"),
                                                      {{QStringLiteral("path"), QString::fromStdString(slot.path)}});
            return;
        }
        self->publishUploadRequest(slot);
    });
}

void MeshFileStore::saveVTPAsync(const std::string& path, vtkSmartPointer<vtkPolyData> polyData, SaveCallback done)
{
    if (!polyData) {
        if (done) {
            done(false);
        }
        return;
    }
    const auto pending = pendingSaves_.find(path);
    if (pending != pendingSaves_.end()) {
        if (done) {
            pending->second.push_back(std::move(done));
        }
        return;
    }
    pendingSaves_[path];

    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);

    auto* watcher = new QFutureWatcher<bool>(this);
    QPointer<MeshFileStore> self(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [self, watcher, path, done]() {
        const bool written = watcher->result();
        watcher->deleteLater();
        if (!self) {
            return;
        }
        std::vector<SaveCallback> waiting;
        const auto entry = self->pendingSaves_.find(path);
        if (entry != self->pendingSaves_.end()) {
            waiting = std::move(entry->second);
            self->pendingSaves_.erase(entry);
        }
        if (written) {
            emit self->fileSaved(path);
        }
        if (done) {
            done(written);
        }
        for (const SaveCallback& callback : waiting) {
            if (callback) {
                callback(written);
            }
        }
    });
    // Replaced in one rename, so a hash of an earlier upload request never reads half a file.
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [path, copy]() { return writeVtpFile(QString::fromStdString(path), copy); }));
}

bool MeshFileStore::saveVTP(const std::string& path, vtkPolyData* polyData)
{
    const bool written = writeVtpFile(QString::fromStdString(path), polyData);
    if (written) {
        emit fileSaved(path);
    }
    return written;
}

bool MeshFileStore::saveMeshByExtension(const QString& path, vtkPolyData* polyData)
{
    const bool written = writeMeshByExtension(path, polyData);
    if (written) {
        emit fileSaved(path.toStdString());
    }
    return written;
}

void MeshFileStore::announceSaved(const QString& path)
{
    emit fileSaved(path.toStdString());
}

void MeshFileStore::setUploadsWaitForAcceptance(bool wait)
{
    uploadsWaitForAcceptance_ = wait;
}

void MeshFileStore::setLoadAccepted(bool accepted)
{
    loadAccepted_ = accepted;
    if (!accepted || !heldUpload_) {
        return;
    }
    const MeshCacheSlot held = *heldUpload_;
    heldUpload_.reset();
    publishUploadRequest(held);
}

void MeshFileStore::publishUploadRequest(const MeshCacheSlot& slot)
{
    if (tutorial::isTrainingContext(slot.patientId, slot.path) || !bus_) {
        return;
    }
    if (uploadsWaitForAcceptance_ && !loadAccepted_) {
        if (slot.path == lastLoad_.path) {
            heldUpload_ = slot;
        }
        return;
    }
    // Requests of one path go out in the order their writes finished: a hash of an earlier
    // version finishing last would otherwise announce the older file as the newest upload.
    auto& queue = uploadQueues_[slot.path];
    queue.push_back(slot);
    if (queue.size() == 1) {
        hashNextUpload(slot.path);
    }
}

void MeshFileStore::hashNextUpload(const std::string& path)
{
    const auto entry = uploadQueues_.find(path);
    if (entry == uploadQueues_.end() || entry->second.empty()) {
        return;
    }
    const MeshCacheSlot slot = entry->second.front();
    const QFileInfo info(QString::fromStdString(slot.path));
    const std::string fileName = storageFileName(info.fileName());

    auto* watcher = new QFutureWatcher<FileDigest>(this);
    QPointer<MeshFileStore> self(this);
    connect(watcher, &QFutureWatcher<FileDigest>::finished, this, [self, watcher, slot, fileName]() {
        const FileDigest digest = watcher->result();
        watcher->deleteLater();
        if (!self) {
            return;
        }
        auto queued = self->uploadQueues_.find(slot.path);
        if (queued != self->uploadQueues_.end() && !queued->second.empty()) {
            queued->second.pop_front();
        }
        // A file gone before it was read (or unreadable) is not announced.
        if (self->bus_ && !digest.md5Hex.isEmpty()) {
            self->bus_->publish(core::MeshUploadRequestedEvent{slot.path, fileName, digest.md5Hex.toStdString(),
                                                               digest.sizeBytes, slot.patientId, slot.scanType});
        }
        queued = self->uploadQueues_.find(slot.path);
        if (queued != self->uploadQueues_.end() && queued->second.empty()) {
            self->uploadQueues_.erase(queued);
        } else {
            self->hashNextUpload(slot.path);
        }
    });
    const QString filePath = info.filePath();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [filePath]() { return digestOf(filePath); }));
}

} // namespace fendral::mesh
