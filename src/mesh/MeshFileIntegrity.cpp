#include "mesh/MeshFileIntegrity.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

namespace fendral::mesh {

namespace {

// The most a block can grow when inflated: zlib stays near 1032, LZ4 near 255; LZMA on
// uniform data goes further, so this leaves room.
constexpr std::uint64_t kMaxExpansion = 1u << 14;

// The value of name="..." in the tag starting at tagStart, empty when absent.
QByteArray attribute(const QByteArray& text, qsizetype tagStart, const char* name)
{
    const qsizetype tagEnd = text.indexOf('>', tagStart);
    const QByteArray key = QByteArray(" ") + name + "=\"";
    const qsizetype at = text.indexOf(key, tagStart);
    if (at < 0 || (tagEnd >= 0 && at > tagEnd)) {
        return {};
    }
    const qsizetype valueStart = at + key.size();
    const qsizetype valueEnd = text.indexOf('"', valueStart);
    return valueEnd < 0 ? QByteArray() : text.mid(valueStart, valueEnd - valueStart);
}

std::uint64_t readUnsigned(const char* bytes, int width, bool bigEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int index = bigEndian ? i : width - 1 - i;
        value = (value << 8) | static_cast<unsigned char>(bytes[index]);
    }
    return value;
}

bool appendedArrayFits(const QByteArray& content, std::uint64_t position, int width, bool bigEndian, bool compressed)
{
    const auto size = static_cast<std::uint64_t>(content.size());
    auto fits = [size](std::uint64_t at, std::uint64_t count) { return at <= size && count <= size - at; };
    const char* data = content.constData();
    if (!compressed) {
        if (!fits(position, static_cast<std::uint64_t>(width))) {
            return false;
        }
        const std::uint64_t bytes = readUnsigned(data + position, width, bigEndian);
        return fits(position + static_cast<std::uint64_t>(width), bytes);
    }
    if (!fits(position, 3u * static_cast<std::uint64_t>(width))) {
        return false;
    }
    const std::uint64_t blocks = readUnsigned(data + position, width, bigEndian);
    const std::uint64_t blockSize = readUnsigned(data + position + width, width, bigEndian);
    const std::uint64_t lastBlockSize = readUnsigned(data + position + 2 * width, width, bigEndian);
    const std::uint64_t sizesAt = position + 3u * static_cast<std::uint64_t>(width);
    if (blocks > size / static_cast<std::uint64_t>(width) || !fits(sizesAt, blocks * width)) {
        return false;
    }
    std::uint64_t compressedTotal = 0;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        const std::uint64_t compressedSize = readUnsigned(data + sizesAt + block * width, width, bigEndian);
        const std::uint64_t inflated = block + 1 == blocks && lastBlockSize != 0 ? lastBlockSize : blockSize;
        if (compressedSize > size || inflated > kMaxExpansion * compressedSize + 64) {
            return false;
        }
        compressedTotal += compressedSize;
        if (compressedTotal > size) {
            return false;
        }
    }
    return fits(sizesAt + blocks * width, compressedTotal);
}

} // namespace

bool vtpDeclaredSizesFitFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray content = file.readAll();
    return vtpDeclaredSizesFit(content.constData(), static_cast<std::size_t>(content.size()));
}

bool vtpDeclaredSizesFit(const char* data, std::size_t size)
{
    const QByteArray content = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
    const qsizetype appended = content.indexOf("<AppendedData");
    if (appended < 0 || attribute(content, appended, "encoding") != "raw") {
        return true;
    }
    const qsizetype underscore = content.indexOf('_', content.indexOf('>', appended));
    if (underscore < 0) {
        return false;
    }
    const auto start = static_cast<std::uint64_t>(underscore) + 1;
    const qsizetype fileTag = content.indexOf("<VTKFile");
    if (fileTag < 0 || fileTag > appended) {
        return true;
    }
    const int width = attribute(content, fileTag, "header_type") == "UInt64" ? 8 : 4;
    const bool bigEndian = attribute(content, fileTag, "byte_order") == "BigEndian";
    const bool compressed = !attribute(content, fileTag, "compressor").isEmpty();
    for (qsizetype at = content.indexOf("<DataArray"); at >= 0 && at < appended;
         at = content.indexOf("<DataArray", at + 1)) {
        if (attribute(content, at, "format") != "appended") {
            continue;
        }
        bool ok = false;
        const qulonglong offset = attribute(content, at, "offset").toULongLong(&ok);
        if (!ok || !appendedArrayFits(content, start + offset, width, bigEndian, compressed)) {
            return false;
        }
    }
    return true;
}

