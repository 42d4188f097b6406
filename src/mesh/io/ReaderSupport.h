#pragma once

// Shared pieces of the mesh file readers: failure keys, text scanning, number parsing and
// the final checks. Internal to src/mesh/io.

#include "mesh/io/MeshFileReaders.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fendral::mesh {

namespace reader {

constexpr const char* kInvalid = "sys_mesh_load_invalid";
constexpr const char* kNonFinite = "sys_mesh_load_non_finite";
constexpr const char* kNoFaces = "sys_mesh_load_no_faces";
constexpr const char* kCancelled = "sys_mesh_load_cancelled";
constexpr const char* kShortCell = "sys_mesh_load_short_cell";

// Reports progress every this many bytes of input (or elements, for the binary loops).
constexpr std::size_t kProgressStride = std::size_t{1} << 20;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

// Lines end in LF, CR LF or a lone CR; a CR LF pair is a line end and an empty line.
inline bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Text files may start with a UTF-8 byte order mark: the readers see the text after it.
inline void skipByteOrderMark(const char*& data, std::size_t& size)
{
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
        data += 3;
        size -= 3;
    }
}

// A cursor over text that splits it into lines and whitespace-separated tokens.
class TextCursor {
public:
    TextCursor(const char* begin, const char* end)
        : position_(begin)
        , begin_(begin)
        , end_(end)
    { }

    bool atEnd() const { return position_ >= end_; }
    std::size_t offset() const { return static_cast<std::size_t>(position_ - begin_); }

    // The next token on the current line; empty at the line's end (the line is not left).
    bool nextTokenOnLine(const char*& tokenBegin, const char*& tokenEnd)
    {
        while (position_ < end_ && isBlank(*position_)) {
            ++position_;
        }
        if (position_ >= end_ || isLineEnd(*position_)) {
            return false;
        }
        tokenBegin = position_;
        while (position_ < end_ && !isBlank(*position_) && !isLineEnd(*position_)) {
            ++position_;
        }
        tokenEnd = position_;
        return true;
    }

    // The next token, across line ends.
    bool nextToken(const char*& tokenBegin, const char*& tokenEnd)
    {
        while (position_ < end_ && (isBlank(*position_) || isLineEnd(*position_))) {
            ++position_;
        }
        return nextTokenOnLine(tokenBegin, tokenEnd);
    }

    // Whether nothing but blanks is left on the current line.
    bool restOfLineIsBlank() const
    {
        const char* at = position_;
        while (at < end_ && isBlank(*at)) {
            ++at;
        }
        return at >= end_ || isLineEnd(*at);
    }

    // Goes on at the start of the next line, taking CR LF as one line end.
    void continueOnNextLine()
    {
        skipLine();
        if (position_ < end_ && *position_ == '\n' && position_[-1] == '\r') {
            ++position_;
        }
    }

    void skipLine()
    {
        while (position_ < end_ && !isLineEnd(*position_)) {
            ++position_;
        }
        if (position_ < end_) {
            ++position_;
        }
    }

private:
    const char* position_;
    const char* begin_;
    const char* end_;
};

// The whole token as a number; false for anything else (trailing characters, empty).
inline bool parseDouble(const char* begin, const char* end, double& value)
{
    if (begin < end && *begin == '+') {
        ++begin;
    }
    if (begin >= end) {
        return false;
    }
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
    if (parsed.ptr != end) {
        return false;
    }
    if (parsed.ec == std::errc::result_out_of_range) {
        // Beyond double range: an infinity for the non-finite check to refuse; underflow is zero.
        bool tiny = false;
        for (const char* c = begin; c < end; ++c) {
            if (*c == 'e' || *c == 'E') {
                tiny = c + 1 < end && c[1] == '-';
                break;
            }
        }
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return true;
    }
    return parsed.ec == std::errc();
}

inline bool parseInteger(const char* begin, const char* end, std::int64_t& value)
{
    if (begin < end && *begin == '+') {
        ++begin;
    }
    if (begin >= end) {
        return false;
    }
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end;
}

// A coordinate as stored: a float, or an infinity when beyond float range.
inline float toCoordinate(double value)
{
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

inline bool tokenIs(const char* begin, const char* end, const char* word)
{
    for (; begin < end; ++begin, ++word) {
        if (*word == '\0' || *begin != *word) {
            return false;
        }
    }
    return *word == '\0';
}

// The hash by which the STL reader merges corners (-0 and +0 hash alike). Every bit of
// the position reaches every bit of the hash: grid coordinates differ in few bits.
inline std::uint32_t stlPositionHash(const float position[3])
{
    std::uint32_t bits[3];
    for (int axis = 0; axis < 3; ++axis) {
        const float value = position[axis] + 0.0f;
        std::memcpy(&bits[axis], &value, 4);
    }
    std::uint64_t h = ((static_cast<std::uint64_t>(bits[0]) << 32) | bits[1]) * 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h += bits[2] * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xc4ceb9fe1a85ec53ull;
    return static_cast<std::uint32_t>(h >> 32);
}

// The final checks every reader shares: finite points, then at least one polygon.
inline RawMeshResult finish(RawMesh&& mesh)
{
    for (const float coordinate : mesh.points) {
        if (!std::isfinite(coordinate)) {
            return RawMeshResult::failure(kNonFinite);
        }
    }
    if (mesh.polygonCount() == 0) {
        return RawMeshResult::failure(kNoFaces);
    }
    return RawMeshResult::success(std::move(mesh));
}

} // namespace reader

} // namespace fendral::mesh
