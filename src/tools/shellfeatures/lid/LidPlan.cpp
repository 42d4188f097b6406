#include "tools/shellfeatures/lid/LidPlan.h"

#include "core/geometry/Vec3.h"
#include "geometry/helmet/PlaneSlicing.h"
#include "geometry/shellfeatures/AutoHingeLine.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/geom/OneThreadScope.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

using core::dot;

constexpr double kLidPlanPi = 3.14159265358979323846;
constexpr double kLidLineLengthMm = 32.0;
constexpr double kLidPreviewOffsetMm = 3.0;
constexpr double kLidJoinDistance2 = 0.75 * 0.75;
constexpr double kLidNearBoundaryMm = 0.5;
constexpr double kLidBorderPieceMinMm = 3.0;
constexpr double kLidSeamCutReachMm = 30.0;
constexpr double kLidHingeReachMm = 15.0;
constexpr int kLidHingeCutPoints = 12;
constexpr int kLidProjectionRounds = 4;
// How far and in what steps a lock is slid along the seam to find wall under its plate.
constexpr double kLockSlideStepMm = 4.0;
constexpr double kLockSlideMaxMm = 32.0;

double lidPolylineLength(const LidPolyline& line)
{
    double length = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i) {
        length += core::distance(line[i - 1], line[i]);
    }
    return length;
}

using LidBorder = std::vector<mesh::geom::Edge>;

// The mesh's open edges; none for a null or empty mesh.
LidBorder lidBorderOf(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return {};
    }
    return mesh::geom::boundaryEdges(mesh, false);
}

// The distinct points of the open edges, in edge order.
std::vector<LidPoint> lidOpenEdgePoints(vtkPolyData* mesh, const LidBorder& border)
{
    std::vector<LidPoint> points;
    if (border.empty()) {
        return points;
    }
    std::vector<char> seen(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0);
    for (const mesh::geom::Edge& edge : border) {
        for (mesh::geom::PointId id : {edge.first, edge.second}) {
            if (!seen[static_cast<std::size_t>(id)]) {
                seen[static_cast<std::size_t>(id)] = 1;
                LidPoint p;
                mesh->GetPoint(id, p.data());
                points.push_back(p);
            }
        }
    }
    return points;
}

LidPoint lidClosestOnMesh(vtkStaticCellLocator* locator, const LidPoint& p)
{
    LidPoint closest = p;
    vtkIdType cellId = -1;
    int subId = 0;
    double dist2 = 0.0;
    locator->FindClosestPoint(p.data(), closest.data(), cellId, subId, dist2);
    return cellId >= 0 ? closest : p;
}

// Alternately the closest surface point and its projection onto the plane.
LidPoint projectToSurfaceInPlane(vtkStaticCellLocator* locator, LidPoint p, const LidPoint& planePoint,
                                 const LidPoint& planeNormal)
{
    for (int i = 0; i < kLidProjectionRounds; ++i) {
        p = lidClosestOnMesh(locator, p);
        p = p - planeNormal * dot(p - planePoint, planeNormal);
    }
    return p;
}

// Half way between the ear arch and the upper edge near the line; the line's own height when
// the upper edge is not found beside it. Only the rims count: the borders of the small holes
// a scan leaves inside the band (loops under 8 points, as for the hinge line) are no edge.
double lidSeamHeight(vtkPolyData* mesh, const shellfeatures::AutoHingeLine& line)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    const double xMid = 0.5 * (bounds[0] + bounds[1]);
    const double xLimit = xMid + 0.35 * (bounds[1] - xMid);
    const double yLine = 0.5 * (line.start[1] + line.end[1]);
    std::vector<std::pair<double, double>> nearEdge; // (distance in y from the line, height)
    for (const auto& loop : shellfeatures::rimLoops(mesh)) {
        for (const LidPoint& p : loop) {
            const double dy = std::abs(p[1] - yLine);
            if (p[0] >= xLimit && p[2] >= line.archTopZ + 5.0 && dy <= 15.0) {
                nearEdge.emplace_back(dy, p[2]);
            }
        }
    }
    if (nearEdge.size() < 3) {
        return 0.5 * (line.start[2] + line.end[2]);
    }
    std::sort(nearEdge.begin(), nearEdge.end());
    const std::size_t taken = std::min<std::size_t>(5, nearEdge.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < taken; ++i) {
        sum += nearEdge[i].second;
    }
    return 0.5 * (sum / static_cast<double>(taken) + line.archTopZ);
}

