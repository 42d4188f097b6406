/*
 * Cuts a head at one height and measures the largest contour there: tape length, centre and the
 * widths along four directions through that centre. A mesh becomes a triangle soup, the soup gives
 * loops at the cut, and metricsOfContour measures the largest, as it also does for the
 * maximum-circumference scan. The cached entry point keeps results in a process-wide table that is
 * read and written under one mutex.
 */
#include "geometry/head/SliceContourMetrics.h"

#include "geometry/helmet/PlaneSlicing.h"

#include <vtkPolyData.h>

#include <array>
#include <cmath>
#include <mutex>

namespace fendral::geometry::head {

namespace {

// NaN fails the comparison and becomes 0 as well.
double widthOrZero(double width)
{
    return width > kSmallestWidthMm ? width : 0.0;
}

struct ContourCacheEntry {
    const vtkPolyData* mesh = nullptr;
    vtkMTimeType modified = 0;
    int height = 0;
    bool used = false;
    SliceContourMetrics metrics;
};

constexpr std::size_t kContourCacheSize = 64;

std::mutex& contourCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::array<ContourCacheEntry, kContourCacheSize>& contourCache()
{
    static std::array<ContourCacheEntry, kContourCacheSize> cache;
    return cache;
}

std::size_t& contourCacheNext()
{
    static std::size_t next = 0;
    return next;
}

} // namespace

SliceContourMetrics metricsOfContour(const Loop2& contour, double baseZ, double cutZ)
{
    SliceContourMetrics metrics;
    metrics.baseZ = baseZ;
    metrics.cutZ = cutZ;
    metrics.heightAboveBase = cutZ - baseZ;
    if (contour.size() <= 2) {
        return metrics;
    }
    metrics.contour = contour;
    // The tape's length: the perimeter of the outline's convex hull.
    metrics.perimeter = geometry::helmet::measureContourHull(contour).perimeter;
    const Point2 centre = loopCentroid(contour);
    metrics.centerX = centre[0];
    metrics.centerY = centre[1];
    // The order of the angles fixes the meaning of chords[0] to chords[3] below. A chord that is
    // not found keeps length 0 and ends as width 0.
    const std::vector<Chord> chords = chordsThrough(contour, centre, {90.0, 0.0, 60.0, 120.0});
    metrics.apWidth = widthOrZero(chords[0].length);
    metrics.mlWidth = widthOrZero(chords[1].length);
    metrics.diagonal1 = widthOrZero(chords[2].length);
    metrics.diagonal2 = widthOrZero(chords[3].length);
    // AP and ML widths may be 0 in a valid slice; only the tape length and both diagonals are
    // required.
    metrics.valid =
        metrics.perimeter > 0.0 && metrics.diagonal1 > kSmallestWidthMm && metrics.diagonal2 > kSmallestWidthMm;
    return metrics;
}

double automaticBaseZ(const mesh::TriangleSoup& soup)
{
    return heightQuantile(soup, 0.01);
}

SliceContourMetrics measureSliceContour(const mesh::TriangleSoup& soup, double heightMm, double baseZ)
{
    if (soup.empty()) {
        return {};
    }
    // A NaN or infinite baseZ selects the automatic base.
    const double base = std::isfinite(baseZ) ? baseZ : automaticBaseZ(soup);
    const double height = heightMm > 0.0 ? heightMm : 0.0;
    // The cut stays between base and top: with base 2, height 40 and a highest point of 30 it lies
    // at 30, which is 28 above the base. A base above the whole mesh wins over the top.
    const double cutZ = std::max(base, std::min(base + height, mesh::heightRange(soup).second));
    const auto loops = cutAtHeights(soup, {cutZ});
    SliceContourMetrics metrics = metricsOfContour(largestLoop(loops[0]), base, cutZ);
    metrics.heightAboveBase = cutZ - base;
    return metrics;
}

SliceContourMetrics measureSliceContour(const vtkSmartPointer<vtkPolyData>& mesh, double heightMm, double baseZ)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return {};
    }
    return measureSliceContour(mesh::triangleSoupOf(mesh), heightMm, baseZ);
}

SliceContourMetrics measureSliceContourCached(const vtkSmartPointer<vtkPolyData>& mesh, int heightMm)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        return {};
    }
    const vtkMTimeType modified = mesh->GetMTime();
    {
        std::lock_guard<std::mutex> lock(contourCacheMutex());
        for (const auto& entry : contourCache()) {
            if (entry.used && entry.mesh == mesh.Get() && entry.modified == modified && entry.height == heightMm) {
                return entry.metrics;
            }
        }
    }
    // A base of 0.0 is finite, so cached heights count from z = 0 and not from the automatic base.
    // The lock is free during the cut, so threads that miss together each measure and each take a
    // slot.
    SliceContourMetrics metrics = measureSliceContour(mesh, static_cast<double>(heightMm), 0.0);
    std::lock_guard<std::mutex> lock(contourCacheMutex());
    ContourCacheEntry& slot = contourCache()[contourCacheNext()];
    contourCacheNext() = (contourCacheNext() + 1) % kContourCacheSize;
    slot = ContourCacheEntry{mesh.Get(), modified, heightMm, true, metrics};
    return metrics;
}

} // namespace fendral::geometry::head
