#pragma once

#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

#include "ui/panels/CranialCuttingPlaneControls.h"

namespace fendral::ui {

class CranialSymmetryControls;
class SliceContourView;

// The side panel of the helmet design's cranial step: the scan's CVAI and cephalic index,
// the helmet target's sliders (target CVAI, target CI, growth allowance) with a live preview
// 140 ms after the last change, bump regions, build and confirm, the pressure/gap colouring
// sanding the head towards its mirror image (weights, auto-fill, commit, reset)
// and a top-down section of the scan and the helmet's inner line at a height the user drags.
// It holds no design logic: every action leaves as a signal, and the wiring shows the
// handlers' answers through the setters. Styled from a light and a dark palette of its own.
// GUI thread only.
class CrossSectionPanel : public QWidget {
    Q_OBJECT
public:
    // One curve of a section: kind 1 the scan (measured), 90 the helmet's inner surface, 0 and
    // -2 not drawn, anything else a dashed reference; points in millimetres, read as closed.
    struct SectionCurve {
        int kind = 0;
        QVector<QPointF> points;
    };

    struct SectionMeasure {
        double perimeterMm = 0.0;
        double widthMm = 0.0;
        double depthMm = 0.0;
    };

    explicit CrossSectionPanel(QWidget* parent = nullptr);

    // Perimeter (the closing segment included) through the points, passing over those closer
    // than 2 mm to the last one counted; x extent and y extent; all 0 below 2 points.
    static SectionMeasure measureSection(const QVector<QPointF>& points);

    void setDarkMode(bool dark);
    void setBusy(bool busy);
    void setStatusText(const QString& text);
    void setCommitTargetEnabled(bool enabled);
    // text is already translated; percent is clamped for the bar only.
    void setPrepProgress(int percent, const QString& text, bool done, bool ok);
    void setBumpFinishEnabled(bool enabled);
    void setBumpRegionList(int count, int editingIndex);
    void setClearanceLegend(bool valid, double pressMm, double gapMm);
    // Shows the measures with their severity and seeds the target sliders from them (never
    // above the measured CVAI) unless the user has dragged them or a build is running.
    void setScanMetrics(double cvaiPct, double ciPct, bool valid);
    // The scan's left and right half volumes (cm3, shown in the current unit) and how far
    // they differ in percent of the whole; "—" when not valid.
    void setVolumeHalves(double leftCm3, double rightCm3, double asymmetryPct, bool valid);
    // The deformity group the clinician confirmed (0 normal, 1 asymmetric, 2 head ratio,
    // 3 both, 4 local; below 0 none): which of the two corrections the target sliders are
    // seeded with. A group not correcting asymmetry seeds the target CVAI at the measured
    // value, one not correcting the ratio the target CI at the measured index. Choosing a
    // group seeds both sliders again, from the last valid measures when there are any.
    void setCorrectionGroup(int group);
    int correctionGroup() const { return correctionGroup_; }
    // Axis 2 is the horizontal section, 3 + i cutting plane i; the kind-1 curve is measured.
    // Axes 0 and 1 have no view.
    void setSectionContours(int axis, const QVector<SectionCurve>& curves);
    // The cutting planes as the slice handler last published them, and the starting angles
    // of the one just added.
    void setCuttingPlanes(const QVector<CranialCuttingPlaneControls::Plane>& planes);
    void setNewCuttingPlaneAngles(int index, double tiltDeg, double azimuthDeg);
    // Current, lowest and highest plane position per axis, millimetres.
    void setSliceState(double current0, double min0, double max0, double current1, double min1, double max1,
                       double current2, double min2, double max2);
    // The target CVAI slider's value in percent.
    double targetCvaiPct() const;