vtkSmartPointer<vtkPolyData> lidOpenEdgeLines(vtkPolyData* mesh, const LidBorder& border)
{
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    if (border.empty()) {
        return lines;
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (const mesh::geom::Edge& edge : border) {
        const vtkIdType ids[2] = {edge.first, edge.second};
        cells->InsertNextCell(2, ids);
    }
    lines->SetPoints(mesh->GetPoints());
    lines->SetLines(cells);
    return lines;
}

std::vector<LidPolyline> seamBandPiecesAlong(vtkPolyData* mesh, const LidBorder& border,
                                             const std::vector<LidPolyline>& lines,
                                             const std::function<bool(const LidPoint&)>& excluded, double minLengthMm)
{
    vtkSmartPointer<vtkPolyData> borderLines = lidOpenEdgeLines(mesh, border);
    vtkSmartPointer<vtkStaticCellLocator> borderLocator;
    if (borderLines->GetNumberOfCells() > 0) {
        borderLocator = vtkSmartPointer<vtkStaticCellLocator>::New();
        borderLocator->SetDataSet(borderLines);
        mesh::geom::runInOneThreadScope([&borderLocator] { borderLocator->BuildLocator(); });
    }
    const auto nearBorder = [&](const LidPoint& p) {
        if (!borderLocator) {
            return false;
        }
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double dist2 = 0.0;
        borderLocator->FindClosestPoint(p.data(), closest, cellId, subId, dist2);
        return cellId >= 0 && dist2 < kLidNearBoundaryMm * kLidNearBoundaryMm;
    };

    std::vector<LidPolyline> pieces;
    LidPolyline run;
    const auto closeRun = [&]() {
        if (run.size() >= 2) {
            const double length = lidPolylineLength(run);
            const bool touchesBorder =
                length >= kLidBorderPieceMinMm && nearBorder(run.front()) && nearBorder(run.back());
            if (length >= minLengthMm || touchesBorder) {
                pieces.push_back(run);
            }
        }
        run.clear();
    };
    for (const LidPolyline& line : lines) {
        for (const LidPoint& p : line) {
            if (excluded && excluded(p)) {
                closeRun();
            } else {
                run.push_back(p);
            }
        }
        closeRun();
    }
    return pieces;
}

bool seamCutAlong(vtkPolyData* mesh, const LidBorder& border, const LidPoint& point, const LidPoint& normal,
                  double halfWidthMm, double minLengthMm)
{
    double positive = 0.0;
    double negative = 0.0;
    for (const mesh::geom::Edge& edge : border) {
        LidPoint a;
        LidPoint b;
        mesh->GetPoint(edge.first, a.data());
        mesh->GetPoint(edge.second, b.data());
        if (core::distance((a + b) * 0.5, point) > kLidSeamCutReachMm) {
            continue;
        }
        const double da = dot(a - point, normal);
        const double db = dot(b - point, normal);
        if (std::abs(da) >= halfWidthMm || std::abs(db) >= halfWidthMm) {
            continue;
        }
        (da + db > 0.0 ? positive : negative) += core::distance(a, b);
    }
    return positive > minLengthMm && negative > minLengthMm;
}

bool hingeCutAlong(vtkPolyData* mesh, const LidBorder& border, const LidHingeState& hinge)
{
    if (!mesh || !hinge.hingeKnown) {
        return false;
    }
    int near = 0;
    for (const LidPoint& p : lidOpenEdgePoints(mesh, border)) {
        if (distanceToHingeSegment(hinge, p) < kLidHingeReachMm && ++near >= kLidHingeCutPoints) {
            return true;
        }
    }
    return false;
}

// The lock at a seat point. A scan's noise can tilt the frame by degrees, which reads as
// millimetres of fill: a seat refused as too curved is measured again with the frame taken on
// the surface smoothed round it (the lock is still fitted to the surface as it is), and that
// fit is kept when it holds.
void fitLockAt(vtkPolyData* mesh, vtkStaticCellLocator* locator, const LidPoint& point, const LidPoint& seamNormal,
               LidLockFrame& frame, LidLockResult& lock)
{
    frame = lockFrameAt(mesh, locator, point, seamNormal);
    lock = buildLidLocks(frame, mesh, locator, kLidPreviewOffsetMm);
    if (lock.ok || lock.statusKey != "hsd_lid_status_lock_too_curved") {
        return;
    }
    const LidLockFrame smoothedFrame = lockFrameOnSmoothedSurface(mesh, locator, point, seamNormal);
    LidLockResult smoothedLock = buildLidLocks(smoothedFrame, mesh, locator, kLidPreviewOffsetMm);
    if (smoothedLock.ok) {
        frame = smoothedFrame;
        lock = std::move(smoothedLock);
    }
}

// Whether a closed solid has through-openings: each vent is a handle of its piece, which takes two
// from the Euler characteristic V - E + F (two per piece without any). Counts the points the
// triangles use, their edges once and the pieces they join into.
bool hasThroughOpenings(vtkPolyData* solid)
{
    vtkCellArray* polys = solid ? solid->GetPolys() : nullptr;
    if (!polys || polys->GetNumberOfCells() == 0) {
        return false;
    }
    std::vector<std::pair<vtkIdType, vtkIdType>> edges;
    std::vector<char> used(static_cast<std::size_t>(solid->GetNumberOfPoints()), 0);
    vtkIdType faces = 0;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        ++faces;
        for (vtkIdType k = 0; k < count; ++k) {
            const vtkIdType a = ids[k];
            const vtkIdType b = ids[(k + 1) % count];
            used[static_cast<std::size_t>(a)] = 1;
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    }
    std::sort(edges.begin(), edges.end());
    const auto distinctEdges = static_cast<vtkIdType>(std::unique(edges.begin(), edges.end()) - edges.begin());
    const auto vertices = static_cast<vtkIdType>(std::count(used.begin(), used.end(), 1));
    vtkNew<vtkPolyDataConnectivityFilter> pieces;
    pieces->SetInputData(solid);
    pieces->SetExtractionModeToAllRegions();
    pieces->Update();
    return vertices - distinctEdges + faces < 2 * static_cast<vtkIdType>(pieces->GetNumberOfExtractedRegions());
}

// Whether the lock fitted at frame holds on the wall it is fused to, as the volume step fits it
// there: a vent cut before the lid can lie under its plate. True without a wall.
bool lockHoldsOnWall(vtkPolyData* wall, vtkStaticCellLocator* wallLocator, const LidLockFrame& frame)
{
    return !wall || buildLidLocks(frame, wall, wallLocator, 0.0).ok;
}

// The lock nearest the planned place on the seam whose plate the wall carries: first at the
// place itself, then slid along the seam in its plane (so the seam stays where it is) by
// kLockSlideStepMm at a time, either way, up to kLockSlideMaxMm. False when the lock does not fit
// the surface at the place itself (its status says why) or no place within reach holds on the
// wall.
bool fitLockOnWall(vtkPolyData* mesh, vtkStaticCellLocator* locator, vtkPolyData* wall,
                   vtkStaticCellLocator* wallLocator, const LidPoint& planePoint, const LidPoint& seamNormal,
                   LidPoint& point, LidLockFrame& frame, LidLockResult& lock)
{
    const LidPoint planned = point;
    fitLockAt(mesh, locator, planned, seamNormal, frame, lock);
    if (!lock.ok || lockHoldsOnWall(wall, wallLocator, frame)) {
        return lock.ok;
    }
    const LidPoint along{0.0, -seamNormal[2], seamNormal[1]};
    for (double slide = kLockSlideStepMm; slide <= kLockSlideMaxMm + 1e-9; slide += kLockSlideStepMm) {
        for (double sign : {1.0, -1.0}) {
            const LidPoint moved =
                projectToSurfaceInPlane(locator, planned + along * (sign * slide), planePoint, seamNormal);
            LidLockFrame movedFrame;
            LidLockResult movedLock;
            fitLockAt(mesh, locator, moved, seamNormal, movedFrame, movedLock);
            if (movedLock.ok && lockHoldsOnWall(wall, wallLocator, movedFrame)) {
                point = moved;
                frame = movedFrame;
                lock = std::move(movedLock);
                return true;
            }
        }
    }
    lock.ok = false;
    lock.statusKey = "hsd_lid_status_lock_over_vent";
    return false;
}

bool refuseWithLock(LidPreviewPlan& plan, const LidLockResult& lock)
{
    if (lock.ok) {
        return false;
    }
    plan.ok = false;
    plan.statusKey = lock.statusKey;
    return true;
}

} // namespace

