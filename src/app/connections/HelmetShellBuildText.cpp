#include "app/connections/HelmetShellBuildText.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "core/units/MeasurementFormat.h"
#include "tools/helmet/HelmetPipelineEvents.h"

#include <string>
#include <vector>

namespace fendral::app {

namespace {

struct FailedCheck {
    QString text;
    bool holdsLaterSteps;
};

// A cavity too small for the head and its growth is mended by no later step: the shell has to
// be built again with more room. The undercut is the lid's to remove (the helmet is donned in two parts), so it never
// holds the steps after the shell back. A compression found before the crop may be the open rim's (the crop removes
// that band and the shell is built and checked again), so only the build that follows a crop is held back by one.
std::vector<FailedCheck> failedChecksOf(const tools::helmet::ShellBuildFinishedEvent& event)
{
    std::vector<FailedCheck> failed;
    if (!event.success || event.cancelled)
        return failed;
    if (!event.watertight)
        failed.push_back({core::Lang::s("hsd_shell_check_not_watertight"), true});
    if (event.crossingPairs > 0)
        failed.push_back(
            {core::Lang::counted("hsd_shell_check_crossings", event.crossingPairs).arg(event.crossingPairs), true});
    if (!event.noCompression)
        failed.push_back(
            {core::Lang::s("hsd_shell_check_compression").arg(core::measure::formatLengthWithUnit(event.minGapMm)),
             event.followsCrop});
    if (event.cavityChecked && !event.cavityHoldsGrowth)
        failed.push_back({core::Lang::s("hsd_shell_check_cavity")
                              .arg(core::measure::formatVolumeWithUnit(event.cavityVolumeCc),
                                   core::measure::formatVolumeWithUnit(event.requiredVolumeCc)),
                          true});
    if (!event.wallThickEnough)
        failed.push_back(
            {core::Lang::s("hsd_shell_check_thin_wall").arg(core::measure::formatLengthWithUnit(event.thinnestWallMm)),
             true});
    if (event.undercutMm > 0.0)
        failed.push_back(
            {core::Lang::s("hsd_shell_check_donning").arg(core::measure::formatLengthWithUnit(event.undercutMm)),
             false});
    return failed;
}

} // namespace

QStringList shellBuildFailedChecks(const tools::helmet::ShellBuildFinishedEvent& event)
{
    QStringList texts;
    for (const FailedCheck& check : failedChecksOf(event))
        texts << check.text;
    return texts;
}

bool shellBuildHoldsLaterSteps(const tools::helmet::ShellBuildFinishedEvent& event)
{
    for (const FailedCheck& check : failedChecksOf(event))
        if (check.holdsLaterSteps)
            return true;
    return false;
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
        return core::Lang::counted("hsd_shell_status_build_ok", event.ventCount).arg(vents);
    return core::Lang::counted("hsd_shell_status_build_checks", event.ventCount)
        .arg(vents, failedChecks.join(QStringLiteral("; ")));
}

} // namespace fendral::app
