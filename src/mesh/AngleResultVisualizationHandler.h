#pragma once

#include "mesh/IMeshHandler.h"
#include "mesh/NeighbourEvents.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <vector>

class vtkActor;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

// Draws the plane triangle of a finished angle measurement as a translucent overlay prop
// (through PropAddRequestedEvent / PropRemoveRequestedEvent), one triangle at a time.
// GUI thread only.
class AngleResultVisualizationHandler : public IMeshHandler {
public:
    AngleResultVisualizationHandler();
    ~AngleResultVisualizationHandler() override;

    // Subscribes once; later calls do nothing.
    void registerEvents(core::EventBus* bus);

    bool visible() const { return visible_; }
    bool hasResult() const { return hasResult_; }
    vtkActor* resultActor() const;
    const AngleMeasureCalculatedEvent& lastResult() const { return lastResult_; }

private:
    void clear();
    void onCalculated(const AngleMeasureCalculatedEvent& event);
    void onVisibilityToggled(bool visible);
    void drawTriangle();

    bool visible_ = true;
    bool registered_ = false;
    core::EventBus* bus_ = nullptr;
    std::vector<std::uint64_t> subscriptionIds_;
    vtkSmartPointer<vtkActor> resultActor_;
    bool hasResult_ = false;
    AngleMeasureCalculatedEvent lastResult_;
    bool clearing_ = false;
};

} // namespace fendral::mesh
