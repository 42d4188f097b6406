#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the crop step: draw a closed loop (or an open line) of points on the scan,
// Apply Crop, pick the part to keep, Confirm; or cut a band of a given width between two
// points. It holds no crop logic and knows no mesh: it emits requests and shows what the
// binder reports back through its setters. Exactly one of its three pages shows: the
// processing page while a crop runs, the selection page while the user picks the part to
// keep, else the draw page. GUI thread only.
class CropTool : public QWidget {
    Q_OBJECT
public:
    explicit CropTool(QWidget* parent = nullptr);

    void setApplyRunning(bool running);
    void setApplyProgress(int percent);
    void setApplyStatusText(const QString& text);
    void showApplyBlocked(const QString& message);
    void setSelectionControlsVisible(bool visible);
    void setSelectionStatus(int regionIndex, int regionCount);
    void setLoopClosed(bool closed);
    void setOpenLineReady(bool ready);
    void setLineConsumed(bool consumed);
    void setBandCutActive(bool active);
    void setBandCutReady(bool ready);
    // Records only whether the marker tool (the point placement) is the active tool.
    void setActiveToolId(bool markerToolActive);

    // State, for the binder and tests.
    bool applyRunning() const { return applyRunning_; }
    bool selectionShown() const { return sideChoiceShown_; }
    bool markerToolActive() const { return markerToolActive_; }
    QWidget* visiblePage() const;
    QWidget* drawPage() const { return drawPage_; }
    QWidget* selectionPage() const { return selectionPage_; }
    QWidget* processingPage() const { return processingPage_; }
    QString processingStatusText() const;
    QString selectionStatusText() const;
    int progressValue() const;

signals:
    void cropActivateRequested();
    void bandCutActivateRequested();
    void bandCutWidthChanged(double widthMm);
    void bandCutConfirmRequested();
    void bandCutCancelRequested();
    void applyCropRequested();
    void cancelCropRequested();
    void toggleCropSelectionRequested();
    void confirmCropRequested();
    void backToSplineRequested();
    void newCropRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildUi();
    void connectSignals();
    void updateApplyControls();
    void updateApplyEnabled();

    QWidget* drawPage_ = nullptr;
    QWidget* selectionPage_ = nullptr;
    QWidget* processingPage_ = nullptr;
    QPushButton* bandCutButton_ = nullptr;
    QWidget* bandPanel_ = nullptr;
    LengthSpinBox* bandWidth_ = nullptr;
    QPushButton* bandApply_ = nullptr;
    QPushButton* bandCancel_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* restartButton_ = nullptr;
    QLabel* selectionStatus_ = nullptr;
    QPushButton* toggleButton_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QLabel* processingStatus_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* cancelButton_ = nullptr;

    bool applyRunning_ = false;
    bool sideChoiceShown_ = false;
    bool loopClosed_ = false;
    bool openLineReady_ = false;
    bool lineConsumed_ = false;
    bool bandCutActive_ = false;
    bool markerToolActive_ = false;
};

} // namespace fendral::ui
