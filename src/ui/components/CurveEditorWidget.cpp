/*
 * Draws a bending curve with its control points and lets the mouse edit them. Each handler
 * converts the pointer position through the curveplot functions, changes curve_, evens out the
 * ends of a periodic curve, repaints and emits curveChanged. A drag lives in dragIndex_ from press
 * to release and refers to a place in the point list, so code that removes or reorders points has
 * to keep that index in step. Loading a curve with setControlPoints stays silent, whereas
 * resetCurve emits.
 */
#include "ui/components/CurveEditorWidget.h"

#include "core/units/MeasurementFormat.h"
#include "ui/components/CurvePlotGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

namespace {

constexpr double kEndTolerance = 1e-6;
// Smallest distance in x that a drag leaves to a neighbouring point.
constexpr double kNeighbourGap = 1e-4;

const QColor kBackground(245, 246, 250);
const QColor kGrid(210, 214, 222);
const QColor kFrame(140, 146, 158);
const QColor kLabel(80, 84, 94);
const QColor kTitle(45, 49, 58);
const QColor kCurve(46, 125, 214);
const QColor kDraggedPoint(250, 160, 50);

bool nearEnd(double x, double end)
{
    return std::fabs(x - end) <= kEndTolerance;
}

} // namespace

CurveEditorWidget::CurveEditorWidget(QWidget* parent)
    : QWidget(parent)
    , curve_(BendingCurve::flat(0.0, 0.0, 1.0, false))
{
    setMinimumSize(260, 140);
    // Moves also arrive with no button held; mouseMoveEvent drops them while dragIndex_ is
    // negative.
    setMouseTracking(true);
}

CurveEditorWidget::~CurveEditorWidget() = default;

QSize CurveEditorWidget::sizeHint() const
{
    return {320, 160};
}

void CurveEditorWidget::setControlPoints(const BendingCurve& curve)
{
    curve_ = curve;
    // An empty curve becomes a flat line at zero, brought within the limits; a single point
    // becomes a flat line at its height.
    if (curve_.points.empty()) {
        const double v = curve_.limit(0.0);
        curve_.points = {{0.0, v}, {1.0, v}};
    } else if (curve_.points.size() == 1) {
        const double y = curve_.points.front().y;
        curve_.points = {{0.0, y}, {1.0, y}};
    }
    curve_.normalize();
    syncPeriodicEnds();
    update();
}

void CurveEditorWidget::resetCurve(double value)
{
    curve_ = BendingCurve::flat(curve_.limit(value), curve_.minValue, curve_.maxValue, curve_.periodic);
    update();
    emit curveChanged();
}

void CurveEditorWidget::setFollowsUnit(bool follows)
{
    // One connection for the widget's lifetime: a repaint while not following is harmless.
    if (follows && !listensToUnit_) {
        // With this widget as the receiver, Qt drops the connection when the widget is destroyed.
        connect(fendral::core::measure::UnitNotifier::instance(), &fendral::core::measure::UnitNotifier::unitChanged,
                this, [this] { update(); });
        listensToUnit_ = true;
    }
    followsUnit_ = follows;
    update();
}

void CurveEditorWidget::setTitle(const QString& title)
{
    title_ = title;
    update();
}

std::optional<BendingCurve::Point> CurveEditorWidget::widgetToCurve(const QPointF& position) const
{
    return curveplot::widgetToCurve(curve_, curveplot::plotRect(size()), position);
}

int CurveEditorWidget::hitTest(const QPointF& position, double radius) const
{
    const QRectF plot = curveplot::plotRect(size());
    for (size_t i = 0; i < curve_.points.size(); ++i) {
        const BendingCurve::Point& p = curve_.points[i];
        // Distance is measured in pixels, so the grab area stays round whatever the value range.
        // Of several points within reach, the first in the list wins, not the nearest.
        const QPointF offset = curveplot::curveToWidget(curve_, plot, p.x, p.y) - position;
        if (std::hypot(offset.x(), offset.y()) <= radius)
            return static_cast<int>(i);
    }
    return -1;
}

void CurveEditorWidget::syncPeriodicEnds()
{
    if (!curve_.periodic || curve_.points.size() < 2)
        return;
    BendingCurve::Point* start = nullptr;
    BendingCurve::Point* end = nullptr;
    for (BendingCurve::Point& p : curve_.points) {
        if (nearEnd(p.x, 0.0))
            start = &p;
        if (nearEnd(p.x, 1.0))
            end = &p;
    }
    if (start && end) {
        const double mean = 0.5 * (start->y + end->y);
        start->y = mean;
        end->y = mean;
    }
}

// The end points of a periodic curve can be moved up and down, but neither sideways nor deleted,
// since syncPeriodicEnds finds them by their x.
bool CurveEditorWidget::isPinnedPeriodicEnd(const BendingCurve::Point& point) const
{
    return curve_.periodic && (nearEnd(point.x, 0.0) || nearEnd(point.x, 1.0));
}

// The index has to come from hitTest or be otherwise valid, as it is not checked here. With two
// points left the call does nothing and emits nothing.
void CurveEditorWidget::deletePoint(int index)
{
    const BendingCurve::Point& point = curve_.points[static_cast<size_t>(index)];
    if (curve_.points.size() < 3 || isPinnedPeriodicEnd(point))
        return;
    curve_.points.erase(curve_.points.begin() + index);
    // A drag still held must keep moving the point it grabbed.
    if (dragIndex_ == index)
        dragIndex_ = -1;
    else if (dragIndex_ > index)
        --dragIndex_;
    curve_.normalize();
    syncPeriodicEnds();
    update();
    emit curveChanged();
}

