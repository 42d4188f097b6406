/*
 * Turns the open edge of a mesh into runs in two stages. selectLoop takes the boundary lines,
 * keeps the connected part nearest referencePoint, joins it into one polyline and maps that back
 * to mesh point ids; buildAngleMap then gives the ids their polar angles. extractRuns orients that
 * loop, labels its points through regionContains, groups neighbours with the same label into
 * segments and hands these to RunBuilder. Taper flags come last because they depend on the
 * distances between finished runs. Ids index the input mesh throughout, so the loop, the angle
 * maps and the normals must belong to the same mesh.
 */
#include "tools/limb/flange/FlangeEdgeSelection.h"

#include "mesh/geom/EdgeUses.h"
#include "tools/limb/flange/FlangeVectorMath.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace fendral::tools::flange {

namespace {

const std::array<std::uint8_t, 3> kNoRegionColour{{80, 160, 255}};

// Reduces an angle to [0, 360). std::fmod keeps the sign of its input, so -30 stays -30 and
// becomes 330 by adding a turn. A tiny negative value such as -1e-20 rounds to exactly 360 in that
// addition, which the last line turns into 0.
double reduceAngle(double a)
{
    double r = std::fmod(a, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    return r >= 360.0 ? 0.0 : r;
}

// Into [0, 360], 360 itself kept (a region ending at 360 ends at the full turn).
double reduceEndAngle(double a)
{
    // Only exactly 360 is kept; 720 still reduces to 0. For a region from 0 to 360 this puts the
    // middle in referencePoint at 180 instead of 0.
    if (a == 360.0) {
        return 360.0;
    }
    return reduceAngle(a);
}

Vec3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Vec3 p{};
    mesh->GetPoint(id, p.data());
    return p;
}

double distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Blend with zero slope at both ends, so a setting leaves one region and enters the next without a
// kink. From 4 to 8, t = 0.25 gives 4.625 and t = 0.5 gives 6; t outside [0, 1] is clamped to the
// end values.
std::function<double(double)> smoothstepField(double from, double to)
{
    return [from, to](double t) {
        const double s = std::clamp(t, 0.0, 1.0);
        return from + (to - from) * s * s * (3.0 - 2.0 * s);
    };
}

// Consecutive loop points with the same region label, in loop order; region -1 marks points that
// no region contains.
struct Segment {
    int region = -1;
    std::vector<vtkIdType> ids;
};

// Turns a list of loop ids into a RunExtraction with positions, normals and settings. It holds the
// region list by reference, so that list must outlive the builder.
class RunBuilder {
public:
    RunBuilder(vtkPolyData* mesh, vtkDataArray* normals, const std::vector<workspace::EdgeRegion>& regions,
               bool singleLoop)
        : mesh_(mesh)
        , normals_(normals)
        , regions_(regions)
        , singleLoop_(singleLoop)
    { }

