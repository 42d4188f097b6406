/*
 * Measures how far a bent strip departs from its rest shape, and straightens thin triangles that
 * the bend turned over. analyseCurlReference runs first and records the rest areas, normals, side
 * lengths and crease angles of the triangles that touch a weighted point. analyseCurlDeformation
 * compares a displaced position array with that record and can be repeated for other displacements
 * of the same strip. keepSliversUpright changes the displaced array in place, so a report made
 * before it does not include its moves. Crease records index the reference arrays, not the mesh
 * triangles.
 */
#include "geometry/limb/legedge/CurlQuality.h"

#include "geometry/limb/legedge/OpenEdgeLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fendral::geometry::legedge {

namespace {

double degrees(double radians)
{
    return radians * 180.0 / M_PI;
}

// Expects unit vectors. Rounding can push their dot product just past 1, where acos would give
// NaN, hence the clamp.
double angleBetween(const Vec3& a, const Vec3& b)
{
    return degrees(std::acos(std::clamp(dot(a, b), -1.0, 1.0)));
}

// The value of rank min(floor(0.99 m), m − 1); reorders the values.
double percentile99(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    const std::size_t m = values.size();
    // For 200 values the rank is 198, so the single largest is passed over; for 100 or fewer the
    // rank is that of the maximum.
    const std::size_t rank = std::min(static_cast<std::size_t>(std::floor(0.99 * static_cast<double>(m))), m - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

// One side of one triangle; both triangles on a side produce the same key, whichever way they run
// along it.
struct SideRecord {
    std::int64_t key;
    int triangle; // position in the reference
};

Vec3 displacedPoint(const double* positions, int id)
{
    return {positions[3 * id], positions[3 * id + 1], positions[3 * id + 2]};
}

} // namespace

CurlReferenceAnalysis analyseCurlReference(const LegEdgeMeshView& mesh, const LegEdgeAdjacency& adjacency,
                                           const CurlInfluence& influence, double totalArea)
{
    CurlReferenceAnalysis reference;
    if (!mesh.usable())
        return reference;
    reference.totalArea = totalArea > 0.0 ? totalArea : totalSurfaceArea(mesh);
    if (!influence.vertices || influence.vertices->empty())
        return reference;

    // Neighbouring points list the same triangles, so duplicates are removed before areas are
    // summed. Sorting also gives ascending triangle order, as in the full scan below.
    std::vector<int> candidates;
    if (adjacency.ready && adjacency.pointCount() == mesh.pointCount) {
        for (const int v : *influence.vertices) {
            if (v < 0 || v >= adjacency.pointCount())
                continue;
            candidates.insert(candidates.end(), adjacency.trianglesBegin(v), adjacency.trianglesEnd(v));
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    } else {
        // Without a matching adjacency all triangles are scanned, and the weight test in the loop
        // narrows them down.
        candidates.resize(static_cast<std::size_t>(mesh.triangleCount));
        for (int t = 0; t < mesh.triangleCount; ++t)
            candidates[t] = t;
    }

    // Scales the quality so that an equilateral triangle scores 1: with side 1, o is 0.866 and the
    // squares sum to 3, so 3.464 * 0.866 / 3 = 1.
    const double quality = 2.0 * std::sqrt(3.0);
    for (const int t : candidates) {
        if (t < 0 || t >= mesh.triangleCount || !mesh.validTriangle(t))
            continue;
        const int* c = mesh.triangle(t);
        if (!(influence.weightOf(c[0]) > 0.0f || influence.weightOf(c[1]) > 0.0f || influence.weightOf(c[2]) > 0.0f))
            continue;
        const Vec3 a = mesh.point(c[0]), b = mesh.point(c[1]), d = mesh.point(c[2]);
        const Vec3 n = cross(sub(b, a), sub(d, a));
        // The cross product's length is twice the area, which is why areas are stored as half of
        // it.
        const double o = length(n);
        const std::array<double, 3> sides{length(sub(a, b)), length(sub(b, d)), length(sub(d, a))};
        const double squares = sides[0] * sides[0] + sides[1] * sides[1] + sides[2] * sides[2];
        const double q = squares > 1e-18 ? quality * o / squares : 0.0;
        // Written as a negation so that a NaN from bad coordinates also counts as a sliver.
        const bool sliver = !(o > 1e-18 && q >= kSliverQuality);
        if (sliver)
            reference.slivers.push_back(t);
        reference.triangles.push_back(t);
        reference.areas.push_back(0.5 * o);
        // A sliver keeps its place in the arrays but gets a zero normal, the mark by which later
        // steps leave it out of folds, stretch and creases.
        reference.normals.push_back(sliver ? Vec3{0.0, 0.0, 0.0} : scale(n, 1.0 / o));
        reference.edgeLengths.push_back(sides);
        reference.affectedArea += 0.5 * o;
    }

    std::vector<SideRecord> sides;
    sides.reserve(3 * reference.triangles.size());
    for (int k = 0; k < static_cast<int>(reference.triangles.size()); ++k) {
        const int* c = mesh.triangle(reference.triangles[k]);
        for (int s = 0; s < 3; ++s) {
            // The smaller id goes in the upper half, so the sides 7-3 and 3-7 both become (3 <<
            // 32) | 7.
            const std::int64_t u = c[s], w = c[(s + 1) % 3];
            sides.push_back({(std::min(u, w) << 32) | std::max(u, w), k});
        }
    }
    // Equal keys keep their triangle order, so the pair chosen below does not depend on the sort.
    std::stable_sort(sides.begin(), sides.end(),
                     [](const SideRecord& a, const SideRecord& b) { return a.key < b.key; });
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t end = i + 1;
        while (end < sides.size() && sides[end].key == sides[i].key)
            ++end;
        // A side with a single triangle is a border and has no crease. Where three or more meet,
        // the first two are compared.
        if (end - i >= 2) {
            const Vec3& na = reference.normals[sides[i].triangle];
            const Vec3& nb = reference.normals[sides[i + 1].triangle];
            // Normals are either unit or zero, so 0.5 separates real ones from slivers.
            if (dot(na, na) >= 0.5 && dot(nb, nb) >= 0.5) {
                reference.creaseFirst.push_back(sides[i].triangle);
                reference.creaseSecond.push_back(sides[i + 1].triangle);
                reference.creaseVertexA.push_back(static_cast<int>(sides[i].key >> 32));
                reference.creaseVertexB.push_back(static_cast<int>(sides[i].key & 0xffffffffLL));
                reference.creaseAngles.push_back(angleBetween(na, nb));
            }
        }
        i = end;
    }
    // percentile99 reorders its input, while creaseAngles must stay aligned with the other crease
    // arrays; hence the copy.
    std::vector<double> angles = reference.creaseAngles;
    reference.roughnessDeg = percentile99(angles);
    return reference;
}

CurlQualityReport analyseCurlDeformation(const LegEdgeMeshView& mesh, const double* displaced,
                                         const CurlReferenceAnalysis& reference, const CurlInfluence& influence,
                                         double curlAngleDegrees, const std::vector<TouchingPair>& touchingPairs)
{
    CurlQualityReport report;
    report.curlAngleDeg = std::abs(curlAngleDegrees);
    report.bandMm = influence.maxBand;
    if (!mesh.usable() || !displaced || reference.empty())
        return report;
    report.roughnessDeg = reference.roughnessDeg;
    report.sliverCount = static_cast<int>(reference.slivers.size());
    if (reference.totalArea > 0.0)
        report.affectedAreaFraction = reference.affectedArea / reference.totalArea;

    // Reused between calls in a thread to spare allocations. Refilling with zeros matters: a
    // triangle skipped below must not keep a normal from an earlier call.
    thread_local std::vector<Vec3> newNormals;
    thread_local std::vector<double> changes;
    const std::size_t count = reference.triangles.size();
    newNormals.assign(count, Vec3{0.0, 0.0, 0.0});
    for (std::size_t k = 0; k < count; ++k) {
        const int t = reference.triangles[k];
        if (t < 0 || t >= mesh.triangleCount || !mesh.validTriangle(t))
            continue;
        const int* c = mesh.triangle(t);
        const Vec3 a = displacedPoint(displaced, c[0]), b = displacedPoint(displaced, c[1]),
                   d = displacedPoint(displaced, c[2]);
        const Vec3 n = cross(sub(b, a), sub(d, a));
        const double o = length(n);
        const Vec3& before = reference.normals[k];
        const bool validBefore = dot(before, before) > 0.5;
        // Only the sign counts, so the new normal need not be unit length; negative means turned
        // more than 90 degrees from rest.
        if (validBefore && dot(before, n) < 0.0)
            ++report.foldedCount;
        // A triangle flattened to no area keeps the zero normal, and its creases are passed over.
        if (o > 1e-18)
            newNormals[k] = scale(n, 1.0 / o);
        if (!validBefore)
            continue;
        if (reference.areas[k] > 1e-12) {
            const double ratio = 0.5 * o / reference.areas[k];
            report.maxAreaRatio = std::max(report.maxAreaRatio, ratio);
            if (ratio > 2.0)
                ++report.grownTriangleCount;
        }
        // The sides must come in the same order as in the reference, since they are compared index
        // by index.
        const std::array<double, 3> now{length(sub(a, b)), length(sub(b, d)), length(sub(d, a))};
        for (int s = 0; s < 3; ++s) {
            if (reference.edgeLengths[k][s] > 1e-9)
                report.maxEdgeStretch = std::max(report.maxEdgeStretch, now[s] / reference.edgeLengths[k][s]);
        }
    }

    changes.clear();
    for (std::size_t e = 0; e < reference.creaseAngles.size(); ++e) {
        const Vec3& na = newNormals[reference.creaseFirst[e]];
        const Vec3& nb = newNormals[reference.creaseSecond[e]];
        if (dot(na, na) == 0.0 || dot(nb, nb) == 0.0)
            continue;
        // The change is measured against the rest crease: 10 degrees at rest and 35 now count as
        // 25.
        const double change = std::abs(angleBetween(na, nb) - reference.creaseAngles[e]);
        changes.push_back(change);
        // The strict comparison keeps the first of equal changes as the worst edge.
        if (change > report.worstCreaseChangeDeg) {
            report.worstCreaseChangeDeg = change;
            report.worstEdge = {reference.creaseVertexA[e], reference.creaseVertexB[e]};
        }
    }
    report.creaseChangeDeg = percentile99(changes);
    if (report.curlAngleDeg > 1e-6 && report.creaseChangeDeg > 1e-9) {
        // Takes the crease change as proportional to the curl angle and solves for the angle where
        // it equals the rest roughness, counted as at least 10 degrees. A 60 degree curl with
        // change 24 and roughness 4 gives 60 * 10 / 24 = 25.
        const double roughness = report.roughnessDeg > 10.0 ? report.roughnessDeg : 10.0;
        report.safeAngleDeg = report.curlAngleDeg * roughness / report.creaseChangeDeg;
    }

    // The greatest squared separation, one square root at the end.
    double maxSeparation2 = 0.0;
    for (const TouchingPair& pair : touchingPairs) {
        if (!mesh.validPoint(pair.first) || !mesh.validPoint(pair.second))
            continue;
        if (!(influence.weightOf(pair.first) > 0.0f || influence.weightOf(pair.second) > 0.0f))
            continue;
        const Vec3 moveI = sub(displacedPoint(displaced, pair.first), mesh.point(pair.first));
        const Vec3 moveJ = sub(displacedPoint(displaced, pair.second), mesh.point(pair.second));
        // Movement shared by both points cancels out: two points that both move 5 mm the same way
        // have separation 0.
        const Vec3 apart = sub(moveI, moveJ);
        maxSeparation2 = std::max(maxSeparation2, dot(apart, apart));
    }
    report.maxSeparationMm = std::sqrt(maxSeparation2);
    if (report.curlAngleDeg > 1e-6 && report.bandMm > 1e-6 && report.maxSeparationMm > 1e-9) {
        // The angle at which the separation would reach 0.3 of the band, again taken as
        // proportional. Band 20, angle 60 and separation 12 give 30.
        const double limit = report.bandMm * 0.3 * report.curlAngleDeg / report.maxSeparationMm;
        // The stricter limit wins; a value near zero means the creases set none.
        report.safeAngleDeg = report.safeAngleDeg > 1e-9 ? std::min(report.safeAngleDeg, limit) : limit;
    }
    return report;
}

// Gives a turned sliver its rest shape back by moving all three corners by their mean
// displacement. Returns how many are still turned over after the last pass, including those it may
// not move.
int keepSliversUpright(const LegEdgeMeshView& mesh, const CurlReferenceAnalysis& reference,
                       const CurlInfluence& influence, double* displaced, int passes)
{
    if (!mesh.usable() || !displaced)
        return 0;
    const auto displacedPointOf = [displaced](int v) {
        return Vec3{displaced[3 * v], displaced[3 * v + 1], displaced[3 * v + 2]};
    };
    // Both cross products stay unnormalised because only the sign is needed; a triangle without
    // area gives 0 and is not counted.
    const auto turnedOver = [&](int t) {
        const int* c = mesh.triangle(t);
        const Vec3 before = cross(sub(mesh.point(c[1]), mesh.point(c[0])), sub(mesh.point(c[2]), mesh.point(c[0])));
        const Vec3 a = displacedPointOf(c[0]);
        const Vec3 now = cross(sub(displacedPointOf(c[1]), a), sub(displacedPointOf(c[2]), a));
        return dot(before, now) < 0.0;
    };
    int left = 0;
    // Runs one pass more than asked, and that last one only counts. Slivers can share corners, so
    // moving one may turn another over, which is why the passes repeat.
    for (int pass = 0; pass <= passes; ++pass) {
        left = 0;
        for (const int t : reference.slivers) {
            if (t < 0 || t >= mesh.triangleCount || !mesh.validTriangle(t) || !turnedOver(t))
                continue;
            ++left;
            const int* c = mesh.triangle(t);
            // A corner without weight lies outside the strip and must stay put, so such a sliver
            // is counted but left as it is.
            const bool movable =
                influence.weightOf(c[0]) > 0.0f && influence.weightOf(c[1]) > 0.0f && influence.weightOf(c[2]) > 0.0f;
            if (pass == passes || !movable)
                continue;
            // The mean is complete before any corner is written. Displacements of 3, 3 and 9 mm
            // along an axis become 5 mm for all three.
            Vec3 move{0.0, 0.0, 0.0};
            for (int k = 0; k < 3; ++k)
                move = add(move, scale(sub(displacedPointOf(c[k]), mesh.point(c[k])), 1.0 / 3.0));
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = add(mesh.point(c[k]), move);
                std::copy_n(p.data(), 3, displaced + 3 * c[k]);
            }
        }
        if (left == 0)
            break;
    }
    return left;
}

} // namespace fendral::geometry::legedge