    // State and widgets, for the wiring and tests.
    bool darkMode() const { return darkMode_; }
    bool busy() const { return busy_; }
    bool prepReady() const { return prepReady_; }
    bool prepFailed() const { return prepFailed_; }
    int cvaiLevel() const { return cvaiLevel_; }
    int ciLevel() const { return ciLevel_; }
    bool metricsSuspect() const { return metricsSuspect_; }
    SectionMeasure sectionMeasure() const { return section_; }
    QLabel* cvaiValueLabel() const { return cvaiValue_; }
    QLabel* ciValueLabel() const { return ciValue_; }
    QLabel* volumeHalvesLabel() const { return volumeHalves_; }
    QLabel* scanHintLabel() const { return scanHint_; }
    QLabel* prepLabel() const { return prepLabel_; }
    QProgressBar* prepBar() const { return prepBar_; }
    QSlider* targetCvaiSlider() const { return targetCvai_; }
    QSlider* targetCiSlider() const { return targetCi_; }
    QSlider* growthSlider() const { return growth_; }
    QLabel* targetCvaiValueLabel() const { return targetCvaiValue_; }
    QLabel* targetCiValueLabel() const { return targetCiValue_; }
    QLabel* growthValueLabel() const { return growthValue_; }
    QPushButton* drawRegionButton() const { return drawRegion_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* finishButton() const { return finish_; }
    QListWidget* regionList() const { return regionList_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* deleteButton() const { return delete_; }
    QWidget* regionBox() const { return regionBox_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* commitButton() const { return commit_; }
    QCheckBox* clearanceCheck() const { return clearanceCheck_; }
    QWidget* legendBox() const { return legendBox_; }
    QFrame* gradientBar() const { return gradientBar_; }
    QLabel* pressureLabel() const { return pressureLabel_; }
    QLabel* gapLabel() const { return gapLabel_; }
    QLabel* statusLabel() const { return status_; }
    SliceContourView* sectionView() const { return sectionViews_[2]; }
    QSlider* heightSlider() const { return heightSlider_; }
    QLabel* circumferenceLabel() const { return circumference_; }
    QLabel* widthLabel() const { return width_; }
    QLabel* depthLabel() const { return depth_; }
    QTimer* previewTimer() const { return previewTimer_; }
    CranialSymmetryControls* symmetryControls() const { return symmetry_; }
    CranialCuttingPlaneControls* cuttingPlaneControls() const { return cutting_; }

signals:
    void commitTargetRequested();
    void applyTargetRequested(double sym, double ratio, double local, double targetCiPct, double targetCvaiPct,
                              double shellOffsetMm, bool live);
    void bumpRegionModeToggled(bool on);
    void bumpRegionFinishRequested();
    void bumpRegionEditRequested(int index);
    void bumpRegionDeleteRequested(int index);
    void bumpRegionsClearRequested();
    void clearanceMapToggled(bool on);
    void planePositionChanged(int axis, double pos);
    // The symmetry block's controls (weights in 0..1).
    void shapeParamsChanged(double sym, double ratio, double local);
    void symmetryAutoFillRequested();
    void symmetryCommitRequested();
    void symmetryResetRequested();
    void symmetryToggled(bool on);
    void recaptureSymmetryRequested();
    void addCuttingPlaneRequested();
    void removeCuttingPlaneRequested(int index);
    void cuttingAngleChanged(int index, double tilt, double azimuth);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildScanBlock(class QVBoxLayout* content);
    void buildTargetBlock(class QVBoxLayout* content);
    void buildSectionBlock(class QVBoxLayout* content);
    void buildSymmetryBlock(class QVBoxLayout* content);
    void buildCuttingBlock(class QVBoxLayout* content);
    QSlider* addSliderRow(class QGridLayout* grid, int row, const char* nameKey, const char* tipKey, int minimum,
                          int maximum, int value, const char* tutorialId, QLabel** valueLabel);
    void onApplyClicked();
    void onCommitClicked();
    void onDrawRegionToggled(bool on);
    void onTargetSliderChanged();
    void seedTargets(double cvaiPct, double ciPct);
    void emitPreview();
    void onHeightChanged(int value);
    void onUnitChanged();
    void updateApplyButton();
    void updateRegionButtons();
    void updateGrowthLabel();
    void setSectionMetrics(double perimeterMm, double widthMm, double depthMm);
    void applyTheme();
    void restyleReadouts();
    double readTargetCi() const;
    double readShellOffset() const;

    bool darkMode_ = false;
    bool busy_ = false;
    bool prepReady_ = false;
    bool prepFailed_ = false;
    bool cvaiTouched_ = false;
    bool ciTouched_ = false;
    int correctionGroup_ = -1;
    bool hasMetrics_ = false;
    double metricsCvai_ = 0.0;
    double metricsCi_ = 0.0;
    bool statusShowsDisabledReason_ = false;
    int cvaiLevel_ = 0;
    int ciLevel_ = 0;
    bool metricsSuspect_ = false;
    bool legendValid_ = false;
    double pressMm_ = 0.0;
    double gapMm_ = 0.0;
    bool sectionValid_ = false;
    SectionMeasure section_;
    bool sliceValid_ = false;
    std::array<double, 9> slice_{};

    QLabel* prepLabel_ = nullptr;
    QProgressBar* prepBar_ = nullptr;
    QLabel* cvaiValue_ = nullptr;
    QLabel* ciValue_ = nullptr;
    QLabel* volumeHalves_ = nullptr;
    QLabel* scanHint_ = nullptr;
    QSlider* targetCvai_ = nullptr;
    QSlider* targetCi_ = nullptr;
    QSlider* growth_ = nullptr;
    QLabel* targetCvaiValue_ = nullptr;
    QLabel* targetCiValue_ = nullptr;
    QLabel* growthValue_ = nullptr;
    QPushButton* drawRegion_ = nullptr;
    QPushButton* clear_ = nullptr;
    QWidget* regionBox_ = nullptr;
    QPushButton* finish_ = nullptr;
    QListWidget* regionList_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* commit_ = nullptr;
    QCheckBox* clearanceCheck_ = nullptr;
    QWidget* legendBox_ = nullptr;
    QFrame* gradientBar_ = nullptr;
    QLabel* pressureLabel_ = nullptr;
    QLabel* gapLabel_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<SliceContourView*, 3> sectionViews_{};
    QSlider* heightSlider_ = nullptr;
    QLabel* circumference_ = nullptr;
    QLabel* width_ = nullptr;
    QLabel* depth_ = nullptr;
    QTimer* previewTimer_ = nullptr;
    CranialSymmetryControls* symmetry_ = nullptr;
    CranialCuttingPlaneControls* cutting_ = nullptr;
};

} // namespace fendral::ui
