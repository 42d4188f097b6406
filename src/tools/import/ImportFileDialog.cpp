#include "tools/import/ImportFileDialog.h"

#include "core/i18n/Lang.h"
#include "mesh/SessionFiles.h"

#include <QFileDialog>
#include <QStringList>

namespace fendral::tools {

QString importModelFileFilters()
{
    return QStringLiteral("Model Files (*.ply *.stl *.obj *.vtp *.cpx);;PLY Files (*.ply);;STL Files (*.stl);;"
                          "OBJ Files (*.obj);;VTP Files (*.vtp);;CPX Files (*.cpx);;All Files (*)");
}

QString chooseModelFileToOpen()
{
    // Qt's own dialog looks and behaves the same on every desktop and can be driven by
    // the end-to-end tests.
    QFileDialog dialog(nullptr, core::Lang::s("sys_file_dialog_open_model"), mesh::dialogStartFolder(),
                       importModelFileFilters());
    dialog.setObjectName(QStringLiteral("importOpenModelDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

} // namespace fendral::tools
