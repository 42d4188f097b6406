#include "mesh/MeshFileIntegrity.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPolyData.h>
#include <vtksys/SystemTools.hxx>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

namespace fendral {

namespace {

enum class PlyEncoding { Ascii, BinaryLittleEndian, BinaryBigEndian };

struct PlyProperty {
    bool isList = false;
    int valueSize = 0; // scalar size, or list item size
    int countSize = 0; // list count size
    bool countSigned = false;
};

struct PlyElement {
    std::uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

struct PlyHeader {
    PlyEncoding encoding = PlyEncoding::Ascii;
    std::vector<PlyElement> elements;
    std::size_t bodyOffset = 0;
};

// Size in bytes of a PLY scalar type name, 0 when unknown; sets isSigned.
int plyTypeSize(const std::string& type, bool& isSigned)
{
    struct TypeInfo {
        const char* name;
        int size;
        bool isSigned;
    };
    static const TypeInfo types[] = {
        {"char", 1, true},  {"int8", 1, true},    {"uchar", 1, false},  {"uint8", 1, false},
        {"short", 2, true}, {"int16", 2, true},   {"ushort", 2, false}, {"uint16", 2, false},
        {"int", 4, true},   {"int32", 4, true},   {"uint", 4, false},   {"uint32", 4, false},
        {"float", 4, true}, {"float32", 4, true}, {"double", 8, true},  {"float64", 8, true},
    };
    for (const TypeInfo& info : types) {
        if (type == info.name) {
            isSigned = info.isSigned;
            return info.size;
        }
    }
    return 0;
}

bool parsePlyHeader(const char* data, std::size_t size, PlyHeader& header)
{
    std::size_t position = 0;
    bool sawFormat = false;
    bool first = true;
    while (position < size) {
        const void* found = std::memchr(data + position, '\n', size - position);
        if (!found) {
            return false;
        }
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        std::string line(data + position, end - position);
        position = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (first) {
            if (keyword != "ply") {
                return false;
            }
            first = false;
            continue;
        }
        if (keyword == "format") {
            std::string encoding;
            words >> encoding;
            if (encoding == "ascii") {
                header.encoding = PlyEncoding::Ascii;
            } else if (encoding == "binary_little_endian") {
                header.encoding = PlyEncoding::BinaryLittleEndian;
            } else if (encoding == "binary_big_endian") {
                header.encoding = PlyEncoding::BinaryBigEndian;
            } else {
                return false;
            }
            sawFormat = true;
        } else if (keyword == "element") {
            std::string name;
            long long count = -1;
            words >> name >> count;
            if (words.fail() || count < 0) {
                return false;
            }
            PlyElement element;
            element.count = static_cast<std::uint64_t>(count);
            header.elements.push_back(element);
        } else if (keyword == "property") {
            if (header.elements.empty()) {
                return false;
            }
            std::string type;
            words >> type;
            PlyProperty property;
            bool isSigned = false;
            if (type == "list") {
                std::string countType;
                std::string itemType;
                words >> countType >> itemType;
                property.isList = true;
                property.countSize = plyTypeSize(countType, property.countSigned);
                property.valueSize = plyTypeSize(itemType, isSigned);
                if (property.countSize == 0 || property.valueSize == 0 ||
                    countType.find("float") != std::string::npos || countType == "double") {
                    return false;
                }
            } else {
                property.valueSize = plyTypeSize(type, isSigned);
                if (property.valueSize == 0) {
                    return false;
                }
            }
            header.elements.back().properties.push_back(property);
        } else if (keyword == "end_header") {
            header.bodyOffset = position;
            return sawFormat;
        } else if (keyword != "comment" && keyword != "obj_info" && !keyword.empty()) {
            return false;
        }
    }
    return false;
}

std::uint64_t readListCount(const unsigned char* bytes, const PlyProperty& property, bool bigEndian, bool& valid)
{
    std::uint64_t value = 0;
    for (int i = 0; i < property.countSize; ++i) {
        const int index = bigEndian ? i : property.countSize - 1 - i;
        value = (value << 8) | bytes[index];
    }
    if (property.countSigned && (value >> (8 * property.countSize - 1)) != 0) {
        valid = false;
    }
    return value;
}

bool binaryBodyIsComplete(const char* data, std::size_t size, const PlyHeader& header)
{
    const bool bigEndian = header.encoding == PlyEncoding::BinaryBigEndian;
    std::uint64_t position = header.bodyOffset;
    for (const PlyElement& element : header.elements) {
        bool hasList = false;
        std::uint64_t rowSize = 0;
        for (const PlyProperty& property : element.properties) {
            hasList = hasList || property.isList;
            rowSize += static_cast<std::uint64_t>(property.isList ? property.countSize : property.valueSize);
        }
        // Even a row of empty lists needs rowSize bytes: rejects absurd counts at once.
        if (rowSize > 0 && element.count > (size - position) / rowSize) {
            return false;
        }
        if (!hasList) {
            position += element.count * rowSize;
            continue;
        }
        for (std::uint64_t instance = 0; instance < element.count; ++instance) {
            for (const PlyProperty& property : element.properties) {
                if (!property.isList) {
                    if (size - position < static_cast<std::uint64_t>(property.valueSize)) {
                        return false;
                    }
                    position += static_cast<std::uint64_t>(property.valueSize);
                    continue;
                }
                if (size - position < static_cast<std::uint64_t>(property.countSize)) {
                    return false;
                }
                bool valid = true;
                const std::uint64_t items =
                    readListCount(reinterpret_cast<const unsigned char*>(data + position), property, bigEndian, valid);
                position += static_cast<std::uint64_t>(property.countSize);
                if (!valid || items > (size - position) / static_cast<std::uint64_t>(property.valueSize)) {
                    return false;
                }
                position += items * static_cast<std::uint64_t>(property.valueSize);
            }
        }
    }
    return true;
}

bool asciiBodyIsComplete(const char* data, std::size_t size, const PlyHeader& header)
{
    std::size_t position = header.bodyOffset;
    // (start, length) of each word of the current line; reused to spare allocations.
    std::vector<std::pair<std::size_t, std::size_t>> words;
    for (const PlyElement& element : header.elements) {
        for (std::uint64_t instance = 0; instance < element.count; ++instance) {
            if (position >= size) {
                return false;
            }
            const void* found = std::memchr(data + position, '\n', size - position);
            const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
            words.clear();
            std::size_t i = position;
            while (i < end) {
                while (i < end && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r')) {
                    ++i;
                }
                const std::size_t start = i;
                while (i < end && data[i] != ' ' && data[i] != '\t' && data[i] != '\r') {
                    ++i;
                }
                if (i > start) {
                    words.emplace_back(start, i - start);
                }
            }
            position = end + 1;
            std::size_t next = 0;
            for (const PlyProperty& property : element.properties) {
                if (next >= words.size()) {
                    return false;
                }
                if (!property.isList) {
                    ++next;
                    continue;
                }
                const std::string countText(data + words[next].first, words[next].second);
                char* parsedEnd = nullptr;
                const long long items = std::strtoll(countText.c_str(), &parsedEnd, 10);
                if (parsedEnd == countText.c_str() || *parsedEnd != '\0' || items < 0 ||
                    static_cast<std::uint64_t>(items) > words.size() - next - 1) {
                    return false;
                }
                next += 1 + static_cast<std::size_t>(items);
            }
        }
    }
    return true;
}

} // namespace

bool plyBodyIsComplete(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const qint64 fileSize = file.size();
    if (fileSize <= 0) {
        return false;
    }
    QByteArray contents;
    const char* data = nullptr;
    if (uchar* mapped = file.map(0, fileSize)) {
        data = reinterpret_cast<const char*>(mapped);
    } else {
        contents = file.readAll();
        if (contents.size() != fileSize) {
            return false;
        }
        data = contents.constData();
    }
    const auto size = static_cast<std::size_t>(fileSize);
    PlyHeader header;
    if (!parsePlyHeader(data, size, header)) {
        return false;
    }
    if (header.encoding == PlyEncoding::Ascii) {
        return asciiBodyIsComplete(data, size, header);
    }
    return binaryBodyIsComplete(data, size, header);
}

bool binaryStlCountFitsFile(const std::string& path)
{
    // The same text-or-binary decision as VTK's STL reader.
    if (vtksys::SystemTools::DetectFileType(path.c_str()) != vtksys::SystemTools::FileTypeBinary) {
        return true;
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(84);
    if (head.size() < 84) {
        return false;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(head.constData());
    const std::uint64_t triangles = static_cast<std::uint64_t>(raw[80]) | (static_cast<std::uint64_t>(raw[81]) << 8) |
                                    (static_cast<std::uint64_t>(raw[82]) << 16) |
                                    (static_cast<std::uint64_t>(raw[83]) << 24);
    return 84 + 50 * triangles <= static_cast<std::uint64_t>(file.size());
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

} // namespace fendral
