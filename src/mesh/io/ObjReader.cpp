/*
 * Turns OBJ text into a RawMesh in one pass, after a search for a NUL byte. The first token of a
 * line picks the work: vertex lines append points, face lines resolve corners and close a polygon,
 * texture and normal lines are only counted. Negative indices are settled at once against the
 * counts so far; of the positive ones the largest is kept and compared with the final counts at
 * the end. The head check looks for the same NUL byte and, in a file longer than its head, for one
 * known statement.
 */
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <algorithm>
#include <cstring>

namespace fendral::mesh {

namespace {

using namespace reader;

// One of the slash-separated indices of a corner: 1-based, or negative counted back from
// the entries defined so far. Positive ones may name entries defined later in the file, so
// they are checked against the largest seen at the end.
bool resolveIndex(const char* begin, const char* end, std::int64_t definedSoFar, std::int64_t& resolved,
                  std::int64_t& largestForward)
{
    std::int64_t index = 0;
    if (!parseInteger(begin, end, index) || index == 0) {
        return false;
    }
    if (index < 0) {
        // With 5 entries defined, -1 gives 4, the last one, and -5 gives 0; -6 gives -1 and is
        // refused.
        resolved = definedSoFar + index;
        return resolved >= 0;
    }
    resolved = index - 1;
    largestForward = std::max(largestForward, resolved);
    return true;
}

// The counts and largest indices that readObjMesh compares at the end. The largest ones are
// 0-based and start at -1, so that a kind of index no face uses passes even when its count is 0.
struct ObjCounts {
    std::int64_t textureCoordinates = 0;
    std::int64_t normals = 0;
    std::int64_t largestVertex = -1;
    std::int64_t largestTexture = -1;
    std::int64_t largestNormal = -1;
};

// "v", "v/vt", "v//vn" or "v/vt/vn".
bool readCorner(const char* begin, const char* end, RawMesh& mesh, ObjCounts& counts)
{
    // Begin and end of each part; the two are equal for an empty part, such as the middle one of
    // 4//7.
    const char* parts[3][2] = {};
    int partCount = 0;
    const char* partBegin = begin;
    for (const char* c = begin;; ++c) {
        if (c == end || *c == '/') {
            // A fourth part, as in 1/2/3/4, is refused before it could be written past the end of
            // parts.
            if (partCount == 3) {
                return false;
            }
            parts[partCount][0] = partBegin;
            parts[partCount][1] = c;
            ++partCount;
            partBegin = c + 1;
            if (c == end) {
                break;
            }
        }
    }
    std::int64_t vertex = 0;
    if (!resolveIndex(parts[0][0], parts[0][1], static_cast<std::int64_t>(mesh.pointCount()), vertex,
                      counts.largestVertex)) {
        return false;
    }
    std::int64_t ignored = 0;
    if (partCount >= 2 && parts[1][0] != parts[1][1] &&
        !resolveIndex(parts[1][0], parts[1][1], counts.textureCoordinates, ignored, counts.largestTexture)) {
        return false;
    }
    if (partCount == 3 && !resolveIndex(parts[2][0], parts[2][1], counts.normals, ignored, counts.largestNormal)) {
        return false;
    }
    // The point may not be defined yet: largestVertex has noted the index for the test at the end
    // of readObjMesh.
    mesh.connectivity.push_back(vertex);
    return true;
}

// The tokens of one statement: a line that ends in a backslash (alone or at the end of its
// last token) goes on on the next line.
class StatementTokens {
public:
    explicit StatementTokens(TextCursor& cursor)
        : cursor_(cursor)
    { }

