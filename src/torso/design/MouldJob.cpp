/*
 * Builds the brace surface in stages that hand each other one working copy of the scan: correct,
 * push by the pads, measure, clip, flare. Up to the clip, point i is the same point in the scan,
 * the copy, the normals and the pad arrays, so plain indexing joins them; the clip renumbers
 * points and carries their values along as point data. Landmarks and axis are mapped through the
 * correction first, because the later stages measure on the corrected shape. A cache shared
 * between jobs can supply the corrected copy and the pad directions already found on it; its
 * stored objects are read or replaced, never edited.
 */
#include "torso/design/MouldJob.h"

#include "mesh/repair/ParallelPasses.h"
#include "torso/design/CorrectionField.h"
#include "torso/design/PadDeformation.h"
#include "torso/design/UnrolledTorso.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkShortArray.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace fendral::scoliosis {

namespace {

// One non-zero coordinate is enough, so a landmark at x = 0 with a real height still counts as
// present.
bool present(const Vec3& p)
{
    return p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0;
}

// Splits a run into consecutive stages: each lap gives the time since the lap before it, or since
// construction for the first.
class StageClock {
public:
    // A null sink is allowed and makes the laps record nothing, so callers need no test of their
    // own.
    explicit StageClock(StageTimes* sink)
        : sink_(sink)
    { }
    void lap(const char* name)
    {
        // Read once and used both as the end of this stage and the start of the next, so no time
        // falls between two laps.
        const auto now = std::chrono::steady_clock::now();
        if (sink_ != nullptr)
            sink_->emplace_back(name, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

private:
    // Not owned; the list must outlive the clock.
    StageTimes* sink_;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Sectors run right, front, left, back at the even indices, and each odd one is the mean of its
// two neighbours. With right 300 and front 340, sector 1 becomes 320. Both edges of the trim band
// use this order, so the same index means the same side in each.
void fillSectors(std::array<double, 8>& s, double right, double front, double left, double back)
{
    s = {right, (front + right) / 2, front, (front + left) / 2, left, (back + left) / 2, back, (back + right) / 2};
}

// How far around a point the normals are averaged into the direction its pad moves it (mm).
constexpr double kPadNormalRadiusMm = 10.0;

// The directions the pads move the points in: each moving point's outward normal averaged with
// those of the points within kPadNormalRadiusMm. A vertex normal follows the scanner's noise
// from one point to the next (tens of degrees on a rough scan), so a pad millimetres deep
// moving neighbours along it would fold the surface through itself; over the radius the noise
// averages out while the torso's own curvature (radii of many centimetres) stays. Normals
// facing away from the point's own (another sheet within the radius) are not averaged in.
// Points the pads leave in place keep their normal. The memo (sized to the surface when it is
// not) gains the directions of the moving points it did not hold.
std::vector<Vec3> padDirections(vtkPolyData* surface, const std::vector<Vec3>& normals,
                                const std::vector<float>& displacement, PadDirectionMemo& memo)
{
    // Starting from the plain normals gives points without displacement their result at once; the
    // last loop overwrites the moving ones.
    std::vector<Vec3> directions = normals;
    const vtkIdType n = surface->GetNumberOfPoints();
    // Without one normal and one displacement per point the shared index would not line up, so the
    // normals go back unsmoothed and the memo stays as it was.
    if (vtkIdType(normals.size()) != n || vtkIdType(displacement.size()) != n || n == 0)
        return directions;
    // Size is the one thing compared here. That a memo of the right size belongs to this surface
    // is for the caller to ensure, which computeMould does by asking the cache with the corrected
    // scan's own pointer.
    if (memo.known.size() != std::size_t(n) || memo.directions.size() != std::size_t(n)) {
        memo.directions.assign(std::size_t(n), Vec3{0.0, 0.0, 0.0});
        memo.known.assign(std::size_t(n), 0);
    }
    bool missing = false;
    // Stops at the first moving point without a direction. When an edit moves only points already
    // in the memo, the locator is not built at all.
    for (vtkIdType i = 0; i < n && !missing; ++i)
        missing = displacement[std::size_t(i)] != 0.0f && memo.known[std::size_t(i)] == 0;
    if (missing) {
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(surface);
        // Built before the blocks start, so that they merely query it and none of them has to
        // build it while others search.
        locator->BuildLocator();
        mesh::forBlocks(0, n, [&](vtkIdType begin, vtkIdType end) {
            // One result list per block, since each search overwrites it.
            auto near = vtkSmartPointer<vtkIdList>::New();
            for (vtkIdType i = begin; i < end; ++i) {
                const std::size_t k = std::size_t(i);
                // Leaving known entries alone gives each memo slot at most one writer, the block
                // that owns its index. The flags are whole bytes, so neighbouring points in
                // different blocks do not share one.
                if (displacement[k] == 0.0f || memo.known[k] != 0)
                    continue;
                double p[3];
                surface->GetPoint(i, p);
                locator->FindPointsWithinRadius(kPadNormalRadiusMm, p, near);
                const Vec3& own = normals[k];
                Vec3 sum{0.0, 0.0, 0.0};
                for (vtkIdType j = 0; j < near->GetNumberOfIds(); ++j) {
                    const Vec3& m = normals[std::size_t(near->GetId(j))];
                    // A facing sheet within the radius (an arm beside the trunk) is not this one.
                    if (m[0] * own[0] + m[1] * own[1] + m[2] * own[2] <= 0.0)
                        continue;
                    for (std::size_t a = 0; a < 3; ++a)
                        sum[a] += m[a];
                }
                const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
                // The normals summed all lean to the same side as the point's own, so they cannot
                // cancel each other. The sum stays near zero only where the point's own normal
                // does, and that normal is then kept instead of dividing by almost nothing.
                memo.directions[k] = length > 1e-9 ? Vec3{sum[0] / length, sum[1] / length, sum[2] / length} : own;
                memo.known[k] = 1;
            }
        });
    }
    // The displacement decides, not the memo: a point that an earlier edit moved may still have a
    // direction there, but keeps its plain normal while no pad moves it now.
    for (std::size_t k = 0; k < std::size_t(n); ++k)
        if (displacement[k] != 0.0f)
            directions[k] = memo.directions[k];
    return directions;
}

// Moves trim-band points outward so the edge stands off the body: t * e^2 / (2H) with
// e = H - max(trim distance, 0), the full t * H / 2 at the edge.
void flareTrimEdge(vtkPolyData* surface, const TorsoAxis& axis, const TrimHeights& trim, const BraceTrim& design)
{
    // At 45 degrees the tangent is 1, so the push is at most half the band. With 30 degrees and a
    // 20 mm band it is 0.577 * 20 / 2 = 5.8 mm at the edge and 0.577 * 100 / 40 = 1.4 mm at 10 mm
    // inside. The slope falls from the tangent at the edge to zero at the band's inner end, so no
    // crease forms there.
    const double phi = std::clamp(design.flare, 0.0, 45.0);
    const double t = std::tan(phi * kTorsoPi / 180.0);
    const double band = std::max(design.flareBand, 0.0);
    // Written as a negation so that a NaN angle or band, which fails each comparison, returns here
    // too.
    if (!(t > 1e-6 && band > 1e-6))
        return;
    vtkPoints* points = surface->GetPoints();
    mesh::forBlocks(0, points->GetNumberOfPoints(), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            double p[3];
            points->GetPoint(i, p);
            const auto c = axis.centerAt(p[2]);
            const double dx = p[0] - c[0];
            const double dy = p[1] - c[1];
            const double r = std::hypot(dx, dy);
            // A point on the axis has no outward direction, and the division by r below would
            // fail.
            if (r < 1e-6)
                continue;
            // Measured against the trim heights alone: an edge cut by the opening is flared just
            // where it also lies near the trim edge.
            const double delta = trimDistance(std::atan2(dy, dx) * kDegPerRad, p[2], trim);
            if (delta >= band)
                continue;
            const double e = band - std::max(delta, 0.0);
            const double push = t * e * e / (2.0 * band);
            // The push is horizontal. Height stays as it was, so the flare does not shift the trim
            // line up or down.
            p[0] += push * dx / r;
            p[1] += push * dy / r;
            points->SetPoint(i, p);
        }
    });
    // Setting points does not mark them as changed; without this, bounds computed earlier would
    // still be taken as current.
    points->Modified();
}

// The part of a surface where the keep value is above 0, triangulated; cut edges get one new
// point each (shared by both triangles), its point data interpolated, and only the points the
// kept triangles use are kept. One pass over the cells; only the cut triangles cost more.
// (vtkClipPolyData does the same through a point locator, several times slower here.)
vtkSmartPointer<vtkPolyData> clipAboveZero(vtkPolyData* in, vtkFloatArray* keepArray)
{
    const vtkIdType n = in->GetNumberOfPoints();
    const float* keep = keepArray->GetPointer(0);
    // A crossed edge, stored from its kept end to its dropped end; t is the fraction of the way at
    // which the keep value reaches zero.
    struct Edge {
        vtkIdType inside, outside;
        double t;
    };
    std::vector<Edge> edges;
    std::unordered_map<std::uint64_t, vtkIdType> edgeIndex;
    // Output triangles: an original point id, or -(k + 1) for the k-th edge point.
    std::vector<vtkIdType> triangles;
    triangles.reserve(std::size_t(in->GetNumberOfPolys()) * 3);
    auto edgePoint = [&](vtkIdType inside, vtkIdType outside) {
        // Neighbouring triangles run along their common edge in opposite directions. Putting the
        // smaller id in the high half gives both the same key, hence one shared point and no
        // crack. Ids have to fit in 32 bits for the keys to stay distinct.
        const std::uint64_t key =
            (std::uint64_t(std::min(inside, outside)) << 32) | std::uint64_t(std::max(inside, outside));
        auto [it, added] = edgeIndex.emplace(key, vtkIdType(edges.size()));
        if (added) {
            const double ki = keep[inside];
            const double ko = keep[outside];
            // The inside value is above zero and the outside one is not, so the divisor is
            // positive and t is at most 1. Values 3 and -1 give 3 / 4 = 0.75 of the way out.
            edges.push_back({inside, outside, ki / (ki - ko)});
        }
        // The shift by one keeps edge point 0 apart from original point 0: it is written as -1.
        return -(it->second + 1);
    };
    auto triangle = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        triangles.push_back(a);
        triangles.push_back(b);
        triangles.push_back(c);
    };
    auto clipTriangle = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        // A value of exactly zero counts as outside; the cut then falls on that vertex itself,
        // with t = 1.
        const bool ia = keep[a] > 0.0f, ib = keep[b] > 0.0f, ic = keep[c] > 0.0f;
        const int inside = int(ia) + int(ib) + int(ic);
        if (inside == 3) {
            triangle(a, b, c);
            return;
        }
        if (inside == 0)
            return;
        // Rotate so the odd vertex comes first, keeping the orientation.
        vtkIdType v[3] = {a, b, c};
        const bool in3[3] = {ia, ib, ic};
        // With one vertex inside this finds the single true flag, with two the single false one.
        // Flags true, false, true give odd = 1, and p, q, r become b, c, a.
        int odd = 0;
        for (int k = 0; k < 3; ++k)
            if ((inside == 1) == in3[k])
                odd = k;
        const vtkIdType p = v[odd], q = v[(odd + 1) % 3], r = v[(odd + 2) % 3];
        if (inside == 1) {
            triangle(p, edgePoint(p, q), edgePoint(p, r));
        } else {
            // The kept part is the quadrilateral pq, q, r, pr, split along pq to r. The inside
            // vertex is passed first, as edgePoint expects.
            const vtkIdType pq = edgePoint(q, p), pr = edgePoint(r, p);
            triangle(pq, q, r);
            triangle(pq, r, pr);
        }
    };
    vtkCellArray* polys = in->GetPolys();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    // Larger polygons are split as a fan from their first corner: a quad gives 0-1-2 and 0-2-3.
    // Cells with fewer than three corners yield nothing.
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);)
        for (vtkIdType k = 1; k + 1 < count; ++k)
            clipTriangle(ids[0], ids[k], ids[k + 1]);

    // First marks the used points with 0, then replaces the marks by running numbers in the
    // original order: -1, 0, 0, -1, 0 becomes -1, 0, 1, -1, 2.
    std::vector<vtkIdType> newId(std::size_t(n), -1);
    for (const vtkIdType id : triangles)
        if (id >= 0)
            newId[std::size_t(id)] = 0;
    vtkIdType used = 0;
    for (vtkIdType& id : newId)
        if (id == 0)
            id = used++;
    // Edge points are numbered after the kept originals, so the k-th one gets id used + k.
    const vtkIdType total = used + vtkIdType(edges.size());

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(in->GetPoints()->GetDataType());
    points->SetNumberOfPoints(total);
    vtkPointData* from = in->GetPointData();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    vtkPointData* to = out->GetPointData();
    // Sets up the output arrays to match the input's; the copies and interpolations below write
    // into them.
    to->CopyAllocate(from, total);
    for (vtkIdType i = 0; i < n; ++i) {
        const vtkIdType j = newId[std::size_t(i)];
        if (j < 0)
            continue;
        points->SetPoint(j, in->GetPoint(i));
        to->CopyData(from, i, j);
    }
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        double a[3], b[3];
        in->GetPoint(e.inside, a);
        in->GetPoint(e.outside, b);
        const vtkIdType j = used + vtkIdType(k);
        points->SetPoint(j, a[0] + e.t * (b[0] - a[0]), a[1] + e.t * (b[1] - a[1]), a[2] + e.t * (b[2] - a[2]));
        to->InterpolateEdge(from, j, e.inside, e.outside, e.t);
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->AllocateExact(vtkIdType(triangles.size() / 3), vtkIdType(triangles.size()));
    for (std::size_t k = 0; k < triangles.size(); k += 3) {
        vtkIdType t[3];
        for (int d = 0; d < 3; ++d) {
            const vtkIdType id = triangles[k + std::size_t(d)];
            // Undoes the edge coding: -1 gives used + 0, -3 gives used + 2.
            t[d] = id >= 0 ? newId[std::size_t(id)] : used + (-id - 1);
        }
        cells->InsertNextCell(3, t);
    }
    out->SetPoints(points);
    out->SetPolys(cells);
    return out;
}

} // namespace

