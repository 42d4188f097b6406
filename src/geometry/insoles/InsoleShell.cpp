#include "geometry/insoles/InsoleShell.h"

#include "mesh/OrientOutward.h"
#include "mesh/geom/BoundaryLoops.h"
#include "mesh/geom/EdgeUses.h"
#include "mesh/holes/HoleFilling.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkContourTriangulator.h>
#include <vtkIdList.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::geometry::insoles {

namespace {

vtkSmartPointer<vtkPolyData> shellCopyOf(vtkPolyData* data)
{
    if (!data || data->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(data);
    return out;
}

vtkSmartPointer<vtkPolyData> shellCleaned(vtkPolyData* data, double tolerance)
{
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(data);
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    clean->Update();
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    return shellCopyOf(triangles->GetOutput());
}

vtkSmartPointer<vtkPolyData> shellSubdivided(vtkPolyData* data, int levels)
{
    levels = std::clamp(levels, 0, 3);
    if (levels == 0 || !data) {
        return shellCopyOf(data);
    }
    vtkNew<vtkLinearSubdivisionFilter> subdivide;
    subdivide->SetInputData(data);
    subdivide->SetNumberOfSubdivisions(levels);
    subdivide->Update();
    vtkPolyData* out = subdivide->GetOutput();
    return out->GetNumberOfPoints() > 0 ? shellCopyOf(out) : shellCopyOf(data);
}

// The polyline's ring of points without the closing repeat; empty when it is not a usable loop.
std::vector<vtkIdType> shellRingIds(vtkPolyData* polyline)
{
    if (!polyline || !polyline->GetLines() || polyline->GetNumberOfPoints() <= 3 ||
        polyline->GetLines()->GetNumberOfCells() == 0) {
        return {};
    }
    vtkNew<vtkIdList> ids;
    polyline->GetLines()->InitTraversal();
    polyline->GetLines()->GetNextCell(ids);
    if (ids->GetNumberOfIds() <= 3) {
        return {};
    }
    std::vector<vtkIdType> ring;
    for (vtkIdType i = 0; i + 1 < ids->GetNumberOfIds(); ++i) {
        ring.push_back(ids->GetId(i));
    }
    return ring;
}

vtkIdType openEdgeCount(vtkPolyData* mesh, double tolerance)
{
    vtkSmartPointer<vtkPolyData> merged = shellCleaned(mesh, tolerance);
    if (!merged) {
        return 0;
    }
    const mesh::geom::EdgeUseCounts uses = mesh::geom::countEdgeUses(merged);
    return static_cast<vtkIdType>(uses.openEdges + uses.nonManifoldEdges);
}

// The top's triangles at z = zBase, turned to face the other way.
vtkSmartPointer<vtkPolyData> flattenedUnderside(vtkPolyData* clean, double zBase)
{
    auto base = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < clean->GetNumberOfPoints(); ++i) {
        double p[3];
        clean->GetPoint(i, p);
        points->InsertNextPoint(p[0], p[1], zBase);
    }
    vtkNew<vtkCellArray> triangles;
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = clean->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
        if (n != 3) {
            continue;
        }
        const vtkIdType flipped[3] = {ids[0], ids[2], ids[1]};
        triangles->InsertNextCell(3, flipped);
    }
    base->SetPoints(points);
    base->SetPolys(triangles);
    return base->GetNumberOfPolys() > 0 ? base : nullptr;
}

// Twice the area the loop encloses seen from above.
template <typename Point> double shellLoopArea2(std::size_t count, const Point& pointAt)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        double a[3];
        double b[3];
        pointAt(i, a);
        pointAt((i + 1) % count, b);
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return std::abs(twice);
}

double shellPolylineArea2(vtkPolyData* polyline)
{
    const std::vector<vtkIdType> ring = shellRingIds(polyline);
    return shellLoopArea2(ring.size(), [&](std::size_t i, double* p) { polyline->GetPoint(ring[i], p); });
}

double shellIdLoopArea2(vtkPolyData* mesh, const std::vector<vtkIdType>& loop)
{
    return shellLoopArea2(loop.size(), [&](std::size_t i, double* p) { mesh->GetPoint(loop[i], p); });
}

// The top with every open loop but its outline (the one round the largest area seen from above)
// closed: a scan's small holes and the pinch vertices where two of them touch belong inside the
// insole's top, not walls of their own. The clean top itself when there is nothing to close or
// the filling fails.
vtkSmartPointer<vtkPolyData> shellTopWithHolesClosed(vtkPolyData* clean, double tolerance)
{
    const std::vector<std::vector<vtkIdType>> loops = mesh::findBoundaryLoops(clean);
    if (loops.size() < 2) {
        return clean;
    }
    double outline = 0.0;
    for (const auto& loop : loops) {
        outline = std::max(outline, shellIdLoopArea2(clean, loop));
    }
    mesh::HoleFillSettings settings;
    settings.fillLoop = [clean, outline](const std::vector<vtkIdType>& loop) {
        return shellIdLoopArea2(clean, loop) < outline;
    };
    const core::Result<mesh::HoleFillOutcome> filled = mesh::fillHoles(clean, settings);
    if (!filled.ok() || !filled.value.surface) {
        return clean;
    }
    vtkSmartPointer<vtkPolyData> closed = shellCleaned(filled.value.surface, tolerance);
    if (!closed) {
        return clean;
    }
    return closed;
}

} // namespace

