#include "mesh/AngleResultVisualizationHandler.h"

#include "core/events/EventBus.h"
#include "mesh/SceneEvents.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTriangle.h>

namespace fendral::mesh {

AngleResultVisualizationHandler::AngleResultVisualizationHandler() = default;

AngleResultVisualizationHandler::~AngleResultVisualizationHandler()
{
    if (!bus_) {
        return;
    }
    for (std::uint64_t id : subscriptionIds_) {
        bus_->unsubscribe(id);
    }
}

void AngleResultVisualizationHandler::registerEvents(core::EventBus* bus)
{
    if (registered_) {
        return;
    }
    registered_ = true;
    bus_ = bus;
    if (!bus_) {
        return;
    }
    subscriptionIds_.push_back(bus_->subscribe<AngleMeasureCalculatedEvent>(
        [this](AngleMeasureCalculatedEvent& event) { onCalculated(event); }, core::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus_->subscribe<AngleMeasureVisualizationToggleEvent>(
        [this](AngleMeasureVisualizationToggleEvent& event) { onVisibilityToggled(event.visible); },
        core::SubscriptionLifetime::Workspace));
    // The handler has no plane highlight of its own, so hovering a plane row changes nothing.
    subscriptionIds_.push_back(bus_->subscribe<AngleMeasurePlaneHoverEvent>([](AngleMeasurePlaneHoverEvent&) {},
                                                                            core::SubscriptionLifetime::Workspace));
    subscriptionIds_.push_back(bus_->subscribe<AngleMeasureClearedEvent>([this](AngleMeasureClearedEvent&) { clear(); },
                                                                         core::SubscriptionLifetime::Workspace));
}

void AngleResultVisualizationHandler::clear()
{
    if (clearing_) {
        return;
    }
    clearing_ = true;
    if (bus_ && resultActor_) {
        const vtkSmartPointer<vtkActor> actor = resultActor_;
        resultActor_ = nullptr;
        bus_->publish(PropRemoveRequestedEvent{actor});
    }
    hasResult_ = false;
    clearing_ = false;
}

void AngleResultVisualizationHandler::onCalculated(const AngleMeasureCalculatedEvent& event)
{
    clear();
    lastResult_ = event;
    hasResult_ = true;
    if (visible_) {
        drawTriangle();
    }
}

void AngleResultVisualizationHandler::drawTriangle()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(lastResult_.pointA);
    points->InsertNextPoint(lastResult_.vertex);
    points->InsertNextPoint(lastResult_.pointC);
    auto triangle = vtkSmartPointer<vtkTriangle>::New();
    for (vtkIdType i = 0; i < 3; ++i) {
        triangle->GetPointIds()->SetId(i, i);
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->InsertNextCell(triangle);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(cells);

    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // The triangle lies on the measured surface; pull it in front of it.
    mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000.0, -66000.0);

    resultActor_ = vtkSmartPointer<vtkActor>::New();
    resultActor_->SetMapper(mapper);
    resultActor_->GetProperty()->SetColor(0.0, 0.75, 0.3);
    resultActor_->GetProperty()->SetOpacity(0.25);
    resultActor_->GetProperty()->LightingOff();
    if (bus_) {
        bus_->publish(PropAddRequestedEvent{resultActor_});
    }
}

void AngleResultVisualizationHandler::onVisibilityToggled(bool visible)
{
    visible_ = visible;
    if (resultActor_) {
        resultActor_->SetVisibility(visible);
    }
    if (bus_) {
        bus_->publish(RenderRequestedEvent{0});
    }
}

vtkActor* AngleResultVisualizationHandler::resultActor() const
{
    return resultActor_;
}

} // namespace fendral::mesh
