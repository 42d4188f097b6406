/*
 * Runs one report export from the prompt to the reported outcome, leaving the actual writing to
 * the caller's function.
 */
#include "app/connections/ReportRun.h"

#include "core/logging/LogManager.h"

namespace fendral::app {

QString runReportExport(QWidget* parent, const ReportPrompt& prompt, const QString& workingText,
                        const ReportWriter& write, QString* error)
{
    const auto target = prompt ? prompt(parent) : std::nullopt;
    if (!target)
        return QString();
    reports::cranialreport::CranialReportRunner runner(parent);
    // A false answer ends the run before the writer is called. As with a cancelled prompt, the
    // returned path is empty, error stays untouched and nothing is logged here.
    if (!runner.setStatus(workingText))
        return QString();
    QString reason;
    if (!write(*target, &reason)) {
        runner.fail(reason);
        // The reason may name the file, and the file the patient: neither is logged.
        core::logging::LogManager::instance().log(QStringLiteral("report_failed"), {});
        if (error)
            *error = reason;
        return QString();
    }
    runner.succeed({target->pdfPath});
    core::logging::LogManager::instance().log(QStringLiteral("report_written"), {});
    return target->pdfPath;
}

} // namespace fendral::app
