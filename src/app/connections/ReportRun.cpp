#include "app/connections/ReportRun.h"

namespace fendral::app {

QString runReportExport(QWidget* parent, const ReportPrompt& prompt, const QString& workingText,
                        const ReportWriter& write, QString* error)
{
    const auto target = prompt ? prompt(parent) : std::nullopt;
    if (!target)
        return QString();
    reports::cranialreport::CranialReportRunner runner(parent);
    if (!runner.setStatus(workingText))
        return QString();
    QString reason;
    if (!write(*target, &reason)) {
        runner.fail(reason);
        if (error)
            *error = reason;
        return QString();
    }
    runner.succeed({target->pdfPath});
    return target->pdfPath;
}

} // namespace fendral::app
