/*
 * Feeds the helmet workspace's timeline bar from the event bus: one subscription turns each
 * timeline change into a fresh set of visit cards, worded by the callbacks and strings that
 * visitTexts supplies.
 */
#include "app/connections/CranialTimelineBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "reports/clinical/ReportWording.h"
#include "tools/helmet/CranialTimelineEvents.h"
#include "ui/components/CranialTimelineBarWidget.h"
#include "ui/components/CranialTimelineVisits.h"
#include "workspace/HSDWorkspace.h"

#include <QPointer>

namespace fendral::app {

namespace {

namespace cranialreport = reports::cranialreport;

ui::CranialTimelineVisitTexts visitTexts()
{
    ui::CranialTimelineVisitTexts texts;
    texts.title = [](int number) { return core::Lang::s("cranial_timeline_visit").arg(number); };
    // The gap is measured from the first date to this one, not from the previous visit.
    texts.interval = [](const QDate& first, const QDate& date) {
        return QStringLiteral("+") + cranialreport::formatAgeMonthsDays(first, date, cranialreport::currentLang());
    };
    texts.firstVisit = core::Lang::s("cranial_timeline_first_visit");
    return texts;
}

} // namespace

void CranialTimelineBinder::bind(workspace::HSDWorkspace* workspace, core::EventBus* bus)
{
    if (!workspace || !bus || !workspace->timelineBar())
        return;
    // The bus can keep the handler longer than the widget exists, so it holds a guarded pointer
    // that turns null when the bar is destroyed.
    QPointer<ui::CranialTimelineBarWidget> bar = workspace->timelineBar();
    bus->subscribe<tools::helmet::CranialTimelineChangedEvent>(
        [bar](tools::helmet::CranialTimelineChangedEvent& event) {
            if (bar)
                bar->setEntries(ui::cranialVisitEntries(event.headScans, event.current, visitTexts()));
        });
}

} // namespace fendral::app
