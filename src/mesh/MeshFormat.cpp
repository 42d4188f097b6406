/*
 * Tells which mesh format a file holds, from its name alone or from its content, and opens files
 * whose names may not be valid UTF-8. The content check reads the head through openFileForReading,
 * skips a byte order mark and white space, lowercases the rest and runs its tests in turn. The
 * first test that matches decides, so their order is part of the result.
 */
#include "mesh/MeshFormat.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QString>

#include <cctype>
#include <cstring>

namespace fendral::mesh {

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool lineStartsWithObjKeyword(const std::string& line)
{
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '\r')) {
        ++start;
    }
    static const char* const keywords[] = {"v", "vt", "vn", "f", "g", "o", "mtllib", "usemtl"};
    for (const char* keyword : keywords) {
        const std::size_t length = std::strlen(keyword);
        // The space after the keyword keeps "v" from matching "vn 0 0 1", which "vn" then matches
        // itself. A keyword that ends the line does not count.
        if (line.compare(start, length, keyword) == 0 && start + length < line.size() && line[start + length] == ' ') {
            return true;
        }
    }
    return false;
}

} // namespace

MeshFormat meshFormatFromExtension(const std::string& path)
{
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension:
    // "scans.v2/head" is unknown.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return MeshFormatUnknown;
    }
    std::string extension = name.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == ".ply") {
        return MeshFormatPly;
    }
    if (extension == ".stl") {
        return MeshFormatStl;
    }
    if (extension == ".obj") {
        return MeshFormatObj;
    }
    if (extension == ".vtp") {
        return MeshFormatVtp;
    }
    return MeshFormatUnknown;
}

bool openFileForReading(QFile& file, const std::string& path)
{
    const QString name = QString::fromStdString(path);
    // Bytes that are not valid UTF-8 do not survive the trip through QString, so such a name
    // compares unequal and is opened by its raw bytes below.
    if (QFile::encodeName(name).toStdString() == path) {
        file.setFileName(name);
        return QFileInfo(name).isFile() && file.open(QIODevice::ReadOnly);
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    struct stat status {};
    // The check runs on the open descriptor, so it is about the very file that will be read. Once
    // QFile has opened it, QFile closes the descriptor; until then it has to be closed here.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

MeshFormat detectMeshFileFormat(const std::string& path)
{
    QFile file;
    if (!openFileForReading(file, path)) {
        return MeshFormatUnknown;
    }
    const QByteArray head = file.read(512);
    const qint64 fileSize = file.size();
    if (head.isEmpty()) {
        return MeshFormatUnknown;
    }

    std::size_t first = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (first < static_cast<std::size_t>(head.size()) &&
           std::isspace(static_cast<unsigned char>(head[static_cast<int>(first)]))) {
        ++first;
    }
    std::string header(head.constData() + first, static_cast<std::size_t>(head.size()) - first);
    for (char& c : header) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }

    if (startsWith(header, "ply")) {
        return MeshFormatPly;
    }
    if (startsWith(header, "<?xml")) {
        return MeshFormatVtp;
    }
    if (header.size() > 7 && header.find("<vtkfile") != std::string::npos) {
        return MeshFormatVtp;
    }
    // A binary STL has 80 header bytes, a little-endian 32-bit triangle count and 50 bytes per
    // triangle: 12 triangles make 84 + 600 = 684 bytes. This comes before the "solid" test because
    // a binary header may begin with that word too. The 64-bit product cannot overflow.
    if (fileSize >= 84 && head.size() >= 84) {
        const auto* raw = reinterpret_cast<const unsigned char*>(head.constData());
        const std::uint64_t triangles =
            static_cast<std::uint64_t>(raw[80]) | (static_cast<std::uint64_t>(raw[81]) << 8) |
            (static_cast<std::uint64_t>(raw[82]) << 16) | (static_cast<std::uint64_t>(raw[83]) << 24);
        if (static_cast<std::uint64_t>(fileSize) == 84 + 50 * triangles) {
            return MeshFormatStl;
        }
    }
    if (startsWith(header, "solid") && header.find("facet") != std::string::npos) {
        return MeshFormatStl;
    }
    std::size_t lineStart = 0;
    // After a closing line feed lineStart equals header.size(); substr then gives an empty line
    // and the loop ends.
    while (lineStart <= header.size()) {
        const std::size_t lineEnd = header.find('\n', lineStart);
        const std::string line =
            header.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        if (lineStartsWithObjKeyword(line)) {
            return MeshFormatObj;
        }
        if (lineEnd == std::string::npos) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    return MeshFormatUnknown;
}

} // namespace fendral::mesh
