#pragma once

#include "core/events/StorageEvents.h"
#include "ui/components/dialogs/AppDialog.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <string>
#include <vector>

class QQuickWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::ui {

// The choice of one of the signed-in user's stored meshes, optionally of one patient and
// one scan type. Asks the storage service for the list over the bus at once and on every
// refresh; the caller runs it with exec() and reads the chosen record when it is accepted.
// Answers for another patient are ignored; an answer is applied on a later event-loop turn
// even when it is published while the request is still being sent. GUI thread only.
class CloudMeshSelectionDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QVariantList meshRecords READ meshRecords NOTIFY meshRecordsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle CONSTANT)
public:
    CloudMeshSelectionDialog(core::EventBus* bus, const std::string& patientId, const std::string& scanType,
                             QWidget* parent = nullptr);
    ~CloudMeshSelectionDialog() override;

    QVariantList meshRecords() const;
    bool isLoading() const { return loading_; }
    QString statusText() const { return statusText_; }
    QString dialogTitle() const { return dialogTitle_; }

    Q_INVOKABLE void requestRefresh();
    Q_INVOKABLE void doAccept(const QString& cloudUrl, const QString& meshUuid, const QString& storagePath,
                              const QString& fileName);
    Q_INVOKABLE void doReject();

    QString selectedCloudUrl() const { return selectedCloudUrl_; }
    QString selectedMeshUuid() const { return selectedMeshUuid_; }
    QString selectedStoragePath() const { return selectedStoragePath_; }
    QString selectedFileName() const { return selectedFileName_; }
    QDate selectedScanDate() const { return selectedScanDate_; }
    QDateTime selectedUploadedAt() const { return selectedUploadedAt_; }

    QQuickWidget* view() const { return view_; }

    // The map the list shows for one record ("fileName", "uploadedAt", "fileSizeMb", ...).
    static QVariantMap recordMap(const core::CloudMeshRecord& record);

signals:
    void meshRecordsChanged();
    void isLoadingChanged();
    void statusTextChanged();

private:
    void applyAnswer(bool success, const std::vector<core::CloudMeshRecord>& records, const QString& errorMessage);

    core::EventBus* bus_ = nullptr;
    std::string patientId_;
    std::string scanType_;
    QString dialogTitle_;
    bool loading_ = false;
    QString statusText_;
    QString selectedCloudUrl_;
    QString selectedMeshUuid_;
    QString selectedStoragePath_;
    QString selectedFileName_;
    QDate selectedScanDate_;
    QDateTime selectedUploadedAt_;
    std::vector<core::CloudMeshRecord> records_;
    std::uint64_t subscriptionId_ = 0;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::ui
