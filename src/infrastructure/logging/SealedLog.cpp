#include "infrastructure/logging/SealedLog.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace fendral::diagnostics {

namespace {

constexpr char kMagic[8] = {'F', 'N', 'D', 'R', 'L', 'L', 'O', 'G'};
constexpr std::size_t kTagBytes = crypto_aead_chacha20poly1305_IETF_ABYTES;
static_assert(kTagBytes == 16, "Poly1305 tag");
static_assert(crypto_aead_chacha20poly1305_IETF_NPUBBYTES == 12, "IETF nonce");

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::array<std::uint8_t, 12> chunkNonce(std::uint64_t index)
{
    std::array<std::uint8_t, 12> nonce{};
    for (int byte = 0; byte < 8; ++byte)
        nonce[std::size_t(4 + byte)] = std::uint8_t(index >> (8 * byte));
    return nonce;
}

// K = BLAKE2b-256(S || E || R). False when the shared secret is degenerate (low-order
// point); K is then zero.
bool deriveFileKey(const std::uint8_t secret[32], const std::uint8_t pointForShared[32],
                   const std::uint8_t ephemeralPublic[32], const std::uint8_t recipientPublic[32], LogKey& fileKey)
{
    std::uint8_t shared[32];
    if (crypto_scalarmult_curve25519(shared, secret, pointForShared) != 0) {
        secureWipe(shared, sizeof shared);
        fileKey.fill(0);
        return false;
    }
    std::uint8_t material[96];
    std::memcpy(material, shared, 32);
    std::memcpy(material + 32, ephemeralPublic, 32);
    std::memcpy(material + 64, recipientPublic, 32);
    crypto_generichash(fileKey.data(), fileKey.size(), material, sizeof material, nullptr, 0);
    secureWipe(material, sizeof material);
    secureWipe(shared, sizeof shared);
    return true;
}

void putLe32(std::uint8_t* out, std::uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte)
        out[byte] = std::uint8_t(value >> (8 * byte));
}

std::uint32_t le32(const std::uint8_t* in)
{
    return std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) | (std::uint32_t(in[2]) << 16) |
           (std::uint32_t(in[3]) << 24);
}

} // namespace

void secureWipe(void* data, std::size_t length)
{
    if (data == nullptr || length == 0)
        return;
    sodium_memzero(data, length);
}

bool decodeHexKey32(const char* text, std::size_t length, std::uint8_t out[32])
{
    std::uint8_t decoded[32];
    bool valid = text != nullptr && length == 64;
    for (std::size_t i = 0; valid && i < 32; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        valid = high >= 0 && low >= 0;
        if (valid)
            decoded[i] = std::uint8_t((high << 4) | low);
    }
    if (valid)
        std::memcpy(out, decoded, 32);
    else
        std::memset(out, 0, 32);
    secureWipe(decoded, sizeof decoded);
    return valid;
}

LogKey logPublicKeyOf(const LogKey& secretKey)
{
    LogKey publicKey{};
    if (sodiumReady())
        crypto_scalarmult_curve25519_base(publicKey.data(), secretKey.data());
    return publicKey;
}

bool isUsableRecipientKey(const LogKey& recipientPublicKey)
{
    if (!sodiumReady())
        return false;
    // Any scalar times a low-order point gives the all-zero result libsodium refuses.
    LogKey probe{};
    randombytes_buf(probe.data(), probe.size());
    std::uint8_t shared[32];
    const bool usable = crypto_scalarmult_curve25519(shared, probe.data(), recipientPublicKey.data()) == 0;
    secureWipe(shared, sizeof shared);
    secureWipe(probe.data(), probe.size());
    return usable;
}

SealedLogWriter::~SealedLogWriter()
{
    close();
}

void SealedLogWriter::reset()
{
    secureWipe(fileKey_.data(), fileKey_.size());
    chunkIndex_ = 0;
    bytesWritten_ = 0;
}

