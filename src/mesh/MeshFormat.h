#pragma once

#include <cstdint>
#include <string>

class QFile;

namespace fendral::mesh {

// Mesh file formats the application reads; the codes are stable.
enum MeshFormat : std::int32_t {
    MeshFormatUnknown = 0,
    MeshFormatPly = 1,
    MeshFormatStl = 2,
    MeshFormatObj = 3,
    MeshFormatVtp = 4,
};

// From the file name's last extension, case-insensitive (".ply", ".stl", ".obj", ".vtp");
// anything else, or no extension, is unknown. Pure; the path is UTF-8.
MeshFormat meshFormatFromExtension(const std::string& path);

// From the first 512 bytes and the file size: PLY and XML magic, the exact binary STL size
// test, "solid" with "facet", OBJ line keywords. An unreadable or empty file is unknown.
MeshFormat detectMeshFileFormat(const std::string& path);

// Opens the regular file at path for reading into file; false, with file closed, when there is
// none or it cannot be opened. path is the name's bytes as the file system holds them: UTF-8,
// or a name written in another encoding (Latin-1 from an older system or share), which no
// QString carries back to the same bytes, opened by those bytes.
bool openFileForReading(QFile& file, const std::string& path);

} // namespace fendral::mesh
