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
#include <string_view>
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

// An array's data as raw bytes, from where it starts to the end of the appended data.
class RawBytes {
public:
    RawBytes(const char* at, const char* end)
        : at_(at)
        , end_(end)
    { }

    bool word(int width, bool bigEndian, std::uint64_t& value)
    {
        if (end_ - at_ < width) {
            return false;
        }
        value = readUnsigned(at_, width, bigEndian);
        at_ += width;
        return true;
    }

    bool holds(std::uint64_t count) const { return count <= static_cast<std::uint64_t>(end_ - at_); }

private:
    const char* at_;
    const char* end_;
};

// An array's data as base64 text, decoded as VTK's reader does: four characters give three
// bytes, less one for each '=' of padding (a header and its data may be encoded apart, each
// padded), and the data ends at the first character that is neither of the alphabet nor
// padding. Counting what is left stops at the count asked for, and every count draws on a
// budget shared by the file's arrays: arrays that all claim the same long text would
// otherwise cost the square of the file.
class Base64Bytes {
public:
    Base64Bytes(const char* at, const char* end, std::uint64_t& budget)
        : at_(at)
        , end_(end)
        , budget_(budget)
    { }

    bool word(int width, bool bigEndian, std::uint64_t& value)
    {
        char bytes[8];
        for (int i = 0; i < width; ++i) {
            if (!next(bytes[i])) {
                return false;
            }
        }
        value = readUnsigned(bytes, width, bigEndian);
        return true;
    }

    bool holds(std::uint64_t count)
    {
        char byte = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!next(byte)) {
                return false;
            }
        }
        return true;
    }

private:
    static int sextet(char c)
    {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    }

    bool next(char& byte)
    {
        while (bitCount_ < 8) {
            if (at_ >= end_ || budget_ == 0) {
                return false;
            }
            --budget_;
            const char c = *at_;
            if (c == '=') {
                // Padding: the bits of the group's last character that make no byte are dropped.
                bits_ = 0;
                bitCount_ = 0;
                ++at_;
                continue;
            }
            const int value = sextet(c);
            if (value < 0) {
                end_ = at_;
                return false;
            }
            bits_ = (bits_ << 6) | static_cast<std::uint32_t>(value);
            bitCount_ += 6;
            ++at_;
        }
        bitCount_ -= 8;
        byte = static_cast<char>((bits_ >> bitCount_) & 0xFFu);
        bits_ &= (1u << bitCount_) - 1u;
        return true;
    }

    const char* at_;
    const char* end_;
    std::uint64_t& budget_;
    std::uint32_t bits_ = 0;
    int bitCount_ = 0;
};

