/*
 * Gathers the session's state, the rendered pictures and the user's details into one value from
 * which the helmet report is made.
 */
#include "tools/helmet/HelmetReportInput.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "services/ApplicationVersion.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"

#include <memory>

namespace fendral::tools::helmet::report {

HelmetReportData buildHelmetReportData(core::EventBus* bus, const session::DesignSession& design,
                                       const ui::CranialPatientDemographics& demographics, const QString& userName)
{
    auto views = std::make_shared<CapturedViews>();
    if (bus) {
        // The preflight goes first because it can withdraw outdated stages; pictures and snapshot
        // then both show the design that is left.
        bus->publish(HelmetExportPreflightEvent{});
        bus->publish(HelmetReportViewsRequestedEvent{views});
    }
    HelmetReportData data;
    data.design = design.snapshot();
    data.headViews = views->headViews;
    data.fitViews = views->clearanceViews;
    data.fitRangeMinMm = views->clearanceMinMm;
    data.fitRangeMaxMm = views->clearanceMaxMm;
    data.demographics = demographics;
    data.userName = userName;
    data.applicationVersion = services::kApplicationVersion;
    const QString language = core::Lang::currentLanguage();
    // Only English and Italian pass through; a language such as "de" gives a Turkish report.
    data.reportLanguage =
        language == QLatin1String("en") || language == QLatin1String("it") ? language : QStringLiteral("tr");
    return data;
}

} // namespace fendral::tools::helmet::report
