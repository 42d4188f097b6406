/*
 * Works in a local frame where the cut plane is z = 0 and the toes lie towards positive z. The
 * foot half builds that frame, clips the foot at z = -c, picks out the piece with the tip and
 * reads its open edge as a loop. The box half reuses the stored frame and loop, clips the box at z
 * = 0 and lofts rings of points between the two loops. The loops must run the same way round and
 * start at matching angles before points are paired, or the band would twist. The band ends on the
 * loops' own points, so one merge by distance can weld it to the clipped meshes before the result
 * goes back to world coordinates.
 */
#include "geometry/toecap/ToeBoxJoin.h"

#include "geometry/toecap/ToePlaneClip.h"
#include "geometry/toecap/ToeRegionCrop.h"
#include "mesh/geom/CellPieces.h"
#include "mesh/geom/EdgeUses.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkIdList.h>
#include <vtkIdTypeArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace fendral::geometry::toecap {

using core::Vec3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A vector of length 1e-12 or less comes back unscaled rather than divided by almost zero, so the
// result is not sure to be a unit vector. prepareToeJoinFootSide therefore checks its lengths
// before it relies on it.
Vec3 unitIfLong(Vec3 v)
{
    const double l = core::length(v);
    return l > 1e-12 ? v * (1.0 / l) : v;
}

vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* poly, vtkMatrix4x4* matrix)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(poly);
    filter->SetTransform(transform);
    filter->Update();
    // The deep copy cuts the result loose from the filter, which goes away with this scope.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(filter->GetOutput());
    return copy;
}

// The part on the distal (z >= level) or the proximal side of the plane z = level.
vtkSmartPointer<vtkPolyData> clippedAt(vtkPolyData* poly, double level, bool distal)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, level);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(poly);
    clip->SetClipFunction(plane);
    // The plane evaluates to z - level and the filter keeps the positive side by default, so the
    // proximal part needs the sides swapped.
    clip->SetInsideOut(!distal);
    clip->Update();
    auto part = vtkSmartPointer<vtkPolyData>::New();
    part->DeepCopy(clip->GetOutput());
    return part;
}

// Whether the cells of the polydata, joined through shared points, form more than one piece.
// The connectivity filter's colouring pass takes several times as long on the toes of a scan,
// which are one piece in the common case.
bool hasSeveralPieces(vtkPolyData* poly)
{
    return mesh::geom::cellPiecesThroughPoints(poly).pieceCount > 1;
}

// The connected region holding the most distal point (the toes) and everything else.
// The rest is left empty unless asked for (the preview shows no foot).
void splitToeRegion(vtkPolyData* part, bool wantRest, vtkSmartPointer<vtkPolyData>& toes,
                    vtkSmartPointer<vtkPolyData>& rest)
{
    toes = vtkSmartPointer<vtkPolyData>::New();
    rest = vtkSmartPointer<vtkPolyData>::New();
    // Both outputs are already non-null empty meshes here, so callers can ask for their cell
    // counts without a null test.
    if (part->GetNumberOfPoints() == 0) {
        return;
    }
    if (!hasSeveralPieces(part)) {
        toes = part; // the caller's own clip, read only from here on
        return;
    }
    auto regions = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    regions->SetInputData(part);
    regions->SetExtractionModeToAllRegions();
    // Colouring writes the RegionId point array that the tip lookup reads below.
    regions->ColorRegionsOn();
    regions->Update();
    const int count = regions->GetNumberOfExtractedRegions();
    if (count <= 1) {
        toes->DeepCopy(part);
        return;
    }
    vtkPolyData* coloured = regions->GetOutput();
    auto* ids = vtkIdTypeArray::SafeDownCast(coloured->GetPointData()->GetArray("RegionId"));
    vtkIdType tip = 0;
    double farthest = std::numeric_limits<double>::lowest();
    // The region of the point with the largest z is taken as the toes, however few cells it has.
    // On equal heights the first point wins, because the comparison is strict.
    for (vtkIdType i = 0; i < coloured->GetNumberOfPoints(); ++i) {
        if (coloured->GetPoint(i)[2] > farthest) {
            farthest = coloured->GetPoint(i)[2];
            tip = i;
        }
    }
    const int toeRegion = ids ? static_cast<int>(ids->GetValue(tip)) : 0;
    // Runs the filter again on the same input, so the region numbers agree with those of the
    // colouring pass. With 3 regions and toeRegion 1, extract(true) adds region 1 and
    // extract(false) adds regions 0 and 2.
    const auto extract = [&](bool toePart) {
        auto pick = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        pick->SetInputData(part);
        pick->SetExtractionModeToSpecifiedRegions();
        for (int r = 0; r < count; ++r) {
            if ((r == toeRegion) == toePart) {
                pick->AddSpecifiedRegion(r);
            }
        }
        // The connectivity filter can leave points of the dropped regions in its output. Cleaning
        // removes points no cell uses, and with merging off it leaves coincident points apart.
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputConnection(pick->GetOutputPort());
        clean->PointMergingOff();
        clean->Update();
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->DeepCopy(clean->GetOutput());
        return out;
    };
    toes = extract(true);
    if (wantRest) {
        rest = extract(false);
    }
}