    bool next(const char*& begin, const char*& end)
    {
        for (;;) {
            if (!cursor_.nextTokenOnLine(begin, end)) {
                // The line is used up. Without a backslash the statement is over; a backslash at
                // the very end of the text has no next line to go on to.
                if (!continues_ || cursor_.atEnd()) {
                    return false;
                }
                continues_ = false;
                cursor_.continueOnNextLine();
                continue;
            }
            if (end[-1] == '\\' && cursor_.restOfLineIsBlank()) {
                continues_ = true;
                if (--end == begin) {
                    continue;
                }
            }
            return true;
        }
    }

private:
    TextCursor& cursor_;
    bool continues_ = false;
};

// Null when the face was read, else the key of the reason.
const char* readFace(TextCursor& cursor, RawMesh& mesh, ObjCounts& counts)
{
    const char* begin = nullptr;
    const char* end = nullptr;
    StatementTokens tokens(cursor);
    while (tokens.next(begin, end) && *begin != '#') {
        if (!readCorner(begin, end, mesh, counts)) {
            return kInvalid;
        }
    }
    // Counts the corners since the last offset: with a last offset of 6 and 8 corners stored, this
    // face has 2 and is refused. The offset is added only after the test, so each stored polygon
    // has three corners or more.
    if (static_cast<std::int64_t>(mesh.connectivity.size()) - mesh.polygonOffsets.back() < 3) {
        return kShortCell;
    }
    mesh.polygonOffsets.push_back(static_cast<std::int64_t>(mesh.connectivity.size()));
    return nullptr;
}

// Takes the first three numbers and leaves the rest of the line, such as a fourth number, to
// skipLine in the caller. On false one or two coordinates may already be in points, so the mesh
// must be given up.
bool readVertex(TextCursor& cursor, RawMesh& mesh)
{
    StatementTokens tokens(cursor);
    for (int axis = 0; axis < 3; ++axis) {
        const char* begin = nullptr;
        const char* end = nullptr;
        double value = 0.0;
        if (!tokens.next(begin, end) || !parseDouble(begin, end, value)) {
            return false;
        }
        mesh.points.push_back(toCoordinate(value));
    }
    return true;
}

} // namespace

bool objHeadCanBeRead(const char* head, std::size_t headSize, std::uint64_t fileSize)
{
    const std::size_t withMark = headSize;
    skipByteOrderMark(head, headSize);
    // The mark comes off both sizes, so that comparing them below still tells whether the head is
    // the whole file.
    fileSize -= withMark - headSize;
    if (headSize == 0) {
        return true;
    }
    if (std::memchr(head, '\0', headSize) != nullptr) {
        return false;
    }
    if (fileSize <= headSize) {
        return true;
    }
    // A large file must show some OBJ statement in its first bytes, not only comments,
    // blank lines or other text.
    static constexpr const char* kStatements[] = {"v", "vt", "vn", "vp", "f",      "l",
                                                  "p", "o",  "g",  "s",  "mtllib", "usemtl"};
    TextCursor cursor(head, head + headSize);
    while (!cursor.atEnd()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (cursor.nextTokenOnLine(begin, end)) {
            for (const char* statement : kStatements) {
                if (tokenIs(begin, end, statement)) {
                    return true;
                }
            }
        }
        cursor.skipLine();
    }
    return false;
}

RawMeshResult readObjMesh(const char* data, std::size_t size, const ReadProgress& progress)
{
    skipByteOrderMark(data, size);
    if (size > 0 && std::memchr(data, '\0', size) != nullptr) {
        return RawMeshResult::failure(kInvalid);
    }
    RawMesh mesh;
    ObjCounts counts;
    TextCursor cursor(data, data + size);
    std::size_t nextReport = kProgressStride;
    while (!cursor.atEnd()) {
        if (progress && cursor.offset() >= nextReport) {
            nextReport += kProgressStride;
            if (!progress(static_cast<double>(cursor.offset()) / static_cast<double>(size))) {
                return RawMeshResult::failure(kCancelled);
            }
        }
        const char* begin = nullptr;
        const char* end = nullptr;
        if (cursor.nextTokenOnLine(begin, end)) {
            if (tokenIs(begin, end, "v")) {
                if (!readVertex(cursor, mesh)) {
                    return RawMeshResult::failure(kInvalid);
                }
            } else if (tokenIs(begin, end, "f")) {
                if (const char* refusal = readFace(cursor, mesh, counts)) {
                    return RawMeshResult::failure(refusal);
                }
            } else if (tokenIs(begin, end, "vt")) {
                ++counts.textureCoordinates;
            } else if (tokenIs(begin, end, "vn")) {
                ++counts.normals;
            }
        }
        cursor.skipLine();
    }
    // A face may name points that come after it, so this test has to wait for the whole text. With
    // 8 points the largest vertex may be 7, which is index 8 in the file.
    if (counts.largestVertex >= static_cast<std::int64_t>(mesh.pointCount()) ||
        counts.largestTexture >= counts.textureCoordinates || counts.largestNormal >= counts.normals) {
        return RawMeshResult::failure(kInvalid);
    }
    return finish(std::move(mesh));
}

} // namespace fendral::mesh
