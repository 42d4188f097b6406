#include "infrastructure/logging/SealedLog.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::diagnostics;

namespace {

std::vector<std::uint8_t> hexBytes(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

LogKey keyOf(const char* hex)
{
    LogKey key{};
    EXPECT_TRUE(decodeHexKey32(hex, std::strlen(hex), key.data()));
    return key;
}

std::string hexOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size)).toHex().toStdString();
}

// RFC 7748 section 6.1.
constexpr char kAliceSecret[] = "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a";
constexpr char kAlicePublic[] = "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a";
constexpr char kBobSecret[] = "5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb";
constexpr char kBobPublic[] = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SealedLogResult openBytes(const QByteArray& bytes, const LogKey& secret)
{
    return openSealedLog(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), secret);
}

// A sealed file of the given chunks to Alice's key, read back as bytes.
QByteArray sealedFile(const QTemporaryDir& dir, const std::vector<std::string>& chunks)
{
    const QString path = dir.filePath(QStringLiteral("chunks.enc"));
    SealedLogWriter writer;
    EXPECT_TRUE(writer.open(QFile::encodeName(path).toStdString(), keyOf(kAlicePublic)));
    for (const std::string& chunk : chunks)
        EXPECT_TRUE(writer.appendChunk(chunk.data(), chunk.size()));
    writer.close();
    return readAll(path);
}

// Byte offset of chunk `index` in a file of the given chunks.
int chunkOffset(const std::vector<std::string>& chunks, std::size_t index)
{
    std::size_t offset = kSealedLogHeaderBytes;
    for (std::size_t i = 0; i < index; ++i)
        offset += chunks[i].size() + kSealedLogChunkOverhead;
    return int(offset);
}

QString sealedLogScript()
{
    return fendral::test::sourceFile(QStringLiteral("scripts/sealed-log.py"));
}

} // namespace

TEST(SealedLogPrimitives, MatchTheRfcVectors)
{
    ASSERT_GE(sodium_init(), 0);
    // RFC 7748 section 5.2, first vector.
    const std::vector<std::uint8_t> scalar =
        hexBytes("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    const std::vector<std::uint8_t> point =
        hexBytes("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c");
    std::uint8_t out[32];
    ASSERT_EQ(crypto_scalarmult_curve25519(out, scalar.data(), point.data()), 0);
    EXPECT_EQ(hexOf(out, 32), "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");

    // RFC 7748 section 6.1: both public keys and the shared secret.
    EXPECT_EQ(hexOf(logPublicKeyOf(keyOf(kAliceSecret)).data(), 32), kAlicePublic);
    EXPECT_EQ(hexOf(logPublicKeyOf(keyOf(kBobSecret)).data(), 32), kBobPublic);
    ASSERT_EQ(crypto_scalarmult_curve25519(out, keyOf(kAliceSecret).data(), keyOf(kBobPublic).data()), 0);
    EXPECT_EQ(hexOf(out, 32), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

    // RFC 7693 appendix A: BLAKE2b-512("abc").
    std::uint8_t digest[64];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>("abc"), 3, nullptr, 0);
    EXPECT_EQ(hexOf(digest, 64), "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                                 "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");

    // RFC 8439 section 2.8.2: the AEAD construction.
    std::vector<std::uint8_t> key(32);
    for (int i = 0; i < 32; ++i)
        key[std::size_t(i)] = std::uint8_t(0x80 + i);
    const std::vector<std::uint8_t> nonce = hexBytes("070000004041424344454647");
    const std::vector<std::uint8_t> aad = hexBytes("50515253c0c1c2c3c4c5c6c7");
    const std::string plain = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
                              "future, sunscreen would be it.";
    std::vector<std::uint8_t> sealed(plain.size() + 16);
    unsigned long long sealedLength = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), &sealedLength,
                                              reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                                              aad.data(), aad.size(), nullptr, nonce.data(), key.data());
    EXPECT_EQ(hexOf(sealed.data(), std::size_t(sealedLength)),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
              "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
              "3ff4def08e4b7a9de576d26586cec64b6116"
              "1ae10b594f09e26a7e902ecbd0600691");
}

