/*
 * Puts the export questions to the user: whether to write a surface that failed the gate, and
 * whether to replace an existing file. Both go through the ask function of the given dialogs, and
 * without one the answer is no.
 */
#include "app/connections/ExportGatePrompt.h"

#include "core/i18n/Lang.h"

#include <QDebug>
#include <QFileInfo>

namespace fendral::app {

bool mayWriteDespiteGate(const ExportDialogs& dialogs, QWidget* parent, const mesh::ExportVerdict& verdict)
{
    if (verdict.passed()) {
        return true;
    }
    // A surface with no triangles is refused without asking, since there is nothing to write.
    if (!dialogs.ask || verdict.measure.triangles == 0) {
        return false;
    }
    // Logged before the question, so the failures are on record whatever the user answers.
    qInfo().noquote() << "Export gate:" << verdict.summary << "|" << verdict.failures.join(QStringLiteral("; "));
    // join puts its separator only between entries, so the first bullet is added by hand.
    const QString list = QStringLiteral("• ") + verdict.failures.join(QStringLiteral("\n• "));
    return dialogs.ask(parent, core::Lang::s("export_gate_title"),
                       core::Lang::s("export_gate_question").arg(verdict.summary, list), false);
}

tools::meshexport::GateConfirmation gateConfirmation(const ExportDialogs& dialogs, QPointer<QWidget> parent)
{
    // Holds its own copy of the dialogs and a guarded parent, which is null if the widget is gone
    // by then.
    return
        [dialogs, parent](const mesh::ExportVerdict& verdict) { return mayWriteDespiteGate(dialogs, parent, verdict); };
}

bool mayReplaceFile(const ExportDialogs& dialogs, QWidget* parent, const QString& path)
{
    if (!QFileInfo::exists(path)) {
        return true;
    }
    return dialogs.ask &&
           dialogs.ask(parent, core::Lang::s("sys_export_overwrite_title"),
                       core::Lang::s("sys_export_overwrite_question").arg(QFileInfo(path).fileName()), false);
}

} // namespace fendral::app
