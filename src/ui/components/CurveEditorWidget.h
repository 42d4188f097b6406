#pragma once

#include "ui/BendingCurve.h"

#include <QWidget>

#include <optional>

namespace fendral::ui {

// Custom-painted editor of one bending curve: a grid with axis labels, the interpolated
// curve and its control points. A left click adds a point, a left drag moves one between
// its neighbours, a right click deletes one (at least two stay, and the ends of a
// periodic curve stay), a double click in the margins resets the curve to a flat line.
// Every user edit emits curveChanged. GUI thread only.
class CurveEditorWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHitRadius = 10.0;

    explicit CurveEditorWidget(QWidget* parent = nullptr);
    ~CurveEditorWidget() override;

    // Takes over points, periodic flag and limits; keeps at least two points. Emits nothing.
    void setControlPoints(const BendingCurve& curve);
    // A flat line at the value (limited to the current limits).
    void resetCurve(double value);
    // Value labels as lengths in millimetres shown in the current unit.
    void setFollowsUnit(bool follows);
    void setTitle(const QString& title);

    const BendingCurve& curve() const { return curve_; }
    const QString& title() const { return title_; }
    bool followsUnit() const { return followsUnit_; }
    int dragIndex() const { return dragIndex_; }

    QSize sizeHint() const override;

signals:
    void curveChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<BendingCurve::Point> widgetToCurve(const QPointF& position) const;
    int hitTest(const QPointF& position, double radius) const;
    void syncPeriodicEnds();
    bool isPinnedPeriodicEnd(const BendingCurve::Point& point) const;
    void deletePoint(int index);
    void dragTo(const BendingCurve::Point& target);

    BendingCurve curve_;
    QString title_;
    bool followsUnit_ = false;
    int dragIndex_ = -1;
    bool movedDuringDrag_ = false;
    bool listensToUnit_ = false;
};

} // namespace fendral::ui
