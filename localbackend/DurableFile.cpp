/*
 * Writes a file under a hidden temporary name and renames it into place at the end. The calls go
 * open(), any number of write(), then commit(). Errors in these go through fail(), which records
 * the first one and has discard() close and unlink the temporary file; the destructor calls
 * discard() too.
 */
#include "DurableFile.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fendral::localbackend {

DurableFile::DurableFile(QString finalPath)
    : finalPath_(std::move(finalPath))
{ }

DurableFile::~DurableFile()
{
    discard();
}

bool DurableFile::open()
{
    const QFileInfo target(finalPath_);
    // The temporary file shares the target's folder because rename() cannot cross file systems.
    // The suffix has to stay in step with isTemporaryName, or removeLeftovers would miss these
    // files.
    QByteArray pattern =
        QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".part-XXXXXX";
    // mkostemp replaces the six X in the buffer itself, so pattern holds the real name afterwards.
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        return fail("cannot create");
    }
    temporaryPath_ = QFile::decodeName(pattern);
    return true;
}

bool DurableFile::isTemporaryName(const QString& fileName)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\..+\.part-[A-Za-z0-9]{6}$)"));
    return pattern.match(fileName).hasMatch();
}

int DurableFile::removeLeftovers(const QString& folder)
{
    int removed = 0;
    // The temporary names start with a dot, so without QDir::Hidden the iterator would skip them.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (isTemporaryName(files.fileName()) && QFile::remove(path)) {
            ++removed;
        }
    }
    return removed;
}

bool DurableFile::write(const char* data, std::int64_t size)
{
    if (fd_ < 0 || failure_ != Failure::None) {
        return false;
    }
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_, data + done, std::size_t(size - done));
        // An interrupted call wrote nothing, so the same rest is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, yet fail() reads it; ENOSPC makes this count as
            // NoSpace.
            if (n == 0) {
                errno = ENOSPC;
            }
            return fail("cannot write");
        }
        done += n;
    }
    written_ += done;
    return true;
}

bool DurableFile::commit()
{
    if (fd_ < 0 || failure_ != Failure::None) {
        return false;
    }
    // Syncing before the rename keeps a crash from leaving the final name on incomplete data.
    if (::fsync(fd_) != 0) {
        return fail("cannot sync");
    }
    // fd_ is cleared first so that discard() cannot close the same descriptor number again after a
    // failed close.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        return fail("cannot close");
    }
    const QByteArray from = QFile::encodeName(temporaryPath_);
    const QByteArray to = QFile::encodeName(finalPath_);
    if (::rename(from.constData(), to.constData()) != 0) {
        return fail("cannot rename");
    }
    // From here on discard() no longer unlinks anything.
    committed_ = true;
    // The rename itself lasts only once the folder is synced.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(finalPath_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool DurableFile::fail(const char* what)
{
    // Saved first, because the calls below may change errno.
    const int error = errno;
    if (failure_ == Failure::None) {
        failure_ = error == ENOSPC || error == EDQUOT ? Failure::NoSpace : Failure::Other;
        errorText_ = QStringLiteral("%1 %2: %3")
                         .arg(QLatin1String(what), finalPath_, QString::fromLocal8Bit(std::strerror(error)));
    }
    discard();
    return false;
}

void DurableFile::discard()
{
    if (fd_ >= 0) {
        ::close(std::exchange(fd_, -1));
    }
    // Clearing the path makes a second discard(), as from the destructor after a failure, do
    // nothing.
    if (!committed_ && !temporaryPath_.isEmpty()) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
        temporaryPath_.clear();
    }
}

} // namespace fendral::localbackend