void computeLidPlan(LidPreviewPlan& plan)
{
    plan.ok = false;
    plan.seamAlreadyCut = false;
    plan.seamPieces.clear();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    if (plan.mesh) {
        mesh->DeepCopy(plan.mesh);
    }
    plan.mesh = nullptr;
    const double tilt = plan.request.angleDeg * kLidPlanPi / 180.0;
    plan.seamNormal = {0.0, std::cos(tilt), std::sin(tilt)};

    const shellfeatures::AutoHingeLine line =
        shellfeatures::computeAutoHingeLine(mesh, true, plan.earCentreY, plan.earCentreKnown, kLidLineLengthMm,
                                            plan.request.horizontalOffsetMm, plan.request.angleDeg);
    if (!line.ok) {
        // The lid page has no line to draw by hand: its own text names the boxes that move the line.
        plan.statusKey =
            line.statusKey == "hsd_hinge_status_auto_failed" ? "hsd_lid_status_auto_line_failed" : line.statusKey;
        return;
    }

    // The locators are built on one thread: where a query is closest to an edge its cells share,
    // the cell a threaded build answers with (and the last bits of the point) follows the order
    // that build left the cells in, so the lock frames, and the vents kept off their seats,
    // would change with the number of cores.
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    mesh::geom::runInOneThreadScope([&locator] { locator->BuildLocator(); });

    const double height = lidSeamHeight(mesh, line);
    const LidPoint seamTarget{0.5 * (line.start[0] + line.end[0]), 0.5 * (line.start[1] + line.end[1]),
                              height + plan.request.verticalOffsetMm};
    plan.seamPoint = lidClosestOnMesh(locator, seamTarget);
    // The seam's plane goes through the planned seam point whichever way the locks slide.
    const LidPoint planePoint = plan.seamPoint;

    // Without vents the wall lies over the planned surface wherever the lock fits it.
    vtkSmartPointer<vtkPolyData> wall = std::move(plan.wall);
    plan.wall = nullptr;
    vtkSmartPointer<vtkStaticCellLocator> wallLocator;
    if (hasThroughOpenings(wall)) {
        wallLocator = vtkSmartPointer<vtkStaticCellLocator>::New();
        wallLocator->SetDataSet(wall);
        mesh::geom::runInOneThreadScope([&wallLocator] { wallLocator->BuildLocator(); });
    } else {
        wall = nullptr;
    }

    fitLockOnWall(mesh, locator, wall, wallLocator, planePoint, plan.seamNormal, plan.seamPoint, plan.frame1,
                  plan.lock1);
    if (refuseWithLock(plan, plan.lock1)) {
        return;
    }

    double bounds[6];
    mesh->GetBounds(bounds);
    const double mirrorX = 0.5 * (bounds[0] + bounds[1]);
    const LidPoint mirrored{2.0 * mirrorX - planePoint[0], planePoint[1], planePoint[2]};
    plan.mirrorPoint = projectToSurfaceInPlane(locator, mirrored, planePoint, plan.seamNormal);
    fitLockOnWall(mesh, locator, wall, wallLocator, planePoint, plan.seamNormal, plan.mirrorPoint, plan.frame2,
                  plan.lock2);
    if (refuseWithLock(plan, plan.lock2)) {
        return;
    }

    // The open edges, found once for the seam-cut test, the hinge test and the seam pieces.
    const LidBorder border = lidBorderOf(mesh);
    const double halfWidth = plan.request.cutWidthMm / 2.0 + 1.0;
    if (seamCutAlong(mesh, border, plan.seamPoint, plan.seamNormal, halfWidth, plan.minCutEdgeMm)) {
        plan.seamAlreadyCut = true;
        plan.ok = true;
        plan.statusKey.clear();
        return;
    }

    const std::vector<LidPolyline> lines = planeSectionLines(mesh, plan.seamPoint, plan.seamNormal);
    const LidHingeState hinge = plan.hinge;
    const double clearance = plan.request.hingeClearanceMm;
    std::function<bool(const LidPoint&)> excluded = [](const LidPoint&) { return false; };
    if (hingeCutAlong(mesh, border, hinge)) {
        excluded = [hinge, clearance](const LidPoint& p) { return distanceToHingeSegment(hinge, p) < clearance; };
    }
    const double minLength = std::max(2.0 * clearance, 30.0);
    plan.seamPieces = seamBandPiecesAlong(mesh, border, lines, excluded, minLength);
    if (plan.seamPieces.empty()) {
        plan.statusKey = "hsd_lid_status_seam_no_band";
        return;
    }

    double nearest2 = std::numeric_limits<double>::infinity();
    double nearestLength = 0.0;
    for (const LidPolyline& piece : plan.seamPieces) {
        for (const LidPoint& p : piece) {
            const LidPoint d = p - plan.seamPoint;
            if (dot(d, d) < nearest2) {
                nearest2 = dot(d, d);
                nearestLength = lidPolylineLength(piece);
            }
        }
    }
    plan.minCutEdgeMm = std::clamp(0.6 * nearestLength, 10.0, 25.0);
    plan.ok = true;
    plan.statusKey.clear();
}

