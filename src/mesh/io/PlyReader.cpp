/*
 * Reads a PLY file in steps: the header text becomes a list of elements and properties, the vertex
 * and face elements are found among them, and the body is read element by element, in header
 * order, into one mesh. A size test stands between header and body, because the builder allocates
 * from the declared counts. ASCII and binary bodies have their own element readers, which fill the
 * same MeshBuilder and return null or the key of a refusal. The head checks run the same header
 * steps on the first bytes of a file.
 */
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace fendral::mesh {

namespace {

using namespace reader;

// The byte order of the file; whether bytes are swapped depends on the host as well, see
// readPlyMesh.
enum class Encoding { Ascii, BinaryLittleEndian, BinaryBigEndian };

// The value types of PLY. A header may give each by either of two names, see scalarTypeNamed.
enum class ScalarType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

// Where a vertex property's value goes.
enum class Slot { None, X, Y, Z, NormalX, NormalY, NormalZ, Red, Green, Blue, Alpha, U, V };

// One property line of the header. countType has a meaning only for a list. slot is set only for
// scalar vertex properties; elsewhere it stays None, which makes the body readers pass over the
// value.
struct Property {
    std::string name;
    bool isList = false;
    ScalarType type = ScalarType::Float32; // the value, or each list item
    ScalarType countType = ScalarType::UInt8;
    Slot slot = Slot::None;
};

// One kind of record: count instances follow one another in the body, each with its properties in
// the order of the header lines, so that order must be kept.
struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

// vertices and faces point into elements, and the body readers compare these addresses to know
// which element they are at. So after findGeometry no element may be added, and a copy of the
// Header would still point into the first one.
struct Header {
    Encoding encoding = Encoding::Ascii;
    std::vector<Element> elements;
    // Counted from the first byte after a byte order mark, like data and size in the readers.
    std::size_t bodyOffset = 0;
    const Element* vertices = nullptr;
    const Element* faces = nullptr;
    // An index into the properties of faces, without meaning while faces is null.
    std::size_t faceListIndex = 0;
};

// The match is exact, capitals included; for an unknown name type keeps its old value.
bool scalarTypeNamed(const std::string& name, ScalarType& type)
{
    static const struct {
        const char* name;
        ScalarType type;
    } names[] = {
        {"char", ScalarType::Int8},       {"int8", ScalarType::Int8},       {"uchar", ScalarType::UInt8},
        {"uint8", ScalarType::UInt8},     {"short", ScalarType::Int16},     {"int16", ScalarType::Int16},
        {"ushort", ScalarType::UInt16},   {"uint16", ScalarType::UInt16},   {"int", ScalarType::Int32},
        {"int32", ScalarType::Int32},     {"uint", ScalarType::UInt32},     {"uint32", ScalarType::UInt32},
        {"float", ScalarType::Float32},   {"float32", ScalarType::Float32}, {"double", ScalarType::Float64},
        {"float64", ScalarType::Float64},
    };
    for (const auto& entry : names) {
        if (name == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

// The bytes a value takes in a binary body. Values are packed without padding, so a row is the
// plain sum of these.
std::size_t sizeOf(ScalarType type)
{
    switch (type) {
    case ScalarType::Int8:
    case ScalarType::UInt8:
        return 1;
    case ScalarType::Int16:
    case ScalarType::UInt16:
        return 2;
    case ScalarType::Int32:
    case ScalarType::UInt32:
    case ScalarType::Float32:
        return 4;
    case ScalarType::Float64:
        return 8;
    }
    return 8;
}

bool isInteger(ScalarType type)
{
    return type != ScalarType::Float32 && type != ScalarType::Float64;
}

// The words of one header line; false when the header ends before end_header.
bool nextHeaderLine(const char* data, std::size_t size, std::size_t& position, std::vector<std::string>& words)
{
    std::size_t lineEnd = position;
    while (lineEnd < size && !isLineEnd(data[lineEnd])) {
        ++lineEnd;
    }
    // A line counts only with its line end, so that a word cut off by the end of the data is not
    // taken for a whole one. position then stays where it was.
    if (lineEnd >= size) {
        return false;
    }
    words.clear();
    TextCursor cursor(data + position, data + lineEnd);
    const char* begin = nullptr;
    const char* end = nullptr;
    while (cursor.nextTokenOnLine(begin, end)) {
        words.emplace_back(begin, end);
    }
    // CR LF is one line end, so that a binary body starts after both.
    position = lineEnd + (data[lineEnd] == '\r' && lineEnd + 1 < size && data[lineEnd + 1] == '\n' ? 2 : 1);
    return true;
}

// Some slots have two names: a file with both red and diffuse_red fills Red twice, which
// assignVertexSlots takes as a repeated group and drops.
Slot vertexSlot(const std::string& name)
{
    static const struct {
        const char* name;
        Slot slot;
    } vertexSlots[] = {
        {"x", Slot::X},
        {"y", Slot::Y},
        {"z", Slot::Z},
        {"nx", Slot::NormalX},
        {"ny", Slot::NormalY},
        {"nz", Slot::NormalZ},
        {"red", Slot::Red},
        {"green", Slot::Green},
        {"blue", Slot::Blue},
        {"alpha", Slot::Alpha},
        {"diffuse_red", Slot::Red},
        {"diffuse_green", Slot::Green},
        {"diffuse_blue", Slot::Blue},
        {"u", Slot::U},
        {"v", Slot::V},
        {"texture_u", Slot::U},
        {"texture_v", Slot::V},
    };
    for (const auto& entry : vertexSlots) {
        if (name == entry.name) {
            return entry.slot;
        }
    }
    return Slot::None;
}

// Routes the vertex properties to their slots; false when x, y or z is missing, repeated or
// a list. Attribute groups that are incomplete or repeated are skipped.
bool assignVertexSlots(Element& vertices, bool& normals, int& colourComponents, bool& textures)
{
    // One counter for each Slot value, None included, so the size must grow with the enum. Names
    // without a slot add up under None.
    int seen[13] = {};
    for (Property& property : vertices.properties) {
        if (property.isList) {
            continue;
        }
        property.slot = vertexSlot(property.name);
        ++seen[static_cast<int>(property.slot)];
    }
    auto once = [&seen](Slot slot) { return seen[static_cast<int>(slot)] == 1; };
    if (!once(Slot::X) || !once(Slot::Y) || !once(Slot::Z)) {
        return false;
    }
    for (const Property& property : vertices.properties) {
        if (property.isList && (property.name == "x" || property.name == "y" || property.name == "z")) {
            return false;
        }
    }
    normals = once(Slot::NormalX) && once(Slot::NormalY) && once(Slot::NormalZ);
    // Red, green and blue decide whether there is colour at all; alpha only raises the components
    // from 3 to 4, and alpha without the three gives 0.
    colourComponents = once(Slot::Red) && once(Slot::Green) && once(Slot::Blue) ? (once(Slot::Alpha) ? 4 : 3) : 0;
    textures = once(Slot::U) && once(Slot::V);
    // Properties of a dropped group go back to None. With nx and ny but no nz, for example, the
    // builder leaves normals empty, and a slot left at NormalX would make setVertexValue write
    // outside the array.
    for (Property& property : vertices.properties) {
        const Slot slot = property.slot;
        const bool unused = (!normals && (slot == Slot::NormalX || slot == Slot::NormalY || slot == Slot::NormalZ)) ||
                            (colourComponents == 0 &&
                             (slot == Slot::Red || slot == Slot::Green || slot == Slot::Blue || slot == Slot::Alpha)) ||
                            (colourComponents == 3 && slot == Slot::Alpha) ||
                            (!textures && (slot == Slot::U || slot == Slot::V));
        if (unused) {
            property.slot = Slot::None;
        }
    }
    return true;
}

// ranOut (may be null) tells a header that is well formed so far but does not end within size.
bool parseHeader(const char* data, std::size_t size, Header& header, bool* ranOut = nullptr)
{
    // No header is longer: a file whose first bytes are not one is refused from its head.
    size = std::min(size, kLongestPlyHeaderBytes);
    std::size_t position = 0;
    std::vector<std::string> words;
    // The first line must be the single word ply. A failure here leaves ranOut as it was, so a
    // file of another kind does not ask for a longer head.
    if (!nextHeaderLine(data, size, position, words) || words.size() != 1 || words[0] != "ply") {
        return false;
    }
    bool sawFormat = false;
    // The property names of the current element: a header of many thousand properties is
    // checked for a repeated name in time linear in their number.
    std::unordered_set<std::string> propertyNames;
    while (nextHeaderLine(data, size, position, words)) {
        if (words.empty() || words[0] == "comment" || words[0] == "obj_info") {
            continue;
        }
        const std::string& keyword = words[0];
        if (keyword == "format") {
            // The format line must come once and before the first element; end_header in turn
            // refuses a header without it.
            if (sawFormat || !header.elements.empty() || words.size() != 3) {
                return false;
            }
            if (words[1] == "ascii") {
                header.encoding = Encoding::Ascii;
            } else if (words[1] == "binary_little_endian") {
                header.encoding = Encoding::BinaryLittleEndian;
            } else if (words[1] == "binary_big_endian") {
                header.encoding = Encoding::BinaryBigEndian;
            } else {
                return false;
            }
            sawFormat = true;
        } else if (keyword == "element") {
            std::int64_t count = -1;
            // A negative count has to be refused before the cast to unsigned, which would turn -1
            // into 18446744073709551615 instances.
            if (words.size() != 3 || !parseInteger(words[2].data(), words[2].data() + words[2].size(), count) ||
                count < 0) {
                return false;
            }
            Element element;
            element.name = words[1];
            element.count = static_cast<std::uint64_t>(count);
            header.elements.push_back(std::move(element));
            // Names must differ only within one element, so the next element may use the same ones
            // again.
            propertyNames.clear();
        } else if (keyword == "property") {
            if (header.elements.empty()) {
                return false;
            }
            Property property;
            // "property list uchar int vertex_indices" has five words, with the count type, item
            // type and name at 2, 3 and 4; "property float x" has three.
            if (words.size() == 5 && words[1] == "list") {
                property.isList = true;
                if (!scalarTypeNamed(words[2], property.countType) || !isInteger(property.countType) ||
                    !scalarTypeNamed(words[3], property.type)) {
                    return false;
                }
                property.name = words[4];
            } else if (words.size() == 3 && scalarTypeNamed(words[1], property.type)) {
                property.name = words[2];
            } else {
                return false;
            }
            // The name goes into the set as a copy, and before property is moved into the element
            // below.
            if (!propertyNames.insert(property.name).second) {
                return false;
            }
            header.elements.back().properties.push_back(std::move(property));
        } else if (keyword == "end_header") {
            if (words.size() != 1 || !sawFormat) {
                return false;
            }
            // position already lies past the line end of end_header, at the first byte of the
            // body.
            header.bodyOffset = position;
            return true;
        } else {
            return false;
        }
    }
    // Malformed lines have returned false above, so the loop comes to its end only for want of a
    // complete line.
    if (ranOut) {
        *ranOut = true;
    }
    return false;
}

// The vertex and face elements, each at most once; the face list of integers.
bool findGeometry(Header& header, bool& normals, int& colourComponents, bool& textures)
{
    for (Element& element : header.elements) {
        if (element.name == "vertex") {
            if (header.vertices || !assignVertexSlots(element, normals, colourComponents, textures)) {
                return false;
            }
            header.vertices = &element;
        } else if (element.name == "face") {
            if (header.faces) {
                return false;
            }
            header.faces = &element;
            bool found = false;
            for (std::size_t i = 0; i < element.properties.size(); ++i) {
                const Property& property = element.properties[i];
                if (property.name == "vertex_indices" || property.name == "vertex_index") {
                    // Both names stand for the corner list, so a face element that has the two of
                    // them is refused rather than one being picked.
                    if (found || !property.isList || !isInteger(property.type)) {
                        return false;
                    }
                    found = true;
                    header.faceListIndex = i;
                }
            }
            if (!found) {
                return false;
            }
        }
    }
    // Only the vertex element is required here. Without a face element faces stays null, which no
    // element's address equals, and no polygon is added to the mesh.
    return header.vertices != nullptr;
}

// The least number of body bytes an element's instances can take: binary rows of scalars and
// list counts (face lists with their three corners), ASCII two characters per value.
bool bodyCanHoldElements(const Header& header, std::uint64_t bodySize)
{
    // Worked example in binary: a vertex of three floats takes 12 bytes and a face of a uchar
    // count and three int indices 13, so 100 vertices and 50 faces need at least 1200 + 650 = 1850
    // bytes.
    std::uint64_t needed = 0;
    for (const Element& element : header.elements) {
        std::uint64_t row = 0;
        for (std::size_t i = 0; i < element.properties.size(); ++i) {
            const Property& property = element.properties[i];
            const bool faceList = &element == header.faces && i == header.faceListIndex;
            if (header.encoding == Encoding::Ascii) {
                // A value takes at least one character and a separator. A face has a count and
                // three indices, four values and so 8 characters.
                row += faceList ? 8 : 2;
            } else if (property.isList) {
                // Of a list that is not the corner list only the count is certain to be there,
                // since the list may be empty.
                row += sizeOf(property.countType) + (faceList ? 3 * sizeOf(property.type) : 0);
            } else {
                row += sizeOf(property.type);
            }
        }
        // An element without properties takes no bytes, and its row of 0 would be the divisor
        // below.
        if (row == 0) {
            continue;
        }
        // Dividing first keeps count * row from wrapping for a huge declared count. The extra 1 is
        // for ASCII, where the last value needs no separator: "0 0 0" has 5 characters, while
        // three values are reckoned at 6.
        if (element.count > (bodySize + 1) / row) {
            return false;
        }
        needed += element.count * row;
        if (needed > bodySize + 1) {
            return false;
        }
    }
    return true;
}

// Builds the value from single bytes, since values in the body need not be aligned for T. With
// swap the bytes are reversed: 00 00 01 00 from a big endian file becomes 00 01 00 00, which is
// 256 on a little endian host.
template <typename T> T load(const unsigned char* bytes, bool swap)
{
    unsigned char copy[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        copy[i] = swap ? bytes[sizeof(T) - 1 - i] : bytes[i];
    }
    T value;
    std::memcpy(&value, copy, sizeof(T));
    return value;
}

// The value of a scalar in the body; integers only for integer types (the header check
// keeps float types out of list counts and face indices, -1 marks them anyway).
template <typename Value> Value loadAs(ScalarType type, const unsigned char* bytes, bool swap)
{
    switch (type) {
    case ScalarType::Int8:
        return load<std::int8_t>(bytes, swap);
    case ScalarType::UInt8:
        return load<std::uint8_t>(bytes, swap);
    case ScalarType::Int16:
        return load<std::int16_t>(bytes, swap);
    case ScalarType::UInt16:
        return load<std::uint16_t>(bytes, swap);
    case ScalarType::Int32:
        return load<std::int32_t>(bytes, swap);
    case ScalarType::UInt32:
        return load<std::uint32_t>(bytes, swap);
    case ScalarType::Float32:
    case ScalarType::Float64:
        break;
    }
    if constexpr (std::is_floating_point_v<Value>) {
        return type == ScalarType::Float32 ? load<float>(bytes, swap) : load<double>(bytes, swap);
    } else {
        // Both uses of the integer form refuse a negative number: as a list count in
        // readBinaryElement and as a corner in addCorner.
        return -1;
    }
}

// As a colour channel: the value's integer part, wrapped to 0-255.
std::uint8_t toColour(double value)
{
    // The negated form also catches a NaN, for which both comparisons are false. Casting a NaN or
    // a number outside the int32 range would be undefined.
    if (!(value > -2147483648.0 && value < 2147483648.0)) {
        return 0;
    }
    // 300.7 becomes 300 and then 300 - 256 = 44; -1 becomes 255.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(value));
}

// Collects one mesh while the body is read, wherever its elements come.
class MeshBuilder {
public:
    // header.vertices must be set, and bodyCanHoldElements must have passed, because the arrays
    // get their full size from the declared counts before a byte of the body is read. Attribute
    // arrays that are not wanted stay empty.
    MeshBuilder(const Header& header, bool normals, int colourComponents, bool textures)
        : vertexCount_(header.vertices->count)
    {
        mesh_.points.resize(3 * vertexCount_);
        if (normals) {
            mesh_.normals.resize(3 * vertexCount_);
        }
        mesh_.colourComponents = colourComponents;
        mesh_.colours.resize(static_cast<std::size_t>(colourComponents) * vertexCount_);
        if (textures) {
            mesh_.textureCoordinates.resize(2 * vertexCount_);
        }
        if (header.faces) {
            // One more than the faces, for the leading 0. The corners are reckoned as triangles;
            // larger polygons only make connectivity grow.
            mesh_.polygonOffsets.reserve(header.faces->count + 1);
            mesh_.connectivity.reserve(3 * header.faces->count);
        }
    }

    // The place within a tuple is the slot's distance from the first slot of its group, so each
    // group must keep its order in Slot. Z of vertex 2 goes to 3 * 2 + 3 - 1 = 8. The slot must
    // belong to an array sized by the constructor, which assignVertexSlots ensures by resetting
    // the others to None.
    void setVertexValue(std::size_t vertex, Slot slot, double value)
    {
        switch (slot) {
        case Slot::None:
            break;
        case Slot::X:
        case Slot::Y:
        case Slot::Z:
            mesh_.points[3 * vertex + static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::X)] =
                toCoordinate(value);
            break;
        case Slot::NormalX:
        case Slot::NormalY:
        case Slot::NormalZ:
            mesh_.normals[3 * vertex + static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::NormalX)] =
                static_cast<float>(toCoordinate(value));
            break;
        case Slot::Red:
        case Slot::Green:
        case Slot::Blue:
        case Slot::Alpha:
            // The tuple is 3 or 4 wide: with 4 components, Blue of vertex 1 goes to 4 * 1 + 9 - 7
            // = 6.
            mesh_.colours[static_cast<std::size_t>(mesh_.colourComponents) * vertex + static_cast<std::size_t>(slot) -
                          static_cast<std::size_t>(Slot::Red)] = toColour(value);
            break;
        case Slot::U:
        case Slot::V:
            mesh_.textureCoordinates[2 * vertex + static_cast<std::size_t>(slot) - static_cast<std::size_t>(Slot::U)] =
                toCoordinate(value);
            break;
        }
    }

    // Compares with the declared vertex count and not with the vertices read so far, so that a
    // face element may stand before the vertex element.
    bool addCorner(std::int64_t index)
    {
        if (index < 0 || static_cast<std::uint64_t>(index) >= vertexCount_) {
            return false;
        }
        mesh_.connectivity.push_back(index);
        return true;
    }

    // Makes one polygon of the corners added since the last call. With fewer than three it returns
    // false and adds no offset; the corners stay in connectivity, so the caller must then give up
    // the mesh.
    bool closePolygon()
    {
        if (static_cast<std::int64_t>(mesh_.connectivity.size()) - mesh_.polygonOffsets.back() < 3) {
            return false;
        }
        mesh_.polygonOffsets.push_back(static_cast<std::int64_t>(mesh_.connectivity.size()));
        return true;
    }

    // Positions of vertices [first, first + count) from rows of three floats in the host's order.
    void setPositionRows(std::size_t first, const unsigned char* rows, std::size_t count)
    {
        // 12 is the size of three 4-byte floats. Nothing is checked here: the caller must keep
        // first + count within the vertex count and the rows within the body.
        std::memcpy(mesh_.points.data() + 3 * first, rows, 12 * count);
    }

    // Moves the mesh out, so it is to be called once, after the last element has been read.
    RawMesh take() { return std::move(mesh_); }

private:
    std::uint64_t vertexCount_;
    RawMesh mesh_;
};

// A read position in a binary body. take moves on without a check, so has must first confirm the
// same number of bytes. That also keeps position_ from passing size_, which the subtraction in has
// relies on; comparing with the rest of the data, not adding to the position, avoids an overflow
// for a huge count.
class BinaryBody {
public:
    BinaryBody(const char* data, std::size_t size, std::size_t offset, bool swap)
        : bytes_(reinterpret_cast<const unsigned char*>(data))
        , size_(size)
        , position_(offset)
        , swap_(swap)
    { }

    bool has(std::uint64_t count) const { return count <= size_ - position_; }
    // Counted from the start of data and not of the body, so that divided by the whole size it
    // gives the fraction done.
    std::size_t position() const { return position_; }

    const unsigned char* take(std::size_t count)
    {
        const unsigned char* at = bytes_ + position_;
        position_ += count;
        return at;
    }

    bool swap() const { return swap_; }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_;
    bool swap_;
};

// The layouts nearly every scanner writes, read without looking up each value's type: vertices
// of exactly x, y and z as floats, faces of one list of uchar counts and int or uint indices.
bool arePositionFloats(const Element& element)
{
    // The order counts as much as the types, because readPositionRows copies whole rows: a file
    // with x, z, y would get its axes mixed up. A fourth property would make the rows longer than
    // 12 bytes.
    const Slot order[3] = {Slot::X, Slot::Y, Slot::Z};
    if (element.properties.size() != 3) {
        return false;
    }
    for (int p = 0; p < 3; ++p) {
        const Property& property = element.properties[static_cast<std::size_t>(p)];
        if (property.isList || property.type != ScalarType::Float32 || property.slot != order[p]) {
            return false;
        }
    }
    return true;
}

// The lists may have lengths other than three, since readIndexLists closes polygons of any count
// from three up. The name of the list is not looked at: this is asked only for the face element,
// where findGeometry has found the corner list, so a single property must be that one.
bool isTriangleIndexList(const Element& element)
{
    if (element.properties.size() != 1) {
        return false;
    }
    const Property& list = element.properties.front();
    return list.isList && list.countType == ScalarType::UInt8 &&
           (list.type == ScalarType::Int32 || list.type == ScalarType::UInt32);
}

// The number of rows between two progress calls, and also the size of the batches that
// readPositionRows copies.
constexpr std::uint64_t kBinaryProgressRows = kProgressStride / 16;

// Float positions are stored as read: a float is always within float range.
const char* readPositionRows(const Element& element, BinaryBody& body, MeshBuilder& builder, std::size_t size,
                             const ReadProgress& progress)
{
    // The first test keeps count * 12 from wrapping. The second covers the whole element at once,
    // so that the loop may take its batches without asking again.
    if (element.count > (std::numeric_limits<std::uint64_t>::max)() / 12 || !body.has(element.count * 12)) {
        return kInvalid;
    }
    for (std::uint64_t first = 0; first < element.count; first += kBinaryProgressRows) {
        if (progress && !progress(static_cast<double>(body.position()) / static_cast<double>(size))) {
            return kCancelled;
        }
        const std::uint64_t rows = std::min(kBinaryProgressRows, element.count - first);
        builder.setPositionRows(static_cast<std::size_t>(first), body.take(static_cast<std::size_t>(12 * rows)),
                                static_cast<std::size_t>(rows));
    }
    return nullptr;
}

const char* readIndexLists(const Element& element, BinaryBody& body, MeshBuilder& builder, std::size_t size,
                           const ReadProgress& progress)
{
    // The two types part above 2147483647: four bytes of FF are -1 as int, which addCorner refuses
    // as negative, and 4294967295 as uint, which is compared with the vertex count.
    const bool isSigned = element.properties.front().type == ScalarType::Int32;
    for (std::uint64_t instance = 0; instance < element.count; ++instance) {
        if (progress && instance % kBinaryProgressRows == 0 &&
            !progress(static_cast<double>(body.position()) / static_cast<double>(size))) {
            return kCancelled;
        }
        if (!body.has(1)) {
            return kInvalid;
        }
        // One unsigned byte, so 0 to 255 corners and at most 1020 bytes of indices; a count of 0,
        // 1 or 2 ends in kShortCell.
        const std::size_t items = *body.take(1);
        if (!body.has(4 * items)) {
            return kInvalid;
        }
        const unsigned char* at = body.take(4 * items);
        for (std::size_t item = 0; item < items; ++item) {
            std::uint32_t bits = 0;
            // Behind a one-byte count the indices are often not aligned to 4 bytes, so they are
            // copied out rather than read through a cast pointer.
            std::memcpy(&bits, at + 4 * item, 4);
            const std::int64_t index =
                isSigned ? static_cast<std::int64_t>(static_cast<std::int32_t>(bits)) : static_cast<std::int64_t>(bits);
            if (!builder.addCorner(index)) {
                return kInvalid;
            }
        }
        if (!builder.closePolygon()) {
            return kShortCell;
        }
    }
    return nullptr;
}

// Null when the element was read, else the key of the reason.
const char* readBinaryElement(const Header& header, const Element& element, BinaryBody& body, MeshBuilder& builder,
                              std::size_t size, const ReadProgress& progress)
{
    const bool isVertices = &element == header.vertices;
    const bool isFaces = &element == header.faces;
    // rowSize adds up the type of each property and is the true length of a row only without
    // lists, the one case in which it is used.
    bool hasList = false;
    std::uint64_t rowSize = 0;
    for (const Property& property : element.properties) {
        hasList = hasList || property.isList;
        rowSize += sizeOf(property.type);
    }
    // Rows of one length that give nothing to the mesh are passed in a single step. The product
    // cannot wrap, as bodyCanHoldElements has already held it against the body size.
    if (!isVertices && !isFaces && !hasList) {
        if (!body.has(element.count * rowSize)) {
            return kInvalid;
        }
        body.take(static_cast<std::size_t>(element.count * rowSize));
        return nullptr;
    }
    if (element.properties.empty()) {
        return nullptr;
    }
    // The two quick readers use the bytes as they stand, so they serve only files in the byte
    // order of the host. Other files and layouts go through the general loop below.
    if (!body.swap() && isVertices && arePositionFloats(element)) {
        return readPositionRows(element, body, builder, size, progress);
    }
    if (!body.swap() && isFaces && isTriangleIndexList(element)) {
        return readIndexLists(element, body, builder, size, progress);
    }
    for (std::uint64_t instance = 0; instance < element.count; ++instance) {
        if (progress && instance % (kProgressStride / 16) == 0 &&
            !progress(static_cast<double>(body.position()) / static_cast<double>(size))) {
            return kCancelled;
        }
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const Property& property = element.properties[p];
            if (!property.isList) {
                const std::size_t width = sizeOf(property.type);
                if (!body.has(width)) {
                    return kInvalid;
                }
                // The bytes are taken even when no slot wants the value; otherwise the next
                // property would be read from the wrong place.
                const unsigned char* at = body.take(width);
                if (isVertices && property.slot != Slot::None) {
                    builder.setVertexValue(static_cast<std::size_t>(instance), property.slot,
                                           loadAs<double>(property.type, at, body.swap()));
                }
                continue;
            }
            const std::size_t countWidth = sizeOf(property.countType);
            if (!body.has(countWidth)) {
                return kInvalid;
            }
            const std::int64_t items = loadAs<std::int64_t>(property.countType, body.take(countWidth), body.swap());
            const std::size_t width = sizeOf(property.type);
            // A signed count type can give a negative count. A count comes from at most 4 bytes
            // and a width is at most 8, so the product stays far within 64 bits.
            if (items < 0 || !body.has(static_cast<std::uint64_t>(items) * width)) {
                return kInvalid;
            }
            const unsigned char* at = body.take(static_cast<std::size_t>(items) * width);
            // Other lists are done with at this point, as take has already moved past their items.
            if (!isFaces || p != header.faceListIndex) {
                continue;
            }
            for (std::int64_t item = 0; item < items; ++item) {
                if (!builder.addCorner(loadAs<std::int64_t>(property.type, at + item * static_cast<std::int64_t>(width),
                                                            body.swap()))) {
                    return kInvalid;
                }
            }
            if (!builder.closePolygon()) {
                return kShortCell;
            }
        }
    }
    return nullptr;
}

// The type of the property decides how the token is parsed. Integers travel on as double, which
// holds each 32-bit integer exactly.
bool readAsciiNumber(TextCursor& cursor, ScalarType type, double& value)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!cursor.nextToken(begin, end)) {
        return false;
    }
    if (isInteger(type)) {
        std::int64_t integer = 0;
        if (!parseInteger(begin, end, integer)) {
            return false;
        }
        value = static_cast<double>(integer);
        return true;
    }
    return parseDouble(begin, end, value);
}

