#pragma once

#include "geometry/shellfeatures/UnwrapLayoutFinish.h"

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <vector>

// The printable cutting template of an unrolled surface: loops to polygons, contour
// smoothing with a bounded shift, and a 1:1 image with its resolution recorded, a scale bar,
// a resolution label and a caption. Stateless; any thread (the image is painted with
// QPainter on a QImage, which needs a QGuiApplication for its fonts).

namespace fendral::tools::shellfeatures {

struct PatternRenderOptions {
    double dpi = 300.0;
    double marginMm = 10.0; // white border around the outline's bounding box
    double lineWidthMm = 0.5;
    QString caption; // drawn right of the scale bar; empty = none
    bool inchScaleBar = false; // 1 in in quarter inches instead of 50 mm in 10 mm steps
};

struct PatternRenderResult {
    QImage image; // null on failure
    QString error; // empty on success, else "empty", "degenerate", "too_large" or "alloc"
};

// Largest side of a pattern image in pixels (about 1.69 m at 300 DPI).
inline constexpr int kPatternMaxPixels = 20000;

// The layout points of a loop, in loop order; indices outside the layout are skipped.
QPolygonF loopToPolygon(const std::vector<int>& loop, const std::vector<geometry::shellfeatures::FlatPoint>& layout);

// Smallest rectangle holding every point of every polygon (a one-point polygon counts);
// a null rectangle when there are no points.
QRectF polygonsBounds(const QList<QPolygonF>& polygons);

// Eight passes of a 1/4-1/2-1/4 filter over each closed polygon of at least 8 points, every
// point held within maxShiftMm of where it started. Same count and order as the input.
QList<QPolygonF> smoothContours(const QList<QPolygonF>& polygons, double maxShiftMm);

// Draws the polygons (the outline first, then holes; x right, y up, mm) filled with
// odd-even rule and stroked, at 1:1 scale for options.dpi. Refuses, before allocating, an
// image wider or taller than kPatternMaxPixels.
PatternRenderResult renderPatternImage(const QList<QPolygonF>& polygons, const PatternRenderOptions& options);

} // namespace fendral::tools::shellfeatures
