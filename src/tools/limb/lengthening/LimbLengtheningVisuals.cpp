#include "tools/limb/lengthening/LimbLengtheningVisuals.h"

#include "mesh/ISceneView.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCellData.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>

namespace fendral::tools::limb {

namespace {

constexpr double kPlateScale = 0.625;
constexpr double kArrowBlue[3] = {0.3, 0.5, 0.98};

} // namespace

vtkSmartPointer<vtkPolyData> buildCutPlate(vtkPolyData* surface, double z)
{
    if (!surface) {
        return nullptr;
    }
    double b[6];
    surface->GetBounds(b);
    const double ex = std::max(b[1] - b[0], 1.0);
    const double ey = std::max(b[3] - b[2], 1.0);
    const double cx = 0.5 * (b[0] + b[1]);
    const double cy = 0.5 * (b[2] + b[3]);
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetOrigin(cx - kPlateScale * ex, cy - kPlateScale * ey, z);
    plane->SetPoint1(cx + kPlateScale * ex, cy - kPlateScale * ey, z);
    plane->SetPoint2(cx - kPlateScale * ex, cy + kPlateScale * ey, z);
    plane->SetResolution(1, 1);
    plane->Update();
    auto plate = vtkSmartPointer<vtkPolyData>::New();
    plate->DeepCopy(plane->GetOutput());
    return plate;
}

vtkSmartPointer<vtkActor> makeLimbArrowActor(const double rgb[3], double angleDeg)
{
    auto source = vtkSmartPointer<vtkArrowSource>::New();
    source->SetTipLength(0.35);
    source->SetTipRadius(0.11);
    source->SetTipResolution(24);
    source->SetShaftRadius(0.045);
    source->SetShaftResolution(24);
    auto turn = vtkSmartPointer<vtkTransform>::New();
    turn->PostMultiply();
    turn->RotateY(angleDeg);
    auto turned = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    turned->SetInputConnection(source->GetOutputPort());
    turned->SetTransform(turn);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(turned->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOn();
    actor->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
    actor->GetProperty()->SetOpacity(0.95);
    actor->GetProperty()->SetAmbient(0.18);
    actor->VisibilityOff();
    return actor;
}

void LimbLengtheningPreview::removeActor(vtkSmartPointer<vtkActor>& actor)
{
    if (actor && scene_) {
        scene_->removeProp(actor);
    }
    actor = nullptr;
}

void LimbLengtheningPreview::showPlate(vtkPolyData* plate)
{
    removeActor(plateActor_);
    if (!plate || plate->GetNumberOfCells() == 0) {
        return;
    }
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(plate);
    plateActor_ = vtkSmartPointer<vtkActor>::New();
    plateActor_->SetMapper(mapper);
    plateActor_->PickableOff();
    vtkProperty* property = plateActor_->GetProperty();
    property->SetColor(0.62, 0.66, 0.72);
    property->SetOpacity(0.55);
    property->SetSpecular(0.4);
    property->SetSpecularPower(30.0);
    if (scene_) {
        scene_->addProp(plateActor_);
    }
}

void LimbLengtheningPreview::showPreview(vtkSmartPointer<vtkPolyData> result)
{
    removeActor(previewActor_);
    previewPolyData_ = nullptr;
    if (!result || result->GetNumberOfCells() == 0) {
        return;
    }
    previewPolyData_ = std::move(result);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(previewPolyData_);
    if (previewPolyData_->GetCellData()->GetArray("Colors")) {
        mapper->SetScalarModeToUseCellData();
        mapper->SelectColorArray("Colors");
        mapper->SetColorModeToDirectScalars();
        mapper->ScalarVisibilityOn();
    } else {
        mapper->ScalarVisibilityOff();
    }
    previewActor_ = vtkSmartPointer<vtkActor>::New();
    previewActor_->SetMapper(mapper);
    previewActor_->PickableOff();
    previewActor_->GetProperty()->SetColor(0.92, 0.87, 0.78);
    previewActor_->GetProperty()->SetOpacity(1.0);
    if (scene_) {
        scene_->addProp(previewActor_);
    }
}

void LimbLengtheningPreview::clear()
{
    const bool shown = plateActor_ || previewActor_;
    removeActor(plateActor_);
    removeActor(previewActor_);
    previewPolyData_ = nullptr;
    if (shown && scene_) {
        scene_->render();
    }
}

void LimbLengtheningArrowGizmo::place(const double bounds[6], double z)
{
    const double ex = std::max(bounds[1] - bounds[0], 1.0);
    const double ey = std::max(bounds[3] - bounds[2], 1.0);
    arrowSize_ = std::max(0.5 * std::max(ex, ey), 10.0);
    arrowGap_ = 0.15 * arrowSize_;
    arrowX_ = 0.5 * (bounds[0] + bounds[1]) + kPlateScale * ex + arrowGap_;
    arrowY_ = 0.5 * (bounds[2] + bounds[3]);
    if (!upArrow_) {
        upArrow_ = makeLimbArrowActor(kArrowBlue, -90.0);
        downArrow_ = makeLimbArrowActor(kArrowBlue, 90.0);
    }
    upArrow_->SetScale(arrowSize_);
    downArrow_->SetScale(arrowSize_);
    moveTo(z);
    if (!shown_ && scene_) {
        scene_->addProp(upArrow_);
        scene_->addProp(downArrow_);
    }
    upArrow_->VisibilityOn();
    downArrow_->VisibilityOn();
    shown_ = true;
}

void LimbLengtheningArrowGizmo::moveTo(double z)
{
    if (!upArrow_) {
        return;
    }
    upArrow_->SetPosition(arrowX_, arrowY_, z + arrowGap_);
    downArrow_->SetPosition(arrowX_, arrowY_, z - arrowGap_);
}

void LimbLengtheningArrowGizmo::moveIfShown(double z)
{
    if (shown_) {
        moveTo(z);
    }
}

void LimbLengtheningArrowGizmo::hide()
{
    if (!shown_) {
        return;
    }
    if (scene_) {
        scene_->removeProp(upArrow_);
        scene_->removeProp(downArrow_);
    }
    upArrow_->VisibilityOff();
    downArrow_->VisibilityOff();
    shown_ = false;
}

vtkActor* LimbLengtheningPreview::plateActor() const
{
    return plateActor_;
}

vtkActor* LimbLengtheningPreview::previewActor() const
{
    return previewActor_;
}

vtkPolyData* LimbLengtheningPreview::previewPolyData() const
{
    return previewPolyData_;
}

vtkActor* LimbLengtheningArrowGizmo::upArrow() const
{
    return upArrow_;
}

vtkActor* LimbLengtheningArrowGizmo::downArrow() const
{
    return downArrow_;
}

} // namespace fendral::tools::limb
