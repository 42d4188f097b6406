#pragma once

#include <QString>

#include <string>

class vtkPolyData;

namespace fendral::mesh {

class MeshFileStore;

// File helpers of the session controller that other subsystems use too.

// "data/exportFormat": "ply-ascii", "stl-bin", "obj" or "ply-bin" (the default and the
// answer for any other value).
QString exportFormatSetting();

// "paths/projects" when it names an existing folder; else the documents folder's "Fendral"
// subfolder when it exists, else the documents folder itself (empty without one). Nothing is
// created.
QString projectsDirectory();

// Where the open and save dialogs start: projectsDirectory(), or its nearest existing parent
// when it does not exist, ending in a separator so that a dialog reads it as a folder. A
// dialog given a missing folder without one offers its last name ("Documents") as the file
// name. Empty when there is no documents folder.
QString dialogStartFolder();

// Writes polyData as PLY (ASCII when the export format is "ply-ascii", else binary), with
// its point colours when it has an unsigned-char point array of 3 or 4 components (the
// active scalars first; an unnamed array is named "RGB" or "RGBA"). The file is replaced
// only once completely written. On success emits
// store's fileSaved and returns true; false without a message otherwise.
bool writePlyFile(MeshFileStore* store, const std::string& path, vtkPolyData* polyData);

} // namespace fendral::mesh
