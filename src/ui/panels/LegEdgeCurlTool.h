#pragma once

#include "ui/panels/LegEdgeCurlPageStatus.h"

#include <QWidget>

#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QDoubleSpinBox;

namespace fendral::ui {

class LengthSpinBox;

// The leg edge curl page ("leg_edge_curl"): the segments of the picked open edges with their
// curl angle and strip width, the split mode, the advanced transition settings, the tool's
// surface-quality read-out with a clamp-to-safe action, Apply and Clear. It keeps no model of
// its own: every user change is emitted, and the page redraws itself from each status the tool
// reports (no signal goes out while it does). GUI thread only.
class LegEdgeCurlTool : public QWidget {
    Q_OBJECT
public:
    explicit LegEdgeCurlTool(QWidget* parent = nullptr);
    ~LegEdgeCurlTool() override;

    void updateFromStatus(const LegEdgeCurlPageStatus& status);
    void setPickedEdgeCount(int count);
    void showNoOpenEdge();
    // The curl was taken into the history: says so, with the folded triangles and the
    // tearing the kept surface still has.
    void showApplied();

    struct SegmentRow {
        QFrame* frame = nullptr;
        QLabel* swatch = nullptr;
        QPushButton* title = nullptr;
        QPushButton* remove = nullptr;
        QSlider* angleSlider = nullptr;
        QDoubleSpinBox* angleBox = nullptr;
        LengthSpinBox* bandBox = nullptr;
        int loop = 0;
        int index = 0;
        int ordinal = 0;
    };

    // The controls, for the binder's tests and the page's own.
    const std::vector<SegmentRow>& rows() const { return rows_; }
    QLabel* hintLabel() const { return hint_; }
    QLabel* qualityLabel() const { return quality_; }
    QPushButton* splitButton() const { return split_; }
    QWidget* splitPanel() const { return splitPanel_; }
    QPushButton* splitDoneButton() const { return splitDone_; }
    QPushButton* clampButton() const { return clamp_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    LengthSpinBox* taperBox() const { return taper_; }
    QSlider* arcFocusSlider() const { return arcFocus_; }
    QSlider* arcPeakSlider() const { return arcPeak_; }
    QLabel* arcFocusCaption() const { return arcFocusCaption_; }

    // The row colour for an ordinal (a negative one takes the first).
    static QColor rowColour(int ordinal);

signals:
    void segmentAngleChanged(int loop, int index, double deg);
    void segmentBandChanged(int loop, int index, double mm);
    void segmentActivated(int loop, int index);
    void segmentRemoved(int loop, int index);
    void splitModeRequested();
    void splitCommitRequested();
    void splitCancelRequested();
    void taperChanged(double mm);
    void arcFocusChanged(double focus);
    void arcPeakChanged(double peak);
    void applyRequested();
    void clearRequested();

private:
    void buildUi();
    void connectSignals();
    void rebuildSegmentRows(const std::vector<LegEdgeSegmentState>& segments, int loopCount);
    void fillSegmentRow(SegmentRow& row, const LegEdgeSegmentState& segment, int loopCount, bool multi);
    void setApplyState(bool canApply, bool problem);
    // Apply asks first when the curl folds or tears the surface (No by default).
    void confirmApply();
    // The folded triangles and the tearing of the last status, one line each; empty when clean.
    QString surfaceProblems() const;
    void updateArcFocusLabel(int value);
    void updateArcPeakLabel(int value);
    void fitSegmentsArea();
    void updateSplitControls(const LegEdgeCurlPageStatus& status);
    void clampActiveSegmentToSafe();
    void setCallout(QLabel* label, const char* kind);
    QLabel* addCaption(QVBoxLayout* layout, const char* key, QWidget* parent);

    QLabel* hint_ = nullptr;
    QLabel* segmentsCaption_ = nullptr;
    QPushButton* split_ = nullptr;
    QWidget* splitPanel_ = nullptr;
    QLabel* splitHint_ = nullptr;
    QPushButton* splitDone_ = nullptr;
    QPushButton* splitCancel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsContent_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<SegmentRow> rows_;
    QLabel* quality_ = nullptr;
    QPushButton* clamp_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* clear_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advanced_ = nullptr;
    QLabel* taperCaption_ = nullptr;
    LengthSpinBox* taper_ = nullptr;
    QLabel* arcFocusCaption_ = nullptr;
    QSlider* arcFocus_ = nullptr;
    QLabel* arcPeakCaption_ = nullptr;
    QSlider* arcPeak_ = nullptr;
    std::shared_ptr<const LegEdgeCurlPageStatus> lastStatus_;
    QString arcFocusCaptionText_;
    QString arcPeakCaptionText_;
    bool updating_ = false;
    double safeAngleDeg_ = 0.0;
    int activeLoop_ = -1;
    int activeIndex_ = -1;
};

} // namespace fendral::ui
