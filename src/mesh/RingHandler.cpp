#include "mesh/RingHandler.h"

#include "core/events/EventBus.h"
#include "core/units/MeasurementFormat.h"
#include "mesh/Attachment.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/SceneEvents.h"
#include "mesh/geom/ConvexEnvelope.h"

#include <QObject>

#include <vtkActor.h>

#include <cmath>
#include <string>

namespace fendral::mesh {

RingHandler::RingHandler(core::EventBus* bus)
    : bus_(bus)
{ }

RingHandler::~RingHandler()
{
    QObject::disconnect(unitConnection_);
}

void RingHandler::subscribeToMeshEvents()
{
    if (!unitConnection_) {
        unitConnection_ = QObject::connect(fendral::core::measure::UnitNotifier::instance(),
                                           &fendral::core::measure::UnitNotifier::unitChanged,
                                           [this](const QString&) { updateRingLabels(); });
    }
    core::EventBus* bus = bus_;
    if (!bus) {
        return;
    }
    subscriptions_.add(bus, bus->subscribe<RingAttachmentRequestedEvent>(
                                [this](RingAttachmentRequestedEvent& event) {
                                    const auto it = rings.find(event.ringId);
                                    if (it == rings.end() || !it->second || !it->second->tube || !event.attachment) {
                                        return;
                                    }
                                    it->second->tube->attachments.push_back(event.attachment);
                                    event.attachment->subscribeEvents();
                                },
                                core::SubscriptionLifetime::Workspace));
    subscriptions_.add(bus, bus->subscribe<RingConstrictionValueChangedEvent>(
                                [this](RingConstrictionValueChangedEvent& event) {
                                    const auto it = rings.find(currentRingId);
                                    if (it == rings.end() || !it->second) {
                                        return;
                                    }
                                    it->second->constrictionPercent = event.value;
                                    it->second->constrictionApplied = false;
                                },
                                core::SubscriptionLifetime::Workspace));
}

void RingHandler::updateRingLabels()
{
    if (!bus_) {
        return;
    }
    for (const auto& [id, ring] : rings) {
        if (!ring) {
            continue;
        }
        const double shownPercent = ring->constrictionApplied ? ring->constrictionPercent : 0.0;
        bus_->publish(LabelTextChangeRequestedEvent{
            ringLabelName(id), ringLabelText(id, geom::tapeCircumference(ring->points), shownPercent)});
    }
}

std::size_t RingHandler::removeRing(std::int32_t id)
{
    const auto it = rings.find(id);
    if (it == rings.end()) {
        return 0;
    }
    const std::shared_ptr<Ring> ring = it->second;
    if (ring && ring->tube) {
        ring->tube->attachments.clear();
        if (bus_) {
            bus_->publish(ActorRemoveRequestedEvent{ring->tube->actor});
        }
    }
    rings.erase(id);
    return 1;
}

} // namespace fendral::mesh
