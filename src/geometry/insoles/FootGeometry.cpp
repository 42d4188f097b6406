/*
 * Builds a foot's own axes from three landmarks, cuts the scan into sections along them and
 * derives foot measurements and insole dimensions. The slicer converts the mesh points to frame
 * coordinates once; a section then runs from cut edges through clusters to the convex hull nearest
 * a given point, whose tape length is the girth. Widths and the fallback length come from a
 * separate outline of the points near the plantar plane. Measurements are taken first and the
 * insole dimensions follow from them. A missing landmark or an unusable section leaves its value
 * unset or, where there is one, brings in a coarser estimate.
 */
#include "geometry/insoles/FootGeometry.h"

#include "core/geometry/UnionFind.h"

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace fendral::geometry::insoles {

using core::cross;
using core::dot;
using core::length;
using core::Vec3;

namespace {

constexpr double kFrameDegenerate = 1e-9;
constexpr double kClusterLink = 8.0;
constexpr double kSectionBand = 1.0;

// Twice the signed area of the triangle o, a, b, positive when b lies to the left of the line from
// o to a: (0,0), (1,0), (0,1) gives 1.
double hullCross(const Point2& o, const Point2& a, const Point2& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Points of the outline closer than this to a measuring line count as on it.
constexpr double kOutlineBand = 2.0;

// The outline's extent along the line through the two metatarsal heads (in the plantar plane):
// its two ends, or none without both heads or with fewer than 4 outline points on the line.
std::optional<std::array<Point2, 2>> metatarsalSpan(const std::vector<Point2>& outline, const FootLandmarkSet& L,
                                                    const FootFrame& F)
{
    if (!L[LandmarkFirstMetatarsal].present || !L[LandmarkFifthMetatarsal].present) {
        return std::nullopt;
    }
    const Vec3 first = F.toFrame(L[LandmarkFirstMetatarsal].position);
    const Vec3 fifth = F.toFrame(L[LandmarkFifthMetatarsal].position);
    const double dx = first[0] - fifth[0];
    const double dy = first[1] - fifth[1];
    const double span = std::hypot(dx, dy);
    if (span < kFrameDegenerate) {
        return std::nullopt;
    }
    // The axis runs from the fifth head to the first, so the low end returned first is on the
    // fifth head's side and the high end on the first's.
    const Point2 along{dx / span, dy / span};
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    int counted = 0;
    for (const Point2& p : outline) {
        const double x = p[0] - fifth[0];
        const double y = p[1] - fifth[1];
        // With a unit axis this cross product is the distance from the line in millimetres, so the
        // accepted strip is 2 mm to either side, 4 mm in all.
        if (std::abs(x * along[1] - y * along[0]) > kOutlineBand) {
            continue;
        }
        // Position along the line from the fifth head. With heads 80 mm apart and outline points
        // from -6 to 92, the span is 98 mm, since the outline reaches beyond both landmarks.
        const double t = x * along[0] + y * along[1];
        low = std::min(low, t);
        high = std::max(high, t);
        ++counted;
    }
    if (counted < 4 || !(high > low)) {
        return std::nullopt;
    }
    return std::array<Point2, 2>{Point2{fifth[0] + low * along[0], fifth[1] + low * along[1]},
                                 Point2{fifth[0] + high * along[0], fifth[1] + high * along[1]}};
}

// The widest band of the outline across the foot (2 mm along it, at least 4 points) from the
// back of the foot to a sixth of its length: its two ends, the medial one second.
std::optional<std::array<Point2, 2>> heelSpan(const std::vector<Point2>& outline, double aMin, double aMax)
{
    const double reach = (aMax - aMin) / 6.0;
    // A 250 mm foot gives a reach of 41.7 mm and 21 bands. At least one band is kept so that the
    // arrays below are never empty.
    const int bands = std::max(1, static_cast<int>(std::ceil(reach / kOutlineBand)));
    std::vector<double> low(static_cast<std::size_t>(bands), std::numeric_limits<double>::max());
    std::vector<double> high(static_cast<std::size_t>(bands), std::numeric_limits<double>::lowest());
    std::vector<int> counted(static_cast<std::size_t>(bands), 0);
    for (const Point2& p : outline) {
        const double from = p[0] - aMin;
        if (from > reach) {
            continue;
        }
        // The cap matters for a point exactly at the reach when that is a multiple of 2 mm: from =
        // 40 gives index 20 with only 20 bands, so it joins the last one.
        const auto band = static_cast<std::size_t>(std::min(bands - 1, static_cast<int>(from / kOutlineBand)));
        low[band] = std::min(low[band], p[1]);
        high[band] = std::max(high[band], p[1]);
        ++counted[band];
    }
    std::optional<std::array<Point2, 2>> widest;
    for (std::size_t band = 0; band < low.size(); ++band) {
        if (counted[band] < 4 || !(high[band] > low[band])) {
            continue;
        }
        // Strictly wider, so of equally wide bands the one nearest the back of the heel stays.
        if (!widest || high[band] - low[band] > (*widest)[1][1] - (*widest)[0][1]) {
            // The ends are placed at the middle of the band, not at the points' own positions:
            // band 2 covers 4 to 6 mm from the back and is drawn at 5.
            const double a = aMin + (static_cast<double>(band) + 0.5) * kOutlineBand;
            widest = std::array<Point2, 2>{Point2{a, low[band]}, Point2{a, high[band]}};
        }
    }
    return widest;
}

} // namespace

// The table is indexed by landmark number, so its order has to follow that numbering. A number
// outside the range gives null, which callers have to expect.
const char* landmarkNameKey(int landmark)
{
    static const char* const keys[kLandmarkCount] = {
        "ins_lm_heel",           "ins_lm_first_met",        "ins_lm_fifth_met",
        "ins_lm_heel_posterior", "ins_lm_navicular",        "ins_lm_fifth_styloid",
        "ins_lm_longest_toe",    "ins_lm_medial_malleolus", "ins_lm_lateral_malleolus"};
    return landmark >= 0 && landmark < kLandmarkCount ? keys[landmark] : nullptr;
}

// The same triple product as in sideSign. With perpendicular unit axes it is 1 or -1, so a
// mirrored frame is exactly one whose signed values sideSign negates.
bool FootFrame::isMirrored() const
{
    return dot(cross(up, forward), medial) <= 0.0;
}

double FootFrame::sideSign(double x) const
{
    return dot(cross(forward, medial), up) >= 0.0 ? x : -x;
}

// Plain dot products give coordinates only because the axes are perpendicular and of unit length;
// toWorld is the exact inverse under the same condition.
Vec3 FootFrame::toFrame(const Vec3& p) const
{
    const Vec3 q = p - origin;
    return {dot(q, forward), dot(q, medial), dot(q, up)};
}

Vec3 FootFrame::toWorld(double along, double across, double height) const
{
    return origin + forward * along + medial * across + up * height;
}

// The reference here is a direction that up should follow, not a point. Without it the normal's
// sign comes from the order of the three points, and medial is then turned round below for either
// foot, so the frame tells left from right only when a reference was given.
std::optional<FootFrame> computeFootFrame(const Vec3& heel, const Vec3& firstMetatarsal, const Vec3& fifthMetatarsal,
                                          const std::optional<Vec3>& reference)
{
    Vec3 n = cross(fifthMetatarsal - firstMetatarsal, heel - firstMetatarsal);
    if (length(n) < kFrameDegenerate) {
        return std::nullopt;
    }
    core::normalizeInPlace(n);
    if (reference && dot(n, *reference) < 0.0) {
        n = n * -1.0;
    }
    Vec3 d = (firstMetatarsal + fifthMetatarsal) * 0.5 - heel;
    // Removes what rounding leaves along the normal, so forward is perpendicular to up.
    d = d - n * dot(d, n);
    if (length(d) < kFrameDegenerate) {
        return std::nullopt;
    }
    FootFrame frame;
    frame.origin = heel;
    frame.up = n;
    frame.forward = core::normalized(d);
    Vec3 m = cross(n, frame.forward);
    // Medial has to point from the fifth head towards the first. Up and forward stay fixed and
    // only this axis is turned, so one side of the foot gets a left-handed frame; isMirrored and
    // sideSign read the side from that.
    if (dot(firstMetatarsal - fifthMetatarsal, m) < 0.0) {
        m = m * -1.0;
    }
    frame.medial = m;
    return frame;
}

// Prepares the mesh for many sections: frame coordinates per point, a triangle list, and for each
// 1 mm band of height the triangles that reach into it. The results are copies in this object, so
// later changes to the mesh or the frame do not show in it. A mesh without polygons leaves the
// triangle list empty, and sections then come back empty.
FootSlicer::FootSlicer(vtkPolyData* mesh, const FootFrame& frame)
    : frame_(frame)
    , maxHeight_(std::numeric_limits<double>::lowest())
{
    if (!mesh || !mesh->GetPoints() || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0) {
        return;
    }
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    heights_.resize(static_cast<std::size_t>(pointCount));
    plane_.resize(static_cast<std::size_t>(pointCount));
    double minHeight = std::numeric_limits<double>::max();
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const Vec3 f = frame_.toFrame({p[0], p[1], p[2]});
        heights_[static_cast<std::size_t>(i)] = f[2];
        plane_[static_cast<std::size_t>(i)] = {f[0], f[1]};
        maxHeight_ = std::max(maxHeight_, f[2]);
        minHeight = std::min(minHeight, f[2]);
    }
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    triangles_.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        // Splits a polygon into a fan around its first point: a quad 0 1 2 3 becomes 0 1 2 and 0 2
        // 3. Cells with fewer than three points add nothing.
        for (vtkIdType k = 1; k + 1 < count; ++k) {
            triangles_.push_back({ids[0], ids[k], ids[k + 1]});
        }
    }
    if (triangles_.empty() || !(maxHeight_ >= minHeight)) {
        return;
    }
    minHeight_ = minHeight;
    // Bands count from the lowest point, so the index is never negative for heights of this mesh.
    // sectionPoints has to use the same formula to find the right band.
    const auto bandOf = [this](double h) {
        return static_cast<std::size_t>(std::floor((h - minHeight_) / kSectionBand));
    };
    bands_.resize(bandOf(maxHeight_) + 1);
    for (std::size_t t = 0; t < triangles_.size(); ++t) {
        const auto& tri = triangles_[t];
        double lo = heights_[static_cast<std::size_t>(tri[0])];
        double hi = lo;
        for (int k = 1; k < 3; ++k) {
            lo = std::min(lo, heights_[static_cast<std::size_t>(tri[k])]);
            hi = std::max(hi, heights_[static_cast<std::size_t>(tri[k])]);
        }
        // A triangle is listed in each band it spans: from 0.4 to 2.6 mm above the lowest point it
        // goes into bands 0, 1 and 2. A section therefore has to look into one band only.
        for (std::size_t b = bandOf(lo), last = bandOf(hi); b <= last; ++b) {
            bands_[b].push_back(static_cast<std::int32_t>(t));
        }
    }
}

