#pragma once

#include <vector>

namespace fendral::geometry::legedge {

// 0 for t <= 0, 1 for t >= 1, t³(t(6t − 15) + 10) between.
double smootherstep(double t);

// Share of a segment's curl angle at a fraction along it: 1 at the peak, falling smoothly to
// 1 − focus at both ends; 1 for a focus below 1e-9.
double arcFalloff(double fraction, double focus, double peak);

struct CurlSegment {
    double angle = 0.0; // degrees, positive curls outwards
    double band = 0.0; // mm, width of the curled strip
};

// The split positions (mm of arc from the loop's vertex 0, in order along the loop) and one
// segment per split position, or no split position and one whole-edge segment.
struct CurlSegmentLayout {
    std::vector<double> splitPositions;
    std::vector<CurlSegment> segments;
};

struct CurlArcShape {
    double focus = 0.0;
    double peak = 0.5;
};

// The curl angle and strip width at any arc position of one open edge: each segment's own
// values, blended across a boundary over a zone of half the taper on either side (at most
// 45 % of either neighbour), the angle shaped inside a segment by the arc falloff. Built
// per rebuild; queries are O(segments).
class CurlSegmentModel {
public:
    // Replaces the model. It stays empty (every query 0) unless the perimeter is positive and
    // the layout has one split position per segment, or none and one segment.
    void build(const CurlSegmentLayout& layout, double perimeter, double taper, CurlArcShape shape);

    // The angle (angleMode) or band at an arc position, taken modulo the perimeter.
    double valueAt(double arcPosition, bool angleMode) const;
    // One segment's value; angles get the arc falloff when there are at least two segments.
    double segmentValue(int index, double arcPosition, bool angleMode) const;

    bool empty() const { return segments_.empty(); }
    int segmentCount() const { return static_cast<int>(segments_.size()); }
    double perimeter() const { return perimeter_; }
    const std::vector<double>& segmentStarts() const { return segmentStarts_; }
    const std::vector<double>& segmentLengths() const { return segmentLengths_; }
    const std::vector<double>& tapers() const { return tapers_; }
    double maxAbsAngle() const { return maxAbsAngle_; }
    double maxBand() const { return maxBand_; }
    double minPositiveBand() const { return minPositiveBand_; }
    double meanAngle() const { return meanAngle_; }
    double meanBand() const { return meanBand_; }

private:
    double reduce(double x) const;

    std::vector<double> starts_;
    std::vector<CurlSegment> segments_;
    CurlArcShape shape_;
    std::vector<double> segmentStarts_;
    std::vector<double> segmentLengths_;
    std::vector<double> tapers_;
    double perimeter_ = 0.0;
    double maxAbsAngle_ = 0.0;
    double maxBand_ = 0.0;
    double minPositiveBand_ = 0.0;
    double meanAngle_ = 0.0;
    double meanBand_ = 0.0;
};

} // namespace fendral::geometry::legedge