bool SealedLogWriter::open(const std::string& path, const LogKey& recipientPublicKey)
{
    close();
    if (!sodiumReady())
        return false;

    LogKey ephemeralSecret{};
    randombytes_buf(ephemeralSecret.data(), ephemeralSecret.size());
    LogKey ephemeralPublic{};
    crypto_scalarmult_curve25519_base(ephemeralPublic.data(), ephemeralSecret.data());
    const bool derived = deriveFileKey(ephemeralSecret.data(), recipientPublicKey.data(), ephemeralPublic.data(),
                                       recipientPublicKey.data(), fileKey_);
    secureWipe(ephemeralSecret.data(), ephemeralSecret.size());
    if (!derived) {
        reset();
        return false;
    }

    std::memcpy(header_.data(), kMagic, sizeof kMagic);
    header_[8] = 1;
    header_[9] = 1;
    header_[10] = 0;
    header_[11] = 0;
    std::memcpy(header_.data() + 12, ephemeralPublic.data(), 32);

    stream_.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!stream_.is_open()) {
        stream_.clear();
        reset();
        return false;
    }
    stream_.write(reinterpret_cast<const char*>(header_.data()), std::streamsize(header_.size()));
    stream_.flush();
    if (!stream_.good()) {
        stream_.close();
        stream_.clear();
        reset();
        return false;
    }
    bytesWritten_ = kSealedLogHeaderBytes;
    chunkIndex_ = 0;
    return true;
}

bool SealedLogWriter::appendChunk(const void* data, std::size_t length)
{
    if (!isOpen())
        return false;
    if (length == 0)
        return true;
    if (length > kSealedLogMaxChunkBytes || data == nullptr)
        return false;

    std::vector<std::uint8_t> frame(4 + length + kTagBytes);
    putLe32(frame.data(), std::uint32_t(length));
    const std::array<std::uint8_t, 12> nonce = chunkNonce(chunkIndex_);
    unsigned long long tagLength = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt_detached(frame.data() + 4, frame.data() + 4 + length, &tagLength,
                                                       static_cast<const unsigned char*>(data), length, header_.data(),
                                                       header_.size(), nullptr, nonce.data(), fileKey_.data());

    stream_.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    stream_.flush();
    if (!stream_.good()) {
        close();
        return false;
    }
    ++chunkIndex_;
    bytesWritten_ += length + kSealedLogChunkOverhead;
    return true;
}

void SealedLogWriter::close()
{
    if (stream_.is_open()) {
        stream_.flush();
        stream_.close();
    }
    stream_.clear();
    reset();
}

SealedLogResult openSealedLog(const std::uint8_t* data, std::size_t size, const LogKey& recipientSecretKey)
{
    SealedLogResult result;
    if (data == nullptr)
        size = 0;
    if (size < kSealedLogHeaderBytes || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
        result.error = "bad magic";
        return result;
    }
    if (data[8] != 1 || data[9] != 1) {
        result.error = "unsupported version";
        return result;
    }
    if (!sodiumReady()) {
        result.error = "authentication failed at chunk 0";
        return result;
    }

    const std::uint8_t* ephemeralPublic = data + 12;
    const LogKey recipientPublic = logPublicKeyOf(recipientSecretKey);
    LogKey fileKey{};
    if (!deriveFileKey(recipientSecretKey.data(), ephemeralPublic, ephemeralPublic, recipientPublic.data(), fileKey)) {
        result.error = "authentication failed at chunk 0";
        return result;
    }

    std::size_t position = kSealedLogHeaderBytes;
    std::uint64_t index = 0;
    while (position < size) {
        const std::size_t remaining = size - position;
        if (remaining < 4) {
            result.truncatedTail = true;
            break;
        }
        const std::uint32_t length = le32(data + position);
        if (length > kSealedLogMaxChunkBytes) {
            result.error = "chunk too large";
            secureWipe(fileKey.data(), fileKey.size());
            return result;
        }
        if (remaining - 4 < std::size_t(length) + kTagBytes) {
            result.truncatedTail = true;
            break;
        }
        const std::array<std::uint8_t, 12> nonce = chunkNonce(index);
        std::string plain(length, '\0');
        const bool authentic =
            crypto_aead_chacha20poly1305_ietf_decrypt_detached(
                reinterpret_cast<unsigned char*>(plain.data()), nullptr, data + position + 4, length,
                data + position + 4 + length, data, kSealedLogHeaderBytes, nonce.data(), fileKey.data()) == 0;
        if (!authentic) {
            result.error = "authentication failed at chunk " + std::to_string(index);
            secureWipe(plain.data(), plain.size());
            secureWipe(fileKey.data(), fileKey.size());
            return result;
        }
        result.plaintext.append(plain);
        secureWipe(plain.data(), plain.size());
        position += std::size_t(length) + kSealedLogChunkOverhead;
        ++index;
    }
    secureWipe(fileKey.data(), fileKey.size());
    result.ok = true;
    return result;
}

} // namespace fendral::diagnostics
