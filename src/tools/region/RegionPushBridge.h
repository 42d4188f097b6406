#pragma once

#include <QObject>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools {

// What the surface push panel over the 3D view ("regionPush") reads and asks for. It walks
// the user through the push tool's three stages (1 outline the region, 2 place the push
// line, 3 depth and profile with a live preview), switches the active tool when the step is
// entered or left, and turns each button and slider into a request for the region push
// handler. It advances on the user's confirmation; depth (mm, positive pushes in) and
// profile keep their values across commits and clears. Without a bus the stage does not
// advance past a confirmation and nothing is published; depth, profile, commit and clear
// still update the bridge. GUI thread only; subscribes to nothing.
class RegionPushBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(double depth READ depth NOTIFY paramsChanged)
    Q_PROPERTY(double profile READ profile NOTIFY paramsChanged)

public:
    RegionPushBridge(core::EventBus* bus, QObject* parent);

    int step() const { return step_; }
    double depth() const { return depth_; }
    double profile() const { return profile_; }

    // Entering the step: the push tool, resuming the stage it was left in.
    Q_INVOKABLE void activate();
    // Leaving the step: back to the cranial slice tool; the stage is kept.
    Q_INVOKABLE void deactivate();
    Q_INVOKABLE void confirmRegion();
    Q_INVOKABLE void confirmLine();
    Q_INVOKABLE void setDepth(double mm);
    Q_INVOKABLE void setProfile(double p);
    Q_INVOKABLE void commit();
    Q_INVOKABLE void clear();

signals:
    void stepChanged();
    void paramsChanged();

private:
    void moveToStep(int step);
    void publishApply();

    core::EventBus* bus_;
    int step_ = 1;
    double depth_ = 3.0;
    double profile_ = 1.0;
};

} // namespace fendral::tools