std::vector<Point2> FootSlicer::sectionPoints(double z) const
{
    std::vector<Point2> out;
    if (triangles_.empty() || z < minHeight_ || z > maxHeight_) {
        return out;
    }
    const auto band = static_cast<std::size_t>(std::floor((z - minHeight_) / kSectionBand));
    if (band >= bands_.size()) {
        return out;
    }
    static constexpr int kEdges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
    for (const std::int32_t t : bands_[band]) {
        const auto& tri = triangles_[static_cast<std::size_t>(t)];
        for (const auto& edge : kEdges) {
            const auto a = static_cast<std::size_t>(tri[edge[0]]);
            const auto b = static_cast<std::size_t>(tri[edge[1]]);
            const double ha = heights_[a] - z;
            const double hb = heights_[b] - z;
            // A corner exactly at z counts as above, so a cut triangle has exactly two crossing
            // edges, and a flat triangle lying at z has none. Differing signs also keep ha - hb
            // away from zero.
            if ((ha < 0.0) != (hb < 0.0)) {
                // Linear interpolation along the edge: corner heights 2 and 6 cut at z = 3 give ha
                // = -1, hb = 3 and s = 0.25, a quarter of the way from a to b.
                const double s = ha / (ha - hb);
                out.push_back({plane_[a][0] + s * (plane_[b][0] - plane_[a][0]),
                               plane_[a][1] + s * (plane_[b][1] - plane_[a][1])});
            }
        }
    }
    return out;
}

