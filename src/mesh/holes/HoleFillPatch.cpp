#include "mesh/holes/HoleFillPatch.h"

#include "core/geometry/Vec3.h"
#include "mesh/holes/PlanarLoopTriangulation.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace fendral::mesh {

namespace {

using Point2 = std::array<double, 2>;

constexpr double kRowSpacingFactor = 0.8660254;
constexpr double kBorderClearanceFactor = 0.55;

// The loop's plane: centroid, unit Newell normal and the in-plane axes U, V with
// U x V = N, so a loop turning counter-clockwise about N is counter-clockwise in (u, v).
struct LoopFrame {
    core::Vec3 centroid{};
    core::Vec3 normal{};
    core::Vec3 u{};
    core::Vec3 v{};
    double projectedArea = 0.0;
};

bool frameOfLoop(const std::vector<core::Vec3>& loop, LoopFrame& frame)
{
    core::Vec3 newell{0.0, 0.0, 0.0};
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const core::Vec3& p = loop[i];
        const core::Vec3& q = loop[(i + 1) % loop.size()];
        newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
        newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
        newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
        for (int axis = 0; axis < 3; ++axis) {
            frame.centroid[axis] += p[axis] / static_cast<double>(loop.size());
        }
    }
    const double twiceArea = core::length(newell);
    if (twiceArea < 1e-12) {
        return false;
    }
    frame.projectedArea = 0.5 * twiceArea;
    frame.normal = {newell[0] / twiceArea, newell[1] / twiceArea, newell[2] / twiceArea};
    const core::Vec3 auxiliary =
        std::abs(frame.normal[0]) > 0.9 ? core::Vec3{0.0, 1.0, 0.0} : core::Vec3{1.0, 0.0, 0.0};
    const core::Vec3 u = core::cross(frame.normal, auxiliary);
    const double uLength = core::length(u);
    if (uLength < 1e-12) {
        return false;
    }
    frame.u = {u[0] / uLength, u[1] / uLength, u[2] / uLength};
    frame.v = core::cross(frame.normal, frame.u);
    return true;
}

double distanceToSegment(const Point2& p, const Point2& a, const Point2& b)
{
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSquared > 1e-30) {
        t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / lengthSquared, 0.0, 1.0);
    }
    const double ex = p[0] - (a[0] + t * dx);
    const double ey = p[1] - (a[1] + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

double distanceToLoop(const Point2& p, const std::vector<Point2>& loop)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < loop.size(); ++i) {
        nearest = std::min(nearest, distanceToSegment(p, loop[i], loop[(i + 1) % loop.size()]));
    }
    return nearest;
}

// Hexagonal grid points inside the loop and at least 0.55 spacing from its border.
std::vector<Point2> interiorGridPoints(const std::vector<Point2>& loop, double spacing)
{
    double uMin = loop[0][0];
    double uMax = loop[0][0];
    double vMin = loop[0][1];
    double vMax = loop[0][1];
    for (const Point2& p : loop) {
        uMin = std::min(uMin, p[0]);
        uMax = std::max(uMax, p[0]);
        vMin = std::min(vMin, p[1]);
        vMax = std::max(vMax, p[1]);
    }
    const double rowSpacing = spacing * kRowSpacingFactor;
    const double clearance = kBorderClearanceFactor * spacing;
    std::vector<Point2> accepted;
    for (long row = 0;; ++row) {
        const double v = vMin + rowSpacing / 2.0 + static_cast<double>(row) * rowSpacing;
        if (!(v < vMax)) {
            break;
        }
        const double rowStart = uMin + spacing / 4.0 + (row % 2 == 1 ? spacing / 2.0 : 0.0);
        for (long column = 0;; ++column) {
            const Point2 candidate{rowStart + static_cast<double>(column) * spacing, v};
            if (!(candidate[0] < uMax)) {
                break;
            }
            if (pointInPolygon2D(candidate[0], candidate[1], loop) && distanceToLoop(candidate, loop) >= clearance) {
                accepted.push_back(candidate);
            }
        }
    }
    return accepted;
}

