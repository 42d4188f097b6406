#include "ui/components/SliceContourView.h"

#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::ui {

namespace {

struct ViewColours {
    QColor background;
    QColor grid;
    QColor label;
    QColor noteBackground;
};

ViewColours coloursFor(bool dark)
{
    if (dark)
        return {QColor("#0f172a"), QColor("#1e293b"), QColor("#94a3b8"), QColor(15, 23, 42, 220)};
    return {QColor("#ffffff"), QColor("#eceff4"), QColor("#64748b"), QColor(255, 255, 255, 220)};
}

constexpr double kGridStepsMm[] = {5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 500.0};
constexpr double kMinGridPx = 24.0;

QRect innerRect(const QSize& size)
{
    return QRect(QPoint(0, 0), size)
        .adjusted(SliceContourView::kInsetPx, SliceContourView::kInsetPx, -SliceContourView::kInsetPx,
                  -SliceContourView::kInsetPx);
}

void drawOrientationLabels(QPainter& painter, const QRect& inner, int widgetWidth, const QColor& colour)
{
    const int cx = inner.center().x();
    const int cy = inner.center().y();
    painter.setPen(colour);
    painter.drawText(QRect(4, cy - 8, 48, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     core::Lang::s("slice_dir_patient_left"));
    painter.drawText(QRect(widgetWidth - 52, cy - 8, 48, 16), Qt::AlignRight | Qt::AlignVCenter,
                     core::Lang::s("slice_dir_patient_right"));
    painter.drawText(QRect(cx - 40, inner.top(), 80, 16), Qt::AlignCenter, core::Lang::s("slice_dir_front"));
    painter.drawText(QRect(cx - 40, inner.bottom() - 16, 80, 16), Qt::AlignCenter, core::Lang::s("slice_dir_back"));
}

} // namespace

SliceContourView::SliceContourView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(162);
    setToolTip(core::Lang::s("slice_view_orientation_tip"));
}

SliceContourView::Fit SliceContourView::fitInto(const QSize& size, const QVector<Contour>& contours)
{
    Fit fit;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const Contour& contour : contours) {
        for (const QPointF& p : contour.points) {
            minX = std::min(minX, p.x());
            maxX = std::max(maxX, p.x());
            minY = std::min(minY, p.y());
            maxY = std::max(maxY, p.y());
        }
    }
    const QRect inner = innerRect(size);
    if (!(minX <= maxX) || inner.width() <= 0 || inner.height() <= 0)
        return fit;
    fit.valid = true;
    fit.bounds = QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
    const double spanX = maxX - minX;
    const double spanY = maxY - minY;
    const double sx = spanX <= 1e-9 ? 1.0 : inner.width() / spanX;
    const double sy = spanY <= 1e-9 ? 1.0 : inner.height() / spanY;
    fit.scale = std::min(sx, sy);
    fit.offsetX = inner.left() + (inner.width() - spanX * fit.scale) / 2.0;
    fit.offsetY = inner.top() + (inner.height() - spanY * fit.scale) / 2.0;
    fit.gridStepMm = 500.0;
    for (double step : kGridStepsMm) {
        if (step * fit.scale >= kMinGridPx) {
            fit.gridStepMm = step;
            break;
        }
    }
    return fit;
}

bool SliceContourView::drawsClosed(const QVector<QPointF>& screenPoints)
{
    if (screenPoints.size() < 2)
        return false;
    std::vector<double> lengths;
    lengths.reserve(static_cast<std::size_t>(screenPoints.size()) - 1);
    for (int i = 1; i < screenPoints.size(); ++i) {
        const QPointF d = screenPoints[i] - screenPoints[i - 1];
        lengths.push_back(std::hypot(d.x(), d.y()));
    }
    std::sort(lengths.begin(), lengths.end());
    const double median = lengths[lengths.size() / 2];
    const QPointF gap = screenPoints.front() - screenPoints.back();
    return median > 0.0 && std::hypot(gap.x(), gap.y()) <= 6.0 * median;
}

