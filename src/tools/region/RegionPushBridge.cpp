#include "tools/region/RegionPushBridge.h"

#include "core/events/EventBus.h"
#include "core/tools/ToolEvents.h"
#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "geometry/region/RegionToolIds.h"
#include "tools/region/RegionPushEvents.h"

namespace fendral::tools {

namespace {

constexpr int kOutlineStage = 1;
constexpr int kLineStage = 2;
constexpr int kAdjustStage = 3;
constexpr int kRegionMode = 0;
constexpr int kLineMode = 1;

} // namespace

RegionPushBridge::RegionPushBridge(core::EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{ }

void RegionPushBridge::activate()
{
    if (!bus_) {
        return;
    }
    bus_->publish(core::SetActiveToolEvent{core::ToolRegionPush});
    bus_->publish(RegionPushSetModeEvent{step_ >= kLineStage ? kLineMode : kRegionMode});
}

void RegionPushBridge::deactivate()
{
    if (bus_) {
        bus_->publish(core::SetActiveToolEvent{core::ToolHsdSlice});
    }
}

void RegionPushBridge::confirmRegion()
{
    if (!bus_) {
        return;
    }
    bus_->publish(RegionPushConfirmRegionEvent{});
    bus_->publish(RegionPushSetModeEvent{kLineMode});
    moveToStep(kLineStage);
}

void RegionPushBridge::confirmLine()
{
    if (!bus_) {
        return;
    }
    bus_->publish(RegionPushConfirmLineEvent{});
    moveToStep(kAdjustStage);
    publishApply();
}

void RegionPushBridge::setDepth(double mm)
{
    if (mm == depth_) {
        return;
    }
    depth_ = mm;
    emit paramsChanged();
    if (step_ >= kAdjustStage) {
        publishApply();
    }
}

void RegionPushBridge::setProfile(double p)
{
    if (p == profile_) {
        return;
    }
    profile_ = p;
    emit paramsChanged();
    if (step_ >= kAdjustStage) {
        publishApply();
    }
}

void RegionPushBridge::commit()
{
    if (step_ < kAdjustStage) {
        return;
    }
    if (bus_) {
        bus_->publish(RegionPushCommitEvent{});
    }
    moveToStep(kOutlineStage);
}

void RegionPushBridge::clear()
{
    if (bus_) {
        bus_->publish(RegionPushClearEvent{});
    }
    moveToStep(kOutlineStage);
}

void RegionPushBridge::moveToStep(int step)
{
    if (step == step_) {
        return;
    }
    step_ = step;
    emit stepChanged();
}

void RegionPushBridge::publishApply()
{
    if (bus_) {
        bus_->publish(RegionPushApplyEvent{depth_, profile_});
    }
}

} // namespace fendral::tools
