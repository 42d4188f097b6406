#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QTimer;

namespace fendral::viewport {

class IGizmoAngleTarget;

// The small floating field over the 3D view in which the user types the angle of the
// gizmo axis being worked on. It follows the registry's active target: shows the active
// axis in its colour with the current angle, sits above the gizmo's anchor (polled every
// 60 ms, so it stays there while the camera moves), previews typed values 80 ms after the
// last key, applies them on Return or focus loss and restores the start angle on Escape.
// GUI thread only.
class GizmoAngleInputBox : public QWidget {
    Q_OBJECT
public:
    explicit GizmoAngleInputBox(QWidget* parent = nullptr);
    ~GizmoAngleInputBox() override;

    void setDarkMode(bool dark);
    bool darkMode() const { return darkMode_; }

    IGizmoAngleTarget* target() const { return target_; }
    int axis() const { return axis_; }
    bool editing() const { return editing_; }
    QLabel* axisLabel() const { return axisLabel_; }
    QLineEdit* valueEdit() const { return valueEdit_; }
    QLabel* unitLabel() const { return unitLabel_; }
    QTimer* previewTimer() const { return previewTimer_; }

    // Runs one poll now (the timer does it every 60 ms).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTheme();
    void onTargetChanged(IGizmoAngleTarget* target);
    void beginEdit();
    void preview();
    void commit();
    void cancel();
    void placeOverAnchor();
    double fieldValue(int axis) const;

    IGizmoAngleTarget* target_ = nullptr;
    std::int32_t listenerId_ = -1;
    QLabel* axisLabel_ = nullptr;
    QLineEdit* valueEdit_ = nullptr;
    QLabel* unitLabel_ = nullptr;
    bool darkMode_ = true;
    QString labelColor_;
    int axis_ = -1;
    double editStartValue_ = 0.0;
    double minimum_ = -360.0;
    double maximum_ = 360.0;
    bool editing_ = false;
    QTimer* pollTimer_ = nullptr;
    QTimer* previewTimer_ = nullptr;
};

} // namespace fendral::viewport
