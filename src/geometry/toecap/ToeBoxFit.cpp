/*
 * Fits a parametric box around the toes beyond a cut plane and turns it into a surface. The mesh
 * is first reduced to toe points in a local frame, with x across, y out from the plane and z up.
 * The fit then works on these points alone, so one sample can be fitted again with other
 * parameters. Contouring maps the fitted shape back through the axes stored in the fit.
 * buildToeBox runs the three stages in order, and a stage that fails ends the chain with an empty
 * result.
 */
#include "geometry/toecap/ToeBoxFit.h"

#include "geometry/toecap/ToeRegionCrop.h"
#include "mesh/geom/CellPieces.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace fendral::geometry::toecap {

using core::Vec3;

namespace {

// Eases from 0 to 1 with level ends; 0.25 gives about 0.16. Outside 0..1 the curve turns back, so
// callers clamp t first.
double fitSmoothstep(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

Vec3 unitOf(Vec3 v)
{
    const double l = core::length(v);
    // A vector too short to have a direction comes back unchanged, so the result is not a unit
    // vector in that case.
    return l > 1e-12 ? v * (1.0 / l) : v;
}

// The toe region when it is the whole of the clipped part: its points in the order its
// triangles first use them, as the connectivity filter and the clean after it leave them. Null
// when some point is used by no triangle (the filters' answer is not read off then).
vtkSmartPointer<vtkPolyData> wholePartAsRegion(vtkPolyData* part)
{
    const vtkIdType n = part->GetNumberOfPoints();
    // Maps an old point id to its new one, with -1 for not used yet. A first triangle (2, 0, 1)
    // gives point 2 the id 0, point 0 the id 1 and point 1 the id 2.
    std::vector<vtkIdType> order(static_cast<std::size_t>(n), -1);
    vtkIdType used = 0;
    vtkCellArray* polys = part->GetPolys();
    const vtkIdType* ids = polys->GetConnectivityArray64() ? polys->GetConnectivityArray64()->GetPointer(0) : nullptr;
    if (!ids) {
        return nullptr;
    }
    const vtkIdType count = polys->GetNumberOfConnectivityIds();
    bool inOrder = true;
    for (vtkIdType k = 0; k < count; ++k) {
        vtkIdType& o = order[static_cast<std::size_t>(ids[k])];
        if (o < 0) {
            o = used++;
            inOrder = inOrder && o == ids[k];
        }
    }
    if (used != n) {
        return nullptr;
    }
    // Nothing to renumber: the caller gets the part itself, not a copy.
    if (inOrder) {
        return part;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Keeps the coordinates' own type, so that double coordinates are not rounded to float.
    points->SetDataType(part->GetPoints()->GetDataType());
    points->SetNumberOfPoints(n);
    for (vtkIdType i = 0; i < n; ++i) {
        points->SetPoint(order[static_cast<std::size_t>(i)], part->GetPoint(i));
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->DeepCopy(polys);
    vtkIdType* renumbered = cells->GetConnectivityArray64()->GetPointer(0);
    for (vtkIdType k = 0; k < count; ++k) {
        // The ids are rewritten in a deep copy, which leaves the part's own cells as they were.
        // Only points and polygons go into the new region, no attribute arrays.
        renumbered[k] = order[static_cast<std::size_t>(renumbered[k])];
    }
    auto region = vtkSmartPointer<vtkPolyData>::New();
    region->SetPoints(points);
    region->SetPolys(cells);
    return region;
}

vtkSmartPointer<vtkPolyData> extractToeRegion(vtkPolyData* mesh, const Vec3& o, const Vec3& n, ToeCutPath path,
                                              ToeCutUse& use)
{
    vtkSmartPointer<vtkPolyData> reaching = polygonsReaching(mesh, o, n, 0.0);
    std::optional<TrianglePlaneClip> own;
    if (path == ToeCutPath::OwnWhereExact) {
        own = clipTrianglesBeyondPlane(reaching, o, n, 0.0);
    }
    vtkSmartPointer<vtkPolyData> part;
    if (own) {
        use.ownClip = true;
        part = own->part;
    } else {
        // Used when the own clip was not asked for or gave no result. The filter keeps the side
        // the normal points to, so the normal has to point towards the toes.
        auto plane = vtkSmartPointer<vtkPlane>::New();
        plane->SetOrigin(o.data());
        plane->SetNormal(n.data());
        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(reaching);
        clip->SetClipFunction(plane);
        clip->Update();
        part = clip->GetOutput();
    }
    if (part->GetNumberOfPoints() == 0 || part->GetNumberOfCells() == 0) {
        return nullptr;
    }
    // The point farthest along the normal is taken as the tip of the toes, and it later picks the
    // connected piece to keep.
    vtkIdType tip = 0;
    double farthest = std::numeric_limits<double>::lowest();
    for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
        const double* p = part->GetPoint(i);
        const double along = core::dot(Vec3{p[0], p[1], p[2]} - o, n);
        if (along > farthest) {
            farthest = along;
            tip = i;
        }
    }
    // With a single piece there is nothing for the connectivity filter to drop, so the part can
    // serve directly. If it has unused points, wholePartAsRegion gives null and the filters below
    // take over.
    if (own && ::fendral::mesh::geom::cellPiecesThroughPoints(part).pieceCount == 1) {
        if (vtkSmartPointer<vtkPolyData> whole = wholePartAsRegion(part)) {
            use.ownRegion = true;
            return whole->GetNumberOfPoints() <= 3 ? nullptr : whole;
        }
    }
    auto connected = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connected->SetInputData(part);
    connected->SetExtractionModeToClosestPointRegion();
    connected->SetClosestPoint(part->GetPoint(tip));
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(connected->GetOutputPort());
    // The clean is here to drop points without cells. Merging stays off so that points at the same
    // place remain separate.
    clean->PointMergingOff();
    clean->Update();
    if (clean->GetOutput()->GetNumberOfPoints() <= 3) {
        return nullptr;
    }
    auto region = vtkSmartPointer<vtkPolyData>::New();
    region->DeepCopy(clean->GetOutput());
    return region;
}

struct ToeRecord {
    double y = 0.0;
    double zc = 0.0; // z + clearance
    int i0 = 0;
    int i1 = 0;
    bool central = false;
};

// Finds how far the line profile + slope x y must be raised to clear the central toe points.
// Points up to 15 mm out decide alone when there are any; otherwise all central points count. A
// point with zc 32 at y 10, under a slope of -0.2 and a profile value of -1, needs 32 + 2 + 1 =
// 35. A stride above 1 looks at a subset for speed.
double requiredLift(const std::vector<ToeRecord>& records, const SampledProfile& s, double slope, std::size_t stride)
{
    double nearMouth = std::numeric_limits<double>::lowest();
    double all = std::numeric_limits<double>::lowest();
    bool anyNear = false;
    for (std::size_t i = 0; i < records.size(); i += stride) {
        const ToeRecord& r = records[i];
        if (!r.central) {
            continue;
        }
        const double lift = r.zc - slope * r.y - s.values[(r.i0 + r.i1) / 2];
        all = std::max(all, lift);
        if (r.y <= 15.0) {
            nearMouth = std::max(nearMouth, lift);
            anyNear = true;
        }
    }
    return anyNear ? nearMouth : all;
}

// The highest roof across the width at y, relative to the roof's base and without its slope;
// callers add both. The rise fades in over the ramp length, so at y = 0 only the dorsal profile
// counts.
double maxRoofAcrossWidth(const ToeBoxShape& shape, double y)
{
    const double s = fitSmoothstep(std::clamp(y / shape.rampLengthMm, 0.0, 1.0));
    const SampledProfile& p = shape.dorsalProfile;
    double best = std::numeric_limits<double>::lowest();
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        const double x = p.x0 + static_cast<double>(i) * p.dx;
        best = std::max(best, p.values[i] + s * (shape.riseProfile.valueAt(x) + shape.riseMm));
    }
    return p.values.empty() ? s * shape.riseMm : best;
}

// Both ends are read as well as the samples between them, since a and b seldom fall on a sample.
double profileMinOver(const SampledProfile& p, double a, double b)
{
    double low = std::min(p.valueAt(a), p.valueAt(b));
    for (std::size_t i = 0; i < p.values.size(); ++i) {
        const double x = p.x0 + static_cast<double>(i) * p.dx;
        if (x > a && x < b) {
            low = std::min(low, p.values[i]);
        }
    }
    return low;
}

} // namespace

// Takes the highest point in each bin across the width, lays an upper convex hull over these and
// samples it at 1 mm steps. The hull spans the dips between toes, so the line does not follow each
// toe. A width under 20 mm, fewer than four filled bins or a hull under 5 mm wide gives a flat
// profile of zeros.
SampledProfile buildDorsalProfile(const std::vector<ToePoint>& points, double x0, double x1, double yMax)
{
    SampledProfile profile;
    profile.x0 = x0;
    profile.dx = 1.0;
    // One sample per millimetre with both ends covered: a width of 87.4 mm gives 89 samples, the
    // last at x0 + 88, just past x1.
    profile.values.assign(static_cast<std::size_t>(std::max(2, static_cast<int>(std::ceil(x1 - x0)) + 1)), 0.0);
    if (x1 - x0 < 20.0) {
        return profile;
    }
    // The outer 5 % on each side are left out, so the flanks of the foot do not pull the hull down
    // at its ends.
    const double a5 = x0 + 0.05 * (x1 - x0);
    const double b5 = x1 - 0.05 * (x1 - x0);
    // Bins of about 3.5 mm: a 90 mm width leaves 81 mm and gives 23 bins. The limits of 8 and 48
    // keep narrow and very wide feet workable.
    const int bins = std::clamp(static_cast<int>(std::lround((b5 - a5) / 3.5)), 8, 48);
    const double width = (b5 - a5) / bins;
    std::vector<ToePoint> highest(static_cast<std::size_t>(bins));
    std::vector<bool> filled(static_cast<std::size_t>(bins), false);
    for (const ToePoint& p : points) {
        if (p.y > yMax || p.x < a5 || p.x >= b5) {
            continue;
        }
        const int bin = std::min(static_cast<int>((p.x - a5) / width), bins - 1);
        if (!filled[bin] || p.z > highest[bin].z) {
            highest[bin] = p;
            filled[bin] = true;
        }
    }
    std::vector<ToePoint> kept;
    for (int b = 0; b < bins; ++b) {
        if (filled[b]) {
            kept.push_back(highest[b]);
        }
    }
    if (kept.size() < 4) {
        return profile;
    }
    std::sort(kept.begin(), kept.end(), [](const ToePoint& l, const ToePoint& r) { return l.x < r.x; });
    std::vector<ToePoint> hull;
    for (const ToePoint& p : kept) {
        while (hull.size() >= 2) {
            const ToePoint& o = hull[hull.size() - 2];
            const ToePoint& a = hull.back();
            // Negative when a lies above the line from o to p and so belongs to the upper hull.
            // For o (0, 0), a (5, 1) and p (10, 6) it is 30 - 10 = 20, so a is dropped: the line
            // passes at 3 there. Points on the line are dropped too.
            const double turn = (a.x - o.x) * (p.z - o.z) - (a.z - o.z) * (p.x - o.x);
            if (turn < 0.0) {
                break;
            }
            hull.pop_back();
        }
        hull.push_back(p);
    }
    if (hull.back().x - hull.front().x < 5.0) {
        return profile;
    }
    for (std::size_t i = 0; i < profile.values.size(); ++i) {
        const double x = x0 + static_cast<double>(i);
        // Beyond the ends of the hull the line is held level at the end point's height instead of
        // being extended.
        double z = hull.front().z;
        if (x >= hull.back().x) {
            z = hull.back().z;
        } else if (x > hull.front().x) {
            for (std::size_t k = 0; k + 1 < hull.size(); ++k) {
                if (x <= hull[k + 1].x) {
                    const double span = hull[k + 1].x - hull[k].x;
                    const double t = span > 1e-12 ? (x - hull[k].x) / span : 0.0;
                    z = hull[k].z + t * (hull[k + 1].z - hull[k].z);
                    break;
                }
            }
        }
        profile.values[i] = z;
    }
    return profile;
}

// Smooths the profile without letting it sink below the line it started from, apart from rounding.
// Steep flanks are filled first, then the line is averaged, and whatever the averaging took away
// is put back as soft bumps.
void smoothProfile(SampledProfile& profile)
{
    std::vector<double>& v = profile.values;
    const int n = static_cast<int>(v.size());
    if (n < 2) {
        return;
    }
    const double d = profile.dx;
    const int peak = static_cast<int>(std::max_element(v.begin(), v.end()) - v.begin());
    // Walking away from the peak, the line may fall by at most one dx per sample, which is 45
    // degrees. With dx 1 the values 10, 4, 2 become 10, 9, 8; values are only ever raised.
    for (int i = peak + 1; i < n; ++i) {
        v[i] = std::max(v[i], v[i - 1] - d);
    }
    for (int i = peak - 1; i >= 0; --i) {
        v[i] = std::max(v[i], v[i + 1] - d);
    }
    // Taken after the flanks are filled: this is the line the averaged one has to cover again.
    const std::vector<double> reference = v;
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<double> source = v;
        for (int k = 0; k < n; ++k) {
            const int lo = std::max(0, k - 2);
            const int hi = std::min(n - 1, k + 2);
            double sum = 0.0;
            for (int j = lo; j <= hi; ++j) {
                sum += source[j];
            }
            v[k] = sum / (hi - lo + 1);
        }
    }
    std::vector<double> raise(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        const double e = reference[j] - v[j];
        if (e <= 0.0) {
            continue;
        }
        for (int k = std::max(0, j - 4); k <= std::min(n - 1, j + 4); ++k) {
            // A deficit e is added in full at its own sample and fades to 0.8, 0.6, 0.4 and 0.2 of
            // e over the next four. Taking the maximum instead of the sum keeps neighbouring
            // deficits from piling up.
            raise[k] = std::max(raise[k], (1.0 - std::abs(k - j) / 5.0) * e);
        }
    }
    for (int k = 0; k < n; ++k) {
        v[k] += raise[k];
    }
}

