#include "app/connections/ExportGatePrompt.h"

#include "core/i18n/Lang.h"

#include <QDebug>
#include <QDir>

namespace fendral::app {

bool mayWriteDespiteGate(const ExportDialogs& dialogs, QWidget* parent, const mesh::ExportVerdict& verdict)
{
    if (verdict.passed()) {
        return true;
    }
    if (!dialogs.ask || verdict.measure.triangles == 0) {
        return false;
    }
    qInfo().noquote() << "Export gate:" << verdict.summary << "|" << verdict.failures.join(QStringLiteral("; "));
    const QString list = QStringLiteral("• ") + verdict.failures.join(QStringLiteral("\n• "));
    return dialogs.ask(parent, core::Lang::s("export_gate_title"),
                       core::Lang::s("export_gate_question").arg(verdict.summary, list), false);
}

QString savedWithVerdictText(const QString& path, const mesh::ExportVerdict& verdict)
{
    const char* key = verdict.passed() ? "export_gate_saved_fmt" : "export_gate_saved_failed_fmt";
    return core::Lang::s(key).arg(QDir::toNativeSeparators(path), verdict.summary);
}

} // namespace fendral::app