// The values are left unset, so the caller has to write each one before the array is read.
vtkSmartPointer<vtkFloatArray> makeScalarArray(const char* name, vtkIdType count)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(count);
    return array;
}

TrimHeights baseTrimHeights(const TorsoLandmarks& l, const BraceTrim& t)
{
    const double upperRight = l.axillaRight[2] - t.axillaRight;
    const double upperLeft = l.axillaLeft[2] - t.axillaLeft;
    const double u = (upperRight + upperLeft) / 2.0;
    // Without a xiphoid or any scapula the edge is placed from the mean axilla edge. Axilla edges
    // at 400 and 410 give 405, hence 385 in front and 395 at the back.
    const double upperFront = present(l.xiphoid) ? l.xiphoid[2] + t.xiphoid : u - 20.0;
    double upperBack = u - 10.0;
    if (present(l.scapulaLeft) && present(l.scapulaRight))
        upperBack = (l.scapulaLeft[2] + l.scapulaRight[2]) / 2.0 - t.scapula;
    else if (present(l.scapulaLeft) || present(l.scapulaRight))
        upperBack = (present(l.scapulaLeft) ? l.scapulaLeft[2] : l.scapulaRight[2]) - t.scapula;

    const double lowerFront = l.pubis[2] + t.pubis;
    const double lowerBack = l.sacrum[2] + t.sacrum;
    // The reference decides the sign: the margin counts up from the trochanter when the extension
    // is wanted and the point is known, and down from the iliac crest otherwise.
    const double lowerRight = t.trochanterExtRight && present(l.trochanterRight) ? l.trochanterRight[2] + t.trochanter
                                                                                 : l.crestRight[2] - t.iliacCrest;
    const double lowerLeft = t.trochanterExtLeft && present(l.trochanterLeft) ? l.trochanterLeft[2] + t.trochanter
                                                                              : l.crestLeft[2] - t.iliacCrest;
    TrimHeights h;
    fillSectors(h.upper, upperRight, upperFront, upperLeft, upperBack);
    fillSectors(h.lower, lowerRight, lowerFront, lowerLeft, lowerBack);
    return h;
}