    void add(int region, std::vector<vtkIdType> ids, bool transition, const std::array<std::uint8_t, 3>& colour,
             std::array<std::function<double(double)>, 5> fields, std::vector<RunExtraction>& out) const
    {
        // Neighbouring repeats would give steps of zero length, and a repeated first id would
        // count the closing point twice. What is left with fewer than 3 points yields no run, so
        // the runs in out have at least 3 points each.
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.size() >= 3 && ids.back() == ids.front()) {
            ids.pop_back();
        }
        if (ids.size() < 3) {
            return;
        }
        RunExtraction run;
        run.regionIndex = region;
        run.color = colour;
        run.transition = transition;
        // singleLoop_ means that one segment holds the whole loop. A transition always has two
        // ends, so it is never closed.
        run.closedLoop = !transition && singleLoop_;
        if (region >= 0 && region < static_cast<int>(regions_.size())) {
            const workspace::EdgeRegion& r = regions_[static_cast<std::size_t>(region)];
            run.flareAngle = r.flareAngleDeg;
            run.curveAngle = r.curveAngleDeg;
            run.extensionLength = r.extensionLengthMm;
            run.wallThickness = r.wallThicknessMm;
            run.chamferRadius = r.filletRadiusMm;
            run.bendingCurve = r.bendingProfile;
            run.fillTransition = r.fillTransition;
        }
        if (transition) {
            run.taperStart = false;
            run.taperEnd = false;
            run.fillTransition = true;
            // Same order as fields: flare, curve, extension, thickness, chamfer. The plain
            // settings of a transition get the blend at t = 0.5, halfway between both regions:
            // thicknesses 1 and 2 give 1.5.
            double* settings[5] = {&run.flareAngle, &run.curveAngle, &run.extensionLength, &run.wallThickness,
                                   &run.chamferRadius};
            for (std::size_t k = 0; k < fields.size(); ++k) {
                if (fields[k]) {
                    *settings[k] = fields[k](0.5);
                }
            }
            run.fields = std::move(fields);
        }
        run.bendingCurve.periodic = false;
        run.points.reserve(ids.size());
        run.normals.reserve(ids.size());
        const vtkIdType normalCount = normals_ ? normals_->GetNumberOfTuples() : 0;
        for (vtkIdType id : ids) {
            run.points.push_back(pointOf(mesh_, id));
            // Stands in as the normal for an id without a tuple in the array, so points and
            // normals keep equal lengths.
            Vec3 n{0.0, 0.0, 1.0};
            if (id >= 0 && id < normalCount) {
                normals_->GetTuple(id, n.data());
            }
            run.normals.push_back(n);
        }
        out.push_back(std::move(run));
    }

private:
    vtkPolyData* mesh_;
    vtkDataArray* normals_;
    const std::vector<workspace::EdgeRegion>& regions_;
    bool singleLoop_;
};

std::array<std::uint8_t, 3> regionColour(const workspace::EdgeRegion& r)
{
    return {{static_cast<std::uint8_t>(r.red & 0xFF), static_cast<std::uint8_t>(r.green & 0xFF),
             static_cast<std::uint8_t>(r.blue & 0xFF)}};
}

// Walks the loop so that normal x tangent points away from the bulk of the mesh.
std::vector<vtkIdType> orientedLoop(vtkPolyData* mesh, vtkDataArray* normals, std::vector<vtkIdType> loop)
{
    // The average of the mesh points serves as the middle of the bulk. The division below needs at
    // least one point, which extractRuns checks before calling.
    const vtkIdType count = mesh->GetNumberOfPoints();
    Vec3 centroid{0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        const Vec3 p = pointOf(mesh, i);
        for (int k = 0; k < 3; ++k) {
            centroid[static_cast<std::size_t>(k)] += p[static_cast<std::size_t>(k)];
        }
    }
    for (double& c : centroid) {
        c /= static_cast<double>(count);
    }
    const std::size_t n = loop.size();
    // Each loop point votes with the dot product of its offset from the centroid and normal x
    // tangent; the sum decides, so a few odd normals do not flip the loop. Example: normals along
    // +Z, loop counter-clockwise seen from +Z. At offset (1, 0, 0) the tangent is along +Y, normal
    // x tangent is along -X, the vote is negative and the loop is reversed.
    double vote = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 prev = pointOf(mesh, loop[(i + n - 1) % n]);
        const Vec3 next = pointOf(mesh, loop[(i + 1) % n]);
        const Vec3 p = pointOf(mesh, loop[i]);
        Vec3 normal{0.0, 0.0, 1.0};
        if (loop[i] < normals->GetNumberOfTuples()) {
            normals->GetTuple(loop[i], normal.data());
        }
        const Vec3 t{next[0] - prev[0], next[1] - prev[1], next[2] - prev[2]};
        const Vec3 away{normal[1] * t[2] - normal[2] * t[1], normal[2] * t[0] - normal[0] * t[2],
                        normal[0] * t[1] - normal[1] * t[0]};
        vote += (p[0] - centroid[0]) * away[0] + (p[1] - centroid[1]) * away[1] + (p[2] - centroid[2]) * away[2];
    }
    if (vote < 0.0) {
        std::reverse(loop.begin(), loop.end());
    }
    return loop;
}

} // namespace

