/*
 * Turns mesh files into validated VTK surfaces, announces them, and keeps a VTP copy that is
 * offered for upload. A load passes through readMeshFile, optional unit scaling, the fileLoaded
 * signal and bus events, then saveVTPAsync. When that write succeeds, uploadAfterWrite leads to
 * publishUploadRequest, which hashes the copy on the thread pool and publishes the request.
 * pendingSaves_ holds one entry for each path with an asynchronous write under way, and the last*
 * members let rewriteLastLoadedVtp repeat the write and upload for the latest load. Pool jobs work
 * on captured values; members are touched only after control returns to the manager's thread.
 */
#include "mesh/MeshExportWriter.h"
#include "mesh/FileManager.h"

#include "core/events/EventBus.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "core/logging/LogManager.h"
#include "mesh/AtomicFileWrite.h"
#include "mesh/MeshCache.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshFileIntegrity.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/StorageFileName.h"
#include "mesh/UnitScale.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QSettings>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkAlgorithm.h>
#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkOBJReader.h>
#include <vtkOutputWindow.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkXMLPolyDataReader.h>
#include <vtkXMLPolyDataWriter.h>

namespace {

constexpr int kCacheMinimumAgeMinutes = 30;

// Reader errors still reach VTK's error output (and so the diagnostics), but also fail the read.
void noteReaderError(vtkObject*, unsigned long, void* clientData, void* callData)
{
    *static_cast<bool*>(clientData) = true;
    if (callData) {
        vtkOutputWindowDisplayErrorText(static_cast<const char*>(callData));
    }
}

// VTK readers report trouble through ErrorEvent rather than a return value, so the observer raises
// a flag that is checked after Update.
template <typename Reader>
vtkSmartPointer<vtkPolyData> runReader(const std::string& path)
{
    auto reader = vtkSmartPointer<Reader>::New();
    bool failed = false;
    auto onError = vtkSmartPointer<vtkCallbackCommand>::New();
    onError->SetCallback(noteReaderError);
    // The flag is a local, which is enough because the reader that could raise the event does not
    // outlive this function.
    onError->SetClientData(&failed);
    reader->AddObserver(vtkCommand::ErrorEvent, onError);
    reader->SetFileName(path.c_str());
    reader->Update();
    if (failed) {
        return nullptr;
    }
    // The smart pointer takes its own reference, so the output survives the reader's destruction
    // on return.
    vtkSmartPointer<vtkPolyData> output = reader->GetOutput();
    return output;
}

bool hasPoints(vtkPolyData* polyData)
{
    return polyData && polyData->GetNumberOfPoints() > 0;
}

// The path announced for a loaded file: PLY and VTP keep theirs, others get ".ply".
std::string reportedPathFor(const std::string& filePath, MeshFormat format)
{
    if (format == MeshFormatPly || format == MeshFormatVtp) {
        return filePath;
    }
    // The chop covers the suffix and its dot: "a/scan.stl" loses 4 characters and becomes
    // "a/scan.ply". A name without a suffix only gains ".ply".
    const QFileInfo info(QString::fromStdString(filePath));
    QString path = QString::fromStdString(filePath);
    const QString suffix = info.suffix();
    if (!suffix.isEmpty()) {
        path.chop(suffix.size() + 1);
    }
    return (path + QStringLiteral(".ply")).toStdString();
}

bool writeVtp(const std::string& path, vtkPolyData* polyData)
{
    auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(polyData);
    // Write's result and the writer's error code must both be good before the file counts as
    // written.
    return writer->Write() == 1 && writer->GetErrorCode() == 0;
}

// Feeds the file to the hash as a device, so a large mesh need not be held in memory. The result
// is empty when the file cannot be opened or read. Runs on a pool thread and uses no manager
// state.
QString md5HexOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

FileManager::FileManager(QObject* parent)
    : QObject(parent)
{
}

// Does not wait for pool jobs. They own the data they work on, and their watchers are children of
// the manager, so they are destroyed with it and the completion handlers no longer run.
FileManager::~FileManager() = default;

void FileManager::setEventBus(EventBus* bus)
{
    // Subscriptions of the former bus go first, so that calling this again does not leave two
    // buses setting the patient. A null bus ends here; currentPatientId_ keeps its last value.
    subscriptions_.clear();
    bus_ = bus;
    if (!bus_) {
        return;
    }
    subscriptions_.add(bus_, bus_->subscribe<CurrentPatientChangedEvent>(
                                 [this](CurrentPatientChangedEvent& event) { currentPatientId_ = event.patientId; },
                                 SubscriptionLifetime::Workspace));
}

bool FileManager::unitAutoScaleEnabled()
{
    QSettings settings(QStringLiteral("FendralLabs"), QStringLiteral("Fendral"));
    // A missing setting reads as "auto", so scaling is on by default.
    return settings.value(QStringLiteral("import/unitAutoScale"), QStringLiteral("auto")).toString()
        != QStringLiteral("off");
}

vtkSmartPointer<vtkPolyData> FileManager::readMeshFile(MeshFormat format, const std::string& path)
{
    // Stays null when a check before the reader fails or the format is unknown.
    vtkSmartPointer<vtkPolyData> result;
    switch (format) {
    case MeshFormatPly:
        // VTK's PLY reader crashes on bodies shorter than their header promises.
        if (plyBodyIsComplete(path)) {
            result = runReader<vtkPLYReader>(path);
        }
        break;
    case MeshFormatStl:
        // A corrupt triangle count makes VTK's STL reader allocate what it claims.
        if (binaryStlCountFitsFile(path)) {
            result = runReader<vtkSTLReader>(path);
        }
        break;
    case MeshFormatObj:
        result = runReader<vtkOBJReader>(path);
        break;
    case MeshFormatVtp:
        result = runReader<vtkXMLPolyDataReader>(path);
        break;
    default:
        break;
    }
    // VTK filters index points by cell ids without checking them, so a cell naming a missing point
    // must be rejected before the mesh leaves here.
    if (result && !cellsReferenceExistingPoints(result)) {
        return nullptr;
    }
    return result;
}

MeshLoadResult FileManager::loadMesh(const std::string& filePath, const std::string& patientId,
                                     const std::string& scanType)
{
    if (filePath.empty()) {
        return {};
    }
    // An explicit id wins over the one followed on the bus. The choice is fixed now and carried
    // through the write, so a patient change meanwhile does not redirect the upload.
    const std::string patientInEffect = patientId.empty() ? currentPatientId_ : patientId;

    if (ensureMeshCacheDirectory()) {
        pruneMeshCache(cacheLimitBytesFromSettings(), kCacheMinimumAgeMinutes);
    }

    const QFileInfo fileInfo(QString::fromStdString(filePath));
    // Opening the file once separates one that cannot be read from one whose content is bad; the
    // two give different error keys. The isFile test rules out folders.
    QFile probe(fileInfo.filePath());
    if (!fileInfo.isFile() || !probe.open(QIODevice::ReadOnly)) {
        return {false, QStringLiteral("sys_mesh_load_unreadable")};
    }
    probe.close();

    // A known extension is final: a damaged ".stl" is reported as invalid and not tried as another
    // format. Content detection and the trial of each reader below serve only unknown extensions.
    const MeshFormat extensionFormat = meshFormatFromExtension(filePath);
    const MeshFormat format = extensionFormat != MeshFormatUnknown ? extensionFormat : detectMeshFileFormat(filePath);
    vtkSmartPointer<vtkPolyData> polyData = readMeshFile(format, filePath);
    if (extensionFormat == MeshFormatUnknown && !hasPoints(polyData)) {
        for (const MeshFormat fallback : {MeshFormatStl, MeshFormatPly, MeshFormatObj, MeshFormatVtp}) {
            polyData = readMeshFile(fallback, filePath);
            if (hasPoints(polyData)) {
                break;
            }
        }
    }
    if (!hasPoints(polyData)) {
        return {false, QStringLiteral("sys_mesh_load_invalid")};
    }

    UnitScaleResult scale;
    bool scaled = false;
    if (unitAutoScaleEnabled()) {
        const UnitScaleResult detected = detectUnitScale(polyData);
        // The scale is recorded only when the points were really changed, so
        // MeshUnitAutoScaledEvent is not sent for a factor of 1.0 or a failed scaling.
        if (detected.factor != 1.0 && scalePolyDataPoints(polyData, detected.factor)) {
            scale = detected;
            scaled = true;
        }
    }

    const std::string reportedPath = reportedPathFor(filePath, format);
    // Every load gets a folder of its own: equal file names never share a cache copy.
    const QString loadFolder = createCacheLoadFolder();
    // Only the last suffix is replaced: "scan.v2.stl" is cached as "scan.v2.vtp" in the load's
    // folder.
    const std::string cachePath = loadFolder.isEmpty()
        ? std::string()
        : (loadFolder + QLatin1Char('/') + fileInfo.completeBaseName() + QStringLiteral(".vtp")).toStdString();
    // Set before the announcements, so a listener that reads these or calls rewriteLastLoadedVtp
    // gets this load. An empty path is stored too, which keeps a later rewrite from overwriting
    // the previous load's copy.
    lastCachePath_ = cachePath;
    lastPatientId_ = patientInEffect;
    lastScanType_ = scanType;

    // Listeners receive the same polyData object, not a copy. Changes made by a directly connected
    // slot therefore also reach the cache copy, which is taken later in saveVTPAsync.
    emit fileLoaded(reportedPath, polyData);
    if (const auto bus = globalEventBus()) {
        bus->publish(DefaultMeshLoadedEvent{QString::fromStdString(reportedPath)});
        if (scaled) {
            bus->publish(MeshUnitAutoScaledEvent{QString::fromStdString(reportedPath), scale.factor,
                                                 scale.extentBefore, scale.extentAfter});
        }
    }

    // Without a cache folder the load still counts as successful; only the copy and its upload are
    // skipped.
    if (cachePath.empty()) {
        core::logging::LogManager::instance().log(QStringLiteral("mesh_cache_unavailable"),
                                                  {{QStringLiteral("folder"), meshCacheDirectory()}});
        return {true, {}};
    }
    QPointer<FileManager> self(this);
    saveVTPAsync(cachePath, polyData, [self, cachePath, patientInEffect, scanType](bool written) {
        if (self) {
            self->uploadAfterWrite(written, cachePath, patientInEffect, scanType);
        }
    });
    return {true, {}};
}

void FileManager::uploadAfterWrite(bool written, const std::string& cachePath, const std::string& patientId,
                                   const std::string& scanType)
{
    if (!written) {
        // Never upload whatever an earlier write may have left at that path.
        core::logging::LogManager::instance().log(QStringLiteral("mesh_cache_write_failed"),
                                                  {{QStringLiteral("path"), QString::fromStdString(cachePath)}});
        return;
    }
    publishUploadRequest(cachePath, patientId, scanType);
}

void FileManager::saveVTPAsync(const std::string& path, vtkSmartPointer<vtkPolyData> polyData, SaveCallback done)
{
    // A null mesh reports failure at once, before this call returns.
    if (!polyData) {
        if (done) {
            done(false);
        }
        return;
    }
    // The joining request's polyData is not written; its callback learns the outcome of the write
    // already running.
    const auto pending = pendingSaves_.find(path);
    if (pending != pendingSaves_.end()) {
        if (done) {
            pending->second.push_back(std::move(done));
        }
        return;
    }
    // The empty entry marks the path as busy. It collects the callbacks of joining requests only;
    // the first request's own callback travels in the lambda below.
    pendingSaves_[path];

    // The caller may go on editing its mesh while the pool thread writes, so the job needs data of
    // its own.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);

    auto* watcher = new QFutureWatcher<bool>(this);
    QPointer<FileManager> self(this);
    // Connected before setFuture, so that even a job that finishes at once is noticed.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [self, watcher, path, done]() {
        const bool written = watcher->result();
        watcher->deleteLater();
        if (!self) {
            return;
        }
        // The entry is removed before any callback runs. A callback may save to the same path
        // again, as rewriteLastLoadedVtp's does, and must find it free to start a new write
        // instead of joining the finished one.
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
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path, copy]() {
        return writeFileAtomically(QString::fromStdString(path), QStringLiteral(".vtp"),
                                   [copy](const std::string& temporaryPath) { return writeVtp(temporaryPath, copy); });
    }));
}