// For list counts and corner indices, which stay integers and do not go through double.
bool readAsciiInteger(TextCursor& cursor, std::int64_t& value)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    return cursor.nextToken(begin, end) && parseInteger(begin, end, value);
}

// Counts values and not lines: an instance is over when each of its properties has had its tokens.
// Null means the element was read, otherwise the result is the key of the reason.
const char* readAsciiElement(const Header& header, const Element& element, TextCursor& cursor, MeshBuilder& builder,
                             std::size_t size, const ReadProgress& progress)
{
    const bool isVertices = &element == header.vertices;
    const bool isFaces = &element == header.faces;
    // Without properties the loop would turn count times and read nothing, and bodyCanHoldElements
    // sets no limit to such a count.
    if (element.properties.empty()) {
        return nullptr;
    }
    // Progress goes by characters read rather than by rows, since ASCII rows differ in length.
    std::size_t nextReport = cursor.offset() + kProgressStride;
    for (std::uint64_t instance = 0; instance < element.count; ++instance) {
        if (progress && cursor.offset() >= nextReport) {
            nextReport = cursor.offset() + kProgressStride;
            if (!progress(static_cast<double>(cursor.offset()) / static_cast<double>(size))) {
                return kCancelled;
            }
        }
        for (std::size_t p = 0; p < element.properties.size(); ++p) {
            const Property& property = element.properties[p];
            if (!property.isList) {
                double value = 0.0;
                if (!readAsciiNumber(cursor, property.type, value)) {
                    return kInvalid;
                }
                if (isVertices && property.slot != Slot::None) {
                    builder.setVertexValue(static_cast<std::size_t>(instance), property.slot, value);
                }
                continue;
            }
            std::int64_t items = 0;
            if (!readAsciiInteger(cursor, items) || items < 0) {
                return kInvalid;
            }
            const bool faceList = isFaces && p == header.faceListIndex;
            // Nothing is allocated from items beforehand. Each turn uses up a token, so a count
            // larger than the rest of the text ends in kInvalid when the tokens run out.
            for (std::int64_t item = 0; item < items; ++item) {
                if (faceList) {
                    std::int64_t index = 0;
                    if (!readAsciiInteger(cursor, index) || !builder.addCorner(index)) {
                        return kInvalid;
                    }
                } else {
                    // The items are dropped but still have to parse, so a broken number in an
                    // unused list refuses the file too.
                    double ignored = 0.0;
                    if (!readAsciiNumber(cursor, property.type, ignored)) {
                        return kInvalid;
                    }
                }
            }
            if (faceList && !builder.closePolygon()) {
                return kShortCell;
            }
        }
    }
    return nullptr;
}

} // namespace

