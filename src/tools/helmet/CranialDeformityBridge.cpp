#include "tools/helmet/CranialDeformityBridge.h"

#include "core/events/EventBus.h"
#include "tools/helmet/HelmetSmoothingEvents.h"

namespace fendral::tools {

CranialDeformityBridge::CranialDeformityBridge(core::EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    if (!bus_) {
        return;
    }
    subscriptions_.add(bus_,
                       bus_->subscribe<HsdDeformityPredictionReadyEvent>([this](HsdDeformityPredictionReadyEvent& e) {
                           cvai_ = e.cvai;
                           ci_ = e.ci;
                           predictedGroup_ = e.predictedGroup;
                           valid_ = e.valid;
                           emit predictionChanged();
                       }));
}

void CranialDeformityBridge::refresh()
{
    if (bus_) {
        bus_->publish(HsdDeformityMeasureRequestedEvent{});
    }
}

void CranialDeformityBridge::select(int group)
{
    selectedGroup_ = group;
    emit selectedGroupChanged();
    if (bus_) {
        bus_->publish(HsdDeformityGroupSelectedEvent{group});
    }
    emit groupSelected(group);
}

} // namespace fendral::tools