std::vector<std::vector<Point2>> clusterPoints2D(const std::vector<Point2>& points)
{
    // Single-link clusters at 8 mm without testing every close pair: on a grid of 8 / sqrt(2)
    // any two points of one cell are linked, so a cell is one set at once; two cells up to two
    // apart are joined by the first linking pair found, and only while still apart. The sets
    // are exactly those of testing every pair; dense sections cost about linear time.
    const std::size_t n = points.size();
    core::UnionFind<std::size_t> clustered(n);
    const double cellSize = kClusterLink / std::sqrt(2.0);
    // Packs both cell indices into one key. The mask keeps the sign bits of a negative gy out of
    // the upper half, which belongs to gx.
    const auto key = [](std::int64_t gx, std::int64_t gy) { return (gx << 32) ^ (gy & 0xffffffffLL); };
    std::unordered_map<std::int64_t, std::vector<std::size_t>> grid;
    std::vector<std::array<std::int64_t, 2>> cellOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        cellOf[i] = {static_cast<std::int64_t>(std::floor(points[i][0] / cellSize)),
                     static_cast<std::int64_t>(std::floor(points[i][1] / cellSize))};
        std::vector<std::size_t>& members = grid[key(cellOf[i][0], cellOf[i][1])];
        if (!members.empty()) {
            clustered.unite(members.front(), i);
        }
        members.push_back(i);
    }
    const double link2 = kClusterLink * kClusterLink;
    for (const auto& [cellKey, members] : grid) {
        // All points of a cell share its indices, so any member can supply them.
        const std::array<std::int64_t, 2> c = cellOf[members.front()];
        // Cells three apart have two whole cells, about 11.3 mm, between them, more than the 8 mm
        // link; cells two apart have only about 5.7 mm and still need testing.
        for (std::int64_t dx = -2; dx <= 2; ++dx) {
            for (std::int64_t dy = -2; dy <= 2; ++dy) {
                const std::int64_t otherKey = key(c[0] + dx, c[1] + dy);
                if (otherKey <= cellKey) {
                    continue; // each pair of cells once
                }
                const auto it = grid.find(otherKey);
                if (it == grid.end() || clustered.same(members.front(), it->second.front())) {
                    continue;
                }
                bool linked = false;
                for (std::size_t a = 0; a < members.size() && !linked; ++a) {
                    const Point2& p = points[members[a]];
                    for (const std::size_t j : it->second) {
                        const double ex = p[0] - points[j][0];
                        const double ey = p[1] - points[j][1];
                        if (ex * ex + ey * ey <= link2) {
                            clustered.unite(members[a], j);
                            linked = true;
                            break;
                        }
                    }
                }
            }
        }
    }
    // Clusters in the order of their first point, so ties resolve the same way every run.
    std::vector<std::vector<Point2>> clusters(clustered.setCount());
    const std::vector<std::size_t> clusterOf = clustered.setNumbers();
    // Going through the points in input order keeps that order inside each cluster too.
    for (std::size_t i = 0; i < n; ++i) {
        clusters[clusterOf[i]].push_back(points[i]);
    }
    return clusters;
}