void FlangeEdgeSelector::clearSelection()
{
    loopPointIds.clear();
    angleMaps.clear();
}

Vec3 FlangeEdgeSelector::referencePoint() const
{
    double cx = 0.0;
    double cy = 0.0;
    const vtkIdType count = mesh ? mesh->GetNumberOfPoints() : 0;
    for (vtkIdType i = 0; i < count; ++i) {
        const Vec3 p = pointOf(mesh, i);
        cx += p[0];
        cy += p[1];
    }
    if (count > 0) {
        cx /= static_cast<double>(count);
        cy /= static_cast<double>(count);
    }
    double bounds[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (count > 0) {
        mesh->GetBounds(bounds);
    }
    const double zmax = bounds[5];
    // Half the largest extent, with extents below 1 counted as 1, so the point keeps some distance
    // from the centre even on a tiny or flat mesh.
    const double radius = 0.5 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4], 1.0});
    if (regions.empty()) {
        return {cx, cy, zmax + 0.25 * radius};
    }
    const double s = reduceAngle(regions.front().startDeg);
    const double e = reduceEndAngle(regions.front().endDeg);
    // Middle of the region along its own arc. For 350 to 30 the end is smaller than the start, so
    // a turn is added: (350 + 30 + 360) / 2 = 370, reduced to 10.
    double middle = e >= s ? (s + e) / 2.0 : (s + e + 360.0) / 2.0;
    if (middle >= 360.0) {
        middle -= 360.0;
    }
    const double m = middle * kPi / 180.0;
    // Sine goes to X and cosine to Y because 0 degrees points to +Y: a middle of 90 moves the
    // point by radius along +X.
    return {cx + radius * std::sin(m), cy + radius * std::cos(m), zmax};
}