mesh::InsolesShellParameters insoleShellParameters()
{
    return {true, 1e-6, 1};
}

vtkSmartPointer<vtkPolyData> cleanShellInput(vtkPolyData* top, double tolerance)
{
    if (!top || top->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(top);
    triangles->PassVertsOn();
    triangles->PassLinesOn();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    clean->Update();
    return shellCopyOf(clean->GetOutput());
}

std::vector<vtkSmartPointer<vtkPolyData>> extractBoundaryPolylines(vtkPolyData* clean, double tolerance)
{
    std::vector<vtkSmartPointer<vtkPolyData>> out;
    const double gap = 10.0 * tolerance;
    for (const mesh::geom::IdLoop& loop : mesh::geom::extractBoundaryLoops(clean, false)) {
        if (!loop.closed || loop.ids.size() < 3) {
            continue;
        }
        vtkNew<vtkPoints> points;
        points->SetDataTypeToDouble();
        for (const auto id : loop.ids) {
            points->InsertNextPoint(clean->GetPoint(static_cast<vtkIdType>(id)));
        }
        double first[3];
        double last[3];
        points->GetPoint(0, first);
        points->GetPoint(points->GetNumberOfPoints() - 1, last);
        const double d2 = vtkMath::Distance2BetweenPoints(first, last);
        if (d2 > gap * gap) {
            points->InsertNextPoint(first);
        }
        if (points->GetNumberOfPoints() < 4) {
            continue;
        }
        vtkNew<vtkCellArray> lines;
        lines->InsertNextCell(points->GetNumberOfPoints());
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            lines->InsertCellPoint(i);
        }
        auto polyline = vtkSmartPointer<vtkPolyData>::New();
        polyline->SetPoints(points);
        polyline->SetLines(lines);
        out.push_back(polyline);
    }
    return out;
}

vtkSmartPointer<vtkPolyData> buildWallStrip(vtkPolyData* polyline, double zBase)
{
    const std::vector<vtkIdType> ring = shellRingIds(polyline);
    if (ring.empty()) {
        return nullptr;
    }
    const auto n = static_cast<vtkIdType>(ring.size());
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        polyline->GetPoint(ring[static_cast<std::size_t>(i)], p);
        points->InsertNextPoint(p); // top i = 2i
        points->InsertNextPoint(p[0], p[1], zBase); // bottom i = 2i + 1
    }
    vtkNew<vtkCellArray> triangles;
    for (vtkIdType i = 0; i < n; ++i) {
        const vtkIdType k = (i + 1) % n;
        const vtkIdType a[3] = {2 * i, 2 * k, 2 * k + 1};
        const vtkIdType b[3] = {2 * i, 2 * k + 1, 2 * i + 1};
        triangles->InsertNextCell(3, a);
        triangles->InsertNextCell(3, b);
    }
    auto wall = vtkSmartPointer<vtkPolyData>::New();
    wall->SetPoints(points);
    wall->SetPolys(triangles);
    return wall;
}

vtkSmartPointer<vtkPolyData> buildBaseLoop(vtkPolyData* polyline, double zBase)
{
    const std::vector<vtkIdType> ring = shellRingIds(polyline);
    if (ring.empty()) {
        return nullptr;
    }
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkCellArray> lines;
    lines->InsertNextCell(static_cast<vtkIdType>(ring.size()) + 1);
    for (std::size_t i = 0; i < ring.size(); ++i) {
        double p[3];
        polyline->GetPoint(ring[i], p);
        lines->InsertCellPoint(points->InsertNextPoint(p[0], p[1], zBase));
    }
    lines->InsertCellPoint(0);
    auto base = vtkSmartPointer<vtkPolyData>::New();
    base->SetPoints(points);
    base->SetLines(lines);
    return base;
}

