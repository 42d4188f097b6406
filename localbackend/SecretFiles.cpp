/*
 * Creates, loads and compares secrets kept in files that only their owner may read. New material
 * is drawn from libsodium's generator and written as unpadded base64url; the raw buffer is wiped
 * once it has been encoded. A generated secret is written, then read back through the same
 * decoding as an old one, so both paths return what the file holds. A secret supplied from outside
 * is only read, never created or changed. Failures return an empty array or false, with the reason
 * in `error` when the caller passed one.
 */
#include "SecretFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fendral::localbackend {

namespace {

constexpr auto kUrlSafeBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// O_EXCL makes the call fail when the path already exists, so an existing secret is never
// truncated. The mode is given at creation, so at no moment does the file exist with wider
// permissions.
bool writeNewPrivateFile(const QString& path, const QByteArray& content, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (error) {
            *error = systemError(QStringLiteral("cannot create"), path);
        }
        return false;
    }
    qint64 written = 0;
    // write() may take only part of the content, so the loop goes on from `written`; a call
    // interrupted by a signal is repeated. Any other failure removes the file, since a partial
    // secret would be found and read on the next start.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, std::size_t(content.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (error) {
                *error = systemError(QStringLiteral("cannot write"), path);
            }
            ::close(fd);
            ::unlink(native.constData());
            return false;
        }
        written += n;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced && error) {
        *error = systemError(QStringLiteral("cannot sync"), path);
    }
    return synced;
}

} // namespace

bool ensurePrivateFolder(const QString& path, QString* error)
{
    if (!QDir().mkpath(path)) {
        if (error) {
            *error = QStringLiteral("cannot create the folder %1").arg(path);
        }
        return false;
    }
    // mkpath leaves the mode of a folder that already exists as it was, so the restriction is
    // applied separately each time.
    if (::chmod(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
        if (error) {
            *error = systemError(QStringLiteral("cannot restrict"), path);
        }
        return false;
    }
    return true;
}

QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), std::size_t(raw.size()));
    const QByteArray token = raw.toBase64(kUrlSafeBase64);
    sodium_memzero(raw.data(), std::size_t(raw.size()));
    return token;
}

QByteArray loadOrCreateSecret(const QString& path, int bytes, QString* error)
{
    if (!QFileInfo::exists(path)) {
        QByteArray raw(bytes, Qt::Uninitialized);
        randombytes_buf(raw.data(), std::size_t(raw.size()));
        const bool created = writeNewPrivateFile(path, raw.toBase64(kUrlSafeBase64), error);
        sodium_memzero(raw.data(), std::size_t(raw.size()));
        // A failed creation is no error when the file exists by now: another process made it
        // first, and its secret is the one read below.
        if (!created && !QFileInfo::exists(path)) {
            return QByteArray();
        }
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (::stat(native.constData(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::chmod(native.constData(), S_IRUSR | S_IWUSR);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("cannot read %1").arg(path);
        }
        return QByteArray();
    }
    const QByteArray stored = file.readAll().trimmed();
    // Without the abort option, characters outside the alphabet would be skipped and a damaged
    // file would yield a different secret. At least 32 decoded bytes are needed, which is 43
    // characters without padding, so `bytes` must not be below 32 either.
    const auto decoded =
        QByteArray::fromBase64Encoding(stored, kUrlSafeBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < 32) {
        if (error) {
            *error = QStringLiteral("the secret in %1 is damaged; remove it to make a new one").arg(path);
        }
        return QByteArray();
    }
    return decoded.decoded;
}

bool secretsEqual(const QByteArray& a, const QByteArray& b)
{
    // sodium_memcmp compares one common length, so differing sizes are settled first; only the
    // length can show in the timing.
    if (a.size() != b.size()) {
        return false;
    }
    return sodium_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

namespace {

void failWith(QString* error, const QString& reason)
{
    if (error) {
        *error = reason;
    }
}

} // namespace

QByteArray readOwnerOnlyFile(const QString& path, QString* error)
{
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        failWith(error, QStringLiteral("cannot read %1").arg(path));
        return {};
    }
    // Unlike loadOrCreateSecret, this refuses a file with any group or other permission bit and
    // leaves its mode alone.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        failWith(error, QStringLiteral("%1 may be read by others: allow its owner only (chmod 600)").arg(path));
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failWith(error, QStringLiteral("cannot read %1").arg(path));
        return {};
    }
    const QByteArray content = file.readAll();
    // Whitespace alone counts as empty. Other content is returned untrimmed, a final newline
    // included.
    if (content.trimmed().isEmpty()) {
        failWith(error, QStringLiteral("%1 is empty").arg(path));
    }
    return content.trimmed().isEmpty() ? QByteArray() : content;
}

} // namespace fendral::localbackend