TEST(SealedLog, RoundTripsChunksAndKeepsEveryFileKeyApart)
{
    QTemporaryDir dir;
    const std::vector<std::string> chunks{"{\"event\":\"a\"}\n", std::string(100000, 'x'), "é tail\n"};
    const QByteArray first = sealedFile(dir, chunks);
    ASSERT_EQ(first.size(), chunkOffset(chunks, chunks.size()));
    const SealedLogResult read = openBytes(first, keyOf(kAliceSecret));
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.truncatedTail);
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.plaintext, chunks[0] + chunks[1] + chunks[2]);

    // The same plaintext sealed again: another ephemeral key, other bytes.
    const QByteArray second = sealedFile(dir, chunks);
    EXPECT_NE(first.mid(12, 32), second.mid(12, 32));
    EXPECT_NE(first.mid(44), second.mid(44));
    EXPECT_FALSE(first.contains("event"));
}

TEST(SealedLog, AWrongKeyFailsCleanly)
{
    QTemporaryDir dir;
    const QByteArray file = sealedFile(dir, {"secret line\n"});
    const SealedLogResult read = openBytes(file, keyOf(kBobSecret));
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, "authentication failed at chunk 0");
}

TEST(SealedLog, ReportsEveryKindOfDamage)
{
    QTemporaryDir dir;
    const std::vector<std::string> chunks{"chunk zero\n", "chunk one\n", "chunk two\n", "chunk three\n",
                                          "chunk four\n"};
    const QByteArray good = sealedFile(dir, chunks);
    const LogKey secret = keyOf(kAliceSecret);

    struct Damage {
        const char* name;
        QByteArray bytes;
        bool ok;
        bool truncated;
        std::string error;
        std::string plaintext;
    };
    QByteArray flippedChunk3 = good;
    flippedChunk3[chunkOffset(chunks, 3) + 6] = char(flippedChunk3[chunkOffset(chunks, 3) + 6] ^ 0x01);
    QByteArray flippedHeader = good;
    flippedHeader[20] = char(flippedHeader[20] ^ 0x80);
    QByteArray swapped = good.left(chunkOffset(chunks, 1));
    swapped += good.mid(chunkOffset(chunks, 2), chunkOffset(chunks, 3) - chunkOffset(chunks, 2));
    swapped += good.mid(chunkOffset(chunks, 1), chunkOffset(chunks, 2) - chunkOffset(chunks, 1));
    swapped += good.mid(chunkOffset(chunks, 3));
    QByteArray reserved = good;
    reserved[10] = char(0x7f);
    reserved[11] = char(0x33);
    QByteArray version2 = good;
    version2[9] = 2;
    QByteArray badMagic = good;
    badMagic[0] = 'G';
    QByteArray tooLarge = good.left(44);
    tooLarge += QByteArray::fromHex("01000004"); // 0x4000001
    tooLarge += QByteArray(64, 'z');

    const Damage table[] = {
        {"header only", good.left(44), true, false, "", ""},
        {"inside the first length", good.left(46), true, true, "", ""},
        {"43 bytes", good.left(43), false, false, "bad magic", ""},
        {"first byte", badMagic, false, false, "bad magic", ""},
        // The reader checks no value there, but the whole header is authenticated.
        {"reserved bytes", reserved, false, false, "authentication failed at chunk 0", ""},
        {"version 2", version2, false, false, "unsupported version", ""},
        {"chunk too large", tooLarge, false, false, "chunk too large", ""},
        {"bit in chunk 3", flippedChunk3, false, false, "authentication failed at chunk 3", ""},
        {"bit in the header", flippedHeader, false, false, "authentication failed at chunk 0", ""},
        {"chunks 1 and 2 swapped", swapped, false, false, "authentication failed at chunk 1", ""},
        {"stopped inside chunk 4", good.left(chunkOffset(chunks, 4) + 7), true, true, "",
         chunks[0] + chunks[1] + chunks[2] + chunks[3]},
    };
    for (const Damage& damage : table) {
        SCOPED_TRACE(damage.name);
        const SealedLogResult read = openBytes(damage.bytes, secret);
        EXPECT_EQ(read.ok, damage.ok);
        EXPECT_EQ(read.truncatedTail, damage.truncated);
        EXPECT_EQ(read.error, damage.error);
        if (damage.ok) {
            EXPECT_EQ(read.plaintext, damage.plaintext);
        }
    }
    EXPECT_EQ(openSealedLog(nullptr, 100, secret).error, "bad magic");
}

