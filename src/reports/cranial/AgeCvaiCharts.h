#pragma once

#include "reports/clinical/ReportTexts.h"

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>

// The age charts of the cranial reports as complete SVG elements (viewBox 470 x 214, plot
// left 46, right 450, top 16, bottom 172): a patient's CVAI on an age axis over the five CHOA
// severity bands, the CVAI trajectory of a scan series, and the age timeline bar (470 x 42).
// Values outside the axes are pinned to the nearest edge. SVG numbers carry a decimal point;
// shown numbers take the report language's separator. Pure, any thread.

namespace fendral::reports::cranialreport::internal {

// The CHOA band rectangles and their labels between x0 and x1, up to maxValue.
QString choaBands(double x0, double x1, const std::function<double(double)>& valueToY, double maxValue, Lang lang);

// Ages 0 ... 18 months, CVAI 0 ... 14 %; the point only when both are >= 0.
QString ageCvaiChartSvg(double ageMonths, double cvai, Lang lang);

// points: (age in months, CVAI %) in scan order. The age axis runs to max(18, oldest age),
// the CVAI axis from 14 up to 1.1 x a larger value (each value tested against the bound
// raised so far). Ticks every 3 months; a last tick beyond the axis end sits at the right edge.
QString ageCvaiTrajectorySvg(const QList<QPointF>& points, Lang lang);

// One marker per scan age (negative = unknown, drawn nowhere but counted for the colours);
// the last known one is the latest scan, captioned latestLabel (or "latest").
QString ageTimelineSvg(const QList<double>& agesMonths, Lang lang, const QString& latestLabel);

} // namespace fendral::reports::cranialreport::internal