// Picks one outline from a section that may hold several, such as separate parts of the scan at
// the same height. A hull containing the point has distance 0 and wins; otherwise the hull with
// the nearest corner does. The result has at least three corners or is empty, so callers need only
// test for empty.
std::vector<Point2> FootSlicer::sectionHullAround(double height, const Vec3& point) const
{
    const std::vector<Point2> section = sectionPoints(height);
    // A cut triangle gives two points, so six points stand for three cut triangles.
    if (section.size() < 6) {
        return {};
    }
    const Vec3 f = frame_.toFrame(point);
    const Point2 q{f[0], f[1]};
    std::vector<Point2> best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const std::vector<Point2>& cluster : clusterPoints2D(section)) {
        if (cluster.size() < 6) {
            continue;
        }
        std::vector<Point2> hull = convexHull2D(cluster);
        double d = std::numeric_limits<double>::max();
        bool inside = hull.size() >= 3;
        for (std::size_t i = 0; inside && i < hull.size(); ++i) {
            // Inside means on or to the left of each edge, which relies on the hull running
            // counterclockwise. A point on the border counts as inside.
            inside = hullCross(hull[i], hull[(i + 1) % hull.size()], q) >= 0.0;
        }
        if (inside) {
            d = 0.0;
        } else {
            for (const Point2& v : hull) {
                // Measured to the hull's corners, not to its edges.
                d = std::min(d, std::hypot(v[0] - q[0], v[1] - q[1]));
            }
        }
        // Ties go to the cluster found first, and since clusters keep the order of their first
        // points the choice is repeatable.
        if (d < bestDistance) {
            bestDistance = d;
            best = std::move(hull);
        }
    }
    if (best.size() < 3) {
        return {};
    }
    return best;
}