bool plyHeadCanBeRead(const char* head, std::size_t headSize, std::uint64_t fileSize)
{
    const std::size_t withMark = headSize;
    skipByteOrderMark(head, headSize);
    // The mark comes off the file size as well, because bodyOffset is counted from behind it.
    fileSize -= withMark - headSize;
    Header header;
    bool normals = false;
    int colourComponents = 0;
    bool textures = false;
    // Each step needs the one before it. The test of bodyOffset against fileSize, which the caller
    // gives separately, keeps the subtraction in the last step from wrapping.
    return parseHeader(head, headSize, header) && header.bodyOffset <= fileSize &&
           findGeometry(header, normals, colourComponents, textures) &&
           bodyCanHoldElements(header, fileSize - header.bodyOffset);
}

bool plyHeaderGoesOn(const char* head, std::size_t headSize)
{
    skipByteOrderMark(head, headSize);
    Header header;
    bool ranOut = false;
    // Once the head has reached kLongestPlyHeaderBytes more bytes cannot help, as parseHeader
    // looks no further than that.
    return !parseHeader(head, headSize, header, &ranOut) && ranOut && headSize < kLongestPlyHeaderBytes;
}

RawMeshResult readPlyMesh(const char* data, std::size_t size, const ReadProgress& progress)
{
    skipByteOrderMark(data, size);
    Header header;
    bool normals = false;
    int colourComponents = 0;
    bool textures = false;
    // The order is fixed: parseHeader fills the elements, findGeometry points at two of them, and
    // bodyCanHoldElements needs the face list to reckon a face row. Only after all three may
    // MeshBuilder allocate from the counts.
    if (!parseHeader(data, size, header) || !findGeometry(header, normals, colourComponents, textures) ||
        !bodyCanHoldElements(header, size - header.bodyOffset)) {
        return RawMeshResult::failure(kInvalid);
    }
    MeshBuilder builder(header, normals, colourComponents, textures);
    if (header.encoding == Encoding::Ascii) {
        TextCursor cursor(data + header.bodyOffset, data + size);
        // Unused elements are read too, since the cursor has to pass over each one to reach the
        // next. Text after the last element is not looked at.
        for (const Element& element : header.elements) {
            if (const char* refusal = readAsciiElement(header, element, cursor, builder, size, progress)) {
                return RawMeshResult::failure(refusal);
            }
        }
    } else {
        const bool bigEndianData = header.encoding == Encoding::BinaryBigEndian;
        // The number 1 in two bytes starts with the byte 1 on a little endian host and with 0 on a
        // big endian one. Bytes are swapped only when file and host differ.
        const bool bigEndianHost = [] {
            const std::uint16_t probe = 1;
            unsigned char first;
            std::memcpy(&first, &probe, 1);
            return first == 0;
        }();
        BinaryBody body(data, size, header.bodyOffset, bigEndianData != bigEndianHost);
        for (const Element& element : header.elements) {
            if (const char* refusal = readBinaryElement(header, element, body, builder, size, progress)) {
                return RawMeshResult::failure(refusal);
            }
        }
    }
    return finish(builder.take());
}

} // namespace fendral::mesh