TrimHeights trimHeights(const TorsoLandmarks& landmarks, const BraceTrim& trim)
{
    TrimHeights h = baseTrimHeights(landmarks, trim);
    for (std::size_t k = 0; k < 8; ++k) {
        h.upper[k] += trim.upperOffsets[k];
        h.lower[k] += trim.lowerOffsets[k];
        // Tested after the offsets, sector by sector, so no offset can turn the band over. Upper
        // 330 and lower 300 are spread about their middle 315 to 345 and 285.
        if (h.upper[k] < h.lower[k] + 60.0) {
            const double m = (h.upper[k] + h.lower[k]) / 2.0;
            h.upper[k] = m + 30.0;
            h.lower[k] = m - 30.0;
        }
    }
    return h;
}

std::shared_ptr<const CorrectedScan> CorrectedScanCache::find(vtkPolyData* scan, const CorrectionField& field) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The test for a stored scan comes first because field_ is null until something has been
    // stored.
    if (!corrected_ || scan == nullptr || scan_ != scan || scanTime_ != scan->GetMTime() || !(*field_ == field))
        return nullptr;
    return corrected_;
}

void CorrectedScanCache::store(vtkPolyData* scan, const CorrectionField& field,
                               std::shared_ptr<const CorrectedScan> corrected)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scan_ = scan;
    scanTime_ = scan != nullptr ? scan->GetMTime() : 0;
    // A copy, because the caller's field need not live as long as the cache.
    field_ = std::make_shared<const CorrectionField>(field);
    corrected_ = std::move(corrected);
    // The directions were averaged on the previous surface and would be wrong on this one, even
    // with the same number of points.
    padDirections_ = nullptr;
}