double cross2D(const Point2& o, const Point2& a, const Point2& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

bool insideTriangle2D(const Point2& p, const Point2& a, const Point2& b, const Point2& c)
{
    return cross2D(a, b, p) >= 0.0 && cross2D(b, c, p) >= 0.0 && cross2D(c, a, p) >= 0.0;
}

// Ear clipping of the projected loop alone (no interior points): the fallback when the
// constrained Delaunay step did not recover the loop. Empty when the projection is not a
// simple polygon.
std::vector<std::array<vtkIdType, 3>> earClippedLoop(const std::vector<Point2>& loop)
{
    std::vector<std::size_t> remaining(loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
        remaining[i] = i;
    }
    double signedArea = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        signedArea += cross2D({0.0, 0.0}, loop[i], loop[(i + 1) % loop.size()]);
    }
    if (signedArea < 0.0) {
        std::reverse(remaining.begin(), remaining.end());
    }
    std::vector<std::array<vtkIdType, 3>> triangles;
    std::size_t guard = 0;
    while (remaining.size() > 3 && guard < 2 * loop.size() * loop.size()) {
        ++guard;
        bool clipped = false;
        for (std::size_t i = 0; i < remaining.size() && !clipped; ++i) {
            const std::size_t prev = remaining[(i + remaining.size() - 1) % remaining.size()];
            const std::size_t ear = remaining[i];
            const std::size_t next = remaining[(i + 1) % remaining.size()];
            if (cross2D(loop[prev], loop[ear], loop[next]) <= 1e-14) {
                continue;
            }
            const bool empty = std::none_of(remaining.begin(), remaining.end(), [&](std::size_t other) {
                return other != prev && other != ear && other != next &&
                       insideTriangle2D(loop[other], loop[prev], loop[ear], loop[next]);
            });
            if (empty) {
                triangles.push_back(
                    {static_cast<vtkIdType>(prev), static_cast<vtkIdType>(ear), static_cast<vtkIdType>(next)});
                remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
            }
        }
        if (!clipped) {
            return {};
        }
    }
    if (remaining.size() == 3) {
        triangles.push_back({static_cast<vtkIdType>(remaining[0]), static_cast<vtkIdType>(remaining[1]),
                             static_cast<vtkIdType>(remaining[2])});
    }
    return triangles;
}

// Whether the triangles form one disk bounded by exactly the loop: every loop edge (point i to
// i + 1) is used by one triangle, every other edge by two, and every interior point is used.
// A loop edge that passes through another loop point is split there, and the triangles inside
// then do not close the loop edge by edge; such a patch would leave the hole open.
bool closesLoopExactly(const std::vector<std::array<vtkIdType, 3>>& triangles, std::size_t loopSize,
                       std::size_t pointCount)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
    std::vector<char> used(pointCount, 0);
    for (const auto& t : triangles) {
        for (int c = 0; c < 3; ++c) {
            const vtkIdType a = t[c];
            const vtkIdType b = t[(c + 1) % 3];
            if (a == b) {
                return false;
            }
            ++uses[{std::min(a, b), std::max(a, b)}];
            used[static_cast<std::size_t>(a)] = 1;
        }
    }
    std::size_t loopEdgesSeen = 0;
    for (const auto& [edge, count] : uses) {
        const auto a = static_cast<std::size_t>(edge.first);
        const auto b = static_cast<std::size_t>(edge.second);
        const bool loopEdge = a < loopSize && b < loopSize && (b == a + 1 || (a == 0 && b + 1 == loopSize));
        if (count != (loopEdge ? 1 : 2)) {
            return false;
        }
        loopEdgesSeen += loopEdge ? 1 : 0;
    }
    return loopEdgesSeen == loopSize && std::all_of(used.begin(), used.end(), [](char u) { return u != 0; });
}

} // namespace

bool pointInPolygon2D(double x, double y, const std::vector<std::array<double, 2>>& polygon)
{
    bool inside = false;
    const std::size_t count = polygon.size();
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const double xi = polygon[i][0];
        const double yi = polygon[i][1];
        const double xj = polygon[j][0];
        const double yj = polygon[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi + 1e-30) + xi) {
            inside = !inside;
        }
    }
    return inside;
}

