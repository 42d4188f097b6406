#include "tools/shellfeatures/lid/LidSolidSplit.h"

#include "core/geometry/Vec3.h"
#include "mesh/holes/PlanarLoopTriangulation.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellType.h>
#include <vtkCleanPolyData.h>
#include <vtkClipClosedSurface.h>
#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace fendral::tools::shellfeatures {

namespace {

// A piece the plane shaved off a surface lying almost along it (a step of a noisy rim, a
// ripple of a skin): it touches the plane, reaches less than the cut's width beyond it and
// holds under 1 % of the side's largest piece. It is a loose crumb of the cut, not a part of
// the device; any larger or farther piece is kept.
constexpr double kShavingVolumeShare = 0.01;

// How far from the cut plane a point the clip put on it can lie: rounding only.
constexpr double kOnPlaneMm = 1e-6;

struct SidePiece {
    double nearest = std::numeric_limits<double>::infinity(); // distance from the plane, mm
    double reach = 0.0; // farthest distance beyond the plane, mm
    double volume = 0.0; // mm³
};

// The side without the shavings the cut left (see kShavingVolumeShare); the side itself when
// there are none. normal is unit length and points into the side.
vtkSmartPointer<vtkPolyData> withoutShavings(const vtkSmartPointer<vtkPolyData>& side, const LidPoint& origin,
                                             const LidPoint& normal, double gapMm)
{
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(side);
    regions->SetExtractionModeToAllRegions();
    regions->ColorRegionsOn();
    regions->Update();
    const int count = regions->GetNumberOfExtractedRegions();
    vtkPolyData* coloured = regions->GetOutput();
    // The filter colours the points; a cell's region is its points' region.
    vtkDataArray* regionOf = coloured->GetPointData()->GetArray("RegionId");
    if (count < 2 || !regionOf) {
        return side;
    }
    std::vector<SidePiece> pieces(static_cast<std::size_t>(count));
    vtkPoints* points = coloured->GetPoints();
    for (vtkIdType cell = 0; cell < coloured->GetNumberOfCells(); ++cell) {
        const vtkIdType* ids = nullptr;
        vtkIdType size = 0;
        coloured->GetCellPoints(cell, size, ids);
        if (size != 3) {
            continue;
        }
        const auto region = static_cast<std::size_t>(regionOf->GetTuple1(ids[0]));
        if (region >= pieces.size()) {
            continue;
        }
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            points->GetPoint(ids[k], p[k]);
            const double d = (p[k][0] - origin[0]) * normal[0] + (p[k][1] - origin[1]) * normal[1] +
                             (p[k][2] - origin[2]) * normal[2];
            pieces[region].nearest = std::min(pieces[region].nearest, std::abs(d));
            pieces[region].reach = std::max(pieces[region].reach, d);
        }
        pieces[region].volume +=
            (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
             p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
            6.0;
    }
    double largest = 0.0;
    for (const SidePiece& piece : pieces) {
        largest = std::max(largest, std::abs(piece.volume));
    }
    vtkNew<vtkPolyDataConnectivityFilter> kept;
    kept->SetInputData(side);
    kept->SetExtractionModeToSpecifiedRegions();
    bool dropped = false;
    for (int k = 0; k < count; ++k) {
        const SidePiece& piece = pieces[static_cast<std::size_t>(k)];
        const bool shaving =
            piece.nearest < 1e-3 && piece.reach < gapMm && std::abs(piece.volume) < kShavingVolumeShare * largest;
        if (shaving) {
            dropped = true;
        } else {
            kept->AddSpecifiedRegion(k);
        }
    }
    if (!dropped) {
        return side;
    }
    // The extraction keeps every point of its input: the dropped pieces' points go too.
    vtkNew<vtkCleanPolyData> own;
    own->SetInputConnection(kept->GetOutputPort());
    own->PointMergingOff();
    own->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(own->GetOutput());
    return result;
}

// The solid clipped to the normal's side of the plane and capped by the clip's own faces,
// which its cell scalars label 1 (the solid's own faces 0).
vtkSmartPointer<vtkPolyData> clippedSide(vtkPolyData* solid, const LidPoint& origin, const LidPoint& normal)
{
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(origin.data());
    plane->SetNormal(normal.data());
    vtkNew<vtkPlaneCollection> planes;
    planes->AddItem(plane);
    vtkNew<vtkClipClosedSurface> clip;
    clip->SetInputData(solid);
    clip->SetClippingPlanes(planes);
    clip->GenerateFacesOn();
    clip->GenerateOutlineOff();
    clip->SetScalarModeToLabels();
    clip->PassPointDataOff();
    clip->TriangulationErrorDisplayOff();
    clip->Update();
    if (!clip->GetOutput() || clip->GetOutput()->GetNumberOfPolys() == 0) {
        return nullptr;
    }
    auto side = vtkSmartPointer<vtkPolyData>::New();
    side->DeepCopy(clip->GetOutput());
    return side;
}

// The clipped side's caps laid out again: a constrained Delaunay triangulation of the open
// edges its own faces leave, the cut's outline, keeping the triangles inside the section,
// none overlapping another, on the outline's own points. The clip lays its caps out with a
// tolerance of its own: where the cut runs almost along the surface (a scan's noise grazing
// the plane), they can overlap one another and cross the skin next to them. False, leaving
// the clip's caps, when the outline does not bound a section (loops crossing each other, two
// outline points at one place) or an open edge lies off the plane (the solid was open
// already).
bool capAlongOutline(vtkPolyData* side, const LidPoint& origin, const LidPoint& normal)
{
    vtkDataArray* label = side->GetCellData()->GetScalars();
    if (!label || label->GetNumberOfTuples() != side->GetNumberOfCells()) {
        return false;
    }
    // The clip shares the points it makes on an edge between the edge's two faces: the open
    // edges are those of one face only.
    std::map<std::pair<vtkIdType, vtkIdType>, int> faces;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType* ids = nullptr;
    vtkIdType size = 0;
    for (vtkIdType cell = 0; cell < side->GetNumberOfCells(); ++cell) {
        const int type = side->GetCellType(cell);
        const bool face = type == VTK_TRIANGLE || type == VTK_QUAD || type == VTK_POLYGON;
        if (!face || label->GetTuple1(cell) != 0.0) {
            continue;
        }
        side->GetCellPoints(cell, size, ids);
        polys->InsertNextCell(size, ids);
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType a = ids[k];
            const vtkIdType b = ids[(k + 1) % size];
            if (a != b) {
                ++faces[{std::min(a, b), std::max(a, b)}];
            }
        }
    }
    const auto onPlane = [side, &origin, &normal](vtkIdType id) {
        double p[3];
        side->GetPoint(id, p);
        const LidPoint q{p[0], p[1], p[2]};
        return std::abs(core::dot(q - origin, normal)) < kOnPlaneMm;
    };
    std::vector<std::array<std::size_t, 2>> segments;
    for (const auto& [edge, count] : faces) {
        if (count == 1) {
            if (!onPlane(edge.first) || !onPlane(edge.second)) {
                return false;
            }
            segments.push_back({static_cast<std::size_t>(edge.first), static_cast<std::size_t>(edge.second)});
        }
    }
    if (segments.size() < 3) {
        return false;
    }
    // Any two directions in the plane, u x v = normal.
    const LidPoint helper = std::abs(normal[0]) < 0.9 ? LidPoint{1.0, 0.0, 0.0} : LidPoint{0.0, 1.0, 0.0};
    const LidPoint u = core::normalized(core::cross(helper, normal));
    const LidPoint v = core::cross(normal, u);
    std::vector<std::array<double, 2>> planar(static_cast<std::size_t>(side->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < side->GetNumberOfPoints(); ++i) {
        double p[3];
        side->GetPoint(i, p);
        const LidPoint q{p[0], p[1], p[2]};
        planar[static_cast<std::size_t>(i)] = {core::dot(q, u), core::dot(q, v)};
    }
    const std::vector<std::array<std::size_t, 3>> caps = mesh::constrainedRegionTriangulation(planar, segments);
    if (caps.empty()) {
        return false;
    }
    for (const std::array<std::size_t, 3>& t : caps) {
        // Counter-clockwise about the normal, which points into the solid: reversed, outwards.
        const vtkIdType corners[3] = {static_cast<vtkIdType>(t[0]), static_cast<vtkIdType>(t[2]),
                                      static_cast<vtkIdType>(t[1])};
        polys->InsertNextCell(3, corners);
    }
    side->SetPolys(polys);
    return true;
}

// The part of the closed solid on the normal's side of the plane, closed with flat faces and
// wound outwards, without the shavings of the cut; null when nothing of the solid lies there.
vtkSmartPointer<vtkPolyData> closedSideOf(vtkPolyData* solid, const LidPoint& origin, const LidPoint& normal,
                                          double gapMm)
{
    const vtkSmartPointer<vtkPolyData> clipped = clippedSide(solid, origin, normal);
    if (!clipped) {
        return nullptr;
    }
    capAlongOutline(clipped, origin, normal);
    clipped->GetCellData()->Initialize();
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(clipped);
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->PointMergingOn();
    clean->SetTolerance(0.0);
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    // The cut faces are wound as the clip made them: one consistent, outward winding per
    // closed piece, whatever the input's was.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(clean->GetOutputPort());
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    auto side = vtkSmartPointer<vtkPolyData>::New();
    side->DeepCopy(normals->GetOutput());
    if (side->GetNumberOfPolys() == 0) {
        return nullptr;
    }
    return withoutShavings(side, origin, normal, gapMm);
}

} // namespace