std::shared_ptr<const PadDirectionMemo> CorrectedScanCache::padDirections(const CorrectedScan* corrected) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The address identifies the surface. The caller holds that object, so its address cannot have
    // been reused by another one.
    return corrected != nullptr && corrected == corrected_.get() ? padDirections_ : nullptr;
}

void CorrectedScanCache::storePadDirections(const CorrectedScan* corrected,
                                            std::shared_ptr<const PadDirectionMemo> memo)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Another job may have replaced the stored scan while this one was searching; its directions
    // are then dropped, not attached to the wrong surface.
    if (corrected != nullptr && corrected == corrected_.get())
        padDirections_ = std::move(memo);
}

std::shared_ptr<const CorrectedScan> CorrectedScanCache::stored() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return corrected_;
}

MouldResult computeMould(vtkPolyData* scan, const TorsoLandmarks& torso, const CurveAnalysis& analysis,
                         const BraceDesign& design, const TorsoAxis& scanAxis, const std::vector<Vec3>* scanNormals,
                         StageTimes* times, CorrectedScanCache* correctedScans)
{
    MouldResult result;
    StageClock clock(times);
    if (scan == nullptr || scan->GetPoints() == nullptr || scan->GetNumberOfPoints() == 0) {
        result.error = "scs_mesh_not_found";
        return result;
    }
    if (!torso.valid || !analysis.valid) {
        result.error = "scs_design_needs_analysis";
        return result;
    }
    // Bounds and cell traversal keep state inside the dataset, so whatever the analysis step did
    // not hand over is computed on a private copy, never on the shared scan.
    const bool normalsGiven = scanNormals != nullptr && !scanNormals->empty();
    // Stays null when both axis and normals were handed over; the two places that read it run just
    // in the cases that fill it.
    vtkSmartPointer<vtkPolyData> privateScan;
    if (scanAxis.samples.empty() || !normalsGiven) {
        privateScan = vtkSmartPointer<vtkPolyData>::New();
        privateScan->DeepCopy(scan);
    }
    const TorsoAxis axis = scanAxis.samples.empty() ? buildTorsoAxis(privateScan, torso, 10.0) : scanAxis;

    const CorrectionField correction(axis, torso, analysis, design.correction);
    result.landmarks = correction.correctedLandmarks(torso);
    result.axis = correction.correctedAxis();
    std::shared_ptr<const CorrectedScan> correctedScan =
        correctedScans != nullptr ? correctedScans->find(scan, correction) : nullptr;
    vtkSmartPointer<vtkPolyData> corrected;
    if (correctedScan) {
        corrected = vtkSmartPointer<vtkPolyData>::New();
        // The points are moved and the point data replaced further down, so the cached surface
        // must not be used directly.
        corrected->DeepCopy(correctedScan->surface);
        clock.lap("correction");
    } else {
        corrected = correction.applyToPolyData(scan);
        if (corrected == nullptr) {
            result.error = "scs_derotation_failed";
            return result;
        }
        clock.lap("correction");
        auto built = std::make_shared<CorrectedScan>();
        // Taken before the pads move anything, so the normals describe the corrected scan alone
        // and stay valid for later pad edits.
        built->normals = outwardNormals(corrected, result.axis);
        // Without a cache the surface copy is skipped and built->surface stays null; the steps
        // below read just the normals from it.
        if (correctedScans != nullptr) {
            built->surface = vtkSmartPointer<vtkPolyData>::New();
            built->surface->DeepCopy(corrected);
            correctedScans->store(scan, correction, built);
        }
        correctedScan = std::move(built);
        clock.lap("corrected normals");
    }

    const PadDisplacementField pads =
        padDisplacementField(corrected, result.axis, design.pads, result.landmarks, analysis);
    clock.lap("pads");

    // The stored memo may be in use by another job, so a private copy is extended and then stored
    // as a new object.
    PadDirectionMemo memo;
    if (correctedScans != nullptr)
        if (auto earlier = correctedScans->padDirections(correctedScan.get()))
            memo = *earlier;
    const std::vector<Vec3> braceNormals = padDirections(corrected, correctedScan->normals, pads.displacement, memo);
    if (correctedScans != nullptr)
        correctedScans->storePadDirections(correctedScan.get(),
                                           std::make_shared<const PadDirectionMemo>(std::move(memo)));
    // Declared outside the branch because scanNormals points to it until the loop over the points
    // is done.
    std::vector<Vec3> ownScanNormals;
    const vtkIdType n = corrected->GetNumberOfPoints();
    if (!normalsGiven) {
        ownScanNormals = outwardNormals(privateScan, axis);
        scanNormals = &ownScanNormals;
    }
    const bool useScanNormals = vtkIdType(scanNormals->size()) == n;
    clock.lap("normals");

    // Brace points, the three arrays and the keep value in one pass.
    vtkPointData* data = corrected->GetPointData();
    // Drops whatever point data the copy brought along, so the clip carries just the four arrays
    // added here.
    data->Initialize();
    auto clearance = makeScalarArray(kClearanceArray, n);
    auto deviation = makeScalarArray(kDeviationArray, n);
    auto keep = makeScalarArray(kKeepArray, n);
    auto padIndex = vtkSmartPointer<vtkShortArray>::New();
    padIndex->SetName(kPadIndexArray);
    padIndex->SetNumberOfTuples(n);
    result.trim = trimHeights(result.landmarks, design.trim);
    const BraceOpening opening = design.opening;
    const TrimHeights trim = result.trim;
    const TorsoAxis& braceAxis = result.axis;
    vtkPoints* points = corrected->GetPoints();
    vtkPoints* scanPoints = scan->GetPoints();
    mesh::forBlocks(0, n, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            const std::size_t k = std::size_t(i);
            Vec3 p;
            points->GetPoint(i, p.data());
            Vec3 s;
            scanPoints->GetPoint(i, s.data());
            const double d = pads.displacement[k];
            const Vec3& nb = braceNormals[k];
            for (int a = 0; a < 3; ++a)
                p[std::size_t(a)] += d * nb[std::size_t(a)];
            points->SetPoint(i, p.data());
            const Vec3& m = useScanNormals ? (*scanNormals)[k] : nb;
            // Signed distance from the scan to the brace, correction and pad together: negative
            // where the brace presses in, positive where it leaves room.
            const double dev = (p[0] - s[0]) * m[0] + (p[1] - s[1]) * m[1] + (p[2] - s[2]) * m[2];
            clearance->SetValue(i, float(d));
            deviation->SetValue(i, float(dev));
            padIndex->SetValue(i, pads.padIndex[k]);
            const auto c = braceAxis.centerAt(p[2]);
            const double angle = std::atan2(p[1] - c[1], p[0] - c[0]) * kDegPerRad;
            const double radius = std::hypot(p[0] - c[0], p[1] - c[1]);
            // The smaller value wins, so a point stays only if it is inside both limits: 8 mm
            // within the trim but -3 at the opening gives -3 and is cut. Both are measured at the
            // moved position, which puts the cut at the right place on the padded surface.
            keep->SetValue(i, float(std::min(trimDistance(angle, p[2], trim),
                                             BraceOpening::edgeDistance(opening, angle, radius))));
        }
    });
    points->Modified();
    data->AddArray(clearance);
    data->AddArray(deviation);
    data->AddArray(padIndex);
    data->AddArray(keep);
    data->SetActiveScalars(kKeepArray);
    result.fullSurface = corrected;
    clock.lap("brace points");

    vtkSmartPointer<vtkPolyData> trimmed = clipAboveZero(corrected, keep);
    // The full surface is the same object as corrected, so the helper array is taken off it as
    // soon as the clip has read it.
    data->RemoveArray(kKeepArray);
    data->SetActiveScalars(kDeviationArray);
    clock.lap("trim");
    if (trimmed->GetPoints() == nullptr || trimmed->GetNumberOfPoints() == 0 || trimmed->GetNumberOfCells() == 0) {
        result.error = "scs_trim_empty";
        return result;
    }
    trimmed->GetPointData()->RemoveArray(kKeepArray);

    // Runs after the clip so the new edge points move too. The deviation values are not
    // recomputed, so the extremes below leave the flare out.
    flareTrimEdge(trimmed, braceAxis, trim, design.trim);

    if (auto* values = vtkFloatArray::SafeDownCast(trimmed->GetPointData()->GetArray(kDeviationArray))) {
        // Both start at zero, so a surface without pressure, or without relief, reports 0. Values
        // from -14.5 to 22 give 14.5 and 22.
        float lowest = 0.0f;
        float highest = 0.0f;
        for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
            lowest = std::min(lowest, values->GetValue(i));
            highest = std::max(highest, values->GetValue(i));
        }
        result.deepestPressure = -double(lowest);
        result.widestRelief = double(highest);
    }
    trimmed->GetPointData()->SetActiveScalars(kDeviationArray);
    // Set last, so ok() cannot be true for a run that stopped at an earlier stage.
    result.surface = trimmed;
    clock.lap("flare");
    return result;
}

} // namespace fendral::scoliosis