// The longest closed loop of the lines whose points lie, on average, within tolerance of
// z = level.
Loop longestLoopNearLevel(vtkPolyData* edgeLines, double level, double tolerance)
{
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputData(edgeLines);
    // The input holds separate two-point lines; joining them gives polylines, and a closed one
    // repeats its first point id at the end.
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    Loop best;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* cells = lines->GetLines();
    cells->InitTraversal();
    while (cells->GetNextCell(ids)) {
        vtkIdType n = ids->GetNumberOfIds();
        // The smallest closed loop, a triangle, has four ids because the first is repeated, so
        // three or fewer cannot enclose an area.
        if (n <= 3) {
            continue;
        }
        // Drops the repeated closing id. Loops here hold each point once, and the functions below
        // close them by taking the next index modulo the size.
        if (ids->GetId(n - 1) == ids->GetId(0)) {
            --n;
        }
        Loop candidate;
        double off = 0.0;
        for (vtkIdType i = 0; i < n; ++i) {
            const double* p = lines->GetPoint(ids->GetId(i));
            candidate.push_back({p[0], p[1], p[2]});
            off += std::abs(p[2] - level);
        }
        // The mean distance decides, so a few stray points do not rule a loop out. At level -5,
        // heights -5, -5, -4 and -2 are off by 0, 0, 1 and 3, a mean of 1, which passes a
        // tolerance of 2.
        if (off / static_cast<double>(n) > tolerance) {
            continue;
        }
        // Longest means most points, not greatest length; on a tie the earlier loop stays.
        if (candidate.size() > best.size()) {
            best = std::move(candidate);
        }
    }
    if (best.size() < 3) {
        best.clear();
    }
    return best;
}

// The longest open boundary loop whose points lie, on average, within tolerance of z = level.
Loop boundaryLoopAtLevel(vtkPolyData* poly, double level, double tolerance)
{
    return longestLoopNearLevel(mesh::geom::edgeLinesByUse(poly, true, false), level, tolerance);
}

// The same loop read off the cut edges of a clip whose cut edges are its only open edges within
// tolerance of the level: every other open loop has all its points farther than that, so none
// of them can be chosen, and the cut edges keep the order and direction the faces give them.
Loop cutLoopAtLevel(const TrianglePlaneClip& clip, double level, double tolerance)
{
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->AllocateEstimate(static_cast<vtkIdType>(clip.cutEdges.size()), 2);
    for (const std::array<vtkIdType, 2>& edge : clip.cutEdges) {
        lines->InsertNextCell(2, edge.data());
    }
    auto edgeLines = vtkSmartPointer<vtkPolyData>::New();
    // The cut edges hold point ids of clip.part, so the lines must use that mesh's own point
    // array.
    edgeLines->SetPoints(clip.part->GetPoints());
    edgeLines->SetLines(lines);
    return longestLoopNearLevel(edgeLines, level, tolerance);
}

// Shoelace sum over x and y, ignoring z; positive means counter-clockwise seen from positive z.
// For (0,0), (2,0), (2,1), (0,1) the terms are 0, 2, 2 and 0, giving an area of 2. Callers reverse
// a loop whose area is negative.
double loopSignedArea(const Loop& loop)
{
    double area = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vec3& a = loop[i];
        const Vec3& b = loop[(i + 1) % loop.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return area / 2.0;
}

// Measured in three dimensions and including the edge from the last point back to the first.
double perimeter(const Loop& loop)
{
    double total = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        total += core::distance(loop[i], loop[(i + 1) % loop.size()]);
    }
    return total;
}

