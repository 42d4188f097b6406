/*
 * Decodes chunked framing with a small state machine whose position survives between feed() calls,
 * so the input may be cut anywhere, even inside a size line. feed() collects framing lines in
 * line_ through takeLine(), lets startChunk() turn a size line into chunkLeft_, and passes data
 * straight to the callback. For "5\r\nhello\r\n0\r\n\r\n" the states run SizeLine, Data, DataEnd,
 * SizeLine, Trailers, Done, and all 15 bytes are used.
 */
#include "ChunkedBody.h"

#include <algorithm>
#include <cctype>

namespace fendral::localbackend {

bool ChunkedBody::takeLine(const char* bytes, std::int64_t size, std::int64_t* at)
{
    const char* start = bytes + *at;
    const char* end = bytes + size;
    const char* feed = std::find(start, end, '\n');
    const bool whole = feed != end;
    line_.append(start, qsizetype((whole ? feed + 1 : end) - start));
    *at = (whole ? feed + 1 : end) - bytes;
    return whole;
}

// "1A;x=1" starts a chunk of 26 bytes. Size 0 goes straight to the trailers, as no data and no
// DataEnd line follow it.
bool ChunkedBody::startChunk()
{
    const qsizetype extension = line_.indexOf(';');
    const QByteArray size = (extension < 0 ? line_ : line_.left(extension)).trimmed();
    // Fifteen hex digits are at most 2^60 - 1, so the conversion below cannot overflow a signed
    // 64-bit value.
    if (size.isEmpty() || size.size() > 15) {
        return false;
    }
    // toLongLong() would also take a sign or a "0x" prefix; this check rules out both.
    for (const char c : size) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    chunkLeft_ = size.toLongLong(nullptr, 16);
    state_ = chunkLeft_ == 0 ? State::Trailers : State::Data;
    return true;
}

ChunkedBody::Step ChunkedBody::feed(const char* bytes, std::int64_t size, std::int64_t* used, const DataTaker& take)
{
    std::int64_t at = 0;
    while (at < size && state_ != State::Done) {
        switch (state_) {
        case State::SizeLine:
        case State::DataEnd:
        case State::Trailers: {
            const bool whole = takeLine(bytes, size, &at);
            if (state_ == State::Trailers) {
                trailerBytes_ += line_.size();
            }
            // Checked before the line is known to be whole, so a line that never ends is refused
            // too.
            if (line_.size() > kMaxLineBytes || trailerBytes_ > kMaxTrailerBytes) {
                *used = at;
                return Step::Malformed;
            }
            if (!whole) {
                break;
            }
            const bool blank = line_.trimmed().isEmpty();
            bool ok = true;
            if (state_ == State::SizeLine) {
                ok = startChunk();
            } else if (state_ == State::DataEnd) {
                ok = blank;
                state_ = State::SizeLine;
            } else if (blank) {
                state_ = State::Done;
            }
            line_.clear();
            if (!ok) {
                *used = at;
                return Step::Malformed;
            }
            break;
        }
        case State::Data: {
            const std::int64_t piece = std::min(chunkLeft_, size - at);
            // A refused piece counts neither in *used nor in dataBytes_.
            if (!take(bytes + at, piece)) {
                *used = at;
                return Step::Refused;
            }
            at += piece;
            chunkLeft_ -= piece;
            dataBytes_ += piece;
            if (chunkLeft_ == 0) {
                state_ = State::DataEnd;
            }
            break;
        }
        case State::Done:
            break;
        }
    }
    *used = at;
    return state_ == State::Done ? Step::Done : Step::More;
}

} // namespace fendral::localbackend
