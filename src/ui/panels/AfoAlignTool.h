#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace fendral::ui {

// The foot alignment page: pick the first and fifth metatarsal heads and the heel, align the
// plantar plane through them onto the horizontal plane, fine-tune with the rotation gizmo.
// Emits only; at most one pick button is checked, the one whose point is being placed.
// GUI thread only.
class AfoAlignTool : public QWidget {
    Q_OBJECT
public:
    explicit AfoAlignTool(QWidget* parent = nullptr);

    void clearPointSelection();
    // 0 first metatarsal, 1 fifth metatarsal, 2 heel; anything else checks none.
    void selectPendingPoint(int index);
    void showPointsPicked(int picked, int total, bool alignAllowed, const QString& note);
    // Checks exactly this pick button; null unchecks all three.
    void setCheckedPointButton(QPushButton* button);

    QPushButton* firstMetatarsalButton() const { return firstMetatarsal_; }
    QPushButton* fifthMetatarsalButton() const { return fifthMetatarsal_; }
    QPushButton* heelButton() const { return heel_; }
    QPushButton* alignButton() const { return align_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* openGizmoButton() const { return openGizmo_; }
    QPushButton* gizmoFinishButton() const { return gizmoFinish_; }
    QLabel* pointsLabel() const { return pointsLabel_; }

signals:
    void pickFirstMetatarsalRequested();
    void pickFifthMetatarsalRequested();
    void pickHeelRequested();
    void alignRequested();
    void clearRequested();
    void gizmoActivateRequested();
    void gizmoApplyRequested();

private:
    void buildUi();
    void connectSignals();

    QPushButton* firstMetatarsal_ = nullptr;
    QPushButton* fifthMetatarsal_ = nullptr;
    QPushButton* heel_ = nullptr;
    QPushButton* align_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* openGizmo_ = nullptr;
    QPushButton* gizmoFinish_ = nullptr;
    QLabel* pointsLabel_ = nullptr;
};

} // namespace fendral::ui
