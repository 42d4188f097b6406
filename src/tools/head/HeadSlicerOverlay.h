#pragma once

#include <QString>
#include <QVariantList>

#include <array>
#include <vector>

namespace fendral::tools::headanalysis {

// Which measurement lines of a previewed slice are shown.
struct SliceOverlayFlags {
    bool ap = true;
    bool ml = true;
    bool diagonal1 = true;
    bool diagonal2 = true;
    bool rmin = true;
    bool rmax = true;
};

// The flag of a legend key ("AP", "ML", "D1", "D2", "Rmin", "Rmax"), or null for any other.
bool* overlayFlag(SliceOverlayFlags& flags, const QString& key);

// The six legend rows in their fixed order, each a map of "key", "label", "color", "on".
QVariantList sliceLegendRows(const SliceOverlayFlags& flags);

// The drawing colour (red, green, blue in 0..1) of the measurement line of a legend key, the
// colour its legend row shows; grey for any other key.
std::array<double, 3> sliceLineColour(const QString& key);

// How far above a slice the preview camera stands: 300 mm without a contour; else, with e
// the larger of the contour's x and y extents, max(250, e * 0.6 / tan(angle / 2) * 1.2)
// when e > 1 (view angle in degrees).
double slicePreviewDistance(bool hasContour, double xExtent, double yExtent, double viewAngleDeg);

// A drawn line in display coordinates (pixels).
struct ScreenSegment {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

// The index of the segment nearest to the point (x, y) when it lies within tolerance pixels
// of it, else -1; on equal distances the earlier segment.
int nearestScreenSegment(const std::vector<ScreenSegment>& segments, double x, double y, double tolerance);

} // namespace fendral::tools::headanalysis
