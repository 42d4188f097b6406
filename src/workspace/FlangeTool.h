#pragma once

#include "workspace/FlangeProfileConfig.h"
#include "workspace/piechart/EdgeRegion.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace fendral::ui {
class CurveEditorWidget;
} // namespace fendral::ui

namespace fendral::workspace {

class PieChartRegionSelector;

// One parameter row of the flange page: a label, a slider of `steps` positions over
// [minimum, maximum] and a number box, kept in step with each other.
struct FlangeSliderRow {
    QLabel* label = nullptr;
    QSlider* slider = nullptr;
    QDoubleSpinBox* spin = nullptr;
    double minimum = 0.0;
    double maximum = 1.0;
    int steps = 100;
    const char* labelKey = nullptr;

    // round(clamp((v - min) / (max - min), 0, 1) * steps); 0 for an empty range.
    int sliderPositionFor(double value) const;
    double valueAt(int position) const;
    // Clamps and shows the value on both widgets without emitting.
    void setValue(double value);
};

// The page of the flange step: select the open edge, divide it into angular regions on the
// pie chart, give each region its own flange parameters, colour and bending profile, and
// apply. Computes no geometry: it emits requests, and the binder reads regions() and
// flangeParams() on regionChanged, which comes once per 40 ms of quiet however fast the
// regions change. GUI thread only.
class FlangeTool : public QWidget {
    Q_OBJECT
public:
    enum Row { Flare = 0, Curve, Extension, Wall, Chamfer, RowCount };
    static constexpr int kDebounceMs = 40;

    explicit FlangeTool(QWidget* parent = nullptr);

    std::vector<EdgeRegion> regions() const;
    // The profile settings; while the curve, extension or chamfer slider is held, the copy
    // asks for at most 8 profile segments so the preview can follow the drag.
    FlangeProfileConfig flangeParams() const;
    void setDarkMode(bool dark);

    PieChartRegionSelector* pieChart() const { return pieChart_; }
    ui::CurveEditorWidget* curveEditor() const { return curveEditor_; }
    const FlangeSliderRow& row(Row which) const { return rows_[which]; }
    QPushButton* selectEdgesButton() const { return selectEdges_; }
    QPushButton* addRegionButton() const { return addRegion_; }
    QPushButton* deleteRegionButton() const { return deleteRegion_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* colourButton() const { return colourButton_; }
    QCheckBox* fillTransitionBox() const { return fillTransition_; }
    QFrame* regionEditor() const { return regionEditor_; }
    QLabel* noSelectionHint() const { return noSelectionHint_; }

signals:
    void selectEdgesRequested();
    void applyFlangeRequested();
    void regionChanged();

public slots:
    void onSelectEdgesClicked();
    void onAddRegion();
    void onDeleteSelectedRegion();
    void onChangeSelectedRegionColor();
    void onPieChartRegionsChanged();
    void onPieChartRegionSelected(int index);
    void onBendingCurveChanged();
    void onResetBendingCurve();

private:
    void setupUi();
    void connectSignals();
    void createSliderRow(Row which, const char* labelKey, double minimum, double maximum, double step, int decimals,
                         int steps, bool length, double start);
    void connectSliderRow(FlangeSliderRow& row);
    void applyControlsToRegion();
    void loadRegionIntoControls();
    void refreshSelectionUi();
    void updateColorButton();
    void relabelLengths();
    bool hasValidSelection() const;
    EdgeRegion newRegion(int red, int green, int blue) const;

    std::array<FlangeSliderRow, RowCount> rows_{};
    QPushButton* selectEdges_ = nullptr;
    QLabel* sectionLabel_ = nullptr;
    PieChartRegionSelector* pieChart_ = nullptr;
    QPushButton* addRegion_ = nullptr;
    QPushButton* deleteRegion_ = nullptr;
    QFrame* regionEditor_ = nullptr;
    QLabel* regionTitle_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QCheckBox* fillTransition_ = nullptr;
    ui::CurveEditorWidget* curveEditor_ = nullptr;
    QPushButton* resetCurve_ = nullptr;
    QLabel* noSelectionHint_ = nullptr;
    QPushButton* apply_ = nullptr;
    QTimer* debounce_ = nullptr;
    FlangeProfileConfig config_;
    bool dark_ = false;
    bool edgesSelected_ = false;
    int paletteIndex_ = 1;
    bool updating_ = false;
};

} // namespace fendral::workspace