double automaticEdgeRadius(double smallestDimension)
{
    // A smallest dimension of 30 mm gives 4.5 mm, while 10 mm is held at 2 and 60 mm at 7.
    return std::clamp(0.15 * smallestDimension, 2.0, 7.0);
}

std::optional<ToeRegionSample> sampleToeRegion(vtkPolyData* mesh, const Vec3& origin, const Vec3& lateral,
                                               const Vec3& normal, const Vec3* centroidOffset, ToeCutPath path,
                                               ToeCutUse* use)
{
    ToeCutUse used;
    if (use) {
        *use = used;
    }
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() <= 3) {
        return std::nullopt;
    }
    // Frame.
    const Vec3 n = unitOf(normal);
    // Removing the part along the normal makes the axes perpendicular. A lateral direction
    // parallel to the normal leaves nothing to build a frame from, hence the empty result.
    Vec3 w = lateral - n * core::dot(lateral, n);
    if (core::length(w) < 1e-9) {
        return std::nullopt;
    }
    w = unitOf(w);
    Vec3 up = unitOf(core::cross(n, w));
    int side = -1;
    // Turns the frame so that up points to the same side as the centroid offset. Both axes flip
    // together, which keeps the handedness, and side flips with them because the medial edge then
    // lies at the other end of x.
    if (centroidOffset && core::dot(up, *centroidOffset) < 0.0) {
        up = up * -1.0;
        w = w * -1.0;
        side = 1;
    }
    const auto local = [&](const double* p) {
        // The distance from the plane is held at 0 or more, so points that rounding put just
        // behind the cut count as lying on it.
        const Vec3 d = Vec3{p[0], p[1], p[2]} - origin;
        return ToePoint{core::dot(w, d), std::max(core::dot(n, d), 0.0), core::dot(up, d)};
    };

    // Toe points.
    std::vector<ToePoint> toes;
    vtkSmartPointer<vtkPolyData> region = extractToeRegion(mesh, origin, n, path, used);
    if (use) {
        *use = used;
    }
    if (region) {
        toes.reserve(static_cast<std::size_t>(region->GetNumberOfPoints()));
        for (vtkIdType i = 0; i < region->GetNumberOfPoints(); ++i) {
            toes.push_back(local(region->GetPoint(i)));
        }
    }
    // Too little came out of the region, so every mesh point on or beyond the plane is taken
    // instead. Connectivity plays no part here, so points of other pieces are included.
    if (toes.size() < 4) {
        toes.clear();
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            const double* p = mesh->GetPoint(i);
            if (core::dot(Vec3{p[0], p[1], p[2]} - origin, n) >= 0.0) {
                toes.push_back(local(p));
            }
        }
    }
    if (toes.size() < 4) {
        return std::nullopt;
    }
    ToeRegionSample sample;
    sample.axisX = w;
    sample.axisY = n;
    sample.axisZ = up;
    sample.side = side;
    sample.toes = std::move(toes);
    return sample;
}