std::vector<LidPolyline> planeSectionLines(vtkPolyData* mesh, const LidPoint& origin, const LidPoint& normal)
{
    std::vector<LidPolyline> lines;
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        return lines;
    }
    vtkSmartPointer<vtkPolyData> section = geometry::helmet::sliceMeshToPolylines(mesh, origin, normal);
    vtkCellArray* cells = section->GetLines();
    if (cells) {
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (cells->InitTraversal(); cells->GetNextCell(ids);) {
            if (ids->GetNumberOfIds() < 2) {
                continue;
            }
            LidPolyline line(static_cast<std::size_t>(ids->GetNumberOfIds()));
            for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
                section->GetPoint(ids->GetId(i), line[static_cast<std::size_t>(i)].data());
            }
            lines.push_back(std::move(line));
        }
    }

    const auto meet = [](const LidPoint& a, const LidPoint& b) {
        const LidPoint d = a - b;
        return dot(d, d) < kLidJoinDistance2;
    };
    bool merged = true;
    while (merged) {
        merged = false;
        for (std::size_t i = 0; i < lines.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < lines.size() && !merged; ++j) {
                LidPolyline& a = lines[i];
                LidPolyline& b = lines[j];
                if (meet(a.back(), b.front())) {
                    a.insert(a.end(), b.begin() + 1, b.end());
                } else if (meet(a.back(), b.back())) {
                    a.insert(a.end(), b.rbegin() + 1, b.rend());
                } else if (meet(a.front(), b.back())) {
                    LidPolyline joined(b);
                    joined.insert(joined.end(), a.begin() + 1, a.end());
                    a = std::move(joined);
                } else if (meet(a.front(), b.front())) {
                    LidPolyline joined(b.rbegin(), b.rend());
                    joined.insert(joined.end(), a.begin() + 1, a.end());
                    a = std::move(joined);
                } else {
                    continue;
                }
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
        }
    }
    return lines;
}