vtkSmartPointer<vtkPolyData> splitSolidAcrossPlane(vtkPolyData* solid, const LidPoint& origin, const LidPoint& normal,
                                                   double gapMm)
{
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!solid || solid->GetNumberOfPoints() == 0 || solid->GetNumberOfPolys() == 0 || length < 1e-12 ||
        !(gapMm > 0.0)) {
        return nullptr;
    }
    // The clip keeps polygons only: lines or vertices left in the solid would not be closed.
    auto faces = vtkSmartPointer<vtkPolyData>::New();
    faces->SetPoints(solid->GetPoints());
    faces->SetPolys(solid->GetPolys());
    const LidPoint n{normal[0] / length, normal[1] / length, normal[2] / length};
    const double half = gapMm / 2.0;
    const LidPoint aheadOrigin{origin[0] + half * n[0], origin[1] + half * n[1], origin[2] + half * n[2]};
    const LidPoint behindOrigin{origin[0] - half * n[0], origin[1] - half * n[1], origin[2] - half * n[2]};
    const vtkSmartPointer<vtkPolyData> ahead = closedSideOf(faces, aheadOrigin, n, gapMm);
    const vtkSmartPointer<vtkPolyData> behind = closedSideOf(faces, behindOrigin, {-n[0], -n[1], -n[2]}, gapMm);
    if (!ahead || !behind) {
        return nullptr;
    }
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(ahead);
    both->AddInputData(behind);
    both->Update();
    auto split = vtkSmartPointer<vtkPolyData>::New();
    split->DeepCopy(both->GetOutput());
    return split;
}

} // namespace fendral::tools::shellfeatures
