/*
 * Measures the volume and area of the part of a surface inside an axis-aligned box, derives such a
 * box from fractions of some bounds, and sums the volume of a whole surface directly. The box
 * measurement runs a VTK pipeline of clipping, triangulation and mass properties, while
 * enclosedVolume reads the polygons itself.
 */
#include "geometry/measure/BoxVolume.h"

#include <vtkCellArray.h>
#include <vtkClipClosedSurface.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

namespace fendral::geometry::measure {

BoxVolumeResult measureBoxVolume(vtkPolyData* mesh, const VolumeBox& box)
{
    BoxVolumeResult result;
    // The negated comparisons also reject a NaN side. On this return clippedMesh stays null; on a
    // valid result it is set, though possibly empty.
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !(box[0] < box[1]) || !(box[2] < box[3]) || !(box[4] < box[5])) {
        return result;
    }
    vtkNew<vtkPlaneCollection> planes;
    const auto addPlane = [&planes](double x, double y, double z, double nx, double ny, double nz) {
        vtkNew<vtkPlane> plane;
        plane->SetOrigin(x, y, z);
        plane->SetNormal(nx, ny, nz);
        planes->AddItem(plane);
    };
    // The clipper keeps the side a normal points to, so the six normals face into the box. Only
    // the origin's coordinate along the normal matters; the zeros are arbitrary.
    addPlane(box[0], 0, 0, 1, 0, 0);
    addPlane(box[1], 0, 0, -1, 0, 0);
    addPlane(0, box[2], 0, 0, 1, 0);
    addPlane(0, box[3], 0, 0, -1, 0);
    addPlane(0, 0, box[4], 0, 0, 1);
    addPlane(0, 0, box[5], 0, 0, -1);

    vtkNew<vtkClipClosedSurface> clip;
    clip->SetInputData(mesh);
    clip->SetClippingPlanes(planes);
    clip->GenerateFacesOn();
    clip->SetScalarModeToNone();
    // vtkMassProperties works on triangles, whereas clipping can leave larger polygons.
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    vtkPolyData* clipped = triangles->GetOutput();

    result.valid = true;
    result.clippedMesh = vtkSmartPointer<vtkPolyData>::New();
    if (clipped->GetNumberOfCells() > 0) {
        vtkNew<vtkMassProperties> mass;
        mass->SetInputData(clipped);
        mass->Update();
        result.volume = mass->GetVolume();
        result.surfaceArea = mass->GetSurfaceArea();
        result.clippedMesh->DeepCopy(clipped);
    }
    return result;
}

// Bounds 10..30 with fractions 0.25 and 0.75 give 15..25. Fractions are not clamped or ordered,
// and a reversed pair yields a side that measureBoxVolume rejects.
VolumeBox boxFromFractions(const std::array<double, 6>& bounds, const std::array<double, 6>& fractions)
{
    VolumeBox box{};
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = bounds[axis * 2];
        const double hi = bounds[axis * 2 + 1];
        box[axis * 2] = lo + (hi - lo) * fractions[axis * 2];
        box[axis * 2 + 1] = lo + (hi - lo) * fractions[axis * 2 + 1];
    }
    return box;
}

double enclosedVolume(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints() || !mesh->GetPolys()) {
        return 0.0;
    }
    vtkPoints* points = mesh->GetPoints();
    vtkCellArray* polys = mesh->GetPolys();
    double sixTimes = 0.0;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        if (count < 3) {
            continue;
        }
        double a[3];
        points->GetPoint(ids[0], a);
        // The fan shares corner 0: a quad becomes (0, 1, 2) and (0, 2, 3).
        for (vtkIdType k = 1; k + 1 < count; ++k) {
            double b[3];
            double c[3];
            points->GetPoint(ids[k], b);
            points->GetPoint(ids[k + 1], c);
            // The triple product a · (b × c) is six times the signed tetrahedron volume: (1,0,0),
            // (0,1,0), (0,0,1) add 1, that is 1/6 after the final division.
            sixTimes += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    }
    return sixTimes / 6.0;
}

} // namespace fendral::geometry::measure
