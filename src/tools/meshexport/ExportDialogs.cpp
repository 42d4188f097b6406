/*
 * Asks the user everything an export needs and hands the agreed files to the export service.
 * askAndWrite() picks a target through one of the path choosers, expands it to files, and drops
 * those the user will not replace. The rest travel in a job whose confirm callback leads back to
 * mayWriteDespiteGate() when a surface fails the gate. The dialogs are plain function objects, so
 * a caller can supply others, and an unset question counts as No.
 */
#include "tools/meshexport/ExportDialogs.h"

#include "core/i18n/Lang.h"
#include "mesh/MeshFileStore.h"
#include "ui/MeshFileDialog.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <utility>

namespace fendral::tools::meshexport {

namespace {

// Qt's own overwrite question is turned off because it would check the name before the suffix is
// added: "part" becomes "part.vtp", and mayReplaceFile() asks about that final path. "part.VTP"
// stays as typed.
QString chooseVtpPathWithDialog(QWidget* parent)
{
    const QString path =
        QFileDialog::getSaveFileName(parent, core::Lang::s("sys_file_dialog_save_vtp"), QString(),
                                     QStringLiteral("VTP Files (*.vtp)"), nullptr, QFileDialog::DontConfirmOverwrite);
    // An empty path means cancelled and must stay empty; with a suffix it would look like a chosen
    // file.
    if (path.isEmpty() || path.endsWith(QLatin1String(".vtp"), Qt::CaseInsensitive)) {
        return path;
    }
    return path + QStringLiteral(".vtp");
}

} // namespace

ExportDialogs ExportDialogs::standard()
{
    ExportDialogs dialogs;
    dialogs.chooseModelPath = &ui::MeshFileDialog::chooseModelExportPathUnconfirmed;
    dialogs.chooseVtpPath = &chooseVtpPathWithDialog;
    dialogs.chooseStlPath = &ui::MeshFileDialog::chooseStlExportPathUnconfirmed;
    // Any answer other than Yes, including closing the box, counts as No.
    dialogs.ask = [](QWidget* parent, const QString& title, const QString& text, bool yesIsDefault) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                     yesIsDefault ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
    };
    dialogs.warn = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };
    return dialogs;
}

bool mayWriteDespiteGate(const ExportDialogs& dialogs, QWidget* parent, const mesh::ExportVerdict& verdict)
{
    if (verdict.passed()) {
        return true;
    }
    // A surface without triangles is refused without a question, as there is nothing to write.
    if (!dialogs.ask || verdict.measure.triangles == 0) {
        return false;
    }
    qInfo().noquote() << "Export gate:" << verdict.summary << "|" << verdict.failures.join(QStringLiteral("; "));
    // Puts each failure on its own bulleted line: failures a and b become "• a", a line break and
    // "• b".
    const QString list = QStringLiteral("• ") + verdict.failures.join(QStringLiteral("\n• "));
    // Passing both texts to one arg() call fills the placeholders in a single pass, so a percent
    // sign followed by a digit in the summary is not taken for a placeholder.
    return dialogs.ask(parent, core::Lang::s("export_gate_title"),
                       core::Lang::s("export_gate_question").arg(verdict.summary, list), false);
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

ExportStart askAndWrite(MeshExportService& service, const ExportAsking& asking, ExportTarget target,
                        const std::function<std::vector<MeshExportFile>(const QString& chosen)>& filesFor,
                        std::function<void(const std::vector<MeshExportOutcome>&)> finished, ExportWait wait)
{
    if (service.isWriting()) {
        return ExportStart::busy;
    }
    // An unset STL chooser falls back to the model chooser; an unset VTP chooser does not, and
    // ends as notChosen.
    const auto& choose = target == ExportTarget::vtp                             ? asking.dialogs.chooseVtpPath
                         : target == ExportTarget::stl && asking.dialogs.chooseStlPath ? asking.dialogs.chooseStlPath
                                                                                       : asking.dialogs.chooseModelPath;
    const QString chosen = choose ? choose(asking.parent) : QString();
    if (chosen.isEmpty()) {
        return ExportStart::notChosen;
    }
    MeshExportJob job;
    // A declined file is left out and the others go on: of three files with one declined, two are
    // written. Only when none remains does the export end here.
    for (MeshExportFile& file : filesFor(chosen)) {
        if (mayReplaceFile(asking.dialogs, asking.parent, file.path)) {
            job.files.push_back(std::move(file));
        }
    }
    if (job.files.empty()) {
        return ExportStart::notChosen;
    }
    job.bus = asking.bus;
    job.fileStore = asking.fileStore;
    // Copies the dialogs and the guarded parent pointer, since the service may ask long after this
    // call and its asking argument are gone. A parent destroyed meanwhile reads as null.
    job.confirm = [dialogs = asking.dialogs, parent = asking.parent](const mesh::ExportVerdict& verdict) {
        return mayWriteDespiteGate(dialogs, parent, verdict);
    };
    job.finished = std::move(finished);
    if (wait == ExportWait::untilWritten) {
        service.run(std::move(job));
    } else {
        service.start(std::move(job));
    }
    return ExportStart::started;
}

} // namespace fendral::tools::meshexport
