#pragma once

#include <QString>

class FileManager;
class QWidget;
class vtkPolyData;

// Writes a mesh in the format named by the path's extension (case-insensitive): ".stl"
// triangulated binary STL, ".vtp" through FileManager::saveVTP, ".obj" OBJ, anything else
// PLY (ASCII when "data/exportFormat" is "ply-ascii", else binary; point colours kept).
// The target is replaced only once completely written, so a failure leaves any earlier
// file intact. Emits fileManager's fileSaved on success (when given). GUI thread.
bool saveMeshByExtension(FileManager* fileManager, const QString& path, vtkPolyData* polyData);

// The save-model file dialog with the PLY, STL, OBJ and VTP filters, the one matching
// "data/exportFormat" first. Empty when cancelled. Modal.
QString promptModelExportPath(QWidget* parent);