// The plain mean of the points, not weighted by edge length, so densely sampled stretches pull it
// towards them. The loop must not be empty, since its size is the divisor.
void centroidXY(const Loop& loop, double& cx, double& cy)
{
    cx = 0.0;
    cy = 0.0;
    for (const Vec3& p : loop) {
        cx += p[0];
        cy += p[1];
    }
    cx /= static_cast<double>(loop.size());
    cy /= static_cast<double>(loop.size());
}

// The index of b whose angle about b's centroid is nearest the angle of a's first point about
// a's centroid.
std::size_t nearestStartInAngle(const Loop& a, const Loop& b)
{
    double ax = 0.0;
    double ay = 0.0;
    double bx = 0.0;
    double by = 0.0;
    centroidXY(a, ax, ay);
    centroidXY(b, bx, by);
    const double theta0 = std::atan2(a[0][1] - ay, a[0][0] - ax);
    std::size_t best = 0;
    double bestDiff = std::numeric_limits<double>::max();
    for (std::size_t d = 0; d < b.size(); ++d) {
        double diff = std::atan2(b[d][1] - by, b[d][0] - bx) - theta0;
        // Wraps the difference into -pi to pi so that angles on both sides of the atan2 jump
        // compare as near. For 170 and -170 degrees the raw difference is 340, which becomes -20.
        diff = std::remainder(diff, 2.0 * kPi);
        if (std::abs(diff) < bestDiff) {
            bestDiff = std::abs(diff);
            best = d;
        }
    }
    return best;
}

// Returns one entry more than the loop has points: entry i is the share of the perimeter before
// point i, and the last entry, 1, closes the loop. A unit square gives 0, 0.25, 0.5, 0.75, 1. A
// loop of zero length gives all zeros instead of a division by zero.
std::vector<double> normalisedArcLengths(const Loop& loop)
{
    std::vector<double> t(loop.size() + 1, 0.0);
    for (std::size_t i = 0; i < loop.size(); ++i) {
        t[i + 1] = t[i] + core::distance(loop[i], loop[(i + 1) % loop.size()]);
    }
    const double total = t.back() > 0.0 ? t.back() : 1.0;
    for (double& v : t) {
        v /= total;
    }
    return t;
}

} // namespace

// Divides the mean perimeter by a spacing of 1.2 and clamps the count. Perimeters 230 and 250
// average 240 and give 200 samples; below a mean of about 96 the lower limit of 80 makes the
// spacing finer.
int bandSamplesAround(double perimeterFoot, double perimeterBox)
{
    return std::clamp(static_cast<int>(std::lround((perimeterFoot + perimeterBox) / 2.0 / 1.2)), 80, 512);
}

// The ring count is the number of steps along the band: 12 gives 10, while 1 is raised to 2,
// rounds to 2 and is clamped to 3. The minimum of 3 leaves at least two inner rings, so ringStart
// is never empty in joinToeBoxToFootSide.
int bandRings(double bandMm)
{
    return std::clamp(static_cast<int>(std::lround(std::max(bandMm, 2.0) / 1.2)), 3, 64);
}

// The first sample is loop[0], and the end of the loop is not sampled again. On a square of side 3
// with 8 samples the step is 1.5, so sample 3 lies at 4.5, halfway along the second edge.
Loop resampleLoop(const Loop& loop, int samples)
{
    Loop out;
    if (loop.empty() || samples <= 0) {
        return out;
    }
    const std::size_t n = loop.size();
    std::vector<double> cumulative(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        cumulative[i + 1] = cumulative[i] + core::distance(loop[i], loop[(i + 1) % n]);
    }
    const double total = cumulative.back();
    // A loop shrunk to one point still yields the requested number of samples, so callers can
    // index the result up to that count.
    if (total < 1e-12) {
        return Loop(static_cast<std::size_t>(samples), loop.front());
    }
    std::size_t edge = 0;
    for (int j = 0; j < samples; ++j) {
        const double s = j * total / samples;
        // The sample positions only grow, so edge never moves back and one pass serves all
        // samples. The bound keeps it on the closing edge at most.
        while (edge + 1 < n && cumulative[edge + 1] < s) {
            ++edge;
        }
        const double length = cumulative[edge + 1] - cumulative[edge];
        const double t = length <= 1e-12 ? 0.0 : std::clamp((s - cumulative[edge]) / length, 0.0, 1.0);
        out.push_back(loop[edge] + (loop[(edge + 1) % n] - loop[edge]) * t);
    }
    return out;
}

