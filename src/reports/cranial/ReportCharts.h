#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/ChartFrame.h"

#include <QList>
#include <QString>

#include <limits>

// The chart cards of the cranial reports: an HTML <div class="chart-card"> with title,
// subtitle, an inline SVG chart in the 600 x 310 frame and an HTML legend. Titles, captions,
// categories and series names are inserted unchanged (callers escape free text). Missing data
// gives an empty-state card. Pure, any thread.

namespace fendral::reports::cranialreport::internal {

// Grouped bars, one group per category (labels split at line feeds), one bar per series with
// a value above 0; the axis runs from 0 to 1.14 x the largest value (1.14 when none is above 0).
QString barChartCardSvg(const QString& title, const QString& subtitle, const QString& yAxisTitle,
                        const QList<QString>& categories, const QList<ChartSeries>& series, Lang lang);

// What the line chart of a measure over slice levels or over scan ages shows.
struct SeriesChart {
    QString title;
    QString subtitle;
    QString yTitle;
    QString xTitle;
    QList<double> xs; // ascending
    QList<ChartSeries> series;
    double marginFraction = 0.1; // share of the y span added above and below
    // Shaded normal band, drawn when both ends are finite and low < high.
    double normalLow = std::numeric_limits<double>::quiet_NaN();
    double normalHigh = std::numeric_limits<double>::quiet_NaN();
    double highlightX = -1.0; // dashed reference line; negative = none
    QString highlightLabel; // empty = no caption and no legend entry
    bool xIsLength = false; // x values are mm: labels "+N" in the shown unit
    double minSpan = 0.0; // smallest y span; 0 or less = none
    double noise = 0.0; // half width of the noise band around the baseline; 0 or less = none
    double baseline = std::numeric_limits<double>::quiet_NaN();
};

QString seriesChartSvg(const SeriesChart& chart, Lang lang);

} // namespace fendral::reports::cranialreport::internal