TEST(SealedLogWriter, RefusesWhatItCannotSealAndKeepsItsCounters)
{
    QTemporaryDir dir;
    SealedLogWriter writer;
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("w.enc"))).toStdString();
    EXPECT_FALSE(writer.appendChunk("x", 1)); // not open

    // The all-zero key and another low-order point give no shared secret: nothing is sealed.
    EXPECT_FALSE(writer.open(path, LogKey{}));
    LogKey lowOrder{};
    lowOrder[0] = 1;
    EXPECT_FALSE(isUsableRecipientKey(lowOrder));
    EXPECT_FALSE(writer.open(path, lowOrder));
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(isUsableRecipientKey(keyOf(kAlicePublic)));

    ASSERT_TRUE(writer.open(path, keyOf(kAlicePublic)));
    EXPECT_EQ(writer.bytesWritten(), 44u);
    EXPECT_TRUE(writer.appendChunk("", 0));
    EXPECT_EQ(writer.bytesWritten(), 44u);
    std::vector<char> huge(std::size_t(kSealedLogMaxChunkBytes) + 1, 'a');
    EXPECT_FALSE(writer.appendChunk(huge.data(), huge.size()));
    EXPECT_TRUE(writer.isOpen());
    EXPECT_TRUE(writer.appendChunk(huge.data(), kSealedLogMaxChunkBytes));
    EXPECT_EQ(writer.bytesWritten(), 44u + kSealedLogMaxChunkBytes + 20u);
    writer.close();
    EXPECT_EQ(writer.bytesWritten(), 0u);

    // A folder that does not exist: open fails, nothing stays open.
    EXPECT_FALSE(writer.open(QFile::encodeName(dir.filePath(QStringLiteral("no/such/dir/w.enc"))).toStdString(),
                             keyOf(kAlicePublic)));
    EXPECT_FALSE(writer.isOpen());
}

TEST(SealedLogKeys, DecodeExactly64HexDigits)
{
    std::uint8_t out[32];
    const std::string mixed = "00FFaa11" + std::string(56, 'b');
    EXPECT_TRUE(decodeHexKey32(mixed.data(), mixed.size(), out));
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xff);
    EXPECT_EQ(out[2], 0xaa);
    EXPECT_EQ(out[31], 0xbb);
    const std::string cases[] = {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g",
                                 std::string(62, 'a') + " a", ""};
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeHexKey32(text.data(), text.size(), out));
        EXPECT_EQ(out[31], 0);
    }
}

// Python's `cryptography` package reads what this code writes, and the other way round.
TEST(SealedLog, AnIndependentDecoderAgreesBothWays)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty());
    QTemporaryDir dir;
    const std::vector<std::string> chunks{"{\"ts\":\"1\",\"event\":\"session_start\"}\n", "{\"event\":\"ü\"}\n"};
    const QByteArray ours = sealedFile(dir, chunks);
    QFile::copy(dir.filePath(QStringLiteral("chunks.enc")), dir.filePath(QStringLiteral("ours.enc")));

    QProcess python;
    python.start(QStringLiteral("python3"),
                 {sealedLogScript(), QStringLiteral("decrypt"), QString::fromLatin1(kAliceSecret),
                  dir.filePath(QStringLiteral("ours.enc"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().toStdString(), chunks[0] + chunks[1]);

    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    const QByteArray text = QByteArray(3 << 20, 'p') + "end\n";
    plain.write(text);
    plain.close();
    python.start(QStringLiteral("python3"),
                 {sealedLogScript(), QStringLiteral("seal"), QString::fromLatin1(kAlicePublic), plain.fileName(),
                  dir.filePath(QStringLiteral("theirs.enc"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const SealedLogResult read = openBytes(readAll(dir.filePath(QStringLiteral("theirs.enc"))), keyOf(kAliceSecret));
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.plaintext, text.toStdString());

    // And Python refuses a flipped byte as this code does.
    QByteArray flipped = ours;
    flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 0x10);
    QFile damaged(dir.filePath(QStringLiteral("damaged.enc")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(flipped);
    damaged.close();
    python.start(QStringLiteral("python3"),
                 {sealedLogScript(), QStringLiteral("decrypt"), QString::fromLatin1(kAliceSecret), damaged.fileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 1);
    EXPECT_TRUE(python.readAllStandardError().contains("authentication failed at chunk 1"));
}