namespace {

// The toe points' extents: across (x), their furthest reach (y) and their lowest point (z).
struct ToeExtents {
    // The limits start inverted so that the first point sets them all. Without points they stay
    // inverted, which is why the fit asks for at least four first.
    double xmin = std::numeric_limits<double>::max();
    double xmax = std::numeric_limits<double>::lowest();
    double ymax = std::numeric_limits<double>::lowest();
    double zmin = std::numeric_limits<double>::max();
};

ToeExtents toeExtents(const std::vector<ToePoint>& toes)
{
    ToeExtents extents;
    for (const ToePoint& p : toes) {
        extents.xmin = std::min(extents.xmin, p.x);
        extents.xmax = std::max(extents.xmax, p.x);
        extents.ymax = std::max(extents.ymax, p.y);
        extents.zmin = std::min(extents.zmin, p.z);
    }
    return extents;
}

// How far x lies from the medial side (side < 0: the medial side is at xmin).
double fromMedial(double x, int side, const ToeExtents& extents)
{
    return side < 0 ? x - extents.xmin : extents.xmax - x;
}

// Each toe point with its clearance height and the profile samples around it; central when
// it lies within the middle 70 % of a width of 20 mm or more.
std::vector<ToeRecord> toeRecords(const std::vector<ToePoint>& toes, const SampledProfile& s, double clearance,
                                  int side, const ToeExtents& extents)
{
    const int samples = static_cast<int>(s.values.size());
    const double w0 = extents.xmax - extents.xmin;
    std::vector<ToeRecord> records;
    records.reserve(toes.size());
    for (const ToePoint& p : toes) {
        const double u = (p.x - s.x0) / s.dx;
        ToeRecord r;
        r.y = p.y;
        r.zc = p.z + clearance;
        // Covers the two samples around the point and one more on each side: u = 12.3 gives 11 to
        // 14. The clamps keep both ends inside the profile for points at or past its edge.
        r.i0 = std::max(static_cast<int>(std::floor(u)) - 1, 0);
        r.i1 = std::min(static_cast<int>(std::ceil(u)) + 1, samples - 1);
        r.i0 = std::min(r.i0, samples - 1);
        r.i1 = std::max(r.i1, 0);
        const double dm = fromMedial(p.x, side, extents);
        r.central = w0 < 20.0 || (dm >= 0.15 * w0 && dm <= 0.85 * w0);
        records.push_back(r);
    }
    return records;
}

// The front slope: the steepest downward slope (down to 45 degrees) whose lift stays within
// 0.05 mm of the lowest.
double steepestFrontSlope(const std::vector<ToeRecord>& records, const SampledProfile& s)
{
    // Looks at about 20000 records or somewhat more, since the lift is worked out for 81 slopes:
    // 100000 records are read at every fifth one. The caller takes the final lift again from all
    // of them.
    const std::size_t stride = std::max<std::size_t>(1, records.size() / 20000);
    double lifts[81];
    double best = std::numeric_limits<double>::max();
    for (int j = 0; j <= 80; ++j) {
        lifts[j] = requiredLift(records, s, -j / 80.0, stride);
        best = std::min(best, lifts[j]);
    }
    // Goes from the steepest slope towards level and takes the first one whose lift is good
    // enough, so a flatter slope wins only if it saves more than 0.05 mm.
    for (int j = 80; j >= 0; --j) {
        if (lifts[j] <= best + 0.05) {
            return -j / 80.0;
        }
    }
    return 0.0;
}

// Local corrections of the dorsal line under the roof of slope e and lift q0: near the mouth
// (toe points up to 15 mm out) into the profile s, further out into rise. Both are smoothed and
// s is moved down by its highest value, which is returned.
double correctDorsalLine(const std::vector<ToeRecord>& records, double e, double q0, SampledProfile& s,
                         SampledProfile& rise)
{
    const int samples = static_cast<int>(s.values.size());
    std::vector<double> ck(static_cast<std::size_t>(samples), 0.0);
    std::vector<double> dk(static_cast<std::size_t>(samples), 0.0);
    for (const ToeRecord& r : records) {
        if (r.y > 15.0) {
            continue;
        }
        for (int k = r.i0; k <= r.i1; ++k) {
            ck[k] = std::max(ck[k], r.zc - e * r.y - q0 - s.values[k]);
        }
    }
    // Needs ck complete, so the two loops cannot be joined: only what the correction near the
    // mouth does not already cover goes into the rise, and nothing is counted twice.
    for (const ToeRecord& r : records) {
        if (r.y <= 15.0) {
            continue;
        }
        for (int k = r.i0; k <= r.i1; ++k) {
            dk[k] = std::max(dk[k], r.zc - e * r.y - q0 - s.values[k] - ck[k]);
        }
    }
    rise.x0 = s.x0;
    rise.dx = s.dx;
    bool anyRise = false;
    for (int k = 0; k < samples; ++k) {
        s.values[k] += ck[k];
        anyRise = anyRise || dk[k] > 0.0;
    }
    if (anyRise) {
        rise.values = dk;
        smoothProfile(rise);
    }
    smoothProfile(s);
    // Shifts the profile so that its highest value is 0. The caller adds the returned amount to
    // the roof's base, which leaves the roof where it was.
    const double ba = *std::max_element(s.values.begin(), s.values.end());
    for (double& v : s.values) {
        v -= ba;
    }
    return ba;
}

// The highest toe point over the first metatarsal head (15 % of the width in from the medial
// side, within 3 mm, else within 5 % of the width, up to bT out); none on a width under 20 mm.
struct FirstMtpDorsum {
    bool found = false;
    double z = 0.0;
    double x = 0.0;
};

FirstMtpDorsum dorsumOverFirstMtp(const std::vector<ToePoint>& toes, int side, const ToeExtents& extents, double bT)
{
    FirstMtpDorsum dorsum;
    const double w0 = extents.xmax - extents.xmin;
    if (w0 < 20.0) {
        return dorsum;
    }
    dorsum.x = side < 0 ? extents.xmin + 0.15 * w0 : extents.xmax - 0.15 * w0;
    // The second reach is tried only when the first finds nothing. On a 90 mm width they are 3 mm
    // and 4.5 mm; below 60 mm the second is the narrower one and adds nothing.
    for (const double reach : {3.0, 0.05 * w0}) {
        for (const ToePoint& p : toes) {
            if (p.y <= bT && std::abs(p.x - dorsum.x) <= reach && (!dorsum.found || p.z > dorsum.z)) {
                dorsum.z = p.z;
                dorsum.found = true;
            }
        }
        if (dorsum.found) {
            break;
        }
    }
    return dorsum;
}

// The slope of the front line y = slope x + h: for the anatomic shape the line from the medial
// to the lateral toes' reach (each over 35 % of the span), within +-0.7; 0 otherwise.
double frontLineSlope(const std::vector<ToePoint>& toes, const ToeCapShapeParams& params, int side,
                      const ToeExtents& extents)
{
    const double span = extents.xmax - extents.xmin;
    if (params.toeShape != ToeShapeAnatomic || span <= 10.0) {
        return 0.0;
    }
    const double f35 = 0.35 * span;
    double ym = 0.0;
    double yl = 0.0;
    for (const ToePoint& p : toes) {
        const double dm = fromMedial(p.x, side, extents);
        if (dm <= f35) {
            ym = std::max(ym, p.y);
        }
        if (dm >= span - f35) {
            yl = std::max(yl, p.y);
        }
    }
    if (ym <= 0.0 || yl <= 0.0) {
        return 0.0;
    }
    // The middle of each 35 % band, at 17.5 % of the span from its side. With the medial side at
    // xmin = 0, a span of 80, and reaches of 60 and 34, the line runs from x 14 to x 66 and the
    // slope is -26 / 52 = -0.5.
    const double xc = side < 0 ? extents.xmin + 0.175 * span : extents.xmax - 0.175 * span;
    const double xl = side < 0 ? extents.xmax - 0.175 * span : extents.xmin + 0.175 * span;
    return std::clamp((yl - ym) / (xl - xc), -0.7, 0.7);
}

// The front line's offset h pushed out (at most four times) until every distal toe point (over
// 30 % of the length out) lies inside the outline by the clearance.
double pushFrontOut(ToeBoxShape& shape, const std::vector<ToePoint>& toes, double left, double right, double frontSlope,
                    double h, double r0, double clearance, double len)
{
    // One push is often not enough: on a slanted front, moving h by 1 moves the line by less than
    // 1 square to itself, about 0.82 at a slope of 0.7. The loop stops early once the worst
    // violation is under 0.05 mm or no outline can be built.
    for (int iteration = 0; iteration < 4; ++iteration) {
        const double r = std::min(r0, std::max(h + 1.0, 0.5));
        if (!shape.buildOutline(left, right, frontSlope, h, r)) {
            break;
        }
        double violation = 0.0;
        for (const ToePoint& p : toes) {
            if (p.y > 0.3 * len) {
                violation = std::max(violation, shape.footprintDistance(p.x, p.y) + clearance);
            }
        }
        if (violation < 0.05) {
            break;
        }
        h += violation;
    }
    return h;
}

// The box's sides at the width asked for (0 or less: as they are) about their middle, and at
// least 10 mm apart.
void widenToAtLeast(double& left, double& right, double widthMm)
{
    if (widthMm > 0.0) {
        const double centre = (left + right) / 2.0;
        left = centre - widthMm / 2.0;
        right = centre + widthMm / 2.0;
    }
    // Checked after the requested width, so a request of 6 mm still ends up as 10 mm about the
    // same middle.
    if (right - left < 10.0) {
        const double centre = (left + right) / 2.0;
        left = centre - 5.0;
        right = centre + 5.0;
    }
}

} // namespace