void CurveEditorWidget::dragTo(const BendingCurve::Point& target)
{
    auto& points = curve_.points;
    const auto index = static_cast<size_t>(dragIndex_);
    BendingCurve::Point& point = points[index];
    // The range is the space between the neighbours less the gap: with neighbours at 0.25 and 0.5
    // the point can go from 0.2501 to 0.4999. The first and last points are bounded by 0 and 1
    // instead. Because points cannot pass each other, dragIndex_ stays right without sorting
    // again.
    const double lower = index == 0 ? 0.0 : points[index - 1].x + kNeighbourGap;
    const double upper = index + 1 == points.size() ? 1.0 : points[index + 1].x - kNeighbourGap;
    // Neighbours closer than twice the gap leave no room: the point keeps its place so the
    // order of the points never changes.
    if (!isPinnedPeriodicEnd(point) && lower <= upper)
        point.x = std::clamp(target.x, lower, upper);
    // The height follows the pointer even when x is held, and is evened out afterwards for a
    // periodic curve.
    point.y = curve_.limit(target.y);
    syncPeriodicEnds();
}

void CurveEditorWidget::mousePressEvent(QMouseEvent* event)
{
    const QPointF position = event->position();
    const int hit = hitTest(position, kHitRadius);
    if (event->button() == Qt::LeftButton) {
        if (hit >= 0) {
            dragIndex_ = hit;
            update();
            return;
        }
        // Positions in the margins are clamped to the plot, so a click there adds a point on its
        // edge. The new point is not grabbed; moving it takes another press.
        if (const auto point = widgetToCurve(position)) {
            curve_.points.push_back(*point);
            curve_.normalize();
            syncPeriodicEnds();
            update();
            emit curveChanged();
        }
    } else if (event->button() == Qt::RightButton && hit >= 0) {
        deletePoint(hit);
    }
}

void CurveEditorWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragIndex_ < 0)
        return;
    const auto target = widgetToCurve(event->position());
    if (!target)
        return;
    // dragTo does not check its index, and setControlPoints may have brought in a shorter list
    // while the button was held.
    if (static_cast<size_t>(dragIndex_) < curve_.points.size())
        dragTo(*target);
    movedDuringDrag_ = true;
    update();
    emit curveChanged();
}

void CurveEditorWidget::mouseReleaseEvent(QMouseEvent*)
{
    // Clearing the index before the closing signal means a listener that reads dragIndex() then
    // gets -1. A press and release without a move sends no signal here.
    if (dragIndex_ >= 0) {
        dragIndex_ = -1;
        update();
    }
    if (movedDuringDrag_) {
        movedDuringDrag_ = false;
        emit curveChanged();
    }
}

void CurveEditorWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first click of the pair has already added a point. Inside the plot it lies under the
    // pointer, so the hit test ends the matter. From the margin it was clamped to the edge: 30
    // pixels out is beyond the 10 pixel radius, and the curve is reset.
    if (event->button() != Qt::LeftButton || hitTest(event->position(), kHitRadius) >= 0)
        return;
    const double value = curve_.points.empty() ? 0.0 : curve_.points.front().y;
    resetCurve(value);
}

void CurveEditorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), kBackground);

    const QRectF plot = curveplot::plotRect(size());
    const int divisions = curveplot::kGridDivisions;

    painter.setPen(QPen(kGrid, 1));
    for (int i = 0; i <= divisions; ++i) {
        const double x = plot.left() + plot.width() * i / divisions;
        const double y = plot.top() + plot.height() * i / divisions;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    painter.setPen(QPen(kFrame, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    QFont labelFont = font();
    // A font sized in pixels reports a point size of -1, so the lower bound of 7 also covers that
    // case.
    labelFont.setPointSize(std::max(7, labelFont.pointSize() - 1));
    painter.setFont(labelFont);
    painter.setPen(kLabel);
    // The labels run from the maximum down, so label i belongs to grid line i counted from the
    // top.
    const QStringList values = curveplot::valueLabels(curve_.minValue, curve_.maxValue, followsUnit_);
    for (int i = 0; i <= divisions; ++i) {
        const double y = plot.top() + plot.height() * i / divisions;
        painter.drawText(QRectF(0, y - 8, 40, 16), Qt::AlignRight | Qt::AlignVCenter, values.at(i));
    }
    const QStringList positions = curveplot::positionLabels();
    for (int i = 0; i <= divisions; ++i) {
        const double x = plot.left() + plot.width() * i / divisions;
        painter.drawText(QRectF(x - 20, plot.bottom() + 2, 40, 22), Qt::AlignHCenter | Qt::AlignTop, positions.at(i));
    }

    if (!title_.isEmpty()) {
        QFont titleFont = labelFont;
        titleFont.setWeight(QFont::Bold);
        titleFont.setPointSize(labelFont.pointSize() + 1);
        painter.setFont(titleFont);
        painter.setPen(kTitle);
        painter.drawText(QRectF(0, 2, width(), 20), Qt::AlignCenter, title_);
    }

    QPainterPath path;
    path.addPolygon(curveplot::curvePath(curve_, plot));
    painter.setPen(QPen(kCurve, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);

    // Points are drawn after the curve so that they cover it; their outline uses the curve's pen.
    for (size_t i = 0; i < curve_.points.size(); ++i) {
        const BendingCurve::Point& p = curve_.points[i];
        const bool dragged = static_cast<int>(i) == dragIndex_;
        painter.setBrush(dragged ? kDraggedPoint : QColor(Qt::white));
        painter.drawEllipse(curveplot::curveToWidget(curve_, plot, p.x, p.y), 5.0, 5.0);
    }
}

} // namespace fendral::ui
