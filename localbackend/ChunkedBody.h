#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace fendral::localbackend {

// Reads an HTTP/1.1 chunked body as it arrives, in pieces of any size, and hands its data
// bytes on without keeping them: what it holds is at most one size or trailer line. Chunk
// extensions are ignored and trailers read and dropped. Not thread-safe; one per body.
class ChunkedBody {
public:
    enum class Step {
        More, // everything given was used; the body goes on
        Done, // the last chunk and the trailers are in; `used` bytes belong to the body
        Malformed, // not chunked framing (or a line longer than kMaxLineBytes)
        Refused, // the data callback said no
    };
    static constexpr qsizetype kMaxLineBytes = 4096;
    static constexpr qsizetype kMaxTrailerBytes = 16 * 1024;

    // Takes data bytes in order; false stops the body (feed() returns Refused).
    using DataTaker = std::function<bool(const char* data, std::int64_t size)>;

    // Feeds the next `size` bytes; `*used` says how many of them were the body's (all of
    // them unless the body ended among them).
    Step feed(const char* bytes, std::int64_t size, std::int64_t* used, const DataTaker& take);

    // Data bytes handed on so far.
    std::int64_t dataBytes() const { return dataBytes_; }

private:
    enum class State { SizeLine, Data, DataEnd, Trailers, Done };

    // Appends bytes up to and including a line feed to line_; true once the line is whole.
    bool takeLine(const char* bytes, std::int64_t size, std::int64_t* at);
    bool startChunk();

    State state_ = State::SizeLine;
    QByteArray line_;
    std::int64_t chunkLeft_ = 0;
    std::int64_t dataBytes_ = 0;
    qsizetype trailerBytes_ = 0;
};

} // namespace fendral::localbackend
