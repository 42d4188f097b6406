#pragma once

#include "core/geometry/Vec3.h"
#include "geometry/insoles/ArchRegion.h"
#include "geometry/insoles/FootGeometry.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <vector>

class vtkAbstractCellLocator;
class vtkDataArray;
class vtkPolyData;

namespace fendral::geometry::insoles {

// How far and in which direction each point of the foot scan moves when the arch of one or
// two regions is filled (positive amount: the plantar surface moves outward, the arch lowers)
// or pressed (negative), and the displaced mesh. Inside each region the displacement follows
// the arch's profile, rises from zero at the boundary over the edge blend, fades toward the
// plantar plane and above the arch, and never leaves a point closer to the plantar plane than
// 5 % of its height. Free functions without state; callable from any thread on meshes nobody
// writes meanwhile. Cost: linear passes over the points plus up to 200 smoothing passes over
// the affected points only; the passes run on VTK's threads (vtkSMPTools), with the same
// result for any thread count.

struct ArchFillRegionInput {
    std::vector<core::Vec3> boundary; // closed loop on the mesh; the first point may repeat at the end
    double amount = 0.0; // mm; > 0 fill, < 0 press, ~0 disables the region
    double edgeBlend = 15.0; // mm
};

struct ArchFillRegionStats {
    double apexHeight = 0.0;
    double effectiveAmount = 0.0;
    bool clamped = false;
    std::int32_t displacedPoints = 0;
};

struct ArchFillField {
    std::vector<double> displacement; // per point, mm along direction
    std::vector<core::Vec3> direction; // per point, unit; -up where untouched
    std::vector<ArchFillRegionStats> regionStats; // one per input, same order
    double largestDisplacement = 0.0;
};

// What the field needs of a surface whatever the regions and amounts: its consistent point
// normals and its point adjacency (most of a preview's cost on a large scan). Build it once
// per version of the surface and pass it to every field of that version.
struct ArchFillSurface {
    vtkSmartPointer<vtkDataArray> normals; // null when the surface gives none
    mesh::PointAdjacency adjacency;
};
ArchFillSurface prepareArchFillSurface(vtkPolyData* mesh);

ArchFillField computeArchFillField(vtkPolyData* mesh, const FootFrame& frame,
                                   const std::vector<ArchFillRegionInput>& regions);
// The same with the surface prepared beforehand from this very mesh (same points and cells).
ArchFillField computeArchFillField(vtkPolyData* mesh, const FootFrame& frame,
                                   const std::vector<ArchFillRegionInput>& regions, const ArchFillSurface& surface);

// A deep copy of the mesh moved by the field, with the displacement in the point array
// "ArchFill" (and fresh normals when the mesh had normals). A field made for another mesh
// gives an unchanged copy without the array. Null for a null mesh.
vtkSmartPointer<vtkPolyData> applyArchFillField(vtkPolyData* mesh, const ArchFillField& field);

core::Vec3 footFrameToWorld(const FootFrame& frame, const core::Vec3& local);
core::Vec3 worldToFootFrame(const FootFrame& frame, const core::Vec3& world);

// Points on the locator's surface carried onto the same surface in another version with the
// same points and cells (before and after an arch fill), by the closest cell's weights. The
// points come back unchanged when the point counts differ or anything is missing.
std::vector<core::Vec3> carryPointsToMesh(vtkAbstractCellLocator* locator, vtkPolyData* target,
                                          const std::vector<core::Vec3>& points);

// FNV-1a over the point and cell counts and the points as 32-bit floats: tells one mesh
// version from another within a run.
std::uint64_t meshSignature(vtkPolyData* mesh);
constexpr std::uint64_t kMeshSignatureStart = 0xcbf29ce484222325ULL;

} // namespace fendral::geometry::insoles
