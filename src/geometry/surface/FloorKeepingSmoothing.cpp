/*
 * Smooths one value per point over a ball of the given radius without letting any result fall
 * below its input. Two passes share one spatial index: the first takes the highest value in reach
 * of each point, the second averages those highs with weights that fade with distance. The second
 * pass reads its neighbours' highs, so the first must be complete before it starts.
 */
#include "geometry/surface/FloorKeepingSmoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace fendral::geometry::surface {

namespace {

// Points binned in cubes of the radius: the points within the radius of a point lie in its
// cube and the 26 around it.
class RadiusBins {
public:
    // Keeps a reference to points, which must outlive the bins and stay unchanged. The radius must
    // be above zero because cell() divides by it.
    RadiusBins(const std::vector<core::Vec3>& points, double radius)
        : points_(points)
        , radius_(radius)
    {
        for (std::size_t i = 0; i < points.size(); ++i) {
            bins_[key(cell(points[i]))].push_back(i);
        }
    }

    template <typename Visit> void forEachWithin(const core::Vec3& p, Visit visit) const
    {
        const std::array<std::int64_t, 3> c = cell(p);
        const double r2 = radius_ * radius_;
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                for (std::int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = bins_.find(key({c[0] + dx, c[1] + dy, c[2] + dz}));
                    if (found == bins_.end()) {
                        continue;
                    }
                    for (const std::size_t j : found->second) {
                        const core::Vec3 d = points_[j] - p;
                        const double s2 = core::dot(d, d);
                        // The bound is inclusive, and a point that is itself in the set is visited
                        // too, at distance 0.
                        if (s2 <= r2) {
                            visit(j, s2);
                        }
                    }
                }
            }
        }
    }

private:
    std::array<std::int64_t, 3> cell(const core::Vec3& p) const
    {
        // Floor, not truncation, keeps the cubes equally wide across zero: with radius 2, -1 falls
        // in cube -1 and 1 in cube 0, where truncating would put both in 0.
        return {static_cast<std::int64_t>(std::floor(p[0] / radius_)),
                static_cast<std::int64_t>(std::floor(p[1] / radius_)),
                static_cast<std::int64_t>(std::floor(p[2] / radius_))};
    }

    // Different cubes may hash to the same key and share a bin; the distance test in forEachWithin
    // drops the far points this brings in.
    static std::uint64_t key(const std::array<std::int64_t, 3>& c)
    {
        std::uint64_t k = 0;
        for (const std::int64_t v : c) {
            k = k * 0x100000001B3ull ^ static_cast<std::uint64_t>(v + (1ll << 40));
        }
        return k;
    }

    const std::vector<core::Vec3>& points_;
    double radius_;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> bins_;
};

} // namespace

std::vector<double> smoothAboveFloor(const std::vector<core::Vec3>& points, const std::vector<double>& values,
                                     double radius)
{
    if (points.size() != values.size()) {
        return {};
    }
    // Written as a negation so that a NaN radius also returns the values unchanged.
    if (!(radius > 0.0)) {
        return values;
    }
    const RadiusBins bins(points, radius);
    std::vector<double> highest(values);
    for (std::size_t i = 0; i < points.size(); ++i) {
        bins.forEachWithin(points[i], [&](std::size_t j, double) { highest[i] = std::max(highest[i], values[j]); });
    }
    const double r2 = radius * radius;
    std::vector<double> smoothed(values.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        double sum = 0.0;
        double weights = 0.0;
        bins.forEachWithin(points[i], [&](std::size_t j, double s2) {
            // The weight is 1 at the point, 0.5625 at half the radius and 0 at the radius. For
            // points at 0, 1 and 2.5 on a line with radius 2 and values 0, 0 and 4, the highs are
            // 0, 4 and 4, so the first point gets 0.5625 * 4 / 1.5625 = 1.44.
            const double fall = 1.0 - s2 / r2;
            const double w = fall * fall;
            sum += w * highest[j];
            weights += w;
        });
        // The point itself has weight one, so weights is never zero; the max guards rounding.
        smoothed[i] = std::max(values[i], sum / weights);
    }
    return smoothed;
}

} // namespace fendral::geometry::surface
