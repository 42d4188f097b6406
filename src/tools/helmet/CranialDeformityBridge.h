#pragma once

#include "core/events/BusSubscriptions.h"

#include <QObject>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools {

// What the deformity panel over the 3D view ("cranialDeformity") reads and asks for: it asks
// the deformity handler to measure the head, keeps its latest prediction (CVAI and cephalic
// index in percent, the suggested group, whether the measurement succeeded) and reports the
// group the clinician chose (0 normal, 1 asymmetric, 2 ratio, 3 both, 4 local). It computes
// nothing itself. The chosen group stays for the bridge's life; without a bus nothing is
// asked or told and the selection still works. GUI thread only; the subscription ends with
// the workspace.
class CranialDeformityBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(double cvai READ cvai NOTIFY predictionChanged)
    Q_PROPERTY(double ci READ ci NOTIFY predictionChanged)
    Q_PROPERTY(int predictedGroup READ predictedGroup NOTIFY predictionChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY predictionChanged)
    Q_PROPERTY(int selectedGroup READ selectedGroup NOTIFY selectedGroupChanged)

public:
    CranialDeformityBridge(core::EventBus* bus, QObject* parent);

    double cvai() const { return cvai_; }
    double ci() const { return ci_; }
    int predictedGroup() const { return predictedGroup_; }
    bool valid() const { return valid_; }
    int selectedGroup() const { return selectedGroup_; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void select(int group);

signals:
    void predictionChanged();
    void selectedGroupChanged();
    void groupSelected(int group);

private:
    core::EventBus* bus_;
    double cvai_ = 0.0;
    double ci_ = 0.0;
    int predictedGroup_ = 0;
    bool valid_ = false;
    int selectedGroup_ = -1;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
