/*
 * Works out on plain vectors how a sampled curve settles on a surface and how far a drag reaches
 * along it. relaxSamplesOntoSurface moves the samples in place through a callback that finds the
 * nearest surface point. segmentIndicesBetween yields a stretch of sample indices, and
 * segmentWeights gives a matching weight per position when k is the length of that stretch.
 * findLoopInsertIndex stands apart and only measures distances. Nothing is kept between calls.
 */
#include "geometry/crop/CropSplineShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::crop {

namespace {

constexpr int kRelaxPasses = 10;
constexpr double kFirstPull = 0.85;
constexpr double kNeighbourWeight = 0.25;
constexpr double kSurfacePull = 0.5;

// A segment of zero length keeps t at 0, so the result is the distance to a instead of a division
// by zero.
double distanceToSegmentSquared(const core::Vec3& p, const core::Vec3& a, const core::Vec3& b)
{
    const core::Vec3 ab = b - a;
    const double lengthSquared = core::dot(ab, ab);
    double t = lengthSquared > 0.0 ? core::dot(p - a, ab) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const core::Vec3 d = p - (a + ab * t);
    return core::dot(d, d);
}

} // namespace

void relaxSamplesOntoSurface(std::vector<core::Vec3>& samples, const std::vector<bool>& pinned, bool closed,
                             const ClosestSurfacePoint& closest)
{
    const std::size_t n = samples.size();
    if (n <= 2 || pinned.size() != n || !closest) {
        return;
    }
    core::Vec3 onSurface{};
    for (std::size_t i = 0; i < n; ++i) {
        if (!pinned[i] && closest(samples[i], onSurface)) {
            samples[i] = samples[i] * (1.0 - kFirstPull) + onSurface * kFirstPull;
        }
    }
    // Each pass averages into a separate buffer, so a sample never sees a neighbour already moved
    // in the same pass and the result does not depend on direction.
    std::vector<core::Vec3> smoothed(n);
    for (int pass = 0; pass < kRelaxPasses; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i]) {
                smoothed[i] = samples[i];
                continue;
            }
            // An open end stands in for its own missing neighbour, so it moves only an eighth of
            // the way towards the next sample.
            const std::size_t previous = closed ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
            const std::size_t next = closed ? (i + 1) % n : std::min(i + 1, n - 1);
            const core::Vec3 mean = (samples[previous] + samples[next]) * 0.5;
            smoothed[i] = samples[i] * (1.0 - kNeighbourWeight) + mean * kNeighbourWeight;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i]) {
                continue;
            }
            // Stored first, so the smoothed position stands when the surface lookup fails.
            samples[i] = smoothed[i];
            if (closest(smoothed[i], onSurface)) {
                samples[i] = smoothed[i] * (1.0 - kSurfacePull) + onSurface * kSurfacePull;
            }
        }
    }
}

std::vector<int> segmentIndicesBetween(int previousAnchor, int nextAnchor, int m)
{
    std::vector<int> indices;
    if (m <= 0) {
        return indices;
    }
    // With m = 6, anchors 4 and 1 give 5, 0. Equal anchors give the other m - 1 samples. The size
    // check ends the walk if nextAnchor is negative and never matched.
    for (int i = (previousAnchor + 1) % m; i != nextAnchor % m && static_cast<int>(indices.size()) < m;
         i = (i + 1) % m) {
        indices.push_back(i);
    }
    return indices;
}

std::vector<double> segmentWeights(int k, int grabbed)
{
    std::vector<double> weights;
    if (k <= 0) {
        return weights;
    }
    const int a = std::clamp(grabbed, 0, k - 1);
    const double pi = std::acos(-1.0);
    weights.reserve(static_cast<std::size_t>(k));
    for (int j = 0; j < k; ++j) {
        // For k = 5 and grabbed = 2, t runs 1/3, 2/3, 1, 2/3, 1/3 and the weights are 0.25, 0.75,
        // 1, 0.75, 0.25.
        const double t = j <= a ? double(j + 1) / double(a + 1) : double(k - j) / double(k - a);
        weights.push_back(0.5 - 0.5 * std::cos(pi * t));
    }
    return weights;
}

int findLoopInsertIndex(const std::vector<core::Vec3>& loop, const core::Vec3& point)
{
    const int n = static_cast<int>(loop.size());
    if (n < 2) {
        return n;
    }
    int best = n;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const int next = (i + 1) % n;
        const double distance = distanceToSegmentSquared(point, loop[i], loop[next]);
        // The strict comparison lets the earlier segment win a tie, as when the point is nearest
        // to a shared corner.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = next == 0 ? n : next;
        }
    }
    return best;
}

} // namespace fendral::geometry::crop