// Walks both loops once from matching starts and, at each step, spends the edge that ends earlier
// in normalised arc length. The result has a.size() + b.size() triangles, so loops with different
// point counts can be joined. If a ends its edges at 0.5 and 1 and b at 0.25, 0.5, 0.75 and 1, the
// steps are b, a, b, b, a, b.
std::vector<std::array<int, 3>> stitchLoops(const Loop& a, const Loop& b)
{
    std::vector<std::array<int, 3>> triangles;
    if (a.size() < 2 || b.size() < 2) {
        return triangles;
    }
    const int na = static_cast<int>(a.size());
    const int nb = static_cast<int>(b.size());
    const int shift = static_cast<int>(nearestStartInAngle(a, b));
    Loop rotated(b.size());
    for (int j = 0; j < nb; ++j) {
        rotated[j] = b[(j + shift) % nb];
    }
    const std::vector<double> ta = normalisedArcLengths(a);
    const std::vector<double> tb = normalisedArcLengths(rotated);
    // Turns a position along the rotated loop into an index of the original b, offset by na. With
    // na 10, nb 4 and shift 3, position 2 gives 11, and position 4 wraps to 13, the same as
    // position 0.
    const auto bIndex = [&](int j) { return na + (j % nb + shift) % nb; };
    int i = 0;
    int j = 0;
    while (i < na || j < nb) {
        // The order of the tests keeps ta and tb within their bounds once one loop is used up;
        // after that only the other loop advances.
        if (j >= nb || (i < na && ta[i + 1] <= tb[j + 1])) {
            triangles.push_back({i % na, bIndex(j), (i + 1) % na});
            ++i;
        } else {
            triangles.push_back({i % na, bIndex(j), bIndex(j + 1)});
            ++j;
        }
    }
    return triangles;
}

std::optional<ToeJoinFootSide> prepareToeJoinFootSide(vtkPolyData* foot, const Vec3& origin, const Vec3& normal,
                                                      const Vec3& lateral, double bandMm, bool includeFoot,
                                                      ToeCutPath path, ToeCutUse* use)
{
    // Reset before the early returns, so a failed call leaves no result of an earlier one behind.
    if (use) {
        *use = ToeCutUse{};
    }
    if (!foot || core::length(normal) < 1e-9) {
        return std::nullopt;
    }
    const Vec3 n = unitIfLong(normal);
    // Takes the part along the normal out of lateral; nothing is left when the two are parallel,
    // and the frame fails. With n = (0,0,1), lateral (3,0,4) leaves (3,0,0), so w becomes (1,0,0)
    // and up (0,1,0).
    Vec3 w = lateral - n * core::dot(lateral, n);
    if (core::length(w) < 1e-9) {
        return std::nullopt;
    }
    w = unitIfLong(w);
    const Vec3 up = unitIfLong(core::cross(n, w));
    const double c = std::max(bandMm, 2.0);

    ToeJoinFootSide side;
    side.path = path;
    side.bandMm = bandMm;
    side.includeFoot = includeFoot;
    // The columns are w, up, n and the origin, so local (x, y, z) maps to origin + x w + y up + z
    // n. The axes are perpendicular unit vectors in right-handed order, so lengths and turning
    // directions hold in both frames.
    side.toWorld = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int r = 0; r < 3; ++r) {
        side.toWorld->SetElement(r, 0, w[r]);
        side.toWorld->SetElement(r, 1, up[r]);
        side.toWorld->SetElement(r, 2, n[r]);
        side.toWorld->SetElement(r, 3, origin[r]);
    }
    side.toLocal = vtkSmartPointer<vtkMatrix4x4>::New();
    vtkMatrix4x4::Invert(side.toWorld, side.toLocal);
    // The preview needs only what reaches beyond the band plane; apply keeps the whole foot.
    vtkSmartPointer<vtkPolyData> localFoot =
        transformedCopy(includeFoot ? foot : polygonsReaching(foot, origin, n, -c).Get(), side.toLocal);

    // How far an edge loop may lie from the cut level on average: a quarter of the band but at
    // least 2, so c = 12 gives 3 and c = 4 gives 2.
    const double step = std::max(c / 4.0, 2.0);
    // Stays empty when the path does not ask for the own clip or the clip gives no result; the VTK
    // clip then takes over.
    std::optional<TrianglePlaneClip> own;
    if (path == ToeCutPath::OwnWhereExact) {
        own = clipTrianglesBeyondPlane(localFoot, Vec3{0.0, 0.0, -c}, Vec3{0.0, 0.0, 1.0}, step);
    }
    if (use) {
        use->ownClip = own.has_value();
    }
    vtkSmartPointer<vtkPolyData> distal = own ? own->part : clippedAt(localFoot, -c, true);
    vtkSmartPointer<vtkPolyData> toes;
    splitToeRegion(distal, includeFoot, toes, side.rest);
    if (toes->GetNumberOfCells() == 0) {
        return std::nullopt;
    }
    // The toes are the whole clipped part when it is one piece.
    const bool wholePart = toes->GetNumberOfCells() == distal->GetNumberOfCells() &&
                           toes->GetNumberOfPoints() == distal->GetNumberOfPoints();
    // The cut edges belong to the whole clipped part. If it had further pieces, the longest loop
    // could come from one of those instead of the toes, so the edge is then walked on the toes
    // alone.
    if (own && own->cutIsWholeBoundary && wholePart) {
        side.loop = cutLoopAtLevel(*own, -c, step);
        if (use) {
            use->ownLoop = true;
        }
    } else {
        side.loop = boundaryLoopAtLevel(toes, -c, step);
    }
    if (side.loop.size() < 3) {
        return std::nullopt;
    }
    // Both halves turn their loop counter-clockwise, so that walking forward on one also walks
    // forward on the other.
    if (loopSignedArea(side.loop) < 0.0) {
        std::reverse(side.loop.begin(), side.loop.end());
    }
    // Cut at the same level as the toes, so its open edge falls on the loop where the band starts.
    // Without includeFoot it stays null, and the join does not read it.
    if (includeFoot) {
        side.proximal = clippedAt(localFoot, -c, false);
    }
    return side;
}