namespace {

// Where the flat base goes: the top's lowest z, or kFlatSoleBaseMm below it when an edge of the
// top lies flat at that height (a flat heel, say, or a sliver at the lowest point), where a base
// in the same plane would lie on the top's own edges and the merged solid would touch itself
// along them.
constexpr double kFlatSoleBaseMm = 1.0;
// Heights this close count as flat: an aligned scan's flat sole keeps the rounding of its turn
// (millionths of a millimetre), and the file stores single precision, so a base at the lowest
// of those heights would still cut through the sole and leave walls of no height.
constexpr double kFlatSoleToleranceMm = 1e-3;

double baseHeightUnder(vtkPolyData* top, double cleanTolerance)
{
    const double tolerance = std::max(cleanTolerance, kFlatSoleToleranceMm);
    const double lowest = top->GetBounds()[4];
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    vtkCellArray* polys = top->GetPolys();
    const auto low = [&](vtkIdType id) {
        double p[3];
        top->GetPoint(id, p);
        return p[2] - lowest <= tolerance;
    };
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        for (vtkIdType k = 0; k < count; ++k) {
            if (low(ids[k]) && low(ids[(k + 1) % count])) {
                return lowest - kFlatSoleBaseMm;
            }
        }
    }
    return lowest;
}

} // namespace

vtkSmartPointer<vtkPolyData> InsoleShellService::createShell(vtkPolyData* top,
                                                             const mesh::InsolesShellParameters& parameters)
{
    if (!top || top->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    const double tol = parameters.cleanTolerance > 1e-9 ? parameters.cleanTolerance : 1e-9;
    const vtkSmartPointer<vtkPolyData> clean = cleanShellInput(top, tol);
    if (!clean) {
        return nullptr;
    }
    const std::vector<vtkSmartPointer<vtkPolyData>> open = extractBoundaryPolylines(clean, tol);
    if (open.empty()) {
        return nullptr;
    }
    // Walls only round the outline: the top's other loops are holes closed in the top itself.
    const auto outline = std::max_element(open.begin(), open.end(), [](const auto& a, const auto& b) {
        return shellPolylineArea2(a) < shellPolylineArea2(b);
    });
    const std::vector<vtkSmartPointer<vtkPolyData>> loops = {*outline};
    // The closed holes belong to the top too: one at the lowest height lies flat there.
    const vtkSmartPointer<vtkPolyData> closedTop = shellTopWithHolesClosed(clean, tol);
    const double zBase = baseHeightUnder(closedTop, tol);
    vtkNew<vtkAppendPolyData> walls;
    vtkNew<vtkAppendPolyData> bases;
    int wallCount = 0;
    int baseCount = 0;
    for (const auto& polyline : loops) {
        if (vtkSmartPointer<vtkPolyData> wall = buildWallStrip(polyline, zBase)) {
            walls->AddInputData(wall);
            ++wallCount;
        }
        if (vtkSmartPointer<vtkPolyData> base = buildBaseLoop(polyline, zBase)) {
            bases->AddInputData(base);
            ++baseCount;
        }
    }
    vtkNew<vtkAppendPolyData> all;
    if (wallCount > 0) {
        walls->Update();
        all->AddInputData(shellCopyOf(walls->GetOutput()));
    }
    if (parameters.fillOpenings && baseCount > 0) {
        bases->Update();
        vtkIdType loopEdges = 0;
        for (const auto& polyline : loops) {
            loopEdges += polyline->GetNumberOfPoints() - 1;
        }
        vtkNew<vtkContourTriangulator> cap;
        cap->SetInputData(bases->GetOutput());
        cap->Update();
        vtkSmartPointer<vtkPolyData> capped = shellCopyOf(cap->GetOutput());
        if (!capped || openEdgeCount(capped, tol) != loopEdges) {
            // The contour triangulation missed loops (it can take small holes for islands):
            // the top flattened onto the base plane has exactly the top's outline and holes.
            capped = flattenedUnderside(closedTop, zBase);
        }
        if (capped) {
            all->AddInputData(capped);
        }
    }
    if (all->GetNumberOfInputConnections(0) == 0) {
        return nullptr;
    }
    all->Update();
    vtkSmartPointer<vtkPolyData> shell = shellCleaned(all->GetOutput(), tol);
    if (!shell) {
        return nullptr;
    }
    return shellSubdivided(shell, parameters.subdivisionPasses);
}

vtkSmartPointer<vtkPolyData> mergeInsoleSolid(vtkPolyData* top, vtkPolyData* shell, int subdivisionLevels)
{
    if (!top || !shell || top->GetNumberOfPoints() == 0 || shell->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    const vtkSmartPointer<vtkPolyData> cleaned = shellCleaned(top, 1e-6);
    if (!cleaned) {
        return nullptr;
    }
    const vtkSmartPointer<vtkPolyData> cleanTop = shellTopWithHolesClosed(cleaned, 1e-6);
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(shellSubdivided(cleanTop, subdivisionLevels));
    both->AddInputData(shell);
    both->Update();
    vtkSmartPointer<vtkPolyData> merged = shellCleaned(both->GetOutput(), 1e-5);
    if (!merged) {
        return nullptr;
    }
    // The walls and the base follow each loop's direction, the top its scan's: one winding,
    // facing outwards, for the whole solid.
    return mesh::orientedOutward(merged);
}

} // namespace fendral::geometry::insoles
