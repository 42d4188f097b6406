#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace fendral::ui {

// The insole alignment page: foot side, nine landmark chips (heel and the two metatarsal
// heads required, six optional), align, clear, the rearfoot angle with its live preview,
// the 180 degree flip and the fine-tuning gizmo. Emits intents only; the setters show the
// landmark handler's state and never emit. Landmarks: 0 heel, 1 first metatarsal head,
// 2 fifth metatarsal head, 3 posterior heel, 4 navicular, 5 fifth metatarsal styloid,
// 6 longest toe tip, 7 medial and 8 lateral malleolus. Side: 0 right, 1 left.
// Rearfoot angle in degrees, + varus, - valgus, -15..15. GUI thread only.
class InsolesAlignTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesAlignTool(QWidget* parent = nullptr);

    void setLandmarkProgress(int placed, int total, bool canAlign, const QString& status);
    void setLandmarkPlaced(int id, bool placed);
    void setActiveLandmark(int id);
    void clearActiveLandmark();
    void setFineTuneVisible(bool visible);
    void setFineTuneValue(double degrees);

    QToolButton* chip(int id) const { return chips_.value(id, nullptr); }
    QPushButton* alignButton() const { return align_; }
    QToolButton* clearButton() const { return clear_; }
    QToolButton* optionalToggle() const { return optionalToggle_; }
    QWidget* optionalBox() const { return optionalBox_; }
    QWidget* rearfootSection() const { return rearfootSection_; }
    QSlider* rearfootSlider() const { return slider_; }
    QDoubleSpinBox* rearfootSpinBox() const { return spin_; }
    QToolButton* resetButton() const { return reset_; }
    QPushButton* applyAngleButton() const { return applyAngle_; }
    QPushButton* flipButton() const { return flip_; }
    QPushButton* fineTuneButton() const { return fineTune_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* countLabel() const { return count_; }
    QLabel* angleLabel() const { return angleLabel_; }
    QButtonGroup* sideGroup() const { return sideGroup_; }

signals:
    void footSideChanged(int side);
    void pickLandmarkRequested(int which);
    void optionalLandmarksToggled(bool open);
    void alignRequested();
    void clearRequested();
    void rearfootAngleChanged(double degrees);
    void rearfootAngleApplyRequested(double degrees);
    void flipRequested();
    void gizmoActivateRequested();
    void gizmoApplyRequested();

private:
    void buildUi();
    void buildFootSideRow(QVBoxLayout* layout);
    void buildLandmarkChips(QVBoxLayout* layout);
    void buildAlignActions(QVBoxLayout* layout);
    void buildRearfootSection(QVBoxLayout* layout);
    void connectSignals();
    QToolButton* makeChip(int id);
    void redrawDot(QToolButton* chip);
    void updateAngleLabel(double degrees);
    void uncheckChips();

    int footSide_ = 0;
    QMap<int, QToolButton*> chips_;
    QButtonGroup* sideGroup_ = nullptr;
    QToolButton* optionalToggle_ = nullptr;
    QWidget* optionalBox_ = nullptr;
    QPushButton* align_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* rearfootSection_ = nullptr;
    QLabel* angleLabel_ = nullptr;
    QSlider* slider_ = nullptr;
    QDoubleSpinBox* spin_ = nullptr;
    QToolButton* reset_ = nullptr;
    QPushButton* applyAngle_ = nullptr;
    QPushButton* flip_ = nullptr;
    QPushButton* fineTune_ = nullptr;
};

} // namespace fendral::ui