vtkSmartPointer<vtkPolyData> joinToeBoxToFootSide(const ToeJoinFootSide& side, vtkPolyData* box)
{
    // A default-constructed foot side has no matrices and is turned away here.
    if (!box || !side.toLocal || !side.toWorld) {
        return nullptr;
    }
    const double c = std::max(side.bandMm, 2.0);
    vtkSmartPointer<vtkPolyData> localBox = transformedCopy(box, side.toLocal);
    const double step = std::max(c / 4.0, 2.0);
    std::optional<TrianglePlaneClip> own;
    if (side.path == ToeCutPath::OwnWhereExact) {
        own = clipTrianglesBeyondPlane(localBox, Vec3{0.0, 0.0, 0.0}, Vec3{0.0, 0.0, 1.0}, step);
    }
    vtkSmartPointer<vtkPolyData> boxBeyond = own ? own->part : clippedAt(localBox, 0.0, true);

    const Loop& loopF = side.loop;
    // The clipped box is used whole, with no split into pieces, so the cut edges only have to be
    // its whole boundary.
    Loop loopB =
        own && own->cutIsWholeBoundary ? cutLoopAtLevel(*own, 0.0, step) : boundaryLoopAtLevel(boxBeyond, 0.0, step);
    if (loopF.size() < 3 || loopB.size() < 3) {
        return nullptr;
    }
    if (loopSignedArea(loopB) < 0.0) {
        std::reverse(loopB.begin(), loopB.end());
    }

    const int samples = bandSamplesAround(perimeter(loopF), perimeter(loopB));
    const int rings = bandRings(side.bandMm);
    const Loop rF = resampleLoop(loopF, samples);
    Loop rB = resampleLoop(loopB, samples);
    // Ring points pair rF[i] with rB[i] by index, so rB is rotated until its first sample faces
    // that of rF.
    const std::size_t start = nearestStartInAngle(rF, rB);
    std::rotate(rB.begin(), rB.begin() + static_cast<std::ptrdiff_t>(start), rB.end());

    // Points are stored as loopF, then rings - 1 blocks of samples points, then loopB. With 150
    // foot points, 200 samples and 10 rings, the blocks start at 150, 350 and so on to 1750, and
    // boxStart is 1950.
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const Vec3& p : loopF) {
        points->InsertNextPoint(p.data());
    }
    std::vector<vtkIdType> ringStart;
    for (int k = 1; k < rings; ++k) {
        ringStart.push_back(points->GetNumberOfPoints());
        const double t = static_cast<double>(k) / rings;
        for (int i = 0; i < samples; ++i) {
            const Vec3 p = rF[i] + (rB[i] - rF[i]) * t;
            points->InsertNextPoint(p.data());
        }
    }
    const vtkIdType boxStart = points->GetNumberOfPoints();
    for (const Vec3& p : loopB) {
        points->InsertNextPoint(p.data());
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    // Uses the same interpolation as the stored ring points, so the arc lengths stitched here
    // belong to the points the triangles refer to.
    const auto ringLoop = [&](int k) {
        Loop ring(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i) {
            const double t = static_cast<double>(k) / rings;
            ring[i] = rF[i] + (rB[i] - rF[i]) * t;
        }
        return ring;
    };
    const auto addStitch = [&](const Loop& a, vtkIdType aStart, const Loop& b, vtkIdType bStart) {
        const vtkIdType na = static_cast<vtkIdType>(a.size());
        for (const std::array<int, 3>& t : stitchLoops(a, b)) {
            vtkIdType ids[3];
            for (int v = 0; v < 3; ++v) {
                // Indices below na belong to a, the rest to b. In the last stitch of that example,
                // index 205 with na 200 becomes 1950 + 5 = 1955.
                ids[v] = t[v] < na ? aStart + t[v] : bStart + (t[v] - na);
            }
            triangles->InsertNextCell(3, ids);
        }
    };
    // The loops keep their own point counts, so the two end strips need stitching; the inner rings
    // all have the same count and take two triangles per sample.
    addStitch(loopF, 0, ringLoop(1), ringStart.front());
    for (int k = 1; k + 1 < rings; ++k) {
        // ringStart[0] belongs to ring 1, hence the offset of one.
        const vtkIdType a0 = ringStart[k - 1];
        const vtkIdType b0 = ringStart[k];
        for (int i = 0; i < samples; ++i) {
            const int i2 = (i + 1) % samples;
            const vtkIdType t1[3] = {a0 + i, a0 + i2, b0 + i2};
            const vtkIdType t2[3] = {a0 + i, b0 + i2, b0 + i};
            triangles->InsertNextCell(3, t1);
            triangles->InsertNextCell(3, t2);
        }
    }
    addStitch(ringLoop(rings - 1), ringStart.back(), loopB, boxStart);
    if (triangles->GetNumberOfCells() == 0) {
        return nullptr;
    }
    auto band = vtkSmartPointer<vtkPolyData>::New();
    band->SetPoints(points);
    band->SetPolys(triangles);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(band);
    append->AddInputData(boxBeyond);
    if (side.includeFoot) {
        append->AddInputData(side.proximal);
        if (side.rest->GetNumberOfCells() > 0) {
            append->AddInputData(side.rest);
        }
    }
    // Appending only puts the meshes side by side; merging coincident points is what connects
    // them. The tolerance is absolute because the filter's default is relative to the size of the
    // mesh.
    auto merge = vtkSmartPointer<vtkCleanPolyData>::New();
    merge->SetInputConnection(append->GetOutputPort());
    merge->ToleranceIsAbsoluteOn();
    merge->SetAbsoluteTolerance(0.001);
    auto back = vtkSmartPointer<vtkTransform>::New();
    back->SetMatrix(side.toWorld);
    auto place = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    place->SetInputConnection(merge->GetOutputPort());
    place->SetTransform(back);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(place->GetOutputPort());
    // Splitting would duplicate points along sharp edges and undo the weld. Consistency is needed
    // because the stitched triangles and the ring triangles are wound in opposite directions.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->Update();
    auto joined = vtkSmartPointer<vtkPolyData>::New();
    joined->DeepCopy(normals->GetOutput());
    return joined;
}

// A null box is turned away before the foot is cut, since the foot half alone would not notice it.
// The cut path is left at its default.
vtkSmartPointer<vtkPolyData> joinToeBoxToFoot(vtkPolyData* foot, vtkPolyData* box, const Vec3& origin,
                                              const Vec3& normal, const Vec3& lateral, double bandMm, bool includeFoot)
{
    if (!foot || !box) {
        return nullptr;
    }
    const std::optional<ToeJoinFootSide> side =
        prepareToeJoinFootSide(foot, origin, normal, lateral, bandMm, includeFoot);
    return side ? joinToeBoxToFootSide(*side, box) : nullptr;
}

} // namespace fendral::geometry::toecap