bool FileManager::saveVTP(const std::string& path, vtkPolyData* polyData)
{
    if (!polyData) {
        return false;
    }
    // Runs on the calling thread, which waits for the result, so the mesh is used without a copy.
    const bool written = writeFileAtomically(QString::fromStdString(path), QStringLiteral(".vtp"),
                                             [polyData](const std::string& temporaryPath) {
                                                 return writeVtp(temporaryPath, polyData);
                                             });
    if (written) {
        emit fileSaved(path);
    }
    return written;
}

void FileManager::rewriteLastLoadedVtp(vtkPolyData* polyData)
{
    if (!polyData || lastCachePath_.empty()) {
        return;
    }
    // The mesh and the last* values are captured now because the rewrite may have to wait, and
    // another load could replace them by then.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(polyData);
    QPointer<FileManager> self(this);
    const std::string cachePath = lastCachePath_;
    const std::string patientId = lastPatientId_;
    const std::string scanType = lastScanType_;
    // The flag is ignored: the new geometry is written whether or not the earlier write succeeded.
    auto rewrite = [self, cachePath, patientId, scanType, copy](bool) {
        if (!self) {
            return;
        }
        self->saveVTPAsync(cachePath, copy, [self, cachePath, patientId, scanType](bool written) {
            if (self) {
                self->uploadAfterWrite(written, cachePath, patientId, scanType);
            }
        });
    };
    // Calling saveVTPAsync while the path is busy would only join the running write and lose the
    // new geometry, so the rewrite is queued as a callback of that write.
    const auto pending = pendingSaves_.find(cachePath);
    if (pending != pendingSaves_.end()) {
        pending->second.push_back(rewrite);
    } else {
        rewrite(true);
    }
}