HoleFillPatchResult buildHoleFillPatch(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, double targetEdgeLength,
                                       vtkIdType maxInteriorPoints)
{
    if (!mesh || !mesh->GetPoints() || loop.size() < 3) {
        return HoleFillPatchResult::failure(kHoleFillTooFewPointsKey);
    }
    std::vector<core::Vec3> loopPoints;
    loopPoints.reserve(loop.size());
    for (vtkIdType id : loop) {
        if (id < 0 || id >= mesh->GetNumberOfPoints()) {
            return HoleFillPatchResult::failure(kHoleFillInvalidLoopKey);
        }
        core::Vec3 p;
        mesh->GetPoint(id, p.data());
        loopPoints.push_back(p);
    }
    LoopFrame frame;
    if (!frameOfLoop(loopPoints, frame)) {
        return HoleFillPatchResult::failure(kHoleFillFlatLoopKey);
    }
    double spacing = targetEdgeLength > 1e-9 ? targetEdgeLength : 1.0;
    if (maxInteriorPoints > 0) {
        spacing = std::max(spacing, std::sqrt(frame.projectedArea / (static_cast<double>(maxInteriorPoints) * 0.866)));
    }

    std::vector<Point2> planarLoop;
    planarLoop.reserve(loopPoints.size());
    for (const core::Vec3& p : loopPoints) {
        const core::Vec3 offset = p - frame.centroid;
        planarLoop.push_back({core::dot(offset, frame.u), core::dot(offset, frame.v)});
    }
    const std::vector<Point2> interior = interiorGridPoints(planarLoop, spacing);

    std::vector<Point2> allPlanar = planarLoop;
    allPlanar.insert(allPlanar.end(), interior.begin(), interior.end());
    std::vector<std::array<vtkIdType, 3>> kept;
    for (const auto& t : constrainedLoopTriangulation(allPlanar, planarLoop.size())) {
        double cu = 0.0;
        double cv = 0.0;
        for (std::size_t corner : t) {
            cu += allPlanar[corner][0] / 3.0;
            cv += allPlanar[corner][1] / 3.0;
        }
        if (pointInPolygon2D(cu, cv, planarLoop)) {
            kept.push_back({static_cast<vtkIdType>(t[0]), static_cast<vtkIdType>(t[1]), static_cast<vtkIdType>(t[2])});
        }
    }
    std::vector<Point2> usedInterior = interior;
    if (!closesLoopExactly(kept, planarLoop.size(), allPlanar.size())) {
        kept = earClippedLoop(planarLoop);
        usedInterior.clear();
        if (kept.empty() || !closesLoopExactly(kept, planarLoop.size(), planarLoop.size())) {
            return HoleFillPatchResult::failure(kHoleFillTriangulationFailedKey);
        }
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : kept) {
        triangles->InsertNextCell(3, t.data());
    }

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto flags = vtkSmartPointer<vtkDoubleArray>::New();
    flags->SetName(kHoleFillInteriorArray);
    flags->SetNumberOfComponents(1);
    for (const core::Vec3& p : loopPoints) {
        points->InsertNextPoint(p.data());
        flags->InsertNextValue(0.0);
    }
    for (const Point2& q : usedInterior) {
        const core::Vec3 p{frame.centroid[0] + q[0] * frame.u[0] + q[1] * frame.v[0],
                           frame.centroid[1] + q[0] * frame.u[1] + q[1] * frame.v[1],
                           frame.centroid[2] + q[0] * frame.u[2] + q[1] * frame.v[2]};
        points->InsertNextPoint(p.data());
        flags->InsertNextValue(1.0);
    }
    auto patch = vtkSmartPointer<vtkPolyData>::New();
    patch->SetPoints(points);
    patch->SetPolys(triangles);
    patch->GetPointData()->AddArray(flags);
    return HoleFillPatchResult::success(patch);
}

} // namespace fendral::mesh
