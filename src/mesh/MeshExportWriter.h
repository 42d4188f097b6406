#pragma once

#include <QString>

class vtkPolyData;

namespace fendral::mesh {

// Writes polyData as VTK XML poly data. The target is replaced only once completely
// written, so a failure leaves any earlier file intact. Safe on any thread for a mesh no
// other thread changes meanwhile.
bool writeVtpFile(const QString& path, vtkPolyData* polyData);

// Writes a mesh in the format named by the path's extension (the text after the file name's
// last dot, case-insensitive): ".stl" triangulated binary STL, ".vtp" VTK XML, ".obj"
// triangulated OBJ, anything else PLY (ASCII when "data/exportFormat" is "ply-ascii", else
// binary; point colours kept). A mesh without points is refused except as ".vtp". The target
// is replaced only once completely written, so a failure leaves any earlier file intact.
// Announces nothing (MeshFileStore does). GUI thread.
bool writeMeshByExtension(const QString& path, vtkPolyData* polyData);
// The same with the PLY encoding given instead of read from the settings: safe on any thread
// for a mesh no other thread changes meanwhile.
bool writeMeshByExtension(const QString& path, vtkPolyData* polyData, bool plyAscii);

// A suggested file name marked as training data ("training_file_prefix" before it) while the
// workspace is a training case; unchanged otherwise.
QString trainingFileName(const QString& name);

} // namespace fendral::mesh
