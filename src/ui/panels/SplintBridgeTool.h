#pragma once

#include <QString>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace fendral::ui {

// The page of the splint bridge step: two rim pieces picked as three points in order (1-2 the
// first edge, 2-3 the second), the bridge's resolution (0 = automatic) and tangent strength,
// Preview, Apply and Clear. Preview and Apply are available once both edges are reported.
// GUI thread only.
class SplintBridgeTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintBridgeTool(QWidget* parent = nullptr);

    QPushButton* pickButton() const { return pick_; }
    QLabel* edgeStateLabel() const { return edgeState_; }
    QSpinBox* resolutionBox() const { return resolution_; }
    QDoubleSpinBox* leanBox() const { return lean_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* clearButton() const { return clear_; }
    QLabel* statusLabel() const { return status_; }

public slots:
    // slot < 0 clears both edges, 0 marks edge A, 1 or more edge B; bothReady is not used.
    void onSegmentSelected(int slot, bool bothReady);
    void onCompleted(bool success, const QString& statusText);

signals:
    void pickEdgesRequested();
    void previewRequested(int resolutionN, double leanStrength);
    void applyRequested(int resolutionN, double leanStrength);
    void clearRequested();

private:
    void refreshEdgeState();

    bool edgeASelected_ = false;
    bool edgeBSelected_ = false;
    QPushButton* pick_ = nullptr;
    QLabel* edgeState_ = nullptr;
    QSpinBox* resolution_ = nullptr;
    QDoubleSpinBox* lean_ = nullptr;
    QPushButton* preview_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace fendral::ui
