#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace fendral::ui {

class LengthSpinBox;

// The page of the crop step: draw a closed loop (or an open line) of points on the scan,
// Apply Crop, pick the part to keep, Confirm; or cut a band of a given width between two
// points. It holds no crop logic and knows no mesh: it emits requests and shows what the
// binder reports back through its setters. Exactly one of its three pages shows: the
// processing page while a crop runs, the selection page while the user picks the part to
// keep, else the draw page. The trim-line section of the product (helmet lines, leg line or
// insole outline; kind 1, 2 or 3) sends its settings and generate requests the same way.
// GUI thread only.
class CropTool : public QWidget {
    Q_OBJECT
public:
    explicit CropTool(QWidget* parent = nullptr);

    void setApplyRunning(bool running);
    void setApplyProgress(int percent);
    void setApplyStatusText(const QString& text);
    void showApplyBlocked(const QString& message);
    void setSelectionControlsVisible(bool visible);
    // keptShare: the share (0..1) of the surface the region keeps; negative when unknown.
    void setSelectionStatus(int regionIndex, int regionCount, double keptShare = -1.0);
    void setLoopClosed(bool closed);
    void setOpenLineReady(bool ready);
    void setLineConsumed(bool consumed);
    void setBandCutActive(bool active);
    void setBandCutReady(bool ready);
    // Records only whether the marker tool (the point placement) is the active tool.
    void setActiveToolId(bool markerToolActive);

    // 1 helmet lines, 2 leg line, 3 insole outline, anything else none: shows that section.
    void setTrimLineKind(int kind);
    void setTrimLinePresent(bool present);
    // Shown in the section's status label (the draw hint for the helmet); empty: ignored.
    void setTrimLineStatusText(const QString& text);
    void setTrimLineReferenceReady(bool ready);
    void setHelmetSmoothBusy(bool busy);
    // The product cuts a crown circle: its box shows for the helmet lines only.
    void setCircleCutSupported(bool supported);
    // Puts the crown height back to 0 without announcing it.
    void resetCrownHeight();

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
    int trimLineKind() const { return trimLineKind_; }
    bool trimLinePresent() const { return trimLinePresent_; }
    bool insoleManualMode() const { return insoleManual_; }
    QPushButton* helmetToggle() const { return helmetToggle_; }
    QWidget* helmetSection() const { return helmetSection_; }
    QWidget* legSection() const { return legSection_; }
    QWidget* insoleSection() const { return insoleSection_; }
    QLabel* drawHint() const { return drawHint_; }
    QLabel* legStatus() const { return legStatus_; }
    QLabel* insoleStatus() const { return insoleStatus_; }
    QPushButton* legPickButton() const { return legPick_; }
    QPushButton* legGenerateButton() const { return legGenerate_; }
    QPushButton* legClearButton() const { return legClear_; }
    QPushButton* helmetApplySettingsButton() const { return helmetApplySettings_; }
    QPushButton* insoleGenerateButton() const { return insoleGenerate_; }
    QPushButton* insoleManualButton() const { return insoleManualButton_; }
    QComboBox* insoleLengthBox() const { return insoleLength_; }
    // Slider of a row: section 1 helmet, 2 leg, 3 insole; rows in the page's order.
    QSlider* trimLineSlider(int section, int row) const;
    QCheckBox* crownCircleBox() const { return crownCircle_; }
    QSlider* crownHeightSlider() const { return crownRow_.slider; }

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
    void trimLineToggleRequested();
    void trimLineGenerateRequested();
    void trimLinePickRefRequested(int slot);
    void trimLineClearRequested();
    void trimLineAutoClearRequested();
    void trimLineParamsChanged(QList<double> values);
    void helmetSmoothRequested();
    void circleAutoEnabledChanged(bool enabled);
    void circleHeightOffsetChanged(double deltaMm);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildUi();
    void connectSignals();
    void updateApplyControls();
    void updateApplyEnabled();
    void buildTrimLineSections(QVBoxLayout* draw);
    void connectTrimLineSignals();
    void emitHelmetLineParams();
    void emitLegLineParams();
    void emitInsoleOutlineParams();
    void updateSliderLabels();

    // One slider row of a trim-line section and how its value label reads.
    enum class ValueFormat { Length, Degrees, Integer, Percent, Hundredths };
    struct SliderRow {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
        ValueFormat format = ValueFormat::Integer;
    };
    SliderRow addSliderRow(QWidget* parent, QVBoxLayout* layout, const char* captionKey, int min, int max, int value,
                           ValueFormat format);
    static void refreshLabel(const SliderRow& row);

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
    QLabel* drawHint_ = nullptr;
    QPushButton* helmetToggle_ = nullptr;
    QWidget* helmetSection_ = nullptr;
    QWidget* legSection_ = nullptr;
    QWidget* insoleSection_ = nullptr;
    QPushButton* helmetSmooth_ = nullptr;
    QProgressBar* helmetBusy_ = nullptr;
    QPushButton* helmetApplySettings_ = nullptr;
    QLabel* legStatus_ = nullptr;
    QPushButton* legPick_ = nullptr;
    QPushButton* legGenerate_ = nullptr;
    QPushButton* legClear_ = nullptr;
    QLabel* insoleStatus_ = nullptr;
    QComboBox* insoleLength_ = nullptr;
    QPushButton* insoleGenerate_ = nullptr;
    QPushButton* insoleManualButton_ = nullptr;
    QPushButton* insoleClear_ = nullptr;
    QCheckBox* crownCircle_ = nullptr;
    SliderRow crownRow_;
    std::vector<SliderRow> helmetRows_;
    std::vector<SliderRow> legRows_;
    std::vector<SliderRow> insoleRows_;

    bool applyRunning_ = false;
    bool sideChoiceShown_ = false;
    bool loopClosed_ = false;
    bool openLineReady_ = false;
    bool lineConsumed_ = false;
    bool bandCutActive_ = false;
    bool markerToolActive_ = false;
    int trimLineKind_ = 0;
    bool trimLinePresent_ = false;
    bool insoleManual_ = false;
    bool circleCutSupported_ = false;
};

} // namespace fendral::ui