std::optional<ToeBoxFit> fitToeBoxToToes(const ToeRegionSample& sample, const ToeCapShapeParams& params)
{
    const std::vector<ToePoint>& toes = sample.toes;
    if (toes.size() < 4) {
        return std::nullopt;
    }
    const int side = sample.side;

    const ToeExtents extents = toeExtents(toes);
    const double xmin = extents.xmin;
    const double xmax = extents.xmax;
    const double zmin = extents.zmin;
    const double c = std::max(params.clearanceMm, 0.0);
    const double a = std::max(params.mtpAllowanceMm, 0.0);
    const double len = std::max(extents.ymax, 1.0);
    // Depth of the band behind the mouth that shapes the dorsal profile: a fifth of the length, so
    // 10 mm for toes reaching 50 mm, within 5 to 12.
    const double bT = std::clamp(0.2 * len, 5.0, 12.0);

    // Dorsal profile, front slope and the dorsal line's corrections.
    SampledProfile s = buildDorsalProfile(toes, xmin, xmax, bT);
    // The records store sample indices into s. They stay valid through the corrections below
    // because those change the values but not the number or spacing of the samples.
    const std::vector<ToeRecord> records = toeRecords(toes, s, c, side, extents);
    double e = steepestFrontSlope(records, s);
    const double q0 = requiredLift(records, s, e, 1);
    SampledProfile rise;
    const double ba = correctDorsalLine(records, e, q0, s, rise);

    ToeBoxShape shape;
    shape.dorsalProfile = s;
    shape.riseProfile = rise;
    // q0 already contains the full clearance c. Taking c - a off the base and adding it back as a
    // rise leaves a at the mouth and c from 15 mm outwards: with c 5 and a 2 the roof gains 3 mm
    // along the ramp.
    shape.riseMm = c - a;
    shape.roofBase = ba + q0 - (c - a);
    shape.roofSlope = e;
    shape.rampLengthMm = 15.0;
    shape.rearY = -1.0;
    shape.mouthY = -6.0;
    // The mouth and edge values are provisional, so that the shape can be used while fitting; they
    // are set again once the final radius is known.
    shape.edgeRadius = 2.0;

    // Clearance over every toe point: a at the mouth, ramping to c.
    double lift = 0.0;
    // The steps above work on samples and averages, so each point is checked against the actual
    // roof and the whole roof goes up by the worst shortfall. Halfway along the ramp, with a 2 and
    // c 5, a point needs 3.5 mm. The lift starts at 0, so the roof is not lowered.
    for (const ToePoint& p : toes) {
        const double need = a + fitSmoothstep(std::clamp(p.y / 15.0, 0.0, 1.0)) * (c - a);
        lift = std::max(lift, p.z + need - shape.roofHeight(p.x, p.y));
    }
    shape.roofBase += lift;
    const double bMax = rise.values.empty() ? 0.0 : *std::max_element(rise.values.begin(), rise.values.end());

    const FirstMtpDorsum dorsum = dorsumOverFirstMtp(toes, side, extents, bT);

    const double floorZ = zmin - c;
    double q = shape.roofBase;
    // A requested mouth height is measured from the floor and replaces the base found from the
    // clearance.
    if (params.mouthHeightMm > 0.0) {
        q = floorZ + params.mouthHeightMm;
    }

    // Front line y = slope x + h.
    const double frontSlope = frontLineSlope(toes, params, side, extents);
    double h = std::numeric_limits<double>::lowest();
    for (const ToePoint& p : toes) {
        // The smallest offset that leaves no toe point in front of the line; with a slope of 0 it
        // is simply the farthest reach.
        h = std::max(h, p.y - frontSlope * p.x);
    }
    h += c;

    double left = xmin - c;
    double right = xmax + c;
    const double widthWithClearance = right - left;
    const double tipMin = std::max(profileMinOver(s, left, right) + q + e * len - floorZ, 1.0);
    const double g = params.edgeRadiusMm > 0.0 ? params.edgeRadiusMm
                                               : automaticEdgeRadius(std::min({widthWithClearance, tipMin, len + c}));
    // The 0.48 limit leaves room for two corners side by side. At a width of 100 mm a round box
    // gets 45 and an anatomic one at least 30, while other shapes use the edge radius.
    const double r0 = std::min(0.48 * widthWithClearance, params.toeShape == ToeShapeRound ? 0.45 * widthWithClearance
                                                          : params.toeShape == ToeShapeAnatomic
                                                              ? std::max(g, 0.3 * widthWithClearance)
                                                              : g);

    // Runs before the requested width and length are applied, so that those have the last word
    // over the clearance.
    h = pushFrontOut(shape, toes, left, right, frontSlope, h, r0, c, len);

    // Fixed dimensions and minimums.
    widenToAtLeast(left, right, params.widthMm);
    const double xc0 = (left + right) / 2.0;
    if (params.lengthMm > 0.0) {
        // The length is meant at mid-width, so the slope's share there is taken off and the front
        // line passes through exactly that length.
        h = params.lengthMm - frontSlope * xc0;
    }
    const double minFront = std::max(g + 2.0, 5.0);
    // A slanted front comes closest to the mouth at one of the two sides. Pushing the nearer one
    // out to minFront also overrides a requested length that is too short, and it keeps the
    // divisions by jc and lMax below positive.
    const double nearest = std::min(frontSlope * right + h, frontSlope * left + h);
    if (nearest < minFront) {
        h += minFront - nearest;
    }
    const double lMax = std::max(frontSlope * right + h, frontSlope * left + h);
    const double lMin = std::min(frontSlope * right + h, frontSlope * left + h);
    const double jc = frontSlope * xc0 + h;
    if (params.tipHeightMm > 0.0) {
        // Solves the tip height formula used in the metrics below for the slope. A tip of 30 mm, a
        // mouth of 40 mm, jc 100 and no extra roof give -0.1. When the clamp acts, the requested
        // height is not reached.
        e = std::clamp((floorZ + params.tipHeightMm - q - maxRoofAcrossWidth(shape, jc)) / jc, -3.0, 1.0);
    }
    // The box keeps at least 6 mm of height, first at the mouth and then at the front. The order
    // counts, because the new slope is worked out from the raised q.
    if (q - floorZ < 6.0) {
        q = floorZ + 6.0;
    }
    if (maxRoofAcrossWidth(shape, lMax) + lMax * e + q - floorZ < 6.0) {
        e = (floorZ + 6.0 - q - maxRoofAcrossWidth(shape, lMax)) / lMax;
    }
    // Raises low spots of the profile so that the roof stays 4 mm above the floor at whichever end
    // is lower. The min term covers an allowance larger than the clearance, where the roof drops
    // along the ramp.
    const double guard = floorZ + 4.0 - std::min(q, lMax * e + q + std::min(c - a, 0.0));
    for (double& v : shape.dorsalProfile.values) {
        v = std::max(v, guard);
    }

    const double pMin = profileMinOver(shape.dorsalProfile, left, right);
    const double minRoof = std::min(pMin + q + lMax * e - floorZ, pMin + q - floorZ);
    // At 0.45 of the smallest dimension, roundings on opposite edges leave some flat between them.
    // A roof only 8 mm high caps the radius at 3.6.
    const double cap = 0.45 * std::min({right - left, minRoof, lMin + 1.0});
    const double k = g > cap ? cap : std::max(g, 0.5);

    shape.floorZ = floorZ;
    shape.roofBase = q;
    shape.roofSlope = e;
    shape.edgeRadius = k;
    // Follows the final edge radius. The lower bound fit.lo uses the same expression, so the two
    // have to change together.
    shape.mouthY = -(k + 3.0);
    const double boxWidth = right - left;
    const double rShape = params.toeShape == ToeShapeRound      ? 0.45 * boxWidth
                          : params.toeShape == ToeShapeAnatomic ? std::max(0.3 * boxWidth, k)
                                                                : k;
    // Worked out anew, because the width and the front may have changed since r0. The lower limit
    // keeps the radius positive.
    const double r = std::max(std::min({rShape, 0.48 * boxWidth, lMin + 1.0}), 0.01);
    if (!shape.buildOutline(left, right, frontSlope, h, r)) {
        return std::nullopt;
    }

    ToeBoxFit fit;
    fit.lo = {left, -(k + 3.0), floorZ};
    // The roof's slope is linear in y, so its highest end is either the front or the mouth, and
    // both are compared. The rise and its largest local correction come on top.
    fit.hi = {right, lMax, std::max(lMax * e + q, -(k + 3.0) * e + q) + std::max(c - a, 0.0) + bMax};
    // A quarter of the edge radius per voxel, so that the rounding shows in the surface: a radius
    // of 4 gives 1 mm, and 1 gives the lower limit of 0.3.
    fit.voxel = std::clamp(k / 4.0, 0.3, 1.2);
    fit.axisX = sample.axisX;
    fit.axisY = sample.axisY;
    fit.axisZ = sample.axisZ;
    fit.clearanceMm = c;
    fit.allowanceMm = a;
    fit.metrics.valid = true;
    fit.metrics.mouthHeightMm = q - floorZ;
    fit.metrics.tipHeightMm = jc * e + q + maxRoofAcrossWidth(shape, jc) - floorZ;
    fit.metrics.lengthMm = jc;
    fit.metrics.widthMm = boxWidth;
    // The sign is turned so that a roof falling towards the front reads as positive: a slope of
    // -0.2 gives about 11.3 degrees.
    fit.metrics.frontSlopeDeg = std::atan(-e) * 57.29577951308232;
    if (dorsum.found) {
        fit.metrics.hasFirstMtp = true;
        fit.metrics.dorsumAtFirstMtpMm = dorsum.z - floorZ;
        fit.metrics.roofAtFirstMtpMm = q + shape.dorsalProfile.valueAt(dorsum.x) - floorZ;
    }
    // Has to come after the metrics, which still read the shape that is moved away here.
    fit.shape = std::move(shape);
    fit.toes = toes;
    return fit;
}

