#include "mesh/Axes.h"

#include "mesh/AxesAssembly.h"

#include <vtkAxesActor.h>
#include <vtkCaptionActor2D.h>
#include <vtkTextProperty.h>

namespace fendral::mesh {

Axes::Axes()
    : axesActor_(vtkSmartPointer<vtkAxesActor>::New())
    , planes_(std::make_unique<AxesAssembly>(200.0, 0.15))
{
    styleAxesActor(axesActor_);
}

Axes::~Axes() = default;

void Axes::styleAxesActor(vtkAxesActor* axesActor)
{
    axesActor->SetShaftTypeToCylinder();
    axesActor->SetCylinderRadius(0.01);
    axesActor->SetConeRadius(0.2);
    axesActor->SetTotalLength(150.0, 150.0, 150.0);
    axesActor->AxisLabelsOn();

    vtkTextProperty* xText = axesActor->GetXAxisCaptionActor2D()->GetCaptionTextProperty();
    xText->SetFontSize(20);
    xText->BoldOn();
    xText->ItalicOff();
    xText->ShadowOn();
    xText->SetColor(1.0, 1.0, 1.0);
    axesActor->GetYAxisCaptionActor2D()->GetCaptionTextProperty()->ShallowCopy(xText);
    axesActor->GetZAxisCaptionActor2D()->GetCaptionTextProperty()->ShallowCopy(xText);
    for (vtkCaptionActor2D* caption : {axesActor->GetXAxisCaptionActor2D(), axesActor->GetYAxisCaptionActor2D(),
                                       axesActor->GetZAxisCaptionActor2D()}) {
        caption->LeaderOff();
        caption->BorderOff();
    }
}

vtkAxesActor* Axes::axesActor() const
{
    return axesActor_;
}

} // namespace fendral::mesh
