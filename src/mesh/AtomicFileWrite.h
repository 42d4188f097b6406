#pragma once

#include <QString>

#include <functional>
#include <string>

namespace fendral::mesh {

// Writes a file so that a failure never damages the file already at path: the writer
// fills a private temporary file (UTF-8 path given to it, ending in temporarySuffix), whose
// bytes then replace path in one rename (QSaveFile). Returns false when the writer reports
// failure, leaves no file, or the file cannot be replaced; path is then left as it was.
// Costs one extra copy of the bytes. Safe on any thread.
//
// The suffix matters: VTK's PLY writer appends ".ply" to any other file name.
bool writeFileAtomically(const QString& path, const QString& temporarySuffix,
                         const std::function<bool(const std::string& temporaryPath)>& writer);

} // namespace fendral::mesh
