#include "tools/helmet/CranialTimelineHandler.h"

#include "core/events/EventBus.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/helmet/CranialTimelineEvents.h"
#include "tools/helmet/DesignSession.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"

#include <QString>

#include <utility>

namespace fendral::tools::helmet {

namespace {

const std::string kHeadScan = "head_scan";

} // namespace

CranialTimelineHandler::CranialTimelineHandler(core::EventBus* bus, std::string patientId,
                                               std::shared_ptr<session::DesignSession> design)
    : bus_(bus)
    , patientId_(std::move(patientId))
    , design_(std::move(design))
{ }

bool CranialTimelineHandler::isRealPatient(const std::string& patientId)
{
    const QString text = QString::fromStdString(patientId).trimmed();
    return !text.isEmpty() && text.compare(QLatin1String("dev"), Qt::CaseInsensitive) != 0 &&
           text != QLatin1String("training");
}

void CranialTimelineHandler::subscribeToEvents()
{
    if (subscribed_ || !bus_)
        return;
    subscribed_ = true;
    const auto workspace = core::SubscriptionLifetime::Workspace;
    subscriptions_.add(
        bus_, bus_->subscribe<mesh::CurrentPatientChangedEvent>(
                  [this](mesh::CurrentPatientChangedEvent& event) { patientChanged(event.patientId); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<core::MeshRecordsReceivedEvent>(
                                 [this](core::MeshRecordsReceivedEvent& event) { recordsReceived(event); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<core::MeshUploadedEvent>(
                                 [this](core::MeshUploadedEvent& event) { scanUploaded(event); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<mesh::DefaultMeshLoadedEvent>(
                                 [this](mesh::DefaultMeshLoadedEvent&) { scanLoaded(); }, workspace));
    subscriptions_.add(bus_, bus_->subscribe<shellfeatures::HsdCranialClassificationReadyEvent>(
                                 [this](shellfeatures::HsdCranialClassificationReadyEvent& event) {
                                     scanMeasured(event.valid, event.cvaiPercent);
                                 },
                                 workspace));
    fetch();
}

void CranialTimelineHandler::patientChanged(const std::string& patientId)
{
    if (patientId == patientId_)
        return;
    patientId_ = patientId;
    headScans_.clear();
    current_ = {};
    publish();
    fetch();
}

void CranialTimelineHandler::recordsReceived(const core::MeshRecordsReceivedEvent& event)
{
    // Another page's list (another patient, or every scan type) is not this timeline's.
    if (!event.success || !isRealPatient(patientId_) || event.patientId != patientId_)
        return;
    headScans_.clear();
    for (const core::CloudMeshRecord& record : event.records) {
        if (record.scanType == kHeadScan)
            headScans_.push_back(record);
    }
    publish();
}

void CranialTimelineHandler::scanUploaded(const core::MeshUploadedEvent& event)
{
    if (!event.success || event.patientId != patientId_ || !isRealPatient(patientId_))
        return;
    // The working scan's stored row; its CVAI, measured before or after, stays with it.
    current_.meshUuid = event.meshUuid;
    fetch();
}

void CranialTimelineHandler::scanLoaded()
{
    current_ = {};
    publish();
}

void CranialTimelineHandler::scanMeasured(bool valid, double cvaiPct)
{
    if (design_ && design_->snapshot().targetCommitted)
        return;
    current_.hasCvai = valid;
    current_.cvaiPct = valid ? cvaiPct : 0.0;
    publish();
}

void CranialTimelineHandler::fetch()
{
    if (isRealPatient(patientId_))
        bus_->publish(core::FetchMeshRecordsRequestedEvent{patientId_, kHeadScan});
}

void CranialTimelineHandler::publish()
{
    bus_->publish(CranialTimelineChangedEvent{headScans_, current_});
}

} // namespace fendral::tools::helmet
