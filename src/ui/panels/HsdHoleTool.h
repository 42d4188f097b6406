#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace fendral::ui {

class LengthSpinBox;

// The page of the helmet's ventilation-hole step: region drawing (toggle, finish, the list of
// finished regions with edit and delete), generate, apply and clear, and under "Advanced"
// the hole parameters. It keeps no hole state and computes nothing: the buttons emit requests
// and the wiring shows the handler's answers through the setters. The minimum radius never
// exceeds the maximum: each box's limit follows the other's value. Self-contained, so a
// second copy can serve as a tab of another page. GUI thread only.
class HsdHoleTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdHoleTool(QWidget* parent = nullptr);

    // Generate, apply and clear are enabled exactly when not busy.
    void setBusy(bool busy);
    // Cancel is shown, enabled, while a cut runs (one cancel request per run).
    void setCutRunning(bool running);
    // The parameters the helmet's hole step starts from (spiral layout); a shape or layout
    // whose item is missing leaves that selection as it is.
    void resetDefaults();
    // Lists count regions, marks editingIndex (-1 none) and makes it current; otherwise the
    // previously current row stays current when it still exists.
    void setRegionList(int count, int editingIndex);
    // Finish is possible only for a closed loop while region mode is on.
    void setRegionLoopState(bool closed);
    void setStatusText(const QString& text);
    // The status shown before a preview and after an undone apply. The helmet's text names
    // the ears among the edges the holes shrink near; other products' pages name only edges.
    void setReadyTextKey(const char* key);
    QString readyText() const;

    QPushButton* regionToggle() const { return regionToggle_; }
    QWidget* regionPanel() const { return regionPanel_; }
    QPushButton* finishRegionButton() const { return finishRegion_; }
    QListWidget* regionList() const { return regionList_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* deleteButton() const { return delete_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* cancelButton() const { return cancel_; }
    LengthSpinBox* minRadiusBox() const { return minRadius_; }
    LengthSpinBox* maxRadiusBox() const { return maxRadius_; }
    LengthSpinBox* falloffBox() const { return falloff_; }
    LengthSpinBox* bridgeGapBox() const { return bridgeGap_; }
    LengthSpinBox* borderOffsetBox() const { return borderOffset_; }
    QComboBox* shapeBox() const { return shape_; }
    QComboBox* patternBox() const { return pattern_; }
    QLabel* statusLabel() const { return status_; }
    QToolButton* advancedToggle() const { return advancedToggle_; }
    QWidget* advancedPanel() const { return advanced_; }

signals:
    void generateRequested(double minRadiusMm, double maxRadiusMm, double falloffMm, double bridgeGapMm,
                           double borderOffsetMm, int shapeSides, int patternMode);
    void applyRequested();
    void clearRequested();
    void cancelRequested();
    void regionModeToggled(bool on);
    void regionFinishRequested();
    void regionEditRequested(int index);
    void regionDeleteRequested(int index);

private:
    void buildLayout();
    void connectControls();
    void emitGenerate();
    void updateRegionPanelVisibility();
    void updateRegionButtons();

    QPushButton* regionToggle_ = nullptr;
    QWidget* regionPanel_ = nullptr;
    QPushButton* finishRegion_ = nullptr;
    QListWidget* regionList_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* generate_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    LengthSpinBox* minRadius_ = nullptr;
    LengthSpinBox* maxRadius_ = nullptr;
    LengthSpinBox* falloff_ = nullptr;
    LengthSpinBox* bridgeGap_ = nullptr;
    LengthSpinBox* borderOffset_ = nullptr;
    QComboBox* shape_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QLabel* status_ = nullptr;
    const char* readyTextKey_ = "hsd_hole_status_ready";
    QToolButton* advancedToggle_ = nullptr;
    QWidget* advanced_ = nullptr;
};

} // namespace fendral::ui
