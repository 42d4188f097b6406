#pragma once

#include "tools/helmet/DesignSnapshot.h"
#include "tools/helmet/ReportViewCapture.h"
#include "ui/CranialPatientDemographics.h"

#include <QString>

#include <vector>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools::helmet::session {
class DesignSession;
} // namespace fendral::tools::helmet::session

namespace fendral::tools::helmet::report {

// Everything the helmet clinical report is made from.
struct HelmetReportData {
    session::DesignSnapshot design; // taken after the pictures
    std::vector<NamedViewImage> headViews;
    std::vector<NamedViewImage> fitViews;
    double fitRangeMinMm = -2.0;
    double fitRangeMaxMm = 10.0;
    ui::CranialPatientDemographics demographics;
    QString userName;
    QString applicationVersion; // the version of this build
    QString reportLanguage; // "en", "it", or "tr" for any other interface language
};

// Runs the export preflight, has the views rendered (both requests are answered before
// publish returns, on the GUI thread), then takes the design snapshot. Without a bus no
// request is made and the views stay empty. GUI thread only.
HelmetReportData buildHelmetReportData(core::EventBus* bus, const session::DesignSession& design,
                                       const ui::CranialPatientDemographics& demographics, const QString& userName);

} // namespace fendral::tools::helmet::report
