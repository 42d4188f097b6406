/*
 * Lists mesh records for a patient, or for all when the id is empty, and keeps the one the user
 * picks. The constructor subscribes to answers, loads the QML face and publishes a request. An
 * answer is queued to applyAnswer(), which replaces the records and signals the scene to read them
 * again. doAccept() stores the pick together with the dates found in those records, then closes
 * the dialog.
 */
#include "ui/components/dialogs/CloudMeshSelectionDialog.h"

#include "core/events/EventBus.h"
#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWidget>
#include <QScreen>

namespace fendral::ui {

CloudMeshSelectionDialog::CloudMeshSelectionDialog(core::EventBus* bus, const std::string& patientId,
                                                   const std::string& scanType, QWidget* parent)
    : AppDialog(parent)
    , bus_(bus)
    , patientId_(patientId)
    , scanType_(scanType)
    , dialogTitle_(core::Lang::s(patientId.empty() ? "dlg_cloudmesh_all_files" : "dlg_cloudmesh_patient_files"))
    , statusText_(core::Lang::s("cloudmesh_yukleniyor"))
{
    setWindowTitle(core::Lang::s("dlg_cloudmesh_window_title"));
    setModal(true);
    if (bus_) {
        // The handler holds a guarded pointer, which turns null when the dialog is destroyed,
        // instead of keeping it alive.
        QPointer<CloudMeshSelectionDialog> self(this);
        subscriptionId_ = bus_->subscribe<core::MeshRecordsReceivedEvent>(
            [self](core::MeshRecordsReceivedEvent& event) {
                // Answers for another patient are ignored. With an empty id, only answers that
                // carry an empty id pass.
                if (!self || event.patientId != self->patientId_) {
                    return;
                }
                // The event is only borrowed during the handler, so its contents are copied into
                // the queued call. That call runs later from the dialog's event loop, and the
                // pointer is checked again because the dialog may have gone in between.
                QMetaObject::invokeMethod(
                    self,
                    [self, success = event.success, records = event.records,
                     message = QString::fromStdString(event.errorMessage)]() {
                        if (self) {
                            self->applyAnswer(success, records, message);
                        }
                    },
                    Qt::QueuedConnection);
            },
            core::SubscriptionLifetime::Workspace);
    }

    view_ = addQmlFace(QStringLiteral("qrc:/src/ui/components/dialogs/CloudMeshSelectionDialog.qml"));

    // Covers the window it belongs to: the QML dims it and centres its card.
    if (parent) {
        setGeometry(parent->window()->geometry());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->availableGeometry());
    }
    // Comes last, so the subscription is in place before an answer can be published.
    requestRefresh();
}

CloudMeshSelectionDialog::~CloudMeshSelectionDialog()
{
    // An id of 0 means that nothing was subscribed, as when there is no bus.
    if (bus_ && subscriptionId_ != 0) {
        bus_->unsubscribe(subscriptionId_);
        subscriptionId_ = 0;
    }
}

