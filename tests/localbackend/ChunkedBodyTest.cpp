// Chunked bodies read as they arrive: the data comes out whole whatever pieces the bytes
// arrive in, what follows the body is left alone, and framing that is not chunked is refused.

#include "localbackend/ChunkedBody.h"

#include <gtest/gtest.h>

#include <vector>

using fendral::localbackend::ChunkedBody;

namespace {

// Outcome of feeding one input: the last step, the data handed over up to then and where the body
// ended.
struct Fed {
    ChunkedBody::Step step = ChunkedBody::Step::More;
    QByteArray data;
    std::int64_t end = 0; // offset in the input just past the body
};

// Feeds `bytes` in pieces of `piece` bytes, stopping at the first step that is not More.
Fed feedInPieces(const QByteArray& bytes, qsizetype piece)
{
    // One reader takes all the pieces, since a size line or a chunk may start in one piece and end
    // in the next.
    ChunkedBody body;
    Fed fed;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const qsizetype size = std::min(piece, bytes.size() - at);
        std::int64_t used = 0;
        fed.step = body.feed(bytes.constData() + at, size, &used, [&fed](const char* data, std::int64_t n) {
            fed.data.append(data, qsizetype(n));
            return true;
        });
        // `used` counts within the current piece, so the piece's start is added. For the five
        // bytes of "0\r\n\r\n" in pieces of 2, the last piece starts at 4 and uses 1, which gives
        // 5.
        fed.end = at + used;
        if (fed.step != ChunkedBody::Step::More) {
            break;
        }
    }
    // Holds for refused framing too: the reader's own count has to match what the callback
    // received.
    EXPECT_EQ(body.dataBytes(), fed.data.size());
    return fed;
}

TEST(ChunkedBody, DataComesOutWholeInAnyPiecesAndTheBodyEndsAtItsLastLine)
{
    struct Case {
        const char* what;
        QByteArray framed;
        QByteArray data;
    };
    // Follows each body directly, so a piece can hold the end of the body and the start of this
    // request.
    const QByteArray next = "GET /next HTTP/1.1\r\n\r\n";
    const std::vector<Case> cases = {
        {"two chunks", "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", "hello world"},
        {"upper-case hex and an extension", "A;name=value\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"bare line feeds", "3\nabc\n0\n\n", "abc"},
        {"trailers", "3\r\nabc\r\n0\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n", "abc"},
        {"no data", "0\r\n\r\n", ""},
        {"leading zeros", "0004\r\nwxyz\r\n0\r\n\r\n", "wxyz"},
    };
    for (const Case& c : cases) {
        // Pieces of one byte split every CR LF pair; the last size hands over the whole input in a
        // single call.
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), c.framed.size() + next.size()}) {
            const Fed fed = feedInPieces(c.framed + next, piece);
            EXPECT_EQ(fed.step, ChunkedBody::Step::Done) << c.what << ", pieces of " << piece;
            EXPECT_EQ(fed.data, c.data) << c.what << ", pieces of " << piece;
            EXPECT_EQ(fed.end, c.framed.size()) << c.what << ", pieces of " << piece << ": the next request is not the body's";
        }
    }
}

TEST(ChunkedBody, FramingThatIsNotChunkedIsRefused)
{
    struct Case {
        const char* what;
        QByteArray framed;
    };
    // The last two cases pass a limit by length alone: a size line of kMaxLineBytes + 11
    // characters with no end, and trailer lines of 9 bytes each, ten more than kMaxTrailerBytes /
    // 9 of them.
    const std::vector<Case> cases = {
        {"a size that is not hex", "zz\r\nab\r\n0\r\n\r\n"},
        {"an empty size line", "\r\nab\r\n0\r\n\r\n"},
        {"a size beyond 15 hex digits", "1000000000000000\r\nab\r\n"},
        {"data longer than its size", "2\r\nabc\r\n0\r\n\r\n"},
        {"a size line with no end", "1" + QByteArray(ChunkedBody::kMaxLineBytes + 10, '0')},
        {"endless trailers", "0\r\n" + QByteArray(ChunkedBody::kMaxTrailerBytes / 9 + 10, 0).replace('\0', "X-A: 12\r\n")},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {qsizetype(1), qsizetype(5), c.framed.size()}) {
            // The offending byte may come in any call; feedInPieces stops at the first step that
            // is not More, so Malformed is what remains.
            EXPECT_EQ(feedInPieces(c.framed, piece).step, ChunkedBody::Step::Malformed)
                << c.what << ", pieces of " << piece;
        }
    }
}

TEST(ChunkedBody, ATakerThatRefusesStopsTheBody)
{
    ChunkedBody body;
    const QByteArray framed = "4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n";
    QByteArray taken;
    std::int64_t used = 0;
    const ChunkedBody::Step step =
        body.feed(framed.constData(), framed.size(), &used, [&taken](const char* data, std::int64_t n) {
            // Takes the first chunk and refuses the second, which shows that a refusal midway ends
            // the body.
            if (!taken.isEmpty()) {
                return false;
            }
            taken.append(data, qsizetype(n));
            return true;
        });
    EXPECT_EQ(step, ChunkedBody::Step::Refused);
    EXPECT_EQ(taken, QByteArray("abcd"));
    // Refused data is not counted: 4, although the taker was offered 8 bytes.
    EXPECT_EQ(body.dataBytes(), 4);
}

} // namespace