std::vector<LidPolyline> seamBandPieces(vtkPolyData* mesh, const std::vector<LidPolyline>& lines,
                                        const std::function<bool(const LidPoint&)>& excluded, double minLengthMm)
{
    return seamBandPiecesAlong(mesh, lidBorderOf(mesh), lines, excluded, minLengthMm);
}

bool isSeamCut(vtkPolyData* mesh, const LidPoint& point, const LidPoint& normal, double halfWidthMm, double minLengthMm)
{
    return seamCutAlong(mesh, lidBorderOf(mesh), point, normal, halfWidthMm, minLengthMm);
}

bool isHingeCut(vtkPolyData* mesh, const LidHingeState& hinge)
{
    return mesh && hinge.hingeKnown && hingeCutAlong(mesh, lidBorderOf(mesh), hinge);
}

double distanceToHingeSegment(const LidHingeState& hinge, const LidPoint& p)
{
    const LidPoint d = hinge.hingeEnd - hinge.hingeStart;
    const double length2 = dot(d, d);
    const double t = length2 <= 1e-12 ? 0.0 : std::clamp(dot(p - hinge.hingeStart, d) / length2, 0.0, 1.0);
    return core::distance(p, hinge.hingeStart + d * t);
}

bool hasBoundaryOutsideBoxes(vtkPolyData* mesh, const std::vector<LidBox>& boxes)
{
    for (const LidPoint& p : lidOpenEdgePoints(mesh, lidBorderOf(mesh))) {
        const bool insideSome = std::any_of(boxes.begin(), boxes.end(), [&p](const LidBox& box) {
            return p[0] >= box[0] && p[0] <= box[1] && p[1] >= box[2] && p[1] <= box[3] && p[2] >= box[4] &&
                   p[2] <= box[5];
        });
        if (!insideSome) {
            return true;
        }
    }
    return false;
}

} // namespace fendral::tools::shellfeatures