VtpDeclaredCounts vtpDeclaredCounts(const char* data, std::size_t size)
{
    const QByteArray content = QByteArray::fromRawData(data, static_cast<qsizetype>(size));
    // Raw appended data may hold anything; the tags all come before it.
    const qsizetype appended = content.indexOf("<AppendedData");
    const qsizetype end = appended < 0 ? content.size() : appended;
    const auto count = [&](qsizetype at, const char* name) {
        bool ok = false;
        const qulonglong value = attribute(content, at, name).toULongLong(&ok);
        return ok ? static_cast<std::uint64_t>(value) : std::uint64_t{0};
    };
    const auto saturatingAdd = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    VtpDeclaredCounts counts;
    for (qsizetype at = content.indexOf("<Piece"); at >= 0 && at < end; at = content.indexOf("<Piece", at + 1)) {
        counts.points = saturatingAdd(counts.points, count(at, "NumberOfPoints"));
        for (const char* cells : {"NumberOfVerts", "NumberOfLines", "NumberOfStrips", "NumberOfPolys"})
            counts.cells = saturatingAdd(counts.cells, count(at, cells));
    }
    for (qsizetype at = content.indexOf("<DataArray"); at >= 0 && at < end;
         at = content.indexOf("<DataArray", at + 1)) {
        const QByteArray declared = attribute(content, at, "NumberOfComponents");
        if (declared.isNull()) {
            continue;
        }
        // A count VTK cannot read as a positive number (blank, a tab, a word) leaves its reader
        // working on an array of no width, which never ends: such an array counts as too wide.
        bool ok = false;
        const qulonglong value = declared.trimmed().toULongLong(&ok);
        counts.components =
            std::max(counts.components, ok && value > 0 ? static_cast<std::uint64_t>(value) : UINT64_MAX);
    }
    return counts;
}

bool vtpHeadCanBeRead(const char* head, std::size_t headSize)
{
    const QByteArray content = QByteArray::fromRawData(head, static_cast<qsizetype>(headSize));
    qsizetype first = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (first < content.size() && std::isspace(static_cast<unsigned char>(content[first]))) {
        ++first;
    }
    if (first >= content.size() || content[first] != '<') {
        return false;
    }
    const qsizetype fileTag = content.indexOf("<VTKFile", first);
    if (fileTag < 0 || attribute(content, fileTag, "type") != "PolyData") {
        return false;
    }
    // XML text holds no NUL byte: one may only come in raw appended data, after the '_'
    // that follows its <AppendedData> tag.
    const qsizetype nul = content.indexOf('\0', fileTag);
    if (nul < 0) {
        return true;
    }
    const qsizetype appended = content.lastIndexOf("<AppendedData", nul);
    const qsizetype tagEnd = appended < 0 ? -1 : content.indexOf('>', appended);
    const qsizetype marker = tagEnd < 0 ? -1 : content.indexOf('_', tagEnd);
    return appended > fileTag && marker >= 0 && marker < nul;
}

namespace {

template <typename Offset>
bool offsetsAreValid(const Offset* offsets, vtkIdType count, vtkIdType connectivitySize, vtkIdType leastCorners)
{
    if (count == 0) {
        return connectivitySize == 0;
    }
    if (offsets[0] != 0 || offsets[count - 1] != connectivitySize) {
        return false;
    }
    for (vtkIdType i = 1; i < count; ++i) {
        if (offsets[i] - offsets[i - 1] < leastCorners) {
            return false;
        }
    }
    return true;
}

} // namespace

bool cellSizesAreValid(vtkPolyData* polyData)
{
    if (!polyData) {
        return false;
    }
    const std::pair<vtkCellArray*, vtkIdType> kinds[] = {
        {polyData->GetVerts(), 1}, {polyData->GetLines(), 2}, {polyData->GetPolys(), 3}, {polyData->GetStrips(), 3}};
    for (const auto& [cells, leastCorners] : kinds) {
        if (!cells) {
            continue;
        }
        const vtkIdType connectivitySize = cells->GetNumberOfConnectivityIds();
        const bool valid =
            cells->IsStorage64Bit()
                ? offsetsAreValid(cells->GetOffsetsArray64()->GetPointer(0),
                                  cells->GetOffsetsArray64()->GetNumberOfValues(), connectivitySize, leastCorners)
                : offsetsAreValid(cells->GetOffsetsArray32()->GetPointer(0),
                                  cells->GetOffsetsArray32()->GetNumberOfValues(), connectivitySize, leastCorners);
        if (!valid) {
            return false;
        }
    }
    return true;
}

bool cellsReferenceExistingPoints(vtkPolyData* polyData)
{
    if (!polyData) {
        return false;
    }
    const vtkIdType pointCount = polyData->GetNumberOfPoints();
    for (vtkCellArray* cells :
         {polyData->GetVerts(), polyData->GetLines(), polyData->GetPolys(), polyData->GetStrips()}) {
        if (!cells || cells->GetNumberOfConnectivityIds() == 0) {
            continue;
        }
        double range[2];
        cells->GetConnectivityArray()->GetRange(range, 0);
        if (range[0] < 0 || range[1] >= static_cast<double>(pointCount)) {
            return false;
        }
    }
    return true;
}

} // namespace fendral::mesh