// Whether an array's size word (or, compressed, its block header) and the bytes it promises
// lie within its data; fileSize bounds the counts a header may declare.
template <typename Bytes>
bool arrayFits(Bytes& bytes, int width, bool bigEndian, bool compressed, std::uint64_t fileSize)
{
    std::uint64_t declared = 0;
    if (!compressed) {
        return bytes.word(width, bigEndian, declared) && bytes.holds(declared);
    }
    std::uint64_t blocks = 0;
    std::uint64_t blockSize = 0;
    std::uint64_t lastBlockSize = 0;
    if (!bytes.word(width, bigEndian, blocks) || !bytes.word(width, bigEndian, blockSize) ||
        !bytes.word(width, bigEndian, lastBlockSize) || blocks > fileSize / static_cast<std::uint64_t>(width)) {
        return false;
    }
    std::uint64_t compressedTotal = 0;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        std::uint64_t compressedSize = 0;
        if (!bytes.word(width, bigEndian, compressedSize)) {
            return false;
        }
        const std::uint64_t inflated = block + 1 == blocks && lastBlockSize != 0 ? lastBlockSize : blockSize;
        if (compressedSize > fileSize || inflated > kMaxExpansion * compressedSize + 64) {
            return false;
        }
        compressedTotal += compressedSize;
        if (compressedTotal > fileSize) {
            return false;
        }
    }
    return bytes.holds(compressedTotal);
}

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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
    const qsizetype fileTag = content.indexOf("<VTKFile");
    const qsizetype appended = content.indexOf("<AppendedData");
    // Raw appended data may hold anything; the tags all come before it.
    const qsizetype tagsEnd = appended < 0 ? content.size() : appended;
    if (fileTag < 0 || fileTag > tagsEnd) {
        return true;
    }
    const int width = attribute(content, fileTag, "header_type") == "UInt64" ? 8 : 4;
    const bool bigEndian = attribute(content, fileTag, "byte_order") == "BigEndian";
    const bool compressed = !attribute(content, fileTag, "compressor").isEmpty();
    const auto fileSize = static_cast<std::uint64_t>(size);
    // Each base64 character is counted about once for a well-formed file.
    std::uint64_t budget = 2 * fileSize + 1024;

    const QByteArray encoding = appended < 0 ? QByteArray() : attribute(content, appended, "encoding");
    qsizetype appendedStart = -1;
    if (encoding == "raw" || encoding == "base64") {
        const qsizetype underscore = content.indexOf('_', content.indexOf('>', appended));
        if (underscore < 0) {
            return false;
        }
        appendedStart = underscore + 1;
    }
    // The data ends before the closing tag: raw bytes may happen to spell one, so the last.
    const qsizetype closing = appendedStart < 0 ? -1 : content.lastIndexOf("</AppendedData");
    const char* const end = closing > appendedStart ? data + closing : data + size;
    for (qsizetype at = content.indexOf("<DataArray"); at >= 0 && at < tagsEnd;
         at = content.indexOf("<DataArray", at + 1)) {
        const QByteArray format = attribute(content, at, "format");
        if (format == "binary") {
            const qsizetype tagEnd = content.indexOf('>', at);
            if (tagEnd < 0 || content[tagEnd - 1] == '/') {
                continue;
            }
            qsizetype text = tagEnd + 1;
            while (text < tagsEnd && isXmlSpace(content[text])) {
                ++text;
            }
            qsizetype textEnd = content.indexOf('<', text);
            textEnd = textEnd < 0 || textEnd > tagsEnd ? tagsEnd : textEnd;
            if (text == textEnd) {
                continue; // no data at all: VTK reports the array
            }
            Base64Bytes bytes(data + text, data + textEnd, budget);
            if (!arrayFits(bytes, width, bigEndian, compressed, fileSize)) {
                return false;
            }
        } else if (format == "appended" && appendedStart >= 0) {
            bool ok = false;
            const qulonglong offset = attribute(content, at, "offset").toULongLong(&ok);
            if (!ok || offset > static_cast<std::uint64_t>(end - data - appendedStart)) {
                return false;
            }
            const char* arrayStart = data + appendedStart + offset;
            if (encoding == "raw") {
                RawBytes bytes(arrayStart, end);
                if (!arrayFits(bytes, width, bigEndian, compressed, fileSize)) {
                    return false;
                }
            } else {
                Base64Bytes bytes(arrayStart, end, budget);
                if (!arrayFits(bytes, width, bigEndian, compressed, fileSize)) {
                    return false;
                }
            }
        }
    }
    return true;
}

bool vtpNestingWithin(const char* data, std::size_t size, int deepest)
{
    const std::string_view text(data, size);
    // Where the markup begun at `at` ends (just past `closing`), or npos.
    const auto past = [&text](std::size_t at, std::string_view closing) {
        const std::size_t found = text.find(closing, at);
        return found == std::string_view::npos ? found : found + closing.size();
    };
    int depth = 0;
    std::size_t at = text.find('<');
    while (at != std::string_view::npos && at + 1 < text.size()) {
        const std::string_view rest = text.substr(at + 1);
        if (rest.front() == '?') {
            at = past(at, "?>");
        } else if (rest.substr(0, 3) == "!--") {
            at = past(at, "-->");
        } else if (rest.substr(0, 8) == "![CDATA[") {
            at = past(at, "]]>");
        } else if (rest.front() == '!' || rest.front() == '/') {
            depth -= rest.front() == '/' ? 1 : 0;
            at = past(at, ">");
        } else {
            constexpr std::string_view kAppended = "AppendedData";
            if (rest.substr(0, kAppended.size()) == kAppended &&
                (rest.size() == kAppended.size() || isXmlSpace(rest[kAppended.size()]) ||
                 rest[kAppended.size()] == '>')) {
                return true; // what follows may be raw bytes
            }
            // The start tag ends at the first '>' outside a quoted attribute value.
            char quote = 0;
            std::size_t end = at + 1;
            for (; end < text.size(); ++end) {
                const char c = text[end];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (end >= text.size()) {
                return true; // an unfinished tag: VTK reports it
            }
            if (text[end - 1] != '/' && ++depth > deepest) {
                return false;
            }
            at = end + 1;
        }
        if (at != std::string_view::npos) {
            at = text.find('<', at);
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
        const QByteArray name = attribute(content, at, "Name");
        if (name == "connectivity" || name == "offsets") {
            const QByteArray type = attribute(content, at, "type");
            counts.floatingCellLists = counts.floatingCellLists || type == "Float32" || type == "Float64";
        }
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
