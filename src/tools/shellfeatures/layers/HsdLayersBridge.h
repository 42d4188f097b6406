#pragma once

#include "core/events/BusSubscriptions.h"
#include "tools/shellfeatures/layers/HsdLayerList.h"

#include <QObject>
#include <QVariantList>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::shellfeatures {

// What the layer panel over the 3D view ("hsdLayers") reads and asks for: the layer list,
// kept here and updated at once, with each change told to the layer manager on the bus; the
// mirror, rotate and scale requests for the active layer; and the two colour maps of the
// head, of which at most one is on (the symmetry map follows a switch made elsewhere too). Without a bus the list and
// the signals work the same and nothing is published. GUI thread only; the subscriptions end with the workspace.
class HsdLayersBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList layers READ layers NOTIFY layersChanged)
    Q_PROPERTY(int activeId READ activeId NOTIFY layersChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(bool symmetryOn READ symmetryOn NOTIFY symmetryChanged)
    Q_PROPERTY(bool curvatureOn READ curvatureOn NOTIFY curvatureChanged)

public:
    HsdLayersBridge(core::EventBus* bus, QObject* parent);

    // One map per layer in list order: "id", "name", "color", "active", "deletable".
    QVariantList layers() const;
    int activeId() const { return list_.activeId(); }
    bool active() const { return active_; }
    bool symmetryOn() const { return symmetryOn_; }
    bool curvatureOn() const { return curvatureOn_; }

    Q_INVOKABLE void duplicateActive();
    Q_INVOKABLE void setActive(int id);
    Q_INVOKABLE void remove(int id);
    Q_INVOKABLE void mirror(int axis);
    Q_INVOKABLE void rotate(int axisId, double angleDeg);
    Q_INVOKABLE void scale(double factor);
    Q_INVOKABLE void setSymmetryMap(bool on);
    Q_INVOKABLE void setCurvatureMap(bool on);

signals:
    void layersChanged();
    void activeChanged();
    void symmetryChanged();
    void curvatureChanged();

private:
    // The symmetry map's state, with the curvature map switched off under it; publishes no
    // symmetry request of its own.
    void followSymmetryMap(bool on);

    core::EventBus* bus_;
    HsdLayerList list_;
    bool active_ = false;
    bool symmetryOn_ = false;
    bool curvatureOn_ = false;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::shellfeatures