QVariantMap CloudMeshSelectionDialog::recordMap(const core::CloudMeshRecord& record)
{
    const QString dateFormat = core::Lang::s("ui_date_format");
    QString shownDate;
    // The scan date is preferred. Without one the upload time is shown in local time, and an
    // upload text that does not parse as an ISO date is shown as it stands.
    if (record.scanDate.isValid()) {
        shownDate = record.scanDate.toString(dateFormat);
    } else {
        const QString uploaded = QString::fromStdString(record.uploadedAt);
        const QDateTime parsed = QDateTime::fromString(uploaded, Qt::ISODateWithMs);
        shownDate = core::Lang::s("dlg_cloudmesh_upload_date")
                        .arg(parsed.isValid() ? parsed.toLocalTime().toString(dateFormat + QStringLiteral(" HH:mm"))
                                              : uploaded);
    }
    // The size is divided by 1048576 and given two decimals: 3670016 bytes show as "3.50 MB". An
    // empty scan type shows as a dash.
    return QVariantMap{
        {QStringLiteral("fileName"), QString::fromStdString(record.fileName)},
        {QStringLiteral("storagePath"), QString::fromStdString(record.storagePath)},
        {QStringLiteral("uploadedAt"), shownDate},
        {QStringLiteral("fileSizeMb"),
         QString::number(double(record.fileSize) / 1048576.0, 'f', 2) + QStringLiteral(" MB")},
        {QStringLiteral("scanType"),
         record.scanType.empty() ? QStringLiteral("-") : QString::fromStdString(record.scanType)},
        {QStringLiteral("isProcessed"), record.isProcessed},
        {QStringLiteral("status"),
         core::Lang::s(record.isProcessed ? "dlg_cloudmesh_status_processed" : "dlg_cloudmesh_status_raw")},
        {QStringLiteral("cloudUrl"), QString::fromStdString(record.cloudUrl)},
        {QStringLiteral("meshUuid"), QString::fromStdString(record.meshUuid)},
    };
}

QVariantList CloudMeshSelectionDialog::meshRecords() const
{
    // Built anew on each read, so dates and status texts use the language current at that moment.
    QVariantList maps;
    for (const core::CloudMeshRecord& record : records_) {
        maps.append(recordMap(record));
    }
    return maps;
}

void CloudMeshSelectionDialog::requestRefresh()
{
    loading_ = true;
    emit isLoadingChanged();
    // The old records go before the change signals, so a scene that reads back at once finds the
    // empty list and the loading text.
    records_.clear();
    statusText_ = core::Lang::s("cloudmesh_yukleniyor");
    emit meshRecordsChanged();
    emit statusTextChanged();
    if (bus_) {
        bus_->publish(core::FetchMeshRecordsRequestedEvent{patientId_, scanType_});
    }
}

void CloudMeshSelectionDialog::applyAnswer(bool success, const std::vector<core::CloudMeshRecord>& records,
                                           const QString& errorMessage)
{
    loading_ = false;
    emit isLoadingChanged();
    if (success) {
        records_ = records;
        // The count is passed twice: once to choose the wording, once to fill the placeholder.
        statusText_ = core::Lang::counted("dlg_cloudmesh_files_found", records_.size()).arg(records_.size());
    } else {
        // A failed answer leaves no records, so nothing can be picked beside the error text.
        records_.clear();
        statusText_ = core::Lang::s("dlg_cloudmesh_error").arg(errorMessage);
    }
    emit meshRecordsChanged();
    emit statusTextChanged();
}

void CloudMeshSelectionDialog::doAccept(const QString& cloudUrl, const QString& meshUuid, const QString& storagePath,
                                        const QString& fileName)
{
    selectedCloudUrl_ = cloudUrl;
    selectedMeshUuid_ = meshUuid;
    selectedStoragePath_ = storagePath;
    selectedFileName_ = fileName;
    // Dates of an earlier pick are cleared first; if no record matches they stay invalid, and the
    // dialog is accepted all the same.
    selectedScanDate_ = QDate();
    selectedUploadedAt_ = QDateTime();
    for (const core::CloudMeshRecord& record : records_) {
        // The mesh id decides whenever it is given, and the storage path counts only without it.
        // With both empty nothing matches, so a record lacking both is not taken by accident.
        const bool matches = !meshUuid.isEmpty()
                                 ? QString::fromStdString(record.meshUuid) == meshUuid
                                 : !storagePath.isEmpty() && QString::fromStdString(record.storagePath) == storagePath;
        if (matches) {
            selectedScanDate_ = record.scanDate;
            // Text that cannot be parsed gives an invalid date-time.
            selectedUploadedAt_ = QDateTime::fromString(QString::fromStdString(record.uploadedAt), Qt::ISODateWithMs);
            break;
        }
    }
    accept();
}

void CloudMeshSelectionDialog::doReject()
{
    reject();
}

} // namespace fendral::ui
