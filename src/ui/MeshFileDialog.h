#pragma once

#include <QString>

class QWidget;

namespace fendral::ui {

// The model file dialogs of the workspace, and the filter rules behind them. The mesh layer
// never shows these itself: the composition root hands chooseModelExportPathUnconfirmed to whoever
// asks the user for a target file. Modal; GUI thread.
class MeshFileDialog {
public:
    // The save-model filters, always in this order.
    static QString modelExportFilters();
    // The filter the dialog preselects for an export format setting: STL for exactly
    // "stl-bin", OBJ for exactly "obj", else PLY.
    static QString preselectedModelFilter(const QString& exportFormat);
    // The path with the extension the selected filter requires, compared without regard to
    // case: kept when the path ends with it, put in place of another model format's extension
    // (".ply", ".stl", ".obj", ".vtp") the name ends with, else appended.
    static QString withFilterExtension(const QString& path, const QString& selectedFilter);

    // The save-model dialog in the projects folder with the filter of "data/exportFormat"
    // preselected; the chosen path with the chosen format's extension, empty when cancelled.
    // The question about an existing file is the caller's: the extension set after the dialog
    // can name a file the dialog never saw.
    static QString chooseModelExportPathUnconfirmed(QWidget* parent);
    // The same dialog with the STL filter preselected, for a device written as STL whatever
    // the export format setting says.
    static QString chooseStlExportPathUnconfirmed(QWidget* parent);
};

} // namespace fendral::ui
