#include "mesh/Ring.h"

#include "core/units/MeasurementFormat.h"
#include "mesh/Mesh.h"

#include <QString>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTubeFilter.h>

#include <cmath>

namespace fendral::mesh {

Ring::Ring(const std::vector<Point>& loop, double tubeRadiusIn, double initialPerimeterIn)
    : points(loop)
    , shapedPoints(loop)
    , tubeRadius(tubeRadiusIn)
    , initialPerimeter(initialPerimeterIn)
{
    rebuildTube(points, tubeRadius);
}

Ring::Ring(const Ring& other)
    : constrictionPercent(other.constrictionPercent)
    , constrictionApplied(other.constrictionApplied)
    , points(other.points)
    , shapedPoints(other.shapedPoints)
    , tubeRadius(other.tubeRadius)
    , initialPerimeter(other.initialPerimeter)
{
    rebuildTube(shapedPoints.empty() ? points : shapedPoints, tubeRadius);
}

Ring::~Ring() = default;

void Ring::rebuildTube(const std::vector<Point>& loop, double radius)
{
    if (loop.size() <= 2) {
        return;
    }
    auto linePoints = vtkSmartPointer<vtkPoints>::New();
    for (const Point& p : loop) {
        linePoints->InsertNextPoint(p.data());
    }
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(static_cast<vtkIdType>(loop.size() + 1));
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(loop.size()); ++i) {
        lines->InsertCellPoint(i);
    }
    lines->InsertCellPoint(0);
    auto polyLine = vtkSmartPointer<vtkPolyData>::New();
    polyLine->SetPoints(linePoints);
    polyLine->SetLines(lines);

    auto tubeFilter = vtkSmartPointer<vtkTubeFilter>::New();
    tubeFilter->SetInputData(polyLine);
    tubeFilter->SetNumberOfSides(32);
    tubeFilter->SetRadius(radius);
    tubeFilter->CappingOff();
    tubeFilter->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(tubeFilter->GetOutput());

    tube = std::make_shared<Mesh>(surface);
    vtkProperty* property = tube->actor->GetProperty();
    property->SetColor(0.1, 0.4, 1.0);
    property->SetOpacity(0.8);
    property->SetSpecular(0.3);
    property->SetSpecularPower(10.0);
}

std::string ringLabelText(std::int32_t id, double circumferenceMm, double shownConstrictionPercent)
{
    QString text = QStringLiteral("Ring ") + QString::number(id);
    if (circumferenceMm > 0.0) {
        text += QStringLiteral("\n") + core::measure::formatLength(circumferenceMm, 0) + QStringLiteral(" ") +
                core::measure::lengthUnit();
    }
    if (shownConstrictionPercent > 0.0) {
        text += QStringLiteral("\n% ") + QString::number(std::lround(shownConstrictionPercent)) +
                QStringLiteral(" daraltma");
    }
    return text.toStdString();
}

std::string ringLabelName(std::int32_t id)
{
    return "RingLabel_" + std::to_string(id);
}

} // namespace fendral::mesh