std::optional<ToeBoxFit> fitToeBox(vtkPolyData* mesh, const Vec3& origin, const Vec3& lateral, const Vec3& normal,
                                   const ToeCapShapeParams& params, const Vec3* centroidOffset)
{
    const std::optional<ToeRegionSample> sample = sampleToeRegion(mesh, origin, lateral, normal, centroidOffset);
    return sample ? fitToeBoxToToes(*sample, params) : std::nullopt;
}

vtkSmartPointer<vtkPolyData> contourFittedToeBox(const ToeBoxFit& fit, const Vec3& origin)
{
    vtkSmartPointer<vtkPolyData> surface =
        contourToeBox(fit.shape, fit.lo.data(), fit.hi.data(), fit.voxel, origin.data(), fit.axisX.data(),
                      fit.axisY.data(), fit.axisZ.data());
    if (!surface) {
        return nullptr;
    }
    // With its default settings the filter merges points at the same place, so triangles share
    // their corners. The deep copy then detaches the result from the filter.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(surface);
    clean->Update();
    auto box = vtkSmartPointer<vtkPolyData>::New();
    box->DeepCopy(clean->GetOutput());
    return box;
}

vtkSmartPointer<vtkPolyData> buildToeBox(vtkPolyData* mesh, const Vec3& origin, const Vec3& lateral, const Vec3& normal,
                                         const ToeCapShapeParams& params, const Vec3* centroidOffset,
                                         ToeCapBoxMetricsEvent* metrics)
{
    // Cleared first, so that after a failure the caller does not read metrics of an earlier box.
    // They are filled only once the surface exists.
    if (metrics) {
        *metrics = ToeCapBoxMetricsEvent{};
    }
    const std::optional<ToeBoxFit> fit = fitToeBox(mesh, origin, lateral, normal, params, centroidOffset);
    if (!fit) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> box = contourFittedToeBox(*fit, origin);
    if (!box) {
        return nullptr;
    }
    if (metrics) {
        *metrics = fit->metrics;
    }
    return box;
}

} // namespace fendral::geometry::toecap
