#include "tools/shellfeatures/lid/LidSolidSplit.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipClosedSurface.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <cmath>

namespace fendral::tools::shellfeatures {

namespace {

// The part of the closed solid on the normal's side of the plane, closed with flat faces and
// wound outwards; null when nothing of the solid lies there.
vtkSmartPointer<vtkPolyData> closedSideOf(vtkPolyData* solid, const LidPoint& origin, const LidPoint& normal)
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
    clip->PassPointDataOff();
    clip->TriangulationErrorDisplayOff();
    clip->Update();
    if (!clip->GetOutput() || clip->GetOutput()->GetNumberOfPolys() == 0) {
        return nullptr;
    }
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clip->GetOutputPort());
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
    return side->GetNumberOfPolys() > 0 ? side : nullptr;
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
    const vtkSmartPointer<vtkPolyData> ahead = closedSideOf(faces, aheadOrigin, n);
    const vtkSmartPointer<vtkPolyData> behind = closedSideOf(faces, behindOrigin, {-n[0], -n[1], -n[2]});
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
