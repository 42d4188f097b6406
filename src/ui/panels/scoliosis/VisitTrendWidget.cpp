/*
 * Draws the stored visits as three coloured lines over time inside a simple frame. setVisits
 * replaces the list and requests a repaint; paintEvent then works out the value scale and the
 * horizontal positions afresh through the two static helpers, so no derived value can lag behind
 * the list.
 */
#include "ui/panels/scoliosis/VisitTrendWidget.h"

#include "core/i18n/Lang.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace fendral::scoliosis::ui {

VisitTrendWidget::VisitTrendWidget(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(110);
}

void VisitTrendWidget::setVisits(const QVector<VisitSummary>& visits)
{
    visits_ = visits;
    update();
}

double VisitTrendWidget::scaleTop(const QVector<VisitSummary>& visits)
{
    // Starting at 10 keeps the division by the scale top in paintEvent away from zero when there
    // are no larger values. A largest value of 32.5 gives 40, and exactly 40 stays 40.
    double largest = 10.0;
    for (const VisitSummary& v : visits)
        largest = std::max({largest, v.mtCobb, v.tlCobb, v.atr});
    return 10.0 * std::ceil(largest / 10.0);
}

QVector<double> VisitTrendWidget::pointX(const QVector<VisitSummary>& visits, double left, double width)
{
    QVector<double> times;
    for (const VisitSummary& v : visits) {
        const QDateTime when = QDateTime::fromString(v.date, Qt::ISODate);
        // A date that cannot be read counts as time 0, so the result still has one entry for each
        // visit and the indexes stay matched.
        times << (when.isValid() ? double(when.toSecsSinceEpoch()) : 0.0);
    }
    QVector<double> xs;
    if (times.isEmpty())
        return xs;
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    // A single visit or equal dates leave no time span to divide by, so those points go to the
    // middle. With left 30 and width 200, a visit halfway between first and last lands at 130.
    for (double t : times)
        xs << (*hi > *lo ? left + (t - *lo) * width / (*hi - *lo) : left + width / 2.0);
    return xs;
}

void VisitTrendWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = QRectF(rect()).adjusted(30, 8, -8, -18);
    const QColor mid = palette().color(QPalette::Mid);
    painter.setPen(mid);
    painter.drawRect(plot);
    if (visits_.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, core::Lang::s("scg_visit_trend_empty"));
        return;
    }
    const double top = scaleTop(visits_);
    painter.drawText(QRectF(0, plot.top() - 6, 28, 12), Qt::AlignRight | Qt::AlignTop,
                     QStringLiteral("%1°").arg(top, 0, 'f', 0));
    painter.drawText(QRectF(0, plot.bottom() - 6, 28, 12), Qt::AlignRight | Qt::AlignTop, QStringLiteral("0°"));
    const QVector<double> xs = pointX(visits_, plot.left(), plot.width());
    struct Series {
        const char* name;
        QColor colour;
        double VisitSummary::*value;
    };
    const Series series[3] = {{"MT", QColor(220, 38, 38), &VisitSummary::mtCobb},
                              {"TL", QColor(37, 99, 235), &VisitSummary::tlCobb},
                              {"ATR", QColor(217, 119, 6), &VisitSummary::atr}};
    for (int s = 0; s < 3; ++s) {
        painter.setPen(QPen(series[s].colour, 2));
        painter.setBrush(Qt::NoBrush);
        QPolygonF line;
        // Widget y grows downwards, so the value is taken off the bottom edge: with a top of 40, a
        // value of 10 sits a quarter of the way up.
        for (int i = 0; i < visits_.size(); ++i)
            line << QPointF(xs[i], plot.bottom() - plot.height() * (visits_[i].*series[s].value) / top);
        painter.drawPolyline(line);
        for (const QPointF& p : line)
            painter.drawEllipse(p, 2.5, 2.5);
        painter.drawText(QPointF(plot.left() + 4 + 40 * s, height() - 4), QString::fromLatin1(series[s].name));
    }
}

} // namespace fendral::scoliosis::ui
