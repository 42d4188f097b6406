#pragma once

#include "reports/cranial/CranialReportRunner.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace fendral::app {

// Asks for the patient record and the PDF file; nothing when cancelled.
using ReportPrompt = std::function<std::optional<reports::cranialreport::CranialReportTarget>(QWidget* parent)>;

// Writes the report for the chosen record and file; false with the reason.
using ReportWriter = std::function<bool(const reports::cranialreport::CranialReportTarget& target, QString* reason)>;

// One device report run: the prompt, then the report runner's progress dialog with the working
// text while the writer prints, ending with the file or the reason. Returns the written path,
// empty when cancelled or failed (error then holds the reason). GUI thread only.
QString runReportExport(QWidget* parent, const ReportPrompt& prompt, const QString& workingText,
                        const ReportWriter& write, QString* error);

} // namespace fendral::app
