#include "mesh/ViewCellPicker.h"

#include "mesh/ViewCoordinates.h"

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPlane.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace fendral::mesh {

namespace {

class ViewCellPicker : public vtkCellPicker {
public:
    static ViewCellPicker* New();
    vtkTypeMacro(ViewCellPicker, vtkCellPicker);

    using vtkCellPicker::Pick;
    // Overriding one overload would hide the base class's others, which the using-declaration
    // above keeps callable.
    int Pick(double selectionX, double selectionY, double selectionZ, vtkRenderer* renderer) override;

protected:
    ViewCellPicker() = default;
    ~ViewCellPicker() override = default;

private:
    int pickAlong(vtkRenderer* renderer, double near[4], double far[4]);
    void faceTheCamera(vtkRenderer* renderer);

    // Stands in for the picked renderer while VTK's intersection converts the tolerance
    // through its world and display points. It never renders and holds no props, so moving
    // it between windows releases nothing.
    vtkNew<vtkRenderer> standIn_;
};

vtkStandardNewMacro(ViewCellPicker);

// vtkPicker::Pick's ray, then vtkCellPicker::Pick's normal when nothing was hit.
int ViewCellPicker::Pick(double selectionX, double selectionY, double selectionZ, vtkRenderer* renderer)
{
    // Has to come before the assignments below, since it clears the renderer and selection point
    // along with the last pick's results.
    this->Initialize();
    this->Renderer = renderer;
    this->SelectionPoint[0] = selectionX;
    this->SelectionPoint[1] = selectionY;
    this->SelectionPoint[2] = selectionZ;
    this->InvokeEvent(vtkCommand::StartPickEvent, nullptr);
    if (!renderer) {
        vtkErrorMacro(<< "Must specify renderer!");
        return 0;
    }

    vtkCamera* camera = renderer->GetActiveCamera();
    double cameraPos[4];
    double cameraFP[4];
    camera->GetPosition(cameraPos);
    camera->GetFocalPoint(cameraFP);
    cameraPos[3] = cameraFP[3] = 1.0;
    // The focal point's display depth places the cursor at the focal plane when it is converted
    // back to world coordinates. The selection's own z is stored but plays no part in the ray.
    const double focalDepth = worldToDisplay(renderer, cameraFP)[2];
    const core::Vec3 selection = displayToWorld(renderer, selectionX, selectionY, focalDepth);
    double planeNormal[3];
    vtkMath::Subtract(cameraFP, cameraPos, planeNormal);
    vtkMath::Normalize(planeNormal);
    double onFocalPlane[3] = {selection[0], selection[1], selection[2]};
    // Projecting onto the plane removes what rounding in the conversion left along the view
    // direction.
    vtkPlane::ProjectPoint(onFocalPlane, cameraFP, planeNormal, this->PickPosition);

    double ray[3];
    double cameraDOP[3];
    for (int i = 0; i < 3; ++i) {
        ray[i] = this->PickPosition[i] - cameraPos[i];
        cameraDOP[i] = cameraFP[i] - cameraPos[i];
    }
    vtkMath::Normalize(cameraDOP);
    // With the direction normalised, this is the distance from camera to focal plane along the
    // view direction, not the length of the slanted ray.
    const double rayLength = vtkMath::Dot(cameraDOP, ray);
    // Happens when camera and focal point coincide, for instance; the perspective branch below
    // would divide by it.
    if (rayLength == 0.0) {
        vtkWarningMacro("Cannot process points");
        faceTheCamera(renderer);
        return 0;
    }
    const double* clipRange = camera->GetClippingRange();
    double near[4];
    double far[4];
    // Parallel rays all follow the view direction, so the pick position slides along it. With a
    // clipping range of 10 to 500 and a focal plane at 200, it moves by -190 and +300.
    if (camera->GetParallelProjection()) {
        const double tF = clipRange[0] - rayLength;
        const double tB = clipRange[1] - rayLength;
        for (int i = 0; i < 3; ++i) {
            near[i] = this->PickPosition[i] + tF * cameraDOP[i];
            far[i] = this->PickPosition[i] + tB * cameraDOP[i];
        }
    } else {
        // Perspective rays fan out from the camera, so the whole ray is scaled instead: with the
        // same numbers, by 0.05 and 2.5, which puts both ends on the clipping planes even away
        // from the view's centre.
        const double tF = clipRange[0] / rayLength;
        const double tB = clipRange[1] / rayLength;
        for (int i = 0; i < 3; ++i) {
            near[i] = cameraPos[i] + tF * ray[i];
            far[i] = cameraPos[i] + tB * ray[i];
        }
    }
    near[3] = far[3] = 1.0;

    const int picked = pickAlong(renderer, near, far);
    this->InvokeEvent(vtkCommand::EndPickEvent, nullptr);
    // A hit keeps the normal the intersection found. The end event has already fired, so its
    // observers run before this fallback normal is set.
    if (!picked) {
        faceTheCamera(renderer);
    }
    return picked;
}

// Takes the ray's ends with 1 as fourth coordinate and returns VTK's result. The picker's list
// settings are changed only for the duration of the call.
int ViewCellPicker::pickAlong(vtkRenderer* renderer, double near[4], double far[4])
{
    // Copied anew at each pick, because the camera, viewport or window may have changed since the
    // last one.
    standIn_->SetActiveCamera(renderer->GetActiveCamera());
    standIn_->SetViewport(renderer->GetViewport());
    standIn_->SetPixelAspect(renderer->GetPixelAspect());
    standIn_->SetRenderWindow(renderer->GetRenderWindow());
    // Without a pick list VTK takes the props of the renderer it is given: hand it the real
    // renderer's for this pick.
    vtkPropCollection* ownList = this->PickList;
    const vtkTypeBool fromList = this->PickFromList;
    // A caller's own pick list is used as it stands. The borrowed list is assigned without taking
    // a reference, so the picker's own must be back in place before anything else uses or releases
    // it.
    if (!fromList) {
        this->PickList = renderer->GetViewProps();
        this->PickFromList = 1;
    }
    const int picked = this->Pick3DInternal(standIn_, near, far);
    this->PickList = ownList;
    this->PickFromList = fromList;
    // Letting go of both keeps the picker from holding a window or camera between picks.
    standIn_->SetRenderWindow(nullptr);
    standIn_->SetActiveCamera(nullptr);
    return picked;
}

// In parallel projection the normal is the reversed view direction, the same for every position;
// in perspective it points from the pick position to the camera. A parallel camera at (0, 0, 500)
// looking at the origin gives (0, 0, 1).
void ViewCellPicker::faceTheCamera(vtkRenderer* renderer)
{
    vtkCamera* camera = renderer->GetActiveCamera();
    double cameraPos[3];
    camera->GetPosition(cameraPos);
    if (camera->GetParallelProjection()) {
        double cameraFocus[3];
        camera->GetFocalPoint(cameraFocus);
        vtkMath::Subtract(cameraPos, cameraFocus, this->PickNormal);
    } else {
        vtkMath::Subtract(cameraPos, this->PickPosition, this->PickNormal);
    }
    vtkMath::Normalize(this->PickNormal);
}

} // namespace

vtkSmartPointer<vtkCellPicker> newViewCellPicker()
{
    return vtkSmartPointer<ViewCellPicker>::New();
}

} // namespace fendral::mesh
