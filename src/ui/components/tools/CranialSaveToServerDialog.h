#pragma once

#include "core/events/StorageEvents.h"
#include "ui/components/dialogs/AppDialog.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>

class QQuickWidget;

namespace fendral::ui {

// One photo tile of the save-to-server dialog.
struct SaveDialogCard {
    QString key; // the key the photo is uploaded under
    QString label;
    QImage image; // null when nothing was captured for the slot
    bool isManual = false;
    QString saveStatus; // "", "saving", "success" or "error"
};

// Reviews the head photos, the hand-added photos and the slice heights of a scan before
// they go to the server. It never talks to the backend: Save hands the photos not yet
// saved to its owner (uploadRequested), and the owner reports each photo's outcome with
// markUploadResult; a second Save sends only what has not succeeded. It stays open on an
// outside click while an upload runs. GUI thread only.
class CranialSaveToServerDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QVariantList photoCards READ photoCards NOTIFY photoCardsChanged)
    Q_PROPERTY(QVariantList manualCards READ manualCards NOTIFY photoCardsChanged)
    Q_PROPERTY(QVariantList localMetrics READ localMetrics CONSTANT)
    Q_PROPERTY(QString uploadStatus READ uploadStatus NOTIFY uploadStatusChanged)
    Q_PROPERTY(int manualCount READ manualCount NOTIFY photoCardsChanged)
public:
    CranialSaveToServerDialog(const QMap<QString, QImage>& presetImages, const QList<core::HeadSlicerSliceRow>& rows,
                              const QMap<QString, QImage>& manualImages, QWidget* parent = nullptr);

    QVariantList photoCards() const;
    QVariantList manualCards() const;
    QVariantList localMetrics() const;
    QString uploadStatus() const { return uploadStatus_; }
    int manualCount() const;

    Q_INVOKABLE void requestUpload();
    Q_INVOKABLE void requestClose();

    void markUploadResult(const QString& key, bool success);
    bool closesOnOutsideClick() const override;

    const QList<SaveDialogCard>& presetCardList() const { return presetCards_; }
    QQuickWidget* view() const { return view_; }

    // "data:image/png;base64,..." of the image fitted into 140 x 90; empty for a null image.
    static QString thumbnailDataUrl(const QImage& image);

signals:
    void uploadRequested(const QMap<QString, QImage>& presetImages, const QMap<QString, QImage>& manualImages,
                         const QList<fendral::core::HeadSlicerSliceRow>& metrics);
    void photoCardsChanged();
    void uploadStatusChanged();

private:
    QList<SaveDialogCard> presetCards_;
    QList<SaveDialogCard> manualCards_;
    QList<core::HeadSlicerSliceRow> metrics_;
    QString uploadStatus_;
    int pendingCount_ = 0;
    bool anyFailed_ = false;
    QQuickWidget* view_ = nullptr;
};

} // namespace fendral::ui
