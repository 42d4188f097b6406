#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/events/StorageEvents.h"
#include "ui/components/CranialTimelineVisits.h"

#include <memory>
#include <string>
#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::helmet {

namespace session {
class DesignSession;
} // namespace session

// The state of the helmet workspace's timeline: the current patient, the patient's stored
// head scans and the scan being designed with the CVAI the cranial step measured on it.
// It asks the storage service for the patient's head scans when it subscribes, when the
// patient changes and after each upload for the patient, and publishes
// CranialTimelineChangedEvent whenever what the timeline shows changes. Without a real
// patient (none, the developer id or a training case) it asks nothing and shows no scans.
// Once the target is committed the cranial step measures the target, not the scan, so those
// measures leave the scan's CVAI alone. The workspace's tool container owns it; its bus
// subscriptions go with it. GUI thread only.
class CranialTimelineHandler {
public:
    // design may be null. The workspace's tools start without a patient and hear the one
    // the opening announced once the workspace is built.
    CranialTimelineHandler(core::EventBus* bus, std::string patientId, std::shared_ptr<session::DesignSession> design);
    CranialTimelineHandler(const CranialTimelineHandler&) = delete;
    CranialTimelineHandler& operator=(const CranialTimelineHandler&) = delete;

    // The first call subscribes and asks for the patient's head scans; later calls and a
    // handler without a bus do nothing.
    void subscribeToEvents();

    const std::string& patientId() const { return patientId_; }
    const std::vector<core::CloudMeshRecord>& headScans() const { return headScans_; }
    const ui::CranialTimelineCurrentScan& current() const { return current_; }

    // The storage service lists every scan of the user for an empty or developer id; a
    // training case's scans are not a patient's.
    static bool isRealPatient(const std::string& patientId);

private:
    void patientChanged(const std::string& patientId);
    void recordsReceived(const core::MeshRecordsReceivedEvent& event);
    void scanUploaded(const core::MeshUploadedEvent& event);
    void scanLoaded();
    void scanMeasured(bool valid, double cvaiPct);
    void fetch();
    void publish();

    core::EventBus* bus_;
    std::string patientId_;
    std::shared_ptr<session::DesignSession> design_;
    std::vector<core::CloudMeshRecord> headScans_;
    ui::CranialTimelineCurrentScan current_;
    bool subscribed_ = false;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::helmet
