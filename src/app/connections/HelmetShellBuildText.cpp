#include "app/connections/HelmetShellBuildText.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "tools/helmet/HelmetPipelineEvents.h"

#include <string>

namespace fendral::app {

QStringList shellBuildFailedChecks(const tools::helmet::ShellBuildFinishedEvent& event)
{
    QStringList failed;
    if (!event.success || event.cancelled)
        return failed;
    if (!event.watertight)
        failed << core::Lang::s("hsd_shell_check_not_watertight");
    if (event.crossingPairs > 0)
        failed << core::Lang::counted("hsd_shell_check_crossings", event.crossingPairs).arg(event.crossingPairs);
    if (!event.noCompression)
        failed << core::Lang::s("hsd_shell_check_compression").arg(core::measure::formatLengthWithUnit(event.minGapMm));
    if (!event.wallThickEnough)
        failed << core::Lang::s("hsd_shell_check_thin_wall")
                      .arg(core::measure::formatLengthWithUnit(event.thinnestWallMm));
    if (event.undercutMm > 0.0)
        failed << core::Lang::s("hsd_shell_check_donning").arg(core::measure::formatLengthWithUnit(event.undercutMm));
    return failed;
}

QString shellBuildStatusText(const tools::helmet::ShellBuildFinishedEvent& event)
{
    if (event.cancelled)
        return core::Lang::s(QString::fromStdString(event.failureReasonKey));
    if (!event.success) {
        if (!event.failureDetail.empty())
            return core::Lang::s("hsd_shell_status_build_fail_reason").arg(QString::fromStdString(event.failureDetail));
        if (event.failureReasonKey.empty())
            return core::Lang::s("hsd_shell_status_build_fail");
        return core::Lang::s("hsd_shell_status_build_fail_reason")
            .arg(core::Lang::s(QString::fromStdString(event.failureReasonKey)));
    }
    const QStringList failedChecks = shellBuildFailedChecks(event);
    const QString vents = QString::number(event.ventCount);
    if (failedChecks.isEmpty())
        return core::Lang::s("hsd_shell_status_build_ok").arg(vents);
    return core::Lang::s("hsd_shell_status_build_checks").arg(vents, failedChecks.join(QStringLiteral("; ")));
}

} // namespace fendral::app
