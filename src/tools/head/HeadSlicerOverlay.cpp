/*
 * Holds the key, label, colour and flag of the six measurement lines in one table, from which the
 * flag lookup, the line colour and the legend are all read, so a line and its legend row take
 * their colour from the same entry. Two other functions work on plain numbers, apart from the
 * table: one sets the preview camera's distance, the other finds the line near a cursor. No state
 * is kept here; the flags belong to the caller.
 */
#include "tools/head/HeadSlicerOverlay.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace fendral::tools::headanalysis {

namespace {

struct LegendRow {
    const char* key;
    const char* label;
    const char* color;
    bool SliceOverlayFlags::*flag;
};

// The order here is the legend's order. A colour must be one character followed by six hex digits,
// because sliceLineColour skips the first character and parses the rest in base 16.
constexpr LegendRow kLegendRows[] = {
    {"AP", "AP", "#00ff00", &SliceOverlayFlags::ap},
    {"ML", "ML", "#ffd900", &SliceOverlayFlags::ml},
    {"D1", "Diag1", "#ff8000", &SliceOverlayFlags::diagonal1},
    {"D2", "Diag2", "#0080ff", &SliceOverlayFlags::diagonal2},
    {"Rmin", "Rmin", "#00ffff", &SliceOverlayFlags::rmin},
    {"Rmax", "Rmax", "#ff00ff", &SliceOverlayFlags::rmax},
};

} // namespace

// The pointer leads into the caller's flags, so a write through it changes them, and it is valid
// only while they live.
bool* overlayFlag(SliceOverlayFlags& flags, const QString& key)
{
    for (const LegendRow& row : kLegendRows) {
        if (key == QLatin1String(row.key))
            return &(flags.*row.flag);
    }
    return nullptr;
}

std::array<double, 3> sliceLineColour(const QString& key)
{
    for (const LegendRow& row : kLegendRows) {
        if (key == QLatin1String(row.key)) {
            // "#ff8000" parses to 0xff8000: red 255/255 = 1, green 128/255 = about 0.502, blue 0.
            const unsigned rgb = QString::fromLatin1(row.color + 1).toUInt(nullptr, 16);
            return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
        }
    }
    return {0.6, 0.6, 0.6};
}

QVariantList sliceLegendRows(const SliceOverlayFlags& flags)
{
    QVariantList rows;
    for (const LegendRow& row : kLegendRows) {
        QVariantMap entry;
        entry.insert(QStringLiteral("key"), QLatin1String(row.key));
        entry.insert(QStringLiteral("label"), QLatin1String(row.label));
        entry.insert(QStringLiteral("color"), QLatin1String(row.color));
        entry.insert(QStringLiteral("on"), flags.*row.flag);
        rows.append(entry);
    }
    return rows;
}

double slicePreviewDistance(bool hasContour, double xExtent, double yExtent, double viewAngleDeg)
{
    constexpr double kDefaultDistance = 300.0;
    if (!hasContour)
        return kDefaultDistance;
    const double extent = std::max(xExtent, yExtent);
    if (extent <= 1.0)
        return kDefaultDistance;
    // Half the view angle in radians. For 30 degrees and an extent of 200, the result is 120 /
    // tan(15 degrees) * 1.2, about 537.
    const double halfAngle = viewAngleDeg * M_PI / 360.0;
    return std::max(250.0, extent * 0.6 / std::tan(halfAngle) * 1.2);
}

int nearestScreenSegment(const std::vector<ScreenSegment>& segments, double x, double y, double tolerance)
{
    int nearest = -1;
    double nearestDistance = tolerance;
    for (size_t i = 0; i < segments.size(); ++i) {
        const ScreenSegment& s = segments[i];
        const double dx = s.x2 - s.x1;
        const double dy = s.y2 - s.y1;
        const double lengthSquared = dx * dx + dy * dy;
        // The nearest point of the segment as a fraction of its length, clamped to the ends. A
        // segment of zero length counts as its first point, which avoids dividing by zero.
        const double t =
            lengthSquared > 0.0 ? std::clamp(((x - s.x1) * dx + (y - s.y1) * dy) / lengthSquared, 0.0, 1.0) : 0.0;
        const double distance = std::hypot(x - (s.x1 + t * dx), y - (s.y1 + t * dy));
        // The first hit may lie exactly at the tolerance; later ones must be strictly nearer.
        // Distances 5, 3, 3 with tolerance 5 give index 1.
        if (distance <= nearestDistance && (nearest < 0 || distance < nearestDistance)) {
            nearest = static_cast<int>(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

} // namespace fendral::tools::headanalysis
