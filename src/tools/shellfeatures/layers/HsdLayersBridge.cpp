#include "tools/shellfeatures/layers/HsdLayersBridge.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "ui/panels/HsdLayerEvents.h"
#include "viewport/ViewportEvents.h"

#include <QVariantMap>

namespace fendral::tools::shellfeatures {

namespace {

// The curvature map the panel's toggle shows: mean curvature.
constexpr int kMeanCurvature = 1;

} // namespace

HsdLayersBridge::HsdLayersBridge(core::EventBus* bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
    , list_(core::Lang::s("hsd_layers_default_name").toStdString(),
            core::Lang::s("hsd_layers_copy_suffix").toStdString())
{
    if (!bus_) {
        return;
    }
    subscriptions_.add(bus_, bus_->subscribe<viewport::HsdLayerDuplicateActiveRequestedEvent>(
                                 [this](viewport::HsdLayerDuplicateActiveRequestedEvent&) { duplicateActive(); }));
    subscriptions_.add(bus_,
                       bus_->subscribe<HsdCranialStepActiveChangedEvent>([this](HsdCranialStepActiveChangedEvent& e) {
                           if (e.active != active_) {
                               active_ = e.active;
                               emit activeChanged();
                           }
                       }));
    // The cranial panel has a symmetry switch of its own: this one follows it.
    subscriptions_.add(bus_, bus_->subscribe<ui::HsdSymmetryToggleRequestedEvent>(
                                 [this](ui::HsdSymmetryToggleRequestedEvent& e) { followSymmetryMap(e.enabled); }));
}

void HsdLayersBridge::followSymmetryMap(bool on)
{
    if (on == symmetryOn_) {
        return;
    }
    if (on && curvatureOn_) {
        curvatureOn_ = false;
        emit curvatureChanged();
        if (bus_) {
            bus_->publish(ui::HelmetCurvatureToggleRequestedEvent{false, kMeanCurvature});
        }
    }
    symmetryOn_ = on;
    emit symmetryChanged();
}

QVariantList HsdLayersBridge::layers() const
{
    QVariantList result;
    for (const HsdLayerList::Layer& layer : list_.layers()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), layer.id);
        entry.insert(QStringLiteral("name"), QString::fromStdString(layer.name));
        entry.insert(QStringLiteral("color"), QString::fromLatin1(hsdLayerColour(layer.id)));
        entry.insert(QStringLiteral("active"), layer.id == list_.activeId());
        entry.insert(QStringLiteral("deletable"), layer.id != 1);
        result.append(entry);
    }
    return result;
}

void HsdLayersBridge::duplicateActive()
{
    const int source = list_.activeId();
    const int copy = list_.duplicateActive();
    if (copy < 0) {
        return;
    }
    emit layersChanged();
    if (bus_) {
        bus_->publish(ui::HsdLayerDuplicatedEvent{source, copy});
    }
}

void HsdLayersBridge::setActive(int id)
{
    if (id == list_.activeId() || !list_.contains(id)) {
        return;
    }
    list_.setActive(id);
    emit layersChanged();
    if (bus_) {
        bus_->publish(ui::HsdLayerActiveChangedEvent{id});
    }
}

void HsdLayersBridge::remove(int id)
{
    if (id == 1) {
        return;
    }
    const int activeBefore = list_.activeId();
    if (!list_.remove(id)) {
        return;
    }
    emit layersChanged();
    if (!bus_) {
        return;
    }
    bus_->publish(ui::HsdLayerDeleteRequestedEvent{id});
    if (list_.activeId() != activeBefore) {
        bus_->publish(ui::HsdLayerActiveChangedEvent{list_.activeId()});
    }
}

void HsdLayersBridge::mirror(int axis)
{
    if (bus_) {
        bus_->publish(ui::HsdLayerMirrorRequestedEvent{list_.activeId(), axis});
    }
}

void HsdLayersBridge::rotate(int axisId, double angleDeg)
{
    if (bus_) {
        bus_->publish(ui::HsdLayerRotateRequestedEvent{list_.activeId(), axisId, angleDeg});
    }
}

void HsdLayersBridge::scale(double factor)
{
    if (bus_) {
        bus_->publish(ui::HsdLayerScaleRequestedEvent{list_.activeId(), factor});
    }
}

void HsdLayersBridge::setSymmetryMap(bool on)
{
    if (on == symmetryOn_) {
        return;
    }
    followSymmetryMap(on);
    if (bus_) {
        bus_->publish(ui::HsdSymmetryToggleRequestedEvent{on});
    }
}

void HsdLayersBridge::setCurvatureMap(bool on)
{
    if (on == curvatureOn_) {
        return;
    }
    if (on && symmetryOn_) {
        symmetryOn_ = false;
        emit symmetryChanged();
        if (bus_) {
            bus_->publish(ui::HsdSymmetryToggleRequestedEvent{false});
        }
    }
    curvatureOn_ = on;
    emit curvatureChanged();
    if (bus_) {
        bus_->publish(ui::HelmetCurvatureToggleRequestedEvent{on, kMeanCurvature});
    }
}

} // namespace fendral::tools::shellfeatures
