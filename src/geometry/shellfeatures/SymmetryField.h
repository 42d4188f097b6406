#pragma once

// The geometry the cranial symmetry tools measure against: the mirror image of a surface
// across the mid-sagittal plane, and a signed-distance field over the union of up to three
// closed surfaces. A built field answers from any number of threads at once; building it, or
// moving another one into it, must not overlap its queries.

#include "core/geometry/Vec3.h"

#include <vtkSmartPointer.h>

#include <array>
#include <memory>

class vtkPolyData;

namespace fendral::mesh::geom {
class SurfaceSignedDistance;
}

namespace fendral::geometry::shellfeatures {

// Name of the per-vertex signed deviation array written on the working mesh.
inline constexpr const char* kCranialSymmetryArray = "cranialSymmetry";

// The copy of `surface` reflected across the plane through `origin` with `normal`, with its
// triangles and normals reversed so that it still faces outwards; null for a null surface or
// a normal shorter than 1e-12.
vtkSmartPointer<vtkPolyData> mirrorAcrossPlane(vtkPolyData* surface, const core::Vec3& origin,
                                               const core::Vec3& normal);

// Signed distance to the union of up to three closed surfaces: negative inside any of them.
class SymmetryDistanceField {
public:
    // Slot 0 from `a` (required), slots 1 and 2 from `b` and `c` (cleared when null or empty).
    // A null or empty `a` leaves every slot as it was. The slots are built side by side, each
    // over a copy of its surface taken now.
    void build(vtkPolyData* a, vtkPolyData* b, vtkPolyData* c);

    // The smallest signed distance over the built slots; 0 before slot 0 was built. Safe to call
    // from several threads at once.
    double evaluate(const core::Vec3& point) const;
    // The triangle of each slot nearest to the last point measured with it; one per thread.
    struct NearTriangles {
        std::array<long long, 3> triangle{-1, -1, -1};
    };
    // The same value, found faster for a run of nearby points measured with one `near`.
    double evaluate(const core::Vec3& point, NearTriangles& near) const;

    bool isReady() const { return slots_[0].distance != nullptr; }

    // The surface of slot 0, 1 or 2; null when that slot is empty.
    vtkPolyData* surface(int slot) const;

private:
    struct Slot {
        vtkSmartPointer<vtkPolyData> surface;
        std::shared_ptr<const mesh::geom::SurfaceSignedDistance> distance; // shared by copies of the field
    };
    std::array<Slot, 3> slots_;
};

// Builds `field` from (mirror, target, extra) and writes kCranialSymmetryArray on `mesh`: the
// field's signed distance at every point, as floats (an array of that name is replaced).
// Nothing happens when the mesh has no points or the mirror is null or empty. The points are
// measured in parallel (vtkSMPTools); the values do not depend on the thread count.
void computeSymmetryDeviationArray(SymmetryDistanceField& field, vtkPolyData* mesh, vtkPolyData* mirror,
                                   vtkPolyData* target, vtkPolyData* extra);

} // namespace fendral::geometry::shellfeatures
