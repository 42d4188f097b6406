/*
 * Declares a page that turns clicks and value edits into Qt signals and takes results back through
 * public setters, so it needs no pointer to the code that computes the mould. Its state is two
 * mode flags, a layout number and raw pointers to its child widgets. The accessors hand those same
 * pointers out, so outside code and the page's private methods work on the same widgets.
 */
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

// Forward declarations are enough because the class only stores and returns pointers. Code that
// calls a method on a returned widget has to include that widget's own header.
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QDoubleSpinBox;
class QVBoxLayout;

namespace fendral::ui {

// Declared inside the namespace because the type is fendral::ui::LengthSpinBox. At global scope
// the line would name a different type, and the pointers would no longer match.
class LengthSpinBox;

// The mould page: an automatic trim line from anatomical landmarks (AFO types, or one
// reference point on a leg) or a closed region drawn by hand, the raised side, depth,
// transition band and smoothing (and the leg line's shape), Apply, then Confirm or Back to
// Drawing. Three modes: editing, busy (computing) and preview. Emits only; the setters show
// the mould handler's answers. GUI thread only.
class MoldTool : public QWidget {
    Q_OBJECT
public:
    explicit MoldTool(QWidget* parent = nullptr);

    void setBusy(bool busy, const QString& text);
    void setApplyEnabled(bool enabled);
    void setPreviewControlsVisible(bool visible);
    // 1: the leg line's layout; anything else the AFO's.
    void setTrimLineKind(int legMode);
    // canGenerate is an argument of its own, so the caller states it beside the two counts instead
    // of leaving it to be inferred from them.
    void setTrimLineReady(const QString& status, int picked, int required, bool canGenerate);

    // The accessors pass on no ownership. A caller must not delete what it gets, since the page
    // goes on using the same pointer.
    QPushButton* autoHeader() const { return autoHeader_; }
    QPushButton* manualHeader() const { return manualHeader_; }
    QPushButton* advancedHeader() const { return advancedHeader_; }
    QWidget* autoSection() const { return autoSection_; }
    QWidget* manualSection() const { return manualSection_; }
    QWidget* advancedSection() const { return advancedSection_; }
    QWidget* afoTypeRow() const { return afoTypeRow_; }
    QComboBox* afoTypeCombo() const { return afoType_; }
    QPushButton* pickButton() const { return pick_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* activateButton() const { return activate_; }
    QPushButton* sideAButton() const { return sideA_; }
    QPushButton* sideBButton() const { return sideB_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* backButton() const { return back_; }
    LengthSpinBox* depthBox() const { return depth_; }
    LengthSpinBox* bandBox() const { return band_; }
    QSpinBox* smoothingBox() const { return smoothing_; }
    QWidget* legShapeGroup() const { return legShape_; }
    QWidget* previewPanel() const { return previewPanel_; }
    QWidget* computingPanel() const { return computingPanel_; }
    QLabel* pointsLabel() const { return points_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* trimHintLabel() const { return trimHint_; }
    bool busy() const { return busy_; }

signals:
    void activateRequested();
    // The values travel together, so a receiver gets a whole set on each emit: two lengths in
    // millimetres and a whole number of passes.
    void paramsChanged(double depthMm, double bandMm, int smoothingPasses);
    void applyRequested();
    void clearRequested();
    void regionSideToggled(bool otherSide);
    void confirmRequested();
    void backToSplineRequested();
    void trimTypeChanged(int index);
    void trimPickRefRequested();
    void trimGenerateRequested();
    // The list carries no names, so the position of a value is its only label. Sender and receiver
    // must agree on the order and change together.
    void trimParamsChanged(QList<double> values);
    void trimUndoRefRequested();
    void trimRedoRefRequested();

private:
    QPushButton* sectionHeader(const char* key, bool checked);
    void buildUi();
    void buildAutomaticSection(QVBoxLayout* layout);
    void buildManualSection(QVBoxLayout* layout);
    void buildSideRowAndActions(QVBoxLayout* layout);
    void buildAdvancedSection(QVBoxLayout* layout);
    void buildPreviewAndComputingPanels(QVBoxLayout* layout);
    void connectSignals();
    void refreshMode();
    void refreshHeader(QPushButton* header, const char* key);
    void emitParams();
    void emitTrimParams();
    void confirmClear();

    // With both flags false the page is in the editing mode, which is therefore the starting one.
    bool busy_ = false;
    bool previewControlsVisible_ = false;
    // 0 is not 1, so the starting layout is the AFO's.
    int legMode_ = 0;

    QPushButton* autoHeader_ = nullptr;
    QPushButton* manualHeader_ = nullptr;
    QPushButton* advancedHeader_ = nullptr;
    QWidget* autoSection_ = nullptr;
    QWidget* manualSection_ = nullptr;
    QWidget* advancedSection_ = nullptr;
    QLabel* trimHint_ = nullptr;
    QWidget* afoTypeRow_ = nullptr;
    QComboBox* afoType_ = nullptr;
    QPushButton* pick_ = nullptr;
    QLabel* points_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* activate_ = nullptr;
    QWidget* sideRow_ = nullptr;
    QPushButton* sideA_ = nullptr;
    QPushButton* sideB_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* apply_ = nullptr;
    LengthSpinBox* depth_ = nullptr;
    LengthSpinBox* band_ = nullptr;
    QSpinBox* smoothing_ = nullptr;
    QWidget* legShape_ = nullptr;
    // Unlike depth_, band_ and smoothing_, the leg line's boxes have no accessor of their own.
    QDoubleSpinBox* legOffset_ = nullptr;
    // The empty braces set all four pointers to null. Without them the elements would start with
    // indeterminate values.
    std::array<LengthSpinBox*, 4> legLengths_{};
    QSpinBox* legSmooth_ = nullptr;
    QWidget* previewPanel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* back_ = nullptr;
    QWidget* computingPanel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui
