#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPixmap;
class QPushButton;

namespace fendral::ui {

// The photo slot the user works on: its picture (a camera glyph until there is one), title
// and hint, a Position button that moves the camera to the slot's preset and a Capture
// button that turns into Retake once the slot has a picture. Holds no photo data beyond the
// key shown. GUI thread only.
class FocusedPhotoCard : public QWidget {
    Q_OBJECT
public:
    explicit FocusedPhotoCard(QWidget* parent = nullptr);

    void showSlot(const QString& slotKey, const QString& title, const QString& hint, const QPixmap& picture);

    const QString& slotKey() const { return slotKey_; }
    bool isCaptured() const { return captured_; }
    QPushButton* captureButton() const { return captureButton_; }
    QPushButton* positionButton() const { return positionButton_; }

signals:
    void cameraPresetRequested(const QString& slotKey);
    void captureRequested(const QString& slotKey);
    void retakeRequested(const QString& slotKey);

private:
    void updateCaptureButton();
    void onCaptureClicked();

    QString slotKey_;
    bool captured_ = false;
    QLabel* picture_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* positionButton_ = nullptr;
    QPushButton* captureButton_ = nullptr;
};

} // namespace fendral::ui