// Scans upwards in 2 mm steps and keeps the smallest girth with its height. A girth already in out
// takes part in the comparison, so it has to be unset for a fresh search.
void FootSlicer::narrowestGirthAbove(const Vec3& point, double startHeight, FootMeasurements& out) const
{
    // Stops 5 mm below the top of the mesh or 160 mm above the start, whichever comes first. From
    // a start of 80 with a top at 300 the sections run from 90 to 240.
    const double limit = std::min(maxHeight_ - 5.0, startHeight + 160.0);
    for (int step = 0;; ++step) {
        const double z = startHeight + 10.0 + 2.0 * step;
        if (z > limit) {
            break;
        }
        const std::vector<Point2> hull = sectionHullAround(z, point);
        if (hull.empty()) {
            // A height without a usable section is passed over and the search goes on above it.
            continue;
        }
        const double girth = mesh::geom::tapeCircumference(hull);
        // Strictly smaller, so of equal girths the lowest height stays.
        if (!out.ankleGirth || *out.ankleGirth > girth) {
            out.ankleGirth = girth;
            out.ankleGirthHeight = z;
        }
    }
}

std::optional<double> sectionGirth(const FootSlicer& slicer, double height, const Vec3& point)
{
    const std::vector<Point2> hull = slicer.sectionHullAround(height, point);
    if (hull.empty()) {
        return std::nullopt;
    }
    return mesh::geom::tapeCircumference(hull);
}

// The hull has only the along and across coordinates, so the section's height is put back before
// returning to world coordinates. No usable section gives an empty polyline.
std::vector<Vec3> sectionPolyline3D(const FootSlicer& slicer, double height, const Vec3& point)
{
    std::vector<Vec3> out;
    for (const Point2& p : slicer.sectionHullAround(height, point)) {
        out.push_back(slicer.frame().toWorld(p[0], p[1], height));
    }
    return out;
}

// Serves to pick the ankle's outline in a section. One malleolus alone is enough, as the point
// only has to lie in or near the right hull.
std::optional<Vec3> ankleCentre(const FootLandmarkSet& landmarks)
{
    const FootLandmark& medial = landmarks[LandmarkMedialMalleolus];
    const FootLandmark& lateral = landmarks[LandmarkLateralMalleolus];
    if (medial.present && lateral.present) {
        return (medial.position + lateral.position) * 0.5;
    }
    if (medial.present) {
        return medial.position;
    }
    if (lateral.present) {
        return lateral.position;
    }
    return std::nullopt;
}