void SliceContourView::setContours(const QVector<Contour>& contours)
{
    if (&contours != &contours_)
        contours_ = contours;
    requestPaint();
}

void SliceContourView::setDarkMode(bool dark)
{
    if (dark == darkMode_)
        return;
    darkMode_ = dark;
    requestPaint();
}

void SliceContourView::setOrientationLabelsShown(bool shown)
{
    if (shown == orientationLabels_)
        return;
    orientationLabels_ = shown;
    requestPaint();
}

void SliceContourView::requestPaint()
{
    ++paintRequests_;
    update();
}

void SliceContourView::paintEvent(QPaintEvent*)
{
    const ViewColours colours = coloursFor(darkMode_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(rect(), colours.background);
    const QRect inner = innerRect(size());
    const Fit fit = fitInto(size(), contours_);
    const int w = width();
    const int h = height();

    if (!fit.valid) {
        painter.setPen(QPen(colours.grid, 1.0));
        for (int x = kEmptyGridPx; x < w; x += kEmptyGridPx)
            painter.drawLine(QPointF(x, 0), QPointF(x, h));
        for (int y = kEmptyGridPx; y < h; y += kEmptyGridPx)
            painter.drawLine(QPointF(0, y), QPointF(w, y));
        if (orientationLabels_)
            drawOrientationLabels(painter, inner, w, colours.label);
        return;
    }

    const double minX = fit.bounds.left();
    const double maxX = fit.bounds.right();
    const double maxY = fit.bounds.bottom();
    const double s = fit.scale;
    const auto screenX = [&](double x) { return (x - minX) * s + fit.offsetX; };
    const auto screenY = [&](double y) { return (maxY - y) * s + fit.offsetY; };

    const double g = fit.gridStepMm;
    painter.setPen(QPen(colours.grid, 1.0, Qt::SolidLine));
    const double leftMm = minX - fit.offsetX / s;
    const double rightMm = minX + (w - fit.offsetX) / s;
    for (double k = std::ceil(leftMm / g); k <= std::floor(rightMm / g); k += 1.0) {
        const double x = screenX(k * g);
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    const double topMm = maxY + fit.offsetY / s;
    const double bottomMm = maxY - (h - fit.offsetY) / s;
    for (double k = std::ceil(bottomMm / g); k <= std::floor(topMm / g); k += 1.0) {
        const double y = screenY(k * g);
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    }

    if (orientationLabels_)
        drawOrientationLabels(painter, inner, w, colours.label);

    const double midlineMm = (minX <= 0.0 && 0.0 <= maxX) ? 0.0 : (minX + maxX) / 2.0;
    painter.setPen(QPen(colours.label, 1.4, Qt::DashLine));
    painter.drawLine(QPointF(screenX(midlineMm), 2.0), QPointF(screenX(midlineMm), h - 2.0));

    const QString size = QString::number(core::measure::toDisplayLengthCm(g / 10.0), 'g', 3);
    const QString note = core::Lang::s("hsd_section_grid_scale").arg(size);
    const QFontMetrics metrics(font());
    const QRect noteBox(6, h - metrics.height() - 5, metrics.horizontalAdvance(note) + 8, metrics.height() + 2);
    painter.fillRect(noteBox, colours.noteBackground);
    painter.setPen(colours.label);
    painter.drawText(noteBox, Qt::AlignCenter, note);

    for (const Contour& contour : contours_) {
        if (contour.points.size() < 2)
            continue;
        QPen pen(contour.color, contour.dashed ? 2.0 : 2.5, contour.dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap,
                 Qt::RoundJoin);
        painter.setPen(pen);
        QVector<QPointF> onScreen;
        onScreen.reserve(contour.points.size());
        for (const QPointF& p : contour.points)
            onScreen.push_back(QPointF(screenX(p.x()), screenY(p.y())));
        painter.drawPolyline(onScreen.constData(), static_cast<int>(onScreen.size()));
        if (drawsClosed(onScreen))
            painter.drawLine(onScreen.back(), onScreen.front());
    }
}

} // namespace fendral::ui
