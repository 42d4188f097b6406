#pragma once

#include "core/events/StorageEvents.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantList>
#include <QWidget>

class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace fendral::ui {

class FocusedPhotoCard;
class PhotoListWidget;

// The photo step of the head-scan product. The camera tab shows the five fixed poses
// (front, right, left, back, top) and one slot per custom slice height (added by the user
// or taken over from the head slicer); the manual tab lists photographs picked from disk
// and named by the user. The page takes no picture itself: it asks for one through its
// signals and the wiring hands the rendered view back through setCapturedImage. Every time
// the page is shown, each slot without a picture is requested once. Reports nothing to the
// user: requests it cannot honour are dropped. GUI thread only.
class CranialPhotoCaptureTool : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QVariantList slotList READ slotList CONSTANT)
    Q_PROPERTY(QVariantList customSliceList READ customSliceList NOTIFY customSliceListChanged)
    Q_PROPERTY(QVariantList manualPhotoList READ manualPhotoList NOTIFY manualPhotoListChanged)
public:
    explicit CranialPhotoCaptureTool(QWidget* parent = nullptr);

    struct CustomSliceEntry {
        QString key;
        QString title;
        int heightMm = 0;
        bool fromSync = false;
    };
    struct ManualPhotoEntry {
        QString key;
        QString name;
        QImage image;
        int version = 1;
    };

    static const QStringList& poseKeys();
    // N when the key is "slice" followed by a positive decimal N, else 0.
    static int sliceHeightOfKey(const QString& key);
    static QString poseDescription(const QString& key);

    QVariantList slotList() const;
    QVariantList customSliceList() const;
    QVariantList manualPhotoList() const;
    const QList<CustomSliceEntry>& customSlices() const { return customSlices_; }

    // The manual photos by name (of two with one name, the later one).
    QMap<QString, QImage> manualPhotos() const;
    // The captured views by key.
    QMap<QString, QImage> collectPhotos() const { return capturedImages_; }
    bool hasUnsavedChanges() const { return unsavedChanges_; }
    int imageVersion(const QString& key) const { return imageVersions_.value(key, 0); }
    // Forgets every captured view and manual photo (another scan was loaded).
    void refreshPhotoCards();
    // Appends a named manual photo, as the add button does after its two dialogs.
    void addManualPhoto(const QString& name, const QImage& image);

    FocusedPhotoCard* focusedCard() const { return card_; }
    PhotoListWidget* photoList() const { return photoList_; }
    QTabWidget* tabs() const { return tabs_; }
    QListWidget* manualList() const { return manualList_; }
    const QString& focusedSlotKey() const { return focusedSlotKey_; }

    Q_INVOKABLE void requestCameraPreset(const QString& key);
    Q_INVOKABLE void requestCapture(const QString& key);
    Q_INVOKABLE void requestRetake(const QString& key);
    Q_INVOKABLE void requestSave();
    Q_INVOKABLE void tryAutoCapture(const QString& key);
    Q_INVOKABLE void triggerAutoCaptureForMissing();
    Q_INVOKABLE bool hasImage(const QString& key) const;
    Q_INVOKABLE QString imageSource(const QString& key) const;
    // Opens the captured view of the key large over the window, modally; nothing without one.
    Q_INVOKABLE void showPreview(const QString& key, const QString& title);
    Q_INVOKABLE void requestManualPhotoAdd();
    Q_INVOKABLE void removeManualPhoto(const QString& key);
    Q_INVOKABLE QString manualImageSource(const QString& key) const;
    Q_INVOKABLE void showManualPreview(const QString& key, const QString& name);
    Q_INVOKABLE void confirmCustomSlice(int heightMm);
    Q_INVOKABLE void removeCustomSlice(const QString& key);
    Q_INVOKABLE void requestCustomSliceConfigure(int heightMm);

public slots:
    void setCapturedImage(const QString& key, const QImage& image);
    void clearCapturedImage(const QString& key);
    void markAllImagesSaved();
    void setSyncedHeadSlicerSlices(const QList<fendral::core::HeadSlicerSliceRow>& rows);
    void focusSlot(const QString& key, int index);

signals:
    void cameraPresetRequested(const QString& key);
    void captureRequested(const QString& key);
    void retakeRequested(const QString& key);
    void saveToServerRequested();
    void tabChanged(int tabIndex);
    void customSliceAdded(int heightMm);
    void imageUpdated(const QString& key);
    void manualPhotoListChanged();
    void customSliceListChanged();
    void customSliceConfigureRequested(double heightMm);
    void unfocusAfterCaptureRequested();
    void customSliceDialogShown();
    void customSliceDialogHidden();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildCameraTab();
    QWidget* buildManualTab();
    void populatePoseSlots();
    void refreshCard(const QString& key, const QPixmap& picture);
    void refreshManualList();
    void openPreview(const QImage& image, const QString& title);
    // Card beside the list where both fit, else the card above the list.
    void fitCameraTabToWidth();
    void dropCapturedImage(const QString& key);
    static QString sliceTitle(int heightMm);

    FocusedPhotoCard* card_ = nullptr;
    PhotoListWidget* photoList_ = nullptr;
    QSplitter* cameraSplitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QListWidget* manualList_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QString focusedSlotKey_;
    QMap<QString, QImage> capturedImages_;
    QMap<QString, int> imageVersions_;
    QList<ManualPhotoEntry> manualPhotoEntries_;
    QList<CustomSliceEntry> customSlices_;
    int manualPhotoCounter_ = 0;
    bool unsavedChanges_ = false;
};

} // namespace fendral::ui