// Fills each value whose landmarks or outline are there and leaves the rest unset. A slicer passed
// in has to be built on the same mesh and frame as F, because heights measured in F are used
// directly as its section heights.
FootMeasurements computeFootMeasurements(const FootLandmarkSet& L, const FootFrame& F, vtkPolyData* mesh,
                                         const FootSlicer* slicer)
{
    FootMeasurements m;
    const auto heightOf = [&F](const Vec3& p) { return dot(p - F.origin, F.up); };
    if (L[LandmarkHeelPosterior].present && L[LandmarkLongestToe].present) {
        m.footLength = std::abs(dot(L[LandmarkLongestToe].position - L[LandmarkHeelPosterior].position, F.forward));
    }
    if (L[LandmarkFirstMetatarsal].present && L[LandmarkFifthMetatarsal].present) {
        // Without a scan to read the outline from, the heads' distance in the plantar plane.
        const Vec3 v = L[LandmarkFirstMetatarsal].position - L[LandmarkFifthMetatarsal].position;
        // Subtracting the part along up gives the distance seen from above, so a height difference
        // between the heads does not widen the foot.
        m.metatarsalWidth = length(v - F.up * dot(v, F.up));
        m.metatarsalWidthLine = {{L[LandmarkFifthMetatarsal].position, L[LandmarkFirstMetatarsal].position}};
    }
    if (L[LandmarkNavicular].present) {
        m.archHeight = heightOf(L[LandmarkNavicular].position);
    }
    if (L[LandmarkMedialMalleolus].present) {
        m.medialMalleolusHeight = heightOf(L[LandmarkMedialMalleolus].position);
    }
    if (L[LandmarkLateralMalleolus].present) {
        m.lateralMalleolusHeight = heightOf(L[LandmarkLateralMalleolus].position);
    }
    if (const std::optional<Vec3> centre = ankleCentre(L)) {
        // Declared outside the if because slicer points into it until the sections are done. It is
        // built only when there is an ankle point and the caller brought no slicer, as it takes a
        // full pass over the mesh.
        std::optional<FootSlicer> own;
        if (!slicer) {
            own.emplace(mesh, F);
            slicer = &*own;
        }
        if (!slicer->empty()) {
            if (m.medialMalleolusHeight) {
                m.medialMalleolusGirth = sectionGirth(*slicer, *m.medialMalleolusHeight, *centre);
            }
            if (m.lateralMalleolusHeight) {
                m.lateralMalleolusGirth = sectionGirth(*slicer, *m.lateralMalleolusHeight, *centre);
            }
            const double lowest = std::numeric_limits<double>::lowest();
            // An ankle centre implies at least one malleolus height, so the maximum is a real
            // height and the placeholder cannot win. The search starts above the higher malleolus.
            const double start =
                std::max(m.medialMalleolusHeight.value_or(lowest), m.lateralMalleolusHeight.value_or(lowest));
            slicer->narrowestGirthAbove(*centre, start, m);
        }
    }
    if (!mesh || !mesh->GetPoints()) {
        return m;
    }
    // The outline: the points up to the outline height, in (forward, medial) coordinates.
    std::vector<Point2> outline;
    double aMin = std::numeric_limits<double>::max();
    double aMax = std::numeric_limits<double>::lowest();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const Vec3 f = F.toFrame({p[0], p[1], p[2]});
        // Height 0 is the plane through the heel landmark; points down to 5 mm below it still
        // count, so a sole that bulges under the plane stays in the outline.
        if (f[2] < -5.0 || f[2] > kOutlineHeightMm) {
            continue;
        }
        outline.push_back({f[0], f[1]});
        aMin = std::min(aMin, f[0]);
        aMax = std::max(aMax, f[0]);
    }
    if (outline.size() < 4 || !(aMax > aMin)) {
        return m;
    }
    // Only when the two length landmarks did not give one. The flag lets callers tell this extent
    // of the outline from a landmark distance.
    if (!m.footLength) {
        m.footLength = aMax - aMin;
        m.footLengthEstimated = true;
    }
    // Replaces the head-to-head distance from above when the outline has enough points near that
    // line; otherwise the earlier width and line remain.
    if (const std::optional<std::array<Point2, 2>> ball = metatarsalSpan(outline, L, F)) {
        m.metatarsalWidth = std::hypot((*ball)[1][0] - (*ball)[0][0], (*ball)[1][1] - (*ball)[0][1]);
        m.metatarsalWidthLine = {
            {F.toWorld((*ball)[0][0], (*ball)[0][1], 0.0), F.toWorld((*ball)[1][0], (*ball)[1][1], 0.0)}};
    }
    if (const std::optional<std::array<Point2, 2>> heel = heelSpan(outline, aMin, aMax)) {
        m.heelWidth = (*heel)[1][1] - (*heel)[0][1];
        m.heelWidthLine = {
            {F.toWorld((*heel)[0][0], (*heel)[0][1], 0.0), F.toWorld((*heel)[1][0], (*heel)[1][1], 0.0)}};
    }
    return m;
}

InsoleDimensions deriveInsoleDimensions(const FootLandmarkSet& L, const FootFrame& F, const FootMeasurements& m)
{
    InsoleDimensions d;
    if (L[LandmarkHeelPosterior].present && L[LandmarkFirstMetatarsal].present && L[LandmarkFifthMetatarsal].present) {
        const Vec3 heads = (L[LandmarkFirstMetatarsal].position + L[LandmarkFifthMetatarsal].position) * 0.5;
        // The pad sits 8 mm behind the middle of the heads, measured forward from the back of the
        // heel: heads 180 mm ahead give 172.
        d.metatarsalPadPosition = dot(heads - L[LandmarkHeelPosterior].position, F.forward) - 8.0;
    } else if (m.footLength) {
        // Without these landmarks the heads are taken at 72 % of the foot length: 250 mm gives
        // 180, less 8 is 172. The length may itself be the outline estimate.
        d.metatarsalPadPosition = 0.72 * *m.footLength - 8.0;
    }
    if (m.heelWidth) {
        // The cup is 2 mm wider than the heel and the insole below 5 mm longer than the foot; each
        // stays unset when its measurement is missing.
        d.heelCupWidth = *m.heelWidth + 2.0;
    }
    if (m.footLength) {
        d.insoleLength = *m.footLength + 5.0;
    }
    return d;
}

} // namespace fendral::geometry::insoles
