#pragma once

#include "reports/cranial/CranialReportRunner.h"
#include "reports/helmet/HelmetReport.h"
#include "tools/helmet/HelmetReportInput.h"

#include <functional>
#include <optional>

class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::app {

// The report's copy of the design data: the design's own readiness verdicts and blockers, the
// thinnest wall the wall check accepts, the views and the record as gathered.
reports::helmetreport::ReportInput helmetReportInputOf(const tools::helmet::report::HelmetReportData& data);

// Asks for the patient record and the PDF file; nothing when cancelled.
using HelmetReportPrompt = std::function<std::optional<reports::cranialreport::CranialReportTarget>(QWidget* parent)>;
HelmetReportPrompt standardHelmetReportPrompt();

// The validate page's report action: a design without a target is refused before any dialog;
// otherwise the record and file are asked, the report runner's progress dialog shows while the
// views are rendered and the PDF prints, and it ends with the file name or the error text.
// Returns the written path, empty when nothing was written. GUI thread only.
QString runHelmetReport(QWidget* parent, core::EventBus* bus, const tools::helmet::session::DesignSession& design,
                        const QString& userName, const HelmetReportPrompt& prompt, QString* error);

} // namespace fendral::app
