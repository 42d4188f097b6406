// The comparison screen's cloud scans: the pick from the patient's stored scans, the download
// into a private folder and the write of a corrected scan date.
#include "core/events/EventBus.h"
#include "core/events/HeadAlignmentHistoryEvents.h"
#include "core/events/HeadReportEvents.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshFormat.h"
#include "reports/ModelCompareWorkspace.h"
#include "reports/compare/CloudSmoothing.h"
#include "reports/compare/HeadAlignmentReplay.h"
#include "reports/cranial/CranialReportRunner.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>

namespace fendral::reports {

namespace {

// The slot this screen's downloads carry. Slot 0 is the working scan to the other listeners,
// so a panel's download never names one; its answer is found by the scan id and the file.
constexpr std::int32_t kCompareDownloadSlot = -1;
// The measurement records asked for by this screen carry slots below this one, one per request:
// the record's answer names no scan, only the slot.
constexpr int kFirstRecordSlot = -1000;
// How long a report waits for a stored record's pictures before it offers to retry.
constexpr int kReportDownloadWaitMs = 15000;

// A path component of the text's ASCII letters, digits, '-' and '_' only: never "." or "..",
// never a separator.
QString safePathComponent(const QString& text, const QString& fallback)
{
    QString safe;
    for (const QChar c : text) {
        const bool plain =
            (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('-') || c == QLatin1Char('_');
        safe += plain ? c : QLatin1Char('_');
    }
    return safe.isEmpty() ? fallback : safe;
}

// The rows of a stored record that hold a slice (the same test as the head-scan tools' rows).
compare::SliceRows storedSliceRows(const QList<core::HeadSlicerSliceRow>& rows)
{
    compare::SliceRows kept;
    for (const core::HeadSlicerSliceRow& row : rows) {
        if (row.nominalMm > 0 && row.circumference > 1e-6)
            kept.push_back(row);
    }
    return kept;
}

ModelCompareWorkspace::CloudChoice chooseInCloudList(core::EventBus* bus, const QString& patientId, QWidget* parent)
{
    ui::CloudMeshSelectionDialog dialog(bus, patientId.toStdString(), "head_scan", parent);
    dialog.setObjectName(QStringLiteral("compareCloudMeshDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return {dialog.selectedCloudUrl(), dialog.selectedMeshUuid(), dialog.selectedStoragePath(),
            dialog.selectedFileName(), dialog.selectedScanDate(), dialog.selectedUploadedAt()};
}

} // namespace

void ModelCompareWorkspace::subscribeToStorage()
{
    QPointer<ModelCompareWorkspace> owner(this);
    storageSubscriptions_.push_back(
        bus_->subscribe<core::MeshDownloadedEvent>([owner](core::MeshDownloadedEvent& event) {
            if (!owner)
                return;
            const QString meshUuid = QString::fromStdString(event.meshUuid);
            const QString localPath = QString::fromStdString(event.localPath);
            const auto pending = owner->pendingDownloads_.find(meshUuid);
            // Only the answer to this screen's own request for that scan, written where it asked.
            if (pending == owner->pendingDownloads_.end() || pending->second != localPath)
                return;
            const bool success = event.success;
            const QString error = QString::fromStdString(event.errorMessage);
            QMetaObject::invokeMethod(
                owner,
                [owner, meshUuid, localPath, success, error]() {
                    if (owner)
                        owner->applyDownloadedScan(meshUuid, localPath, success, error);
                },
                Qt::QueuedConnection);
        }));
    storageSubscriptions_.push_back(
        bus_->subscribe<core::MeshDownloadProgressEvent>([owner](core::MeshDownloadProgressEvent& event) {
            if (!owner || event.bytesTotal <= 0)
                return;
            const QString meshUuid = QString::fromStdString(event.meshUuid);
            const QString localPath = QString::fromStdString(event.localPath);
            const int percent = int(event.bytesReceived * 100 / event.bytesTotal);
            QMetaObject::invokeMethod(
                owner,
                [owner, meshUuid, localPath, percent]() {
                    if (owner)
                        owner->showDownloadProgress(meshUuid, localPath, percent);
                },
                Qt::QueuedConnection);
        }));
    storageSubscriptions_.push_back(
        bus_->subscribe<core::CranialImagesDownloadedEvent>([owner](core::CranialImagesDownloadedEvent& event) {
            if (!owner)
                return;
            const auto storedRequest = owner->pendingStoredMeasurements_.find(event.slotIndex);
            if (storedRequest != owner->pendingStoredMeasurements_.end()) {
                const auto [scanId, refresh] = storedRequest->second;
                owner->pendingStoredMeasurements_.erase(storedRequest);
                const compare::SliceRows stored = storedSliceRows(event.sliceRows);
                QMetaObject::invokeMethod(
                    owner,
                    [owner, scanId = scanId, refresh = refresh, stored]() {
                        if (owner)
                            owner->applyStoredMeasurements(scanId, stored, refresh);
                    },
                    Qt::QueuedConnection);
                return;
            }
            const auto photoRequest = owner->pendingPhotoDownloads_.find(event.slotIndex);
            if (photoRequest != owner->pendingPhotoDownloads_.end()) {
                const QString scanId = photoRequest->second;
                const int slot = event.slotIndex;
                owner->pendingPhotoDownloads_.erase(photoRequest);
                // The record's captures of the pose views are the scan's views; the pictures
                // added by hand on the photo page its photographs.
                const QMap<QString, QImage> views = event.images;
                const QMap<QString, QImage> photos = event.manualImages;
                const bool found = !views.isEmpty() || !photos.isEmpty();
                QMetaObject::invokeMethod(
                    owner,
                    [owner, scanId, slot, found, views, photos]() {
                        if (owner)
                            owner->applyStoredPhotos(scanId, slot, found, views, photos);
                    },
                    Qt::QueuedConnection);
                return;
            }
            const auto pending = owner->pendingRecords_.find(event.slotIndex);
            if (pending == owner->pendingRecords_.end())
                return;
            const QString scanId = pending->second;
            owner->pendingRecords_.erase(pending);
            const bool smoothed = event.isSmoothingApplied;
            const bool hasPhotos = !event.imageKeys.isEmpty();
            const bool found = event.found;
            const compare::SliceRows stored = storedSliceRows(event.sliceRows);
            QMetaObject::invokeMethod(
                owner,
                [owner, scanId, smoothed, hasPhotos, found, stored]() {
                    if (!owner)
                        return;
                    owner->applyStoredMeasurementRecord(scanId, smoothed);
                    owner->applyStoredMeasurements(scanId, stored, false);
                    const int panel = owner->panelIndexOfScan(scanId);
                    if (panel >= 0) {
                        LoadedScan& scan = owner->scans_[static_cast<size_t>(panel)];
                        scan.hasCloudSnapshot = hasPhotos;
                        owner->dataOf(scan).cloudHasData = found;
                    }
                    if (hasPhotos)
                        owner->requestStoredPhotos(scanId);
                },
                Qt::QueuedConnection);
        }));
    // A measurement record was stored for a scan: the scan has stored data now.
    storageSubscriptions_.push_back(
        bus_->subscribe<core::CranialSnapshotUuidUpdatedEvent>([owner](core::CranialSnapshotUuidUpdatedEvent& event) {
            if (!owner || !event.snapshotSaved || event.meshUuid.isEmpty())
                return;
            QMetaObject::invokeMethod(
                owner,
                [owner, meshUuid = event.meshUuid]() {
                    if (owner)
                        owner->applySavedSnapshot(meshUuid);
                },
                Qt::QueuedConnection);
        }));
    storageSubscriptions_.push_back(
        bus_->subscribe<core::MeshScanDateUpdatedEvent>([owner](core::MeshScanDateUpdatedEvent& event) {
            if (!owner || event.success)
                return;
            const bool ours = std::any_of(owner->scans_.begin(), owner->scans_.end(), [&event](const LoadedScan& s) {
                return !s.cloudScanId.isEmpty() && s.cloudScanId == event.meshUuid;
            });
            if (!ours)
                return;
            const QString error = event.errorMessage.isEmpty() ? core::Lang::s("cmp_connection") : event.errorMessage;
            QMetaObject::invokeMethod(
                owner,
                [owner, error]() {
                    if (!owner)
                        return;
                    owner->timelineNote_ = core::Lang::s("cmp_scan_date_cloud_write_failed").arg(error);
                    owner->refreshSummary();
                },
                Qt::QueuedConnection);
        }));
}

QString ModelCompareWorkspace::downloadPathFor(const QString& meshUuid, const QString& fileName)
{
    if (!downloadDir_) {
        // Made for this screen alone (owner-only permissions) and removed with it.
        downloadDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/fendral_compare_XXXXXX"));
        if (!downloadDir_->isValid()) {
            downloadDir_.reset();
            return {};
        }
    }
    const QString folder = downloadDir_->filePath(safePathComponent(meshUuid, QStringLiteral("scan")));
    if (!QDir().mkpath(folder))
        return {};
    QString name = QFileInfo(fileName.section(QLatin1Char('?'), 0, 0)).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("scan.ply");
    return folder + QLatin1Char('/') + name;
}

QPushButton* ModelCompareWorkspace::panelCloudButton(int panelIndex) const
{
    return panelIndex >= 0 && panelIndex < panelCount() ? panels_[static_cast<size_t>(panelIndex)].cloud : nullptr;
}

void ModelCompareWorkspace::requestCloudScan(int panelIndex)
{
    if (panelIndex < 0 || panelIndex >= panelCount() || !bus_)
        return;
    const CloudChoice choice = cloudChooser_ ? cloudChooser_() : chooseInCloudList(bus_, patientId_, this);
    if (choice.meshUuid.isEmpty() || choice.storagePath.isEmpty())
        return;
    const int other = findPanelWithSameScan(panelIndex, choice.meshUuid, QString());
    if (other >= 0) {
        ui::AppAlertDialog::showAlert(this, core::Lang::s("cmp_series_title"),
                                      core::Lang::s("cmp_scan_already_loaded").arg(panelTitle(other)), 1);
        return;
    }
    const QString localPath = downloadPathFor(choice.meshUuid, choice.fileName);
    LoadedScan waiting;
    waiting.scanId = choice.meshUuid;
    waiting.cloudScanId = choice.meshUuid;
    waiting.storagePath = choice.storagePath;
    waiting.label = choice.fileName;
    waiting.scanDate = choice.scanDate;
    waiting.addedAt = choice.uploadedAt;
    waiting.downloading = !localPath.isEmpty();
    if (localPath.isEmpty())
        waiting.downloadError = core::Lang::s("cmp_download_error").arg(QDir::tempPath());
    placeScan(panelIndex, std::move(waiting));
    if (localPath.isEmpty())
        return;
    pendingDownloads_[choice.meshUuid] = localPath;
    bus_->publish(core::MeshDownloadRequestedEvent{choice.storagePath.toStdString(), choice.meshUuid.toStdString(),
                                                   localPath.toStdString(), kCompareDownloadSlot});
    bus_->publish(core::HeadAlignmentHistoryFetchRequestedEvent{
        choice.meshUuid.toStdString(), compare::meshCacheFileName(choice.fileName).toStdString(),
        patientId_.toStdString(), historyRequester});
    // Its stored measurement record says whether it was measured on a smoothed surface.
    const int slot = kFirstRecordSlot - ++recordRequests_;
    pendingRecords_[slot] = choice.meshUuid;
    bus_->publish(core::CranialImagesDownloadRequestedEvent{choice.fileName, choice.meshUuid, slot, false, true});
}

void ModelCompareWorkspace::applyStoredMeasurementRecord(const QString& scanId, bool smoothingApplied)
{
    if (!smoothingApplied)
        return;
    for (LoadedScan& scan : scans_) {
        if (scan.scanId != scanId || scan.cloudSmoothed)
            continue;
        if (scan.mesh)
            smoothLikeStoredMeasurement(scan);
        else
            scan.smoothOnLoad = true;
    }
}

int ModelCompareWorkspace::requestStoredPhotos(const QString& scanId)
{
    const int panel = panelIndexOfScan(scanId);
    if (!bus_ || panel < 0)
        return 0;
    const LoadedScan& scan = scans_[static_cast<size_t>(panel)];
    if (scan.cloudScanId != scanId || (!dataOf(scan).photos.isEmpty() && !scan.storedViews.isEmpty()))
        return 0;
    const int slot = kFirstRecordSlot - ++recordRequests_;
    pendingPhotoDownloads_[slot] = scanId;
    bus_->publish(core::CranialImagesDownloadRequestedEvent{scan.label, scanId, slot, false, false});
    return slot;
}

void ModelCompareWorkspace::applyStoredPhotos(const QString& scanId, int slot, bool found,
                                              const QMap<QString, QImage>& views, const QMap<QString, QImage>& photos)
{
    answeredPhotoDownloads_[slot] = found;
    const int panel = panelIndexOfScan(scanId);
    if (panel < 0)
        return; // the scan left this screen meanwhile
    LoadedScan& scan = scans_[static_cast<size_t>(panel)];
    scanData_.setCloudChecked(scanId, found);
    const auto takeInto = [](QMap<QString, QImage>& kept, const QMap<QString, QImage>& stored) {
        if (!kept.isEmpty())
            return false;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (!it.value().isNull())
                kept.insert(it.key(), it.value());
        }
        return !kept.isEmpty();
    };
    const bool tookViews = takeInto(scan.storedViews, views);
    // The record's photographs only where the scan has none yet (the head-scan tools' own stay).
    const bool tookPhotos =
        dataOf(scan).photos.isEmpty() && scanData_.mergePhotos(scanId, photos, compare::DataSourceRank::cloud);
    if (tookViews || tookPhotos)
        refreshSummary();
}

bool ModelCompareWorkspace::downloadStoredRecordForReport(const QString& scanId, const QString& label,
                                                          cranialreport::CranialReportRunner& runner)
{
    for (;;) {
        const int panel = panelIndexOfScan(scanId);
        if (panel < 0)
            return !runner.cancelled();
        const LoadedScan& scan = scans_[static_cast<size_t>(panel)];
        const compare::ScanDataEntry& data = dataOf(scan);
        const bool answeredEmpty = data.cloudChecked && !data.cloudHasData;
        if (!bus_ || scan.cloudScanId != scanId || !scan.hasCloudSnapshot || answeredEmpty ||
            !scan.storedViews.isEmpty())
            return !runner.cancelled();
        if (!runner.setStatus(core::Lang::s("cmp_report_downloading_cloud_for").arg(label)))
            return false;
        const int slot = requestStoredPhotos(scanId);
        if (slot == 0)
            return !runner.cancelled();
        runner.waitFor([this, slot]() { return answeredPhotoDownloads_.count(slot) > 0; }, kReportDownloadWaitMs);
        const auto answer = answeredPhotoDownloads_.find(slot);
        const bool found = answer != answeredPhotoDownloads_.end() && answer->second;
        if (answer != answeredPhotoDownloads_.end())
            answeredPhotoDownloads_.erase(answer);
        else
            pendingPhotoDownloads_.erase(slot); // a late answer is not taken
        if (runner.cancelled())
            return false;
        if (found || panelIndexOfScan(scanId) < 0)
            return true;
        const int choice = runner.askRetryOrUseLocal(label);
        if (choice == 2)
            return false;
        if (choice == 1)
            return true;
    }
}

void ModelCompareWorkspace::smoothLikeStoredMeasurement(LoadedScan& scan)
{
    scan.smoothOnLoad = false;
    scan.cloudSmoothed = true;
    // On a worker, on a copy: the shown surface is replaced only when the scan is still the same.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(scan.mesh);
    scan.measuring = true;
    measureJobs_[scan.scanId] = ++measureGeneration_; // an earlier measurement is for the raw surface
    const QString scanId = scan.scanId;
    const int revision = dataOf(scan).meshRevision;
    QPointer<ModelCompareWorkspace> owner(this);
    std::shared_ptr<bool> alive = alive_;
    // The copy is the task's alone and the smoothed surface is handed over alone: VTK frees a
    // polydata twice when its last two references are released on two threads at once.
    QThreadPool::globalInstance()->start([owner, alive, copy = std::move(copy), scanId, revision]() mutable {
        vtkSmartPointer<vtkPolyData> smoothed = compare::smoothLikeTheStoredMeasurement(copy);
        copy = nullptr;
        QMetaObject::invokeMethod(
            qApp,
            [owner, alive, smoothed = std::move(smoothed), scanId, revision]() {
                if (!*alive || !owner)
                    return;
                for (size_t i = 0; i < owner->scans_.size(); ++i) {
                    LoadedScan& scan = owner->scans_[i];
                    if (scan.scanId != scanId)
                        continue;
                    compare::ScanDataEntry& data = owner->dataOf(scan);
                    if (data.meshRevision != revision) {
                        owner->smoothLikeStoredMeasurement(scan); // the surface changed meanwhile
                        continue;
                    }
                    if (smoothed && smoothed->GetNumberOfPoints() > 0)
                        scan.mesh = smoothed;
                    ++data.meshRevision;
                    if (data.sliceRowsRank != compare::DataSourceRank::cloud)
                        owner->scanData_.clearSliceRows(
                            scanId); // the stored record was measured on the smoothed surface
                    scan.measuring = false;
                    owner->measureJobs_.erase(scanId);
                    owner->startMeasurement(scan);
                    owner->showPanelMesh(static_cast<int>(i));
                    owner->refreshScanList();
                }
            },
            Qt::QueuedConnection);
    });
}

void ModelCompareWorkspace::showDownloadProgress(const QString& meshUuid, const QString& localPath, int percent)
{
    const auto pending = pendingDownloads_.find(meshUuid);
    if (pending == pendingDownloads_.end() || pending->second != localPath)
        return;
    const auto waiting = std::find_if(scans_.begin(), scans_.end(), [&meshUuid](const LoadedScan& scan) {
        return scan.downloading && scan.scanId == meshUuid;
    });
    if (waiting == scans_.end() || waiting->downloadPercent == percent)
        return;
    waiting->downloadPercent = percent;
    refreshPanels();
}

void ModelCompareWorkspace::applyDownloadedScan(const QString& meshUuid, const QString& localPath, bool success,
                                                const QString& error)
{
    const auto pending = pendingDownloads_.find(meshUuid);
    if (pending == pendingDownloads_.end() || pending->second != localPath)
        return;
    pendingDownloads_.erase(pending);
    // The panel that still waits for this scan; none when it was removed or re-picked meanwhile.
    const auto waiting = std::find_if(scans_.begin(), scans_.end(), [&meshUuid](const LoadedScan& scan) {
        return scan.downloading && scan.scanId == meshUuid;
    });
    if (waiting == scans_.end())
        return;
    const int panelIndex = static_cast<int>(waiting - scans_.begin());
    LoadedScan& scan = *waiting;
    scan.downloading = false;
    vtkSmartPointer<vtkPolyData> mesh;
    if (success) {
        const std::string file = localPath.toStdString();
        const mesh::MeshReadResult read = mesh::MeshFileLoader::readMeshFile(mesh::detectMeshFileFormat(file), file);
        if (read.ok() && read.value && read.value->GetNumberOfPoints() > 0)
            mesh = read.value;
        else
            scan.downloadError = core::Lang::s("cmp_scan_unreadable").arg(QFileInfo(localPath).fileName());
    } else {
        scan.downloadError = core::Lang::s("cmp_download_error").arg(error);
    }
    if (!mesh) {
        refreshScanList();
        return;
    }
    if (scanAligner_) {
        vtkSmartPointer<vtkPolyData> aligned = scanAligner_(mesh, localPath, meshUuid, true);
        if (aligned && aligned->GetNumberOfPoints() > 0) {
            mesh = aligned;
            dataOf(scan).alignmentMethod = compare::AlignmentMethod::pcaOnly;
        }
    }
    scan.mesh = mesh;
    scan.sourcePath = localPath;
    scan.fileSize = QFileInfo(localPath).size();
    scan.downloadError.clear();
    scanData_.bumpMeshRevision(scan.scanId);
    if (scan.smoothOnLoad)
        smoothLikeStoredMeasurement(scan); // measured once smoothed
    else
        startMeasurement(scan);
    showPanelMesh(panelIndex);
    refreshScanList();
    // A recorded alignment that arrived before the file.
    const auto history = alignmentHistories_.find(compare::meshCacheFileName(localPath));
    if (history != alignmentHistories_.end())
        replayAlignmentHistory(history->first, history->second.first, history->second.second);
}

void ModelCompareWorkspace::onRefreshSliceMetrics()
{
    pair_.clamp(panelCount());
    const LoadedScan* scan = scanInPanel(pair_.b);
    if (!bus_ || !scan || scan->cloudScanId.isEmpty()) {
        QMessageBox::information(this, core::Lang::s("update"), core::Lang::s("cmp_no_next_mesh_uuid"));
        return;
    }
    refresh_->setEnabled(false);
    refresh_->setText(core::Lang::s("cloudmesh_yukleniyor"));
    const int slot = kFirstRecordSlot - ++recordRequests_;
    pendingStoredMeasurements_[slot] = {scan->scanId, true};
    bus_->publish(core::CranialImagesDownloadRequestedEvent{QString(), scan->cloudScanId, slot, true, false});
}

void ModelCompareWorkspace::applyStoredMeasurements(const QString& scanId, const compare::SliceRows& rows, bool refresh)
{
    if (refresh) {
        refresh_->setEnabled(true);
        refresh_->setText(core::Lang::s("update"));
    }
    const int panel = panelIndexOfScan(scanId);
    if (panel < 0)
        return; // the scan left this screen meanwhile
    LoadedScan& scan = scans_[static_cast<size_t>(panel)];
    dataOf(scan).cloudChecked = true;
    const QString label = scan.label;
    const QList<int> before = comparisonSliceHeights(QString());
    // The stored rows stand over the ones measured here, never over the head-scan tools' own.
    if (scanData_.setSliceRows(scanId, rows, compare::DataSourceRank::cloud, -1)) {
        scan.measuring = false;
        measureJobs_.erase(scanId); // a measurement running here is dropped when it ends
        // The stored rows were cut at the tools' levels: the other scans are measured there too.
        if (comparisonSliceHeights(QString()) != before) {
            for (LoadedScan& other : scans_) {
                if (other.scanId != scanId)
                    startMeasurement(other);
            }
        }
    }
    refreshPanels();
    refreshSummary();
    if (refresh && rows.isEmpty())
        ui::AppAlertDialog::showAlert(this, core::Lang::s("cmp_no_cloud_measurements_title"),
                                      core::Lang::s("cmp_no_cloud_measurements_body").arg(label), 0);
}

void ModelCompareWorkspace::applySavedSnapshot(const QString& meshUuid)
{
    bool ours = false;
    for (LoadedScan& scan : scans_) {
        if (scan.cloudScanId == meshUuid) {
            // A newer record: its pictures are fetched for the next report.
            scanData_.setCloudChecked(scan.scanId, true);
            scan.hasCloudSnapshot = true;
            scan.storedViews.clear();
            ours = true;
        }
    }
    if (ours)
        refreshSummary();
}

void ModelCompareWorkspace::applySessionAlignment()
{
    const int panel = panelIndexOfScan(mainFlowScanId_);
    if (panel < 0)
        return;
    LoadedScan& scan = scans_[static_cast<size_t>(panel)];
    compare::ScanDataEntry& data = dataOf(scan);
    if (!scan.mesh || data.alignmentMethod != compare::AlignmentMethod::hscPipeline)
        return;
    // The session moved the surface this screen shares with it: what was made of the old
    // position goes (the tools send their slices of the new one when they cut it again).
    ++data.meshRevision;
    if (data.sliceRowsRank == compare::DataSourceRank::localCalculation)
        scanData_.clearSliceRows(scan.scanId);
    if (data.viewsRank != compare::DataSourceRank::localTools) {
        data.views.clear();
        data.viewsRank = compare::DataSourceRank::none;
    }
    measureJobs_.erase(scan.scanId);
    scan.measuring = false;
    startMeasurement(scan);
    showPanelMesh(panel);
    refreshScanList();
}

void ModelCompareWorkspace::publishReportRequest(int kind) const
{
    if (bus_)
        bus_->publish(core::HeadReportRequestedEvent{kind});
}

} // namespace fendral::reports
