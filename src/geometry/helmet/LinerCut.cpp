/*
 * Builds stadium-prism tools for strap slots and vents, cuts them out of a liner mesh and assigns
 * the resulting boundary holes to the planned openings. The tool makers store sizes next to each
 * prism: the field uses the bounding radius to skip distant prisms, and the cut takes its
 * refinement zones and its length scale from the reach and the smallest half width. The cut
 * samples the field on the refined mesh, clips just below zero, tidies the cut edge and keeps the
 * largest piece. Matching runs separately, on holes found by the caller.
 */
#include "geometry/helmet/LinerCut.h"

#include "geometry/volume/SurfacePreparation.h"
#include "mesh/geom/NearFieldRefinement.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace fendral::tools::helmet::shell {

namespace {

// These limits go to the refinement. The level count is a log2 of present edge over wanted edge,
// so six levels cover a ratio of up to 64; a coarser liner stops short of the wanted edge length.
constexpr std::int64_t kCutTriangleBudget = 8000000;
constexpr int kCutMaxLevels = 6;

double cutDistance(const Vec3& a, const double b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double cutDistance(const Vec3& a, const Vec3& b)
{
    return cutDistance(a, b.data());
}

// Moves each point the clip made on a cut edge (its field value is the clip value) onto the
// nearest corner of its own polygons within tolerance, a corner the liner had first, and drops
// the polygons that collapse. Two points the liner already had are never merged, nor points
// that only lie close: a scan's fan of slivers at a pole has corners closer than the
// tolerance, a folded scan has layers closer than it, and merging them pinches the surface.
vtkSmartPointer<vtkPolyData> mergeCutEdgePoints(vtkPolyData* clipped, double clipValue, double tolerance)
{
    // Without a complete field there is no telling the clip's points from the liner's own, so the
    // mesh goes back unmerged.
    const vtkIdType count = clipped->GetNumberOfPoints();
    vtkDataArray* field = clipped->GetPointData()->GetArray("AssemblyCutField");
    if (count == 0 || field == nullptr || field->GetNumberOfTuples() != count) {
        return clipped;
    }
    // Points made by the clip carry an interpolated field value, which meets the clip value only
    // up to rounding. The margin is absolute for levels below 1: at a level of -0.03 it is 1e-9.
    const double onCut = 1e-9 * std::max(1.0, std::abs(clipValue));
    std::vector<char> made(static_cast<std::size_t>(count), 0);
    for (vtkIdType i = 0; i < count; ++i) {
        made[static_cast<std::size_t>(i)] = std::abs(field->GetTuple1(i) - clipValue) <= onCut ? 1 : 0;
    }
    // The links are built on a shallow copy, so the clipped mesh itself gains none.
    auto links = vtkSmartPointer<vtkPolyData>::New();
    links->ShallowCopy(clipped);
    links->BuildLinks();
    // Starting from the identity leaves the liner's own points mapped to themselves, because the
    // loop below rewrites only made points.
    std::vector<vtkIdType> into(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        into[static_cast<std::size_t>(i)] = i;
    }
    auto around = vtkSmartPointer<vtkIdList>::New();
    auto corners = vtkSmartPointer<vtkIdList>::New();
    std::vector<vtkIdType> near;
    const double toleranceSquared = tolerance * tolerance;
    for (vtkIdType i = 0; i < count; ++i) {
        if (!made[static_cast<std::size_t>(i)]) {
            continue;
        }
        double p[3];
        links->GetPoint(i, p);
        near.clear();
        links->GetPointCells(i, around);
        for (vtkIdType c = 0; c < around->GetNumberOfIds(); ++c) {
            links->GetCellPoints(around->GetId(c), corners);
            for (vtkIdType k = 0; k < corners->GetNumberOfIds(); ++k) {
                near.push_back(corners->GetId(k));
            }
        }
        // Two candidates are tracked: the nearest corner the liner already had, and the
        // lowest-numbered made point within tolerance. A liner corner wins whenever there is one,
        // so the cut edge snaps to existing geometry first.
        vtkIdType kept = -1;
        double keptDistance = std::numeric_limits<double>::infinity();
        vtkIdType earlierMade = i;
        for (const vtkIdType j : near) {
            double q[3];
            links->GetPoint(j, q);
            const double d =
                (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
            if (j == i || d > toleranceSquared) {
                continue;
            }
            if (!made[static_cast<std::size_t>(j)]) {
                if (d < keptDistance) {
                    keptDistance = d;
                    kept = j;
                }
            } else if (j < earlierMade) {
                earlierMade = j;
            }
        }
        // Points are visited in ascending order and earlierMade is never above i, so its entry is
        // already final and one pass is enough. If made point 5 went to corner 2, and made point 8
        // has only 5 in reach, then 8 also goes to 2. With nothing in reach, i keeps itself.
        into[static_cast<std::size_t>(i)] = kept >= 0 ? kept : into[static_cast<std::size_t>(earlierMade)];
    }

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> remaining;
    auto cells = vtk::TakeSmartPointer(clipped->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        remaining.clear();
        // Repeated corners are dropped in order, which keeps the winding. If 9 maps to 4, the quad
        // 4, 9, 7, 6 becomes the triangle 4, 7, 6, while the triangle 4, 9, 7 has two corners left
        // and disappears.
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType id = into[static_cast<std::size_t>(ids[k])];
            if (std::find(remaining.begin(), remaining.end(), id) == remaining.end()) {
                remaining.push_back(id);
            }
        }
        if (remaining.size() >= 3) {
            polys->InsertNextCell(static_cast<vtkIdType>(remaining.size()), remaining.data());
        }
    }
    // Only points and polygons are handed on, so the cut field and other point arrays end here.
    auto merged = vtkSmartPointer<vtkPolyData>::New();
    merged->SetPoints(clipped->GetPoints());
    merged->SetPolys(polys);
    return geometry::volume::compactUnusedPoints(merged);
}

} // namespace

// The bounding radius is built from half the length and half the depth alone, so length must be
// the end-to-end size and no smaller than width. A slot 30 long, 6 wide and 16 deep gets reach 16,
// halfWidth 3 and boundRadius sqrt(64 + 225) = 17.
Tool makeSlotTool(const Vec3& centre, const Vec3& axis, const Vec3& up, double length, double width, double depth)
{
    Tool tool;
    tool.shape = vtkSmartPointer<vtkStadiumPrism>::New();
    tool.shape->SetCenter(centre[0], centre[1], centre[2]);
    tool.shape->SetAxis(axis[0], axis[1], axis[2]);
    tool.shape->SetUpVector(up[0], up[1], up[2]);
    tool.shape->SetLength(length);
    tool.shape->SetWidth(width);
    tool.shape->SetDepth(depth);
    tool.centre = centre;
    tool.reach = length / 2.0 + 1.0;
    tool.halfWidth = width / 2.0;
    tool.boundRadius = std::sqrt((depth / 2.0) * (depth / 2.0) + (length / 2.0) * (length / 2.0));
    return tool;
}

// Equal length and width leave the stadium no straight part, so its section is a circle and the up
// vector only has to be perpendicular to the normal. A radius of 4 gives length and width 8, reach
// 5 and boundRadius sqrt(56.25 + 16) = 8.5.
Tool makeVentTool(const VentPlan& vent)
{
    const Vec3 up = perpendicularUnit(vent.normal, {0.0, 1.0, 0.0});
    const double diameter = 2.0 * vent.radiusMm;
    return makeSlotTool(vent.centre, vent.normal, up, diameter, diameter, 15.0);
}

double assemblyCutField(const std::vector<Tool>& tools, const double point[3])
{
    // Infinity is the neutral start for a minimum, so an empty tool list reads as outside
    // everywhere.
    double value = std::numeric_limits<double>::infinity();
    double p[3] = {point[0], point[1], point[2]};
    for (const Tool& tool : tools) {
        const double d = cutDistance(tool.centre, point);
        // The cheap distance replaces the prism only where it exceeds 2, so it cannot create or
        // move a crossing near zero. With boundRadius 17, a point 25 from the centre gets 8, while
        // one at 18 is evaluated exactly.
        const double toolValue = d > tool.boundRadius + 2.0 ? d - tool.boundRadius : tool.shape->EvaluateFunction(p);
        value = std::min(value, toolValue);
    }
    return value;
}

// Ownership differs by path: without tools the caller gets the liner itself, so changing the
// result changes the input, whereas after a cut it gets a separate deep copy. A cut that removes
// everything gives an empty mesh, not null.
vtkSmartPointer<vtkPolyData> cutPrepared(vtkPolyData* liner, const std::vector<Tool>& tools, int* regionCount)
{
    if (regionCount != nullptr) {
        *regionCount = 1;
    }
    if (liner == nullptr || liner->GetNumberOfCells() == 0) {
        return nullptr;
    }
    if (tools.empty()) {
        return liner;
    }
    std::vector<mesh::geom::GuardSphere> regions;
    regions.reserve(tools.size());
    // The narrowest tool sets the scale for the whole cut, because edges fine enough for it also
    // suit the wider ones.
    double b = std::numeric_limits<double>::infinity();
    for (const Tool& tool : tools) {
        regions.push_back({{tool.centre[0], tool.centre[1], tool.centre[2]}, tool.reach});
        b = std::min(b, tool.halfWidth);
    }
    // An unusable width falls back to 1, since the edge length, clip level and merge tolerance
    // below are all multiples of b.
    if (!std::isfinite(b) || b <= 0.0) {
        b = 1.0;
    }
    const auto field = [&tools](const double p[3]) { return assemblyCutField(tools, p); };

    vtkSmartPointer<vtkPolyData> working = liner;
    // The mean edge is the leg of a right isosceles triangle with the liner's mean triangle area.
    // For b = 3 the wanted edge is 1.5 and refinement starts above 2.25; a mean edge of 6 then
    // asks for log2(4) = 2 levels.
    const double h = std::clamp(b / 2.0, 0.4, 5.0);
    const double meanEdge =
        std::sqrt(2.0 * surfaceArea(liner) / std::max<double>(static_cast<double>(liner->GetNumberOfCells()), 1.0));
    if (meanEdge > 1.5 * h) {
        const int levels = std::clamp(static_cast<int>(std::ceil(std::log2(meanEdge / h))), 1, kCutMaxLevels);
        auto refined =
            mesh::geom::clipPolyDataByField(liner, regions, field, 1.5 * h, levels, kCutTriangleBudget, nullptr, 1);
        if (refined != nullptr && refined->GetNumberOfCells() > 0) {
            working = refined;
        }
    }

    // The field is sampled after refinement so that the new points have values too. The array is
    // attached to a shallow copy because working may still be the caller's liner.
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName("AssemblyCutField");
    values->SetNumberOfValues(working->GetNumberOfPoints());
    for (vtkIdType i = 0; i < working->GetNumberOfPoints(); ++i) {
        double p[3];
        working->GetPoint(i, p);
        values->SetValue(i, field(p));
    }
    auto scalarMesh = vtkSmartPointer<vtkPolyData>::New();
    scalarMesh->ShallowCopy(working);
    scalarMesh->GetPointData()->AddArray(values);
    scalarMesh->GetPointData()->SetActiveScalars("AssemblyCutField");

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(scalarMesh);
    // With InsideOut off, the part above this value stays. The level lies slightly inside the
    // tools, at -0.03 for b = 3, so liner points exactly on a prism face (value 0) are kept and
    // not cut through.
    clip->SetValue(-0.01 * b);
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    clip->GenerateClippedOutputOff();
    // Bins sized for the liner's points: the default bins hold thousands of a scan's points.
    clip->SetLocator(geometry::volume::surfaceSizedPointLocator(scalarMesh, true));
    clip->Update();
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    // The clip value must equal the one given to the filter, since that is how the cut points are
    // recognised. The tolerance is half the level's inset, 0.015 for b = 3. Merging comes before
    // triangulation because clipped cells can have more than three corners.
    triangulate->SetInputData(mergeCutEdgePoints(clip->GetOutput(), -0.01 * b, 0.005 * b));
    triangulate->PassLinesOff();
    triangulate->PassVertsOff();
    triangulate->Update();
    if (triangulate->GetOutput()->GetNumberOfCells() == 0) {
        if (regionCount != nullptr) {
            *regionCount = 0;
        }
        return vtkSmartPointer<vtkPolyData>::New();
    }
    // The first run extracts all regions so the reported count includes pieces that are about to
    // be dropped. The second run keeps the largest, which VTK judges by number of cells and not by
    // area.
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputData(triangulate->GetOutput());
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    const int regionsFound = connectivity->GetNumberOfExtractedRegions();
    if (regionCount != nullptr) {
        *regionCount = regionsFound;
    }
    if (regionsFound > 1) {
        connectivity->SetExtractionModeToLargestRegion();
        connectivity->Update();
    }
    auto cut = vtkSmartPointer<vtkPolyData>::New();
    cut->DeepCopy(connectivity->GetOutput());
    cut->GetPointData()->SetScalars(nullptr);
    cut->BuildCells();
    return cut;
}

HoleSiteMatch matchHolesToSites(const std::vector<BoundaryHole>& holes, const std::vector<StrapSlotPlan>& slotList,
                                const std::vector<VentPlan>& vents)
{
    // The lists run parallel to the input slots and vents. A site may collect several holes, with
    // their areas summed, but a hole is credited to at most one site.
    HoleSiteMatch match;
    match.slotHoleCounts.assign(slotList.size(), 0);
    match.slotHoleAreas.assign(slotList.size(), 0.0);
    match.ventHoleCounts.assign(vents.size(), 0);
    match.ventHoleAreas.assign(vents.size(), 0.0);
    for (const BoundaryHole& hole : holes) {
        double best = std::numeric_limits<double>::infinity();
        int slotWinner = -1;
        int ventWinner = -1;
        // Both loops share best, and the comparison is strict, so a tie goes to the lower index
        // and to a slot before a vent.
        for (std::size_t s = 0; s < slotList.size(); ++s) {
            const double d = cutDistance(slotList[s].centre, hole.centroid);
            if (d <= slotList[s].lengthMm / 2.0 + 1.0 && d < best) {
                best = d;
                slotWinner = static_cast<int>(s);
            }
        }
        for (std::size_t v = 0; v < vents.size(); ++v) {
            const double d = cutDistance(vents[v].centre, hole.centroid);
            if (d <= vents[v].radiusMm + 1.0 && d < best) {
                best = d;
                // A nearer vent takes the hole from the slot found earlier. A hole 3 mm from the
                // centre of a 30 mm slot (limit 16) and 2 mm from a vent of radius 4 (limit 5)
                // counts for the vent.
                slotWinner = -1;
                ventWinner = static_cast<int>(v);
            }
        }
        if (ventWinner >= 0) {
            ++match.ventHoleCounts[static_cast<std::size_t>(ventWinner)];
            match.ventHoleAreas[static_cast<std::size_t>(ventWinner)] += hole.areaMm2;
        } else if (slotWinner >= 0) {
            ++match.slotHoleCounts[static_cast<std::size_t>(slotWinner)];
            match.slotHoleAreas[static_cast<std::size_t>(slotWinner)] += hole.areaMm2;
        } else {
            ++match.unmatchedCount;
        }
    }
    return match;
}

} // namespace fendral::tools::helmet::shell
