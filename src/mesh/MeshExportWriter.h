#pragma once

#include <QString>

class FileManager;
class QWidget;
class vtkPolyData;

// Writes a mesh in the format named by the path's extension (the text after the file name's
// last dot, case-insensitive): ".stl" triangulated binary STL, ".vtp" through
// FileManager::saveVTP, ".obj" triangulated OBJ, anything else PLY (ASCII when
// "data/exportFormat" is "ply-ascii", else binary; point colours kept). The target is
// replaced only once completely written, so a failure leaves any earlier file intact. Emits
// fileManager's fileSaved on success (when given). GUI thread.
bool saveMeshByExtension(FileManager* fileManager, const QString& path, vtkPolyData* polyData);

// The save-model filters, always in this order.
QString modelExportFilters();
// The filter a save dialog preselects for an export format setting: STL for exactly
// "stl-bin", OBJ for exactly "obj", else PLY.
QString preselectedModelFilter(const QString& exportFormat);
// The path with the extension the selected filter requires appended, unless the path
// already ends with it (compared without regard to case).
QString withFilterExtension(const QString& path, const QString& selectedFilter);

// The save-model file dialog in the projects folder with the filter of "data/exportFormat"
// preselected; the chosen path with the chosen format's extension, empty when cancelled.
// Modal.
QString promptModelExportPath(QWidget* parent);

// A suggested file name marked as training data ("training_file_prefix" before it) while the
// workspace is a training case; unchanged otherwise.
QString trainingFileName(const QString& name);
