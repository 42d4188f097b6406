/*
 * Keeps one design session in step with the event bus: a default mesh load restarts its scan, a
 * patient change is passed on to it, and a status event then tells listeners to look again.
 */
#include "tools/helmet/HelmetDesignOwner.h"

#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "workspace/ToolContainer.h"

#include <QFileInfo>

namespace fendral::tools::helmet {

HelmetDesignOwner::HelmetDesignOwner(core::EventBus* bus)
    : bus_(bus)
{ }

void HelmetDesignOwner::subscribeToEvents()
{
    // A null bus leaves the flag unset. Once set, the flag prevents duplicate handlers, which
    // would start the scan twice per load.
    if (subscribed_ || !bus_)
        return;
    subscribed_ = true;
    subscriptions_.add(bus_, bus_->subscribe<mesh::DefaultMeshLoadedEvent>(
                                 [this](mesh::DefaultMeshLoadedEvent& e) {
                                     session_->startScan(QFileInfo(e.filePath).fileName().toStdString());
                                     bus_->publish(HelmetDesignStatusChangedEvent{});
                                 },
                                 core::SubscriptionLifetime::Workspace));
    subscriptions_.add(bus_, bus_->subscribe<mesh::CurrentPatientChangedEvent>(
                                 [this](mesh::CurrentPatientChangedEvent& e) {
                                     // A load is announced each time, a patient event only when
                                     // setPatient returns true.
                                     if (session_->setPatient(e.patientId))
                                         bus_->publish(HelmetDesignStatusChangedEvent{});
                                 },
                                 core::SubscriptionLifetime::Workspace));
}

std::shared_ptr<session::DesignSession> helmetDesignOf(const workspace::ToolContainer* tools)
{
    // Null for a null container as well as for one without this handler.
    auto* owner = tools ? tools->ownedHandler<HelmetDesignOwner>() : nullptr;
    return owner ? owner->session() : nullptr;
}

} // namespace fendral::tools::helmet
