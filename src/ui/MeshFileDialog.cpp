/*
 * Asks the user for a model file to write and makes sure the returned path carries a model
 * extension. The export setting or the caller picks the starting filter, the dialog reports the
 * filter finally chosen, and that text decides the extension for a name typed without one.
 */
#include "ui/MeshFileDialog.h"

#include "core/i18n/Lang.h"
#include "mesh/SessionFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace fendral::ui {

namespace {

// withFilterExtension recognises a filter by its first three letters, so these texts must keep
// their beginnings.
const QString kPlyFilter = QStringLiteral("PLY Files (*.ply)");
const QString kStlFilter = QStringLiteral("STL Files (*.stl)");
const QString kObjFilter = QStringLiteral("OBJ Files (*.obj)");
const QString kVtpFilter = QStringLiteral("VTP Files (*.vtp)");

} // namespace

QString MeshFileDialog::modelExportFilters()
{
    return QStringList{kPlyFilter, kStlFilter, kObjFilter, kVtpFilter}.join(QStringLiteral(";;"));
}

QString MeshFileDialog::preselectedModelFilter(const QString& exportFormat)
{
    // The match is exact and case-sensitive; VTP is offered in the dialog but no setting
    // preselects it.
    if (exportFormat == QStringLiteral("stl-bin")) {
        return kStlFilter;
    }
    if (exportFormat == QStringLiteral("obj")) {
        return kObjFilter;
    }
    return kPlyFilter;
}

QString MeshFileDialog::withFilterExtension(const QString& path, const QString& selectedFilter)
{
    // PLY also covers an empty or unknown filter text.
    QString extension = QStringLiteral(".ply");
    if (selectedFilter.startsWith(QStringLiteral("STL"))) {
        extension = QStringLiteral(".stl");
    } else if (selectedFilter.startsWith(QStringLiteral("OBJ"))) {
        extension = QStringLiteral(".obj");
    } else if (selectedFilter.startsWith(QStringLiteral("VTP"))) {
        extension = QStringLiteral(".vtp");
    }
    // A name typed with a model format's extension keeps it: the file is written in the format
    // its name says ("helmet.stl" stays an STL whichever filter was left chosen), never as
    // "helmet.stl.ply". Only a name without one takes the chosen filter's.
    const QFileInfo typed(path);
    for (const QString& known :
         {QStringLiteral(".ply"), QStringLiteral(".stl"), QStringLiteral(".obj"), QStringLiteral(".vtp")}) {
        // The size test asks for something before the extension: a file named just ".stl" does not
        // count as having one. Other endings are kept and extended, so "scan.v2" with the OBJ
        // filter becomes "scan.v2.obj".
        if (typed.fileName().size() > known.size() && path.endsWith(known, Qt::CaseInsensitive)) {
            return path;
        }
    }
    return path + extension;
}

namespace {

// selected is taken by value because the dialog reads it as the starting filter and overwrites it
// with the user's final choice.
QString chooseModelPathWithFilter(QWidget* parent, QString selected)
{
    const QString path = QFileDialog::getSaveFileName(parent, core::Lang::s("sys_file_dialog_save_model"),
                                                      mesh::dialogStartFolder(), MeshFileDialog::modelExportFilters(),
                                                      &selected, QFileDialog::DontConfirmOverwrite);
    // Cancelling must be caught first, or the empty path would turn into a bare extension such as
    // ".ply".
    return path.isEmpty() ? QString() : MeshFileDialog::withFilterExtension(path, selected);
}

} // namespace

QString MeshFileDialog::chooseModelExportPathUnconfirmed(QWidget* parent)
{
    return chooseModelPathWithFilter(parent, MeshFileDialog::preselectedModelFilter(mesh::exportFormatSetting()));
}

QString MeshFileDialog::chooseStlExportPathUnconfirmed(QWidget* parent)
{
    // STL is only the starting choice: the user can still switch the filter or type another model
    // extension, and the returned path follows that.
    return chooseModelPathWithFilter(parent, kStlFilter);
}

} // namespace fendral::ui
