#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace fendral::ui {

// The page of the palmar cut step: starts the tool, sets the kept depth (1 to 40 mm, the
// slider in tenths) and the palm side, previews the cut and confirms it or goes back. Depth
// moves reach the wiring 150 ms after the last one; a flip at once. The depth controls work
// only once the handler reports a boundary (ready); Start is offered again only while none is
// ready. Hiding the page clears its flags, so it starts over when shown again. Signals and
// setters only. GUI thread only.
class PalmarCutTool : public QWidget {
    Q_OBJECT
public:
    explicit PalmarCutTool(QWidget* parent = nullptr);

    void setBusy(bool busy);
    // percent clamped to 0..100; the status takes text only when it is not empty.
    void setProgress(int percent, const QString& text);
    void setReady(bool ready);
    void setPreviewControlsVisible(bool visible);
    // An empty text hides the status; otherwise it shows, red when not ok.
    void setStatus(bool ok, const QString& text);
    // The handler moved the depth; the slider follows without a preview signal.
    void setDepth(double depthMm);

    double depthMm() const;
    QPushButton* startButton() const { return start_; }
    QSlider* depthSlider() const { return depth_; }
    QCheckBox* flipBox() const { return flip_; }
    QPushButton* resetSplineButton() const { return resetSpline_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* backButton() const { return back_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* depthValueLabel() const { return depthValue_; }
    QWidget* previewPanel() const { return previewPanel_; }

signals:
    void palmarCutActivateRequested();
    void palmarCutDepthPreview(double depthMm, bool flip);
    void applyPalmarCutRequested(double depthMm, bool flip);
    void palmarCutResetSplineRequested();
    void palmarCutConfirmRequested();
    void palmarCutBackToSelectionRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildUi();
    void connectSignals();
    void refreshControls();
    void showDepthValue();

    bool busy_ = false;
    bool ready_ = false;
    bool previewVisible_ = false;
    QTimer* depthPreviewTimer_ = nullptr;
    QPushButton* start_ = nullptr;
    QGroupBox* depthGroup_ = nullptr;
    QSlider* depth_ = nullptr;
    QLabel* depthValue_ = nullptr;
    QCheckBox* flip_ = nullptr;
    QLabel* handleHint_ = nullptr;
    QPushButton* resetSpline_ = nullptr;
    QPushButton* preview_ = nullptr;
    QWidget* previewPanel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* back_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace fendral::ui
