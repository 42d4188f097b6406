#pragma once

#include <QString>
#include <QStringList>

namespace fendral::tools::helmet {
struct ShellBuildFinishedEvent;
}

namespace fendral::app {

// The checks a built shell failed, each as the shell page names it (empty: all passed, or
// nothing was built).
QStringList shellBuildFailedChecks(const tools::helmet::ShellBuildFinishedEvent& event);

// Whether a built shell failed a check that no later step mends: an open or self-crossing
// surface, a cavity that cannot take the head and its growth, a wall too thin, or a compression
// after the crop. Such a shell fails its step.
bool shellBuildHoldsLaterSteps(const tools::helmet::ShellBuildFinishedEvent& event);

// The shell page's line for a finished build: cancelled, failed with its reason, or built
// with the checks it passed or failed.
QString shellBuildStatusText(const tools::helmet::ShellBuildFinishedEvent& event);

} // namespace fendral::app
