#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace fendral::ui {

class LengthSpinBox;

// The shape of a brush's falloff (weight from the centre out to the edge), drawn from its peak
// width x1, end point x2 and transition hardness k. GUI thread only.
class SculptFalloffCanvas : public QWidget {
    Q_OBJECT
public:
    explicit SculptFalloffCanvas(QWidget* parent = nullptr);

    void setFalloff(double x1, double x2, double k);
    double x1() const { return x1_; }
    double x2() const { return x2_; }
    double k() const { return k_; }

    // The drawn weight at distance d (0 centre, 1 edge) from the brush centre.
    static double weightAt(double d, double x1, double x2, double k);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double x1_ = 0.0;
    double x2_ = 1.0;
    double k_ = 1.0;
};

// The page of the sculpt step: a numbered list of brushes, the active brush's type (Raise,
// Carve, Smooth), size, strength and falloff, the strokes applied so far with an undo of the
// last one, and an optional switch to region selection. It holds no brush and no sculpting
// logic: every change leaves as a signal, and the mesh editing controller answers through
// addBrushItem, removeBrushItem, selectBrushRow and showBrushSettings. GUI thread only.
class SculptTool : public QWidget {
    Q_OBJECT
public:
    explicit SculptTool(QWidget* parent = nullptr);

    void addBrushItem(int brushIndex, const QColor& colour);
    void removeBrushItem(int row);
    void selectBrushRow(int row);
    // Loads a brush's stored parameters without emitting anything; only for the active brush.
    void showBrushSettings(int brushIndex, int type, int size, double strength, const QColor& colour,
                           float transitionMultiplier, int smoothingPasses, double x1, double x2, double k);
    void setExtendedControlsVisible(bool visible);
    // One applied stroke, described by the controls as they are now. Strokes taken back
    // earlier (kept for a redo) are forgotten: a new stroke ends their redo.
    void appendStrokeHistoryEntry();
    // Shows the first liveStrokes strokes: later entries are kept aside while their strokes
    // are undone and come back, in order, when the strokes are redone.
    void showLiveStrokes(int liveStrokes);
    // When the history follows the commands, the undo button only asks; the answer (or a
    // refusal) comes back through showLiveStrokes. Otherwise the button drops the entry.
    void setFollowsCommandHistory(bool follows) { followsCommandHistory_ = follows; }
    // Shown entries and those kept aside for a redo.
    int strokeEntryCount() const;

    int activeBrushIndex() const { return activeBrush_; }
    QColor brushColour() const { return brushColour_; }
    bool advancedExpanded() const { return advancedExpanded_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

signals:
    void sculptActivateRequested();
    void applySculptRequested();
    void undoLastStrokeRequested();
    void sculptSizeChanged(int brushIndex, int newSize);
    void sculptStrengthChanged(int brushIndex, double newStrength);
    void sculptTypeChanged(int brushIndex, int type);
    void brushColorChanged(int brushIndex, int r, int g, int b);
    void transitionMultiplierChanged(int brushIndex, double multiplier);
    void smoothingPassesChanged(int brushIndex, int passes);
    void addBrushRequested();
    void removeBrushRequested(int brushIndex);
    void activeBrushChanged(int brushIndex);
    void requestBrushSettings(int brushIndex);
    void parametricFalloffChanged(int brushIndex, double x1, double x2, double k);
    void regionSelectModeActivated();
    void paintModeActivated();
    void regionConfirmRequested();
    void regionClearRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void connectControls();
    QWidget* buildModeSwitch();
    QGroupBox* buildRegionGroup();
    QWidget* buildPaintSection();
    void buildStageHints(QVBoxLayout* layout);
    void buildBrushList(QVBoxLayout* layout);
    void buildBrushTypeSwitch(QVBoxLayout* layout);
    void buildSizeAndStrengthRows(QVBoxLayout* layout);
    void buildStrokeHistory(QVBoxLayout* layout);
    void buildTips(QVBoxLayout* layout);
    QGroupBox* buildAdvancedGroup();
    void buildHiddenControls();
    QToolButton* makeSectionToggle(const QString& text);

    void onTypeChanged(int type);
    void onStrengthSlider(int value);
    void onStrengthSpin(double value);
    void onPeakWidthSpin(double value);
    void onEndPointSpin(double value);
    void onHardnessSpin(double value);
    void onBrushRowChanged(int row);
    void onBrushDoubleClicked(int row);
    void onUndoClicked();
    void onClearHistoryClicked();
    void onModeChanged(int tab);
    void pickColour();
    void setBrushColour(const QColor& colour);

    void emitParametricFalloff();
    void syncFalloffCanvas();
    void refreshActiveBrushItem();
    void updateHistoryControls();
    void updateStageHint();
    void fitBrushListHeight();
    void relayoutPanel();
    void setFalloffTitle(int row);
    QString typeName(int type) const;

    int activeBrush_ = 0;
    QColor brushColour_{255, 0, 0};
    // Entries of undone strokes, the most recently undone last.
    QStringList undoneStrokeEntries_;
    bool advancedExpanded_ = false;
    bool followsCommandHistory_ = false;

    QScrollArea* scrollArea_ = nullptr;
    QWidget* scrollContent_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* modeContainer_ = nullptr;
    QTabBar* modeTabs_ = nullptr;
    QGroupBox* regionGroup_ = nullptr;
    QWidget* paintSection_ = nullptr;
    QLabel* stageHint_ = nullptr;
    QToolButton* addBrushButton_ = nullptr;
    QToolButton* removeBrushButton_ = nullptr;
    QListWidget* brushList_ = nullptr;
    QTabBar* typeTabs_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QSpinBox* sizeSpin_ = nullptr;
    QLabel* strengthCaption_ = nullptr;
    QSlider* strengthSlider_ = nullptr;
    LengthSpinBox* strengthSpin_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QToolButton* historyToggle_ = nullptr;
    QListWidget* historyList_ = nullptr;
    QToolButton* advancedToggle_ = nullptr;
    QGroupBox* advancedGroup_ = nullptr;
    QLabel* falloffTitle_ = nullptr;
    QSlider* peakWidthSlider_ = nullptr;
    QDoubleSpinBox* peakWidthSpin_ = nullptr;
    QSlider* endPointSlider_ = nullptr;
    QDoubleSpinBox* endPointSpin_ = nullptr;
    QSlider* hardnessSlider_ = nullptr;
    QDoubleSpinBox* hardnessSpin_ = nullptr;
    SculptFalloffCanvas* falloffCanvas_ = nullptr;
    QToolButton* tipsToggle_ = nullptr;
    QLabel* tipsLabel_ = nullptr;
    QLabel* colourSwatch_ = nullptr;
    QDoubleSpinBox* innerCoreSpin_ = nullptr;
    QSpinBox* passesSpin_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

} // namespace fendral::ui
