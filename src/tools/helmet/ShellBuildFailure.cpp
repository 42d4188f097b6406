/*
 * Turns a failed shell assembly into one line of localized text. Faults measured on the solid come
 * first, then the last log line, and a general message when there is neither, so an invalid result
 * does not depend on a log to be explained.
 */
#include "tools/helmet/ShellBuildFailure.h"

#include "core/i18n/CountedText.h"
#include "core/i18n/Lang.h"
#include "geometry/helmet/HelmetAssemblyResult.h"

#include <QStringList>

#include <algorithm>

namespace fendral::tools::helmet {

std::string shellBuildFailureText(const HelmetAssemblyResult& result)
{
    if (result.valid)
        return {};
    QStringList faults;
    // Without a shell the counts describe nothing; the list stays empty and the text falls through
    // to the log.
    if (result.shell) {
        const shell::SolidHelmetResult& solid = result.solidResult;
        if (solid.partCount > 1)
            faults << core::Lang::s("hel_shell_fault_pieces").arg(solid.partCount);
        // Both counts may cover the same edges, so the larger is reported and not the sum: 4 and 6
        // give 6.
        const int openEdges = std::max(result.shellBoundaryEdges, solid.boundaryEdgeCount);
        if (openEdges > 0)
            faults << core::Lang::s("hel_shell_fault_open_edges").arg(openEdges);
        const int nonManifold = std::max(result.shellNonManifoldEdges, solid.nonManifoldEdgeCount);
        if (nonManifold > 0)
            faults << core::Lang::counted("hel_shell_fault_non_manifold", nonManifold).arg(nonManifold);
        if (result.shellPinchVertices > 0)
            faults << core::Lang::counted("hel_shell_fault_pinch", result.shellPinchVertices)
                          .arg(result.shellPinchVertices);
        if (solid.selfIntersectionPairs > 0)
            faults << core::Lang::counted("hel_shell_fault_crossing", solid.selfIntersectionPairs)
                          .arg(solid.selfIntersectionPairs);
    }
    if (!faults.isEmpty())
        return faults.join(QStringLiteral("; ")).toStdString();
    if (!result.log.empty())
        return core::Lang::s("hel_shell_fault_log").arg(QString::fromStdString(result.log.back())).toStdString();
    return core::Lang::s("hel_err_shell_build").toStdString();
}

} // namespace fendral::tools::helmet