void FileManager::publishUploadRequest(const std::string& localPath, const std::string& patientId,
                                       const std::string& scanType)
{
    if (isTrainingContext(patientId, localPath) || !bus_) {
        return;
    }
    const QFileInfo info(QString::fromStdString(localPath));
    if (!info.exists()) {
        return;
    }
    const std::string fileName = storageFileName(info.fileName());
    const std::int64_t sizeBytes = info.size();

    auto* watcher = new QFutureWatcher<QString>(this);
    QPointer<FileManager> self(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this,
            [self, watcher, localPath, fileName, sizeBytes, patientId, scanType]() {
                const QString md5Hex = watcher->result();
                watcher->deleteLater();
                // The bus is checked again because setEventBus may have cleared or replaced it
                // during the hashing.
                if (!self || !self->bus_) {
                    return;
                }
                self->bus_->publish(MeshUploadRequestedEvent{localPath, fileName, md5Hex.toStdString(), sizeBytes,
                                                             patientId, scanType});
            });
    const QString path = info.filePath();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [path]() { return md5HexOf(path); }));
}

bool FileManager::saveMeshByExtension(const std::string& path, vtkSmartPointer<vtkPolyData> mesh)
{
    // The leading :: selects the free function; without it the name would resolve to this member.
    return ::saveMeshByExtension(this, QString::fromStdString(path), mesh);
}

std::string FileManager::saveMeshDialog(QWidget* parent)
{
    return promptModelExportPath(parent).toStdString();
}