void FlangeEdgeSelector::selectLoop()
{
    // Clearing first means that each early return below leaves an empty selection, not the
    // previous one.
    clearSelection();
    if (!mesh || mesh->GetNumberOfPoints() == 0 || mesh->GetNumberOfCells() == 0) {
        return;
    }
    vtkSmartPointer<vtkPolyData> boundary = mesh::geom::edgeLinesByUse(mesh, true, false);
    if (boundary->GetNumberOfCells() == 0) {
        return;
    }
    // Merges points at the same position so that segments meeting there share a point id; the
    // connectivity filter and the stripper join lines through shared ids.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(boundary);
    clean->PointMergingOn();
    clean->Update();
    if (clean->GetOutput()->GetNumberOfCells() == 0) {
        return;
    }
    const Vec3 reference = referencePoint();
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputConnection(clean->GetOutputPort());
    connectivity->SetExtractionModeToClosestPointRegion();
    connectivity->SetClosestPoint(reference[0], reference[1], reference[2]);
    connectivity->Update();
    if (connectivity->GetOutput()->GetNumberOfCells() == 0) {
        return;
    }
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(connectivity->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* strips = stripper->GetOutput();
    if (!strips->GetLines() || strips->GetLines()->GetNumberOfCells() == 0 || strips->GetNumberOfPoints() <= 2) {
        return;
    }
    // One connected part can still come out as several polylines, for instance where boundary
    // edges branch. The one with the most points is taken, and the others are ignored.
    std::vector<vtkIdType> longest;
    auto line = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = strips->GetLines();
    lines->InitTraversal();
    while (lines->GetNextCell(line)) {
        if (line->GetNumberOfIds() > static_cast<vtkIdType>(longest.size())) {
            longest.assign(line->begin(), line->end());
        }
    }
    if (longest.size() < 3) {
        return;
    }
    // The filters above renumber points, so strip ids mean nothing on the mesh. Each strip point
    // is matched to the nearest mesh point by position, and strip points that land on the same id
    // in succession are stored once.
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    for (vtkIdType stripPoint : longest) {
        double p[3];
        strips->GetPoint(stripPoint, p);
        const vtkIdType id = locator->FindClosestPoint(p);
        if (id >= 0 && (loopPointIds.empty() || loopPointIds.back() != id)) {
            loopPointIds.push_back(id);
        }
    }
    // A closed polyline ends on its first point again; loopPointIds leaves that repeat out.
    if (loopPointIds.size() >= 3 && loopPointIds.back() == loopPointIds.front()) {
        loopPointIds.pop_back();
    }
    if (loopPointIds.size() >= 3) {
        buildAngleMap();
    } else {
        loopPointIds.clear();
    }
}

void FlangeEdgeSelector::buildAngleMap()
{
    angleMaps.clear();
    if (!mesh || loopPointIds.empty()) {
        return;
    }
    double cx = 0.0;
    double cy = 0.0;
    for (vtkIdType id : loopPointIds) {
        const Vec3 p = pointOf(mesh, id);
        cx += p[0];
        cy += p[1];
    }
    cx /= static_cast<double>(loopPointIds.size());
    cy /= static_cast<double>(loopPointIds.size());
    std::map<double, vtkIdType> map;
    for (vtkIdType id : loopPointIds) {
        const Vec3 p = pointOf(mesh, id);
        // The arguments are X first, then Y, which puts 0 at +Y and lets angles grow towards +X. A
        // point straight along +X gives 90, and one along -X gives -90, stored as 270.
        double a = std::atan2(p[0] - cx, p[1] - cy) * 180.0 / kPi;
        if (a < 0.0) {
            a += 360.0;
        }
        // Map keys are unique, so two loop points at the same angle, such as points above one
        // another in Z, would lose one entry. The later one moves on by 1e-4 degrees until its key
        // is free, wrapping past 360.
        while (map.count(a) != 0) {
            a += 1e-4;
            if (a >= 360.0) {
                a -= 360.0;
            }
        }
        map.emplace(a, id);
    }
    if (!map.empty()) {
        angleMaps.push_back(std::move(map));
    }
}

bool regionContains(const workspace::EdgeRegion& region, double angleDeg)
{
    // The span is taken before the angles are reduced, since 10 to 370 would reduce to 10 and 10
    // and look empty. A negative span crosses 0: 350 to 20 gives -330, so 30.
    double span = region.endDeg - region.startDeg;
    if (span < 0.0) {
        span += 360.0;
    }
    if (span >= 360.0 - 1e-6) {
        return true;
    }
    const double h = reduceAngle(angleDeg);
    const double s = reduceAngle(region.startDeg);
    const double e = reduceEndAngle(region.endDeg);
    // The start belongs to the region and the end does not, so with regions 0 to 90 and 90 to 180
    // the angle 90 falls in the second only. An end at the full turn needs just the start test, as
    // reduced angles stay below 360.
    if (e >= s) {
        if (e >= 360.0 - 1e-9) {
            return s <= h;
        }
        return s <= h && h < e;
    }
    // The region crosses 0: for 350 to 20, both 355 and 5 are inside, while 20 is not.
    return h >= s || h < e;
}

void useConsistentPointNormals(vtkPolyDataNormals& filter)
{
    filter.ComputePointNormalsOn();
    filter.ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges. Without it the normals keep one tuple
    // per mesh point, which extractRuns relies on when it looks them up by mesh id.
    filter.SplittingOff();
    filter.ConsistencyOn();
    filter.AutoOrientNormalsOn();
    filter.FlipNormalsOff();
}

vtkSmartPointer<vtkDataArray> flangeSurfaceNormals(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    useConsistentPointNormals(*normals);
    normals->Update();
    // The array belongs to the local filter's output; the returned smart pointer takes its own
    // reference before the filter is destroyed.
    vtkDataArray* result = normals->GetOutput()->GetPointData()->GetNormals();
    return result;
}

std::vector<RunExtraction> extractRuns(vtkPolyData* mesh, const std::vector<vtkIdType>& loopPointIds,
                                       const std::vector<std::map<double, vtkIdType>>& angleMaps,
                                       const std::vector<workspace::EdgeRegion>& regions, vtkDataArray* pointNormals)
{
    std::vector<RunExtraction> runs;
    if (!mesh || mesh->GetNumberOfPoints() == 0 || loopPointIds.size() < 3) {
        return runs;
    }
    vtkSmartPointer<vtkDataArray> normals = pointNormals;
    if (!normals) {
        normals = flangeSurfaceNormals(mesh);
    }
    if (!normals) {
        return runs;
    }
    const std::vector<vtkIdType> loop = orientedLoop(mesh, normals, loopPointIds);

    // Inverts the first angle map, from angle to id into id to angle. With regions but no map, no
    // id has an angle, so the loop becomes one unlabelled segment with no neighbour to blend from,
    // and no run results.
    std::unordered_map<vtkIdType, double> angleOf;
    if (!angleMaps.empty()) {
        for (const auto& [angle, id] : angleMaps.front()) {
            angleOf.emplace(id, angle);
        }
    }
    const auto regionOf = [&](vtkIdType id) {
        const auto it = angleOf.find(id);
        if (it == angleOf.end()) {
            return -1;
        }
        // The first region that contains the angle wins, so list order decides where regions
        // overlap.
        for (std::size_t j = 0; j < regions.size(); ++j) {
            if (regionContains(regions[j], it->second)) {
                return static_cast<int>(j);
            }
        }
        return -1;
    };

    std::vector<Segment> segments;
    if (regions.empty()) {
        segments.push_back({-1, loop});
    } else {
        for (vtkIdType id : loop) {
            const int region = regionOf(id);
            if (segments.empty() || segments.back().region != region) {
                segments.push_back({region, {}});
            }
            segments.back().ids.push_back(id);
        }
    }
    // The loop is cyclic, but the walk starts at an arbitrary point that may lie inside a region.
    // The last segment's ids go before the first's, which keeps them in walking order: A, gap, A
    // becomes A, gap.
    if (segments.size() >= 2 && segments.back().region == segments.front().region) {
        std::vector<vtkIdType> joined = std::move(segments.back().ids);
        joined.insert(joined.end(), segments.front().ids.begin(), segments.front().ids.end());
        segments.front().ids = std::move(joined);
        segments.pop_back();
    }
    const bool single = segments.size() == 1 && segments.front().ids.size() == loop.size();
    const RunBuilder builder(mesh, normals, regions, single);
    const int segmentCount = static_cast<int>(segments.size());
    const auto validRegion = [&](int r) { return r >= 0 && r < static_cast<int>(regions.size()); };
    for (int k = 0; k < segmentCount; ++k) {
        const Segment& segment = segments[static_cast<std::size_t>(k)];
        if (segment.region >= 0 || regions.empty()) {
            const auto colour = validRegion(segment.region)
                                    ? regionColour(regions[static_cast<std::size_t>(segment.region)])
                                    : kNoRegionColour;
            builder.add(segment.region, segment.ids, false, colour, {}, runs);
            continue;
        }
        // Looks for the nearest labelled segment on either side, wrapping round the loop. With a
        // single region that covers part of the loop, both searches find that same segment, and
        // the transition leads from the region back to itself with constant settings.
        const Segment* previous = nullptr;
        const Segment* next = nullptr;
        for (int step = 1; step <= segmentCount && !previous; ++step) {
            const Segment& s =
                segments[static_cast<std::size_t>(((k - step) % segmentCount + segmentCount) % segmentCount)];
            if (s.region >= 0) {
                previous = &s;
            }
        }
        for (int step = 1; step <= segmentCount && !next; ++step) {
            const Segment& s = segments[static_cast<std::size_t>((k + step) % segmentCount)];
            if (s.region >= 0) {
                next = &s;
            }
        }
        if (!previous || !next || !validRegion(previous->region) || !validRegion(next->region) ||
            previous->ids.empty() || next->ids.empty()) {
            continue;
        }
        const workspace::EdgeRegion& from = regions[static_cast<std::size_t>(previous->region)];
        const workspace::EdgeRegion& to = regions[static_cast<std::size_t>(next->region)];
        // Borrows the last point of the run before and the first point of the run after, so the
        // transition meets both exactly. That also makes the distances in the taper test zero, and
        // a gap of a single point still reaches the 3 points a run needs.
        std::vector<vtkIdType> ids;
        ids.reserve(segment.ids.size() + 2);
        ids.push_back(previous->ids.back());
        ids.insert(ids.end(), segment.ids.begin(), segment.ids.end());
        ids.push_back(next->ids.front());
        const std::array<std::uint8_t, 3> colour{{static_cast<std::uint8_t>(((from.red + to.red) / 2) & 0xFF),
                                                  static_cast<std::uint8_t>(((from.green + to.green) / 2) & 0xFF),
                                                  static_cast<std::uint8_t>(((from.blue + to.blue) / 2) & 0xFF)}};
        // The order must match the settings array in RunBuilder::add.
        std::array<std::function<double(double)>, 5> fields{
            smoothstepField(from.flareAngleDeg, to.flareAngleDeg),
            smoothstepField(from.curveAngleDeg, to.curveAngleDeg),
            smoothstepField(from.extensionLengthMm, to.extensionLengthMm),
            smoothstepField(from.wallThicknessMm, to.wallThicknessMm),
            smoothstepField(from.filletRadiusMm, to.filletRadiusMm)};
        builder.add(-1, std::move(ids), true, colour, std::move(fields), runs);
    }

    // The median step within the runs stands for the usual point spacing; a few very long steps
    // barely move it. Steps 0.5, 0.5, 0.5 and 9 give 0.5.
    std::vector<double> spacings;
    for (const RunExtraction& run : runs) {
        for (std::size_t i = 1; i < run.points.size(); ++i) {
            spacings.push_back(distance(run.points[i - 1], run.points[i]));
        }
    }
    double typicalSpacing = 0.0;
    if (!spacings.empty()) {
        const std::size_t middle = spacings.size() / 2;
        std::nth_element(spacings.begin(), spacings.begin() + static_cast<std::ptrdiff_t>(middle), spacings.end());
        typicalSpacing = spacings[middle];
    }
    const double closingGap = distance(pointOf(mesh, loop.front()), pointOf(mesh, loop.back()));
    const double diagonal = mesh->GetLength();
    // Neighbouring regions without a gap are still one loop step apart, so the limit must exceed a
    // normal step. With a median of 0.8, a closing step of 0.7 and a diagonal of 300, the
    // candidates are 2, 2.8 and 0.003: the limit is 2.8, and a distance of 0.9 counts as joined.
    const double threshold = std::max({1e-6, 2.5 * typicalSpacing, 4.0 * closingGap, 1e-5 * diagonal});
    const std::size_t runCount = runs.size();
    for (std::size_t i = 0; i < runCount; ++i) {
        RunExtraction& run = runs[i];
        if (run.closedLoop || run.transition) {
            run.taperStart = false;
            run.taperEnd = false;
            continue;
        }
        // Neighbours are taken cyclically, so the last run is compared with the first. A lone open
        // run has no neighbour and keeps both taper flags at their default of true.
        if (runCount > 1) {
            const RunExtraction& previous = runs[(i + runCount - 1) % runCount];
            const RunExtraction& next = runs[(i + 1) % runCount];
            run.taperStart = distance(previous.points.back(), run.points.front()) > threshold;
            run.taperEnd = distance(run.points.back(), next.points.front()) > threshold;
        }
    }
    return runs;
}

} // namespace fendral::tools::flange
