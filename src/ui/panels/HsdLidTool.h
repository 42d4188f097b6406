#pragma once

#include "ui/panels/HsdLidEvents.h"

#include <QString>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace fendral::ui {

// The page of the helmet's lid step: where the split cut and its two locks go (horizontal and
// vertical position, tilt), "Create Locks" for a preview, "Apply Cut" and "Clear". It computes
// nothing; the wiring turns its signals into lid requests and shows the handler's answers
// through the setters. Its buttons follow five flags: a preview running, a cut running (busy),
// an apply refused (blocked), a preview ready, and settings changed since that preview
// (dirty); Apply Cut needs a ready, unchanged preview and nothing running or blocked.
// Self-contained, so a second copy can serve as a tab of another page. GUI thread only.
class HsdLidTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdLidTool(QWidget* parent = nullptr);

    // An apply was refused: Create Locks and Apply Cut off, the text shown over a full red bar.
    void setBlocked(const QString& text);
    void setBusy(bool busy);
    // The cut ended; a successful one uses the preview up.
    void setSeamResult(bool ok, const QString& text);
    // The preview ended; settings changed meanwhile keep the "changed" text instead of text.
    void setPreviewResult(bool ok, const QString& text);
    void setPreviewRunning();
    // percent clamped to 0..100.
    void setProgress(int percent);
    void setStatusText(const QString& text);

    QPushButton* previewButton() const { return preview_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }
    QDoubleSpinBox* horizontalBox() const { return horizontal_; }
    QDoubleSpinBox* verticalBox() const { return vertical_; }
    QDoubleSpinBox* angleBox() const { return angle_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }

signals:
    void autoGenerateRequested(fendral::ui::HsdLidAutoPreviewRequestedEvent params);
    void autoApplyRequested();
    void clearRequested();

private:
    void buildLayout();
    void connectControls();
    void updateButtonStates();
    bool inactive() const { return previewRunning_ || busy_ || blocked_; }

    QPushButton* preview_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* clear_ = nullptr;
    QDoubleSpinBox* horizontal_ = nullptr;
    QDoubleSpinBox* vertical_ = nullptr;
    QDoubleSpinBox* angle_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
    bool previewRunning_ = false;
    bool busy_ = false;
    bool blocked_ = false;
    bool previewReady_ = false;
    bool dirty_ = false;
};

} // namespace fendral::ui
