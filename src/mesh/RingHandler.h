#pragma once

#include "core/events/BusSubscriptions.h"
#include "mesh/IMeshHandler.h"

#include <QMetaObject>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {

class Ring;

// The constriction rings of the workspace by id, and their labels: every ring label is
// republished when the length unit changes, and ring attachments and constriction values
// arrive on the given bus (not owned, may be null: then nothing is published or heard).
// GUI thread only.
class RingHandler : public IMeshHandler {
public:
    using RingMap = std::map<std::int32_t, std::shared_ptr<Ring>>;

    explicit RingHandler(core::EventBus* bus = nullptr);
    ~RingHandler() override;

    // Where the rings' labels and actors are announced.
    core::EventBus* eventBus() const { return bus_; }

    void subscribeToMeshEvents() override;

    // Publishes LabelTextChangeRequestedEvent for every ring: its name, its perimeter in
    // the current unit and, while shown, its constriction.
    void updateRingLabels();

    // Empties the ring's tube attachments, requests removal of the tube actor and erases
    // the ring. Returns the number removed (0 or 1).
    std::size_t removeRing(std::int32_t id);

    // -1 when no ring is selected; set by the ring tool.
    std::int32_t currentRingId = -1;
    // Kept for the ring tool.
    std::int32_t ringToolValue = 0;
    RingMap rings;

private:
    core::EventBus* bus_ = nullptr;
    QMetaObject::Connection unitConnection_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::mesh
