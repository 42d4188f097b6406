/*
 * Stores one angle and one band per segment of a closed edge and answers queries for either at an
 * arc position. build validates the layout, then derives each segment's start, length and taper
 * once; the queries only read that state. valueAt wraps the position, finds the segment that holds
 * it and, near a boundary, mixes its value with the neighbour's. Both values come from
 * segmentValue, which applies the arc falloff to angles but not to bands.
 */
#include "geometry/limb/legedge/CurlSegmentModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::geometry::legedge {

// Slope and curvature are zero at both ends, so a blend starts and stops without a kink. The
// midpoint gives 0.125 * (0.5 * (3 - 15) + 10) = 0.5, which valueAt relies on at boundaries.
double smootherstep(double t)
{
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

double arcFalloff(double fraction, double focus, double peak)
{
    // Written as a negation so that a NaN focus also means no falloff.
    if (!(focus >= 1e-9))
        return 1.0;
    const double f = std::clamp(fraction, 0.0, 1.0);
    const double p = std::clamp(peak, 0.0, 1.0);
    const double s = std::min(focus, 1.0);
    double b = 0.0;
    if (f > p) {
        if (p >= 0.999999999)
            return 1.0;
        b = (f - p) / (1.0 - p);
    } else {
        if (p <= 1e-9)
            return 1.0;
        b = (p - f) / p;
    }
    return 1.0 - s * smootherstep(b);
}

double CurlSegmentModel::reduce(double x) const
{
    double r = std::fmod(x, perimeter_);
    // fmod keeps the sign of x, so a negative remainder is moved up by one perimeter.
    if (r < 0.0)
        r += perimeter_;
    // Adding the perimeter to a tiny negative remainder can round to the perimeter itself; mapping
    // that to 0 keeps the result in [0, perimeter).
    return r >= perimeter_ ? 0.0 : r;
}

void CurlSegmentModel::build(const CurlSegmentLayout& layout, double perimeter, double taper, CurlArcShape shape)
{
    *this = CurlSegmentModel();
    const std::size_t n = layout.segments.size();
    const bool wholeEdge = layout.splitPositions.empty() && n == 1;
    const bool split = !layout.splitPositions.empty() && layout.splitPositions.size() == n;
    if (!(perimeter > 0.0) || !(wholeEdge || split))
        return;
    starts_ = layout.splitPositions;
    segments_ = layout.segments;
    // Must be set before the starts are reduced below, because reduce divides by it.
    perimeter_ = perimeter;
    shape_ = shape;
    segmentStarts_.assign(n, 0.0);
    segmentLengths_.assign(n, perimeter);
    tapers_.assign(n, 0.0);
    if (split) {
        for (std::size_t i = 0; i < n; ++i)
            segmentStarts_[i] = reduce(starts_[i]);
        if (n > 1) {
            for (std::size_t j = 0; j < n; ++j) {
                // The last segment wraps to the first: with perimeter 100 and starts 10 and 70 the
                // lengths are 60 and 40. Coinciding starts give 0, which is raised to 1e-9 because
                // segmentValue divides by the length.
                const double l = std::fmod(segmentStarts_[(j + 1) % n] - segmentStarts_[j] + perimeter, perimeter);
                segmentLengths_[j] = std::max(l, 1e-9);
            }
            for (std::size_t j = 0; j < n; ++j) {
                const double neighbours = std::min(segmentLengths_[(j + n - 1) % n], segmentLengths_[j]);
                // Entry j belongs to the boundary where segment j starts. Capping at 45 % of the
                // shorter neighbour keeps the zones at a segment's two ends apart, as together
                // they cover at most 90 % of it.
                tapers_[j] = std::min(std::max(taper, 0.0) * 0.5, 0.45 * neighbours);
            }
        }
    }
    double lengthSum = 0.0, angleSum = 0.0, bandSum = 0.0;
    double minPositive = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        maxAbsAngle_ = std::max(maxAbsAngle_, std::abs(segments_[i].angle));
        maxBand_ = std::max(maxBand_, segments_[i].band);
        if (segments_[i].band > 0.0)
            minPositive = std::min(minPositive, segments_[i].band);
        lengthSum += segmentLengths_[i];
        angleSum += segments_[i].angle * segmentLengths_[i];
        bandSum += segments_[i].band * segmentLengths_[i];
    }
    if (lengthSum > 0.0) {
        meanAngle_ = angleSum / lengthSum;
        meanBand_ = bandSum / lengthSum;
    }
    // Without a positive band, maxBand_ is still 0, so this yields 0 rather than infinity.
    minPositiveBand_ = std::isfinite(minPositive) ? minPositive : maxBand_;
}

double CurlSegmentModel::segmentValue(int index, double arcPosition, bool angleMode) const
{
    if (index < 0 || index >= segmentCount())
        return 0.0;
    const CurlSegment& segment = segments_[index];
    if (!angleMode)
        return segment.band;
    if (segmentCount() < 2 || !(shape_.focus >= 1e-9))
        return segment.angle;
    // The sum must not be negative, so the position may lie at most one perimeter before the
    // start; valueAt passes a reduced one.
    const double offset = std::fmod(arcPosition - segmentStarts_[index] + perimeter_, perimeter_);
    // A position outside the segment clamps to fraction 1, so a neighbour queried during a blend
    // contributes its end value.
    const double fraction = std::clamp(offset / segmentLengths_[index], 0.0, 1.0);
    return segment.angle * arcFalloff(fraction, shape_.focus, shape_.peak);
}

double CurlSegmentModel::valueAt(double arcPosition, bool angleMode) const
{
    if (segments_.empty())
        return 0.0;
    const double x = reduce(arcPosition);
    const int n = segmentCount();
    if (n == 1)
        return segmentValue(0, x, angleMode);
    // Segment 0 is the fallback if rounding leaves a position that no segment claims.
    int d = 0;
    for (int i = 0; i < n; ++i) {
        if (std::fmod(x - segmentStarts_[i] + perimeter_, perimeter_) < segmentLengths_[i]) {
            d = i;
            break;
        }
    }
    const double e = std::fmod(x - segmentStarts_[d] + perimeter_, perimeter_);
    const double r = segmentLengths_[d] - e;
    if (tapers_[d] > 1e-9 && e < tapers_[d]) {
        // The own weight runs from 0.5 at the boundary to 1 at the end of the zone. With a taper
        // of 10 and e = 5 it is smootherstep(0.75), about 0.896.
        const double w = smootherstep(0.5 + 0.5 * e / tapers_[d]);
        return w * segmentValue(d, x, angleMode) + (1.0 - w) * segmentValue((d + n - 1) % n, x, angleMode);
    }
    const int next = (d + 1) % n;
    if (tapers_[next] > 1e-9 && r < tapers_[next]) {
        // Mirror of the case above: the next segment's weight rises from 0 to 0.5 as r falls to 0,
        // so the weights agree where the two zones meet.
        const double w = smootherstep(0.5 - 0.5 * r / tapers_[next]);
        return w * segmentValue(next, x, angleMode) + (1.0 - w) * segmentValue(d, x, angleMode);
    }
    return segmentValue(d, x, angleMode);
}

} // namespace fendral::geometry::legedge
