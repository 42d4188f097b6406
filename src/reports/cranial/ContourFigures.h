#pragma once

#include "reports/clinical/ReportTexts.h"
#include "reports/cranial/ContourRays.h"
#include "reports/cranial/MirrorAsymmetry.h"

#include <QImage>
#include <QList>
#include <QString>

// The head-slice contour figures of the cranial reports (contours in mm, x to the patient's
// right, y to the front; drawn front up, right on the right): the square contour figure with
// its measurement overlay, the mirror figures (SVG and a 900 x 900 raster), and the overlay
// of several scans' contours at one level. Shown texts come from the report dictionary; SVG
// numbers carry a decimal point. Pure, any thread (the raster figure paints on a QImage).

namespace fendral::reports::cranialreport::internal {

struct ContourFigureLine {
    Contour2 points; // closed, first point not repeated
    QString colour;
    double width = 1.0; // in units of size / 300
    bool dashed = false;
    bool filled = false;
};

struct ContourFigure {
    QList<ContourFigureLine> lines; // drawn in order, later on top
    int measuredIndex = -1; // the line that carries the measurement overlay; -1 none
    bool symmetricX = false; // x extent made symmetric about 0
    bool midline = false; // dashed line at x = 0
    bool showMarker = false;
    double markerX = 0.0;
    double markerY = 0.0;
    int sizePx = 300; // side of the square viewBox
};

// A diameter through a centre: from centre - back along the direction to centre + ahead.
struct Diameter {
    bool found = false;
    double angleDeg = 0.0;
    QPointF from;
    QPointF to;
    double length() const;
};

struct ContourDiameters {
    QPointF centre; // the origin when it lies inside (rays along +-x and +-y all cross), else the area centroid
    Diameter shortest; // first of the strictly shortest over 0, 0.5, ..., 179.5 degrees
    Diameter longest; // first of the strictly longest
};

// The measurement overlay's centre and extreme diameters, from the farthest crossing of each ray.
ContourDiameters contourDiameters(const Contour2& contour);
// The chord through the centre along the angle; not found unless both rays cross.
Diameter chordAt(const Contour2& contour, QPointF centre, double angleDeg);

// Grid, side labels, the lines on one common scale, the overlay of the measured line (shortest
// and longest diameter, diagonals at 60 and 120 degrees, AP and ML axes, centre), the marker.
// Lines of fewer than 3 points are not drawn but count for the extent; no point at all shows
// "crg_slice_not_available".
QString contourFigureSvg(const ContourFigure& figure, Lang lang);

// The contour over its left-right mirror with the mid-line, 300 units, and a marker on the
// outline in the direction of the largest mirror difference when the asymmetry is valid.
QString mirrorContourSvg(const Contour2& contour, const MirrorAsymmetry& asymmetry, Lang lang);

// The 900 x 900 raster mirror figure (premultiplied ARGB); fewer than 8 points show
// "crg_contour_could_not_be_generated".
QImage mirrorFigureImage(const Contour2& contour, const MirrorAsymmetry& asymmetry, Lang lang);

struct SliceOverlayContour {
    Contour2 points;
    QString colour;
    bool dashed = false;
    bool emphasised = false;
    QString label; // for the caller; not drawn
};

// The contours of several scans at one level on one scale in a 460 x 460 figure; contours of
// fewer than 3 points take no part; none left shows "crg_slice_could_not_be_generated".
QString sliceOverlaySvg(const QList<SliceOverlayContour>& contours, Lang lang);

// "data:image/jpeg;base64,..." with transparent areas painted white; empty for a null image
// or a failed encoding.
QString jpegDataUri(const QImage& image, int quality);

} // namespace fendral::reports::cranialreport::internal
