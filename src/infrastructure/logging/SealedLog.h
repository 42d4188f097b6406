#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace fendral::diagnostics {

// The sealed log container: a file encrypted to one recipient, the log administrators'
// X25519 key pair. The program holds only the recipient's public key, so a file it wrote
// cannot be read back on the user's machine.
//
// Layout (little-endian): "FNDRLLOG", version bytes 1 and 1, two reserved bytes, the file's
// ephemeral X25519 public key E (44-byte header); then chunks of [u32 n][n ciphertext bytes]
// [16-byte Poly1305 tag], n from 1 to 0x4000000. The file key is BLAKE2b-256(S || E || R)
// with S = X25519(e, R); chunk i is ChaCha20-Poly1305 (IETF) with the nonce 0^4 || le64(i)
// and the header as associated data, so a changed header, a reordered chunk or a chunk
// moved to another file fails authentication. A file that ends inside a chunk still yields
// every complete chunk before it.

using LogKey = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kSealedLogHeaderBytes = 44;
inline constexpr std::uint32_t kSealedLogMaxChunkBytes = 0x4000000;
inline constexpr std::size_t kSealedLogChunkOverhead = 20;

// Overwrites the bytes with zeros in a way the optimiser keeps; nothing for null or 0.
void secureWipe(void* data, std::size_t length);

// Exactly 64 characters 0-9, a-f, A-F, decoded pair by pair; false otherwise (out is then
// zero).
bool decodeHexKey32(const char* text, std::size_t length, std::uint8_t out[32]);

// The X25519 public key of a secret key (tests and the administrators' tools).
LogKey logPublicKeyOf(const LogKey& secretKey);

// True when the key can seal: not a low-order point (the all-zero key among them), for
// which X25519 yields no usable shared secret.
bool isUsableRecipientKey(const LogKey& recipientPublicKey);

// Writes one sealed file. Not thread-safe: its owner serialises access. Every chunk is
// written and flushed before appendChunk returns, so a crash loses at most that chunk.
// The file key lives only while a file is open and is wiped on close and on every failure.
class SealedLogWriter {
public:
    SealedLogWriter() = default;
    ~SealedLogWriter();
    SealedLogWriter(const SealedLogWriter&) = delete;
    SealedLogWriter& operator=(const SealedLogWriter&) = delete;

    // Closes any open file, then creates or truncates the path and writes the header.
    // False (and closed, key wiped) when the key is unusable, the file cannot be created or
    // the header cannot be written.
    bool open(const std::string& path, const LogKey& recipientPublicKey);
    // Length 0: true, nothing written. Above 0x4000000 or not open: false, nothing written.
    // A failed write closes the writer.
    bool appendChunk(const void* data, std::size_t length);
    void close();

    bool isOpen() const { return stream_.is_open(); }
    // Header plus all complete chunks with their framing; 0 when closed.
    std::uint64_t bytesWritten() const { return bytesWritten_; }

private:
    void reset();

    std::ofstream stream_;
    LogKey fileKey_{};
    std::array<std::uint8_t, kSealedLogHeaderBytes> header_{};
    std::uint64_t chunkIndex_ = 0;
    std::uint64_t bytesWritten_ = 0;
};

struct SealedLogResult {
    // True when the file was read to its end or to a truncated tail.
    bool ok = false;
    // The file ended inside a chunk or inside a length field.
    bool truncatedTail = false;
    // Empty, "bad magic", "unsupported version", "chunk too large" or
    // "authentication failed at chunk <i>".
    std::string error;
    // Plaintext of the chunks that authenticated; disregard it when ok is false.
    std::string plaintext;
};

// Reads a sealed file held in memory with the recipient's secret key. Works only on its
// arguments; any thread. A null pointer counts as zero bytes.
SealedLogResult openSealedLog(const std::uint8_t* data, std::size_t size, const LogKey& recipientSecretKey);

} // namespace fendral::diagnostics
