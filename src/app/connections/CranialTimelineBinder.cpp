#include "app/connections/CranialTimelineBinder.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "core/i18n/Lang.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "reports/clinical/ReportWording.h"
#include "tools/helmet/DesignSession.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "ui/components/CranialTimelineVisits.h"
#include "workspace/HSDWorkspace.h"

#include <QPointer>

#include <utility>
#include <vector>

namespace fendral::app {

namespace {

namespace cranialreport = reports::cranialreport;

const std::string kHeadScan = "head_scan";

struct TimelineState {
    std::string patientId;
    std::vector<core::CloudMeshRecord> records;
    ui::CranialTimelineCurrentScan current;
};

// The storage service lists every scan of the user for an empty or developer id; the
// training case's scans are not a patient's.
bool isRealPatient(const std::string& id)
{
    const QString text = QString::fromStdString(id).trimmed();
    return !text.isEmpty() && text.compare(QLatin1String("dev"), Qt::CaseInsensitive) != 0 &&
           text != QLatin1String("training");
}

ui::CranialTimelineVisitTexts visitTexts()
{
    ui::CranialTimelineVisitTexts texts;
    texts.title = [](int number) { return core::Lang::s("cranial_timeline_visit").arg(number); };
    texts.interval = [](const QDate& first, const QDate& date) {
        return QStringLiteral("+") + cranialreport::formatAgeMonthsDays(first, date, cranialreport::currentLang());
    };
    texts.firstVisit = core::Lang::s("cranial_timeline_first_visit");
    return texts;
}

void show(const QPointer<ui::CranialTimelineBarWidget>& bar, const TimelineState& state)
{
    if (bar)
        bar->setEntries(ui::cranialVisitEntries(state.records, state.current, visitTexts()));
}

void fetch(core::EventBus* bus, const TimelineState& state)
{
    if (isRealPatient(state.patientId))
        bus->publish(core::FetchMeshRecordsRequestedEvent{state.patientId, kHeadScan});
}

} // namespace

void CranialTimelineBinder::bind(workspace::HSDWorkspace* workspace, core::EventBus* bus, const std::string& patientId,
                                 std::shared_ptr<tools::helmet::session::DesignSession> design)
{
    if (!workspace || !bus || !workspace->timelineBar())
        return;
    QPointer<ui::CranialTimelineBarWidget> bar = workspace->timelineBar();
    auto state = std::make_shared<TimelineState>();
    state->patientId = patientId;

    bus->subscribe<mesh::CurrentPatientChangedEvent>([bar, bus, state](mesh::CurrentPatientChangedEvent& event) {
        if (event.patientId == state->patientId)
            return;
        *state = TimelineState{};
        state->patientId = event.patientId;
        show(bar, *state);
        fetch(bus, *state);
    });
    bus->subscribe<core::MeshRecordsReceivedEvent>([bar, state](core::MeshRecordsReceivedEvent& event) {
        // Another page's list (another patient, or every scan type) is not this timeline's.
        if (!event.success || !isRealPatient(state->patientId) || event.patientId != state->patientId)
            return;
        state->records.clear();
        for (const core::CloudMeshRecord& record : event.records) {
            if (record.scanType == kHeadScan)
                state->records.push_back(record);
        }
        show(bar, *state);
    });
    bus->subscribe<core::MeshUploadedEvent>([bus, state](core::MeshUploadedEvent& event) {
        if (!event.success || event.patientId != state->patientId || !isRealPatient(state->patientId))
            return;
        // The working scan's stored row; its CVAI, measured before or after, stays with it.
        state->current.meshUuid = event.meshUuid;
        fetch(bus, *state);
    });
    bus->subscribe<mesh::DefaultMeshLoadedEvent>([bar, state](mesh::DefaultMeshLoadedEvent&) {
        state->current = {};
        show(bar, *state);
    });
    bus->subscribe<tools::shellfeatures::HsdCranialClassificationReadyEvent>(
        [bar, state, design](tools::shellfeatures::HsdCranialClassificationReadyEvent& event) {
            // With the target committed the step measures the target, not the scan.
            if (design && design->snapshot().targetCommitted)
                return;
            state->current.hasCvai = event.valid;
            state->current.cvaiPct = event.valid ? event.cvaiPercent : 0.0;
            show(bar, *state);
        });
    fetch(bus, *state);
}

} // namespace fendral::app
