#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace fendral::localbackend {

// A file written beside its final name and put in place only once every byte is on disk:
// each write is checked to its last byte, commit() syncs the file, renames it over the
// final name and syncs the folder. Until commit() succeeds the final name is untouched; a
// file that fails (or is dropped uncommitted) leaves nothing behind. The first failure is
// kept: later writes do nothing and commit() fails. Not thread-safe.
class DurableFile {
public:
    enum class Failure {
        None,
        NoSpace, // the file system (or the owner's quota) is full
        Other,
    };

    // The folder of finalPath must exist.
    explicit DurableFile(QString finalPath);
    ~DurableFile();
    DurableFile(const DurableFile&) = delete;
    DurableFile& operator=(const DurableFile&) = delete;

    // Creates the temporary file; false (with failure()) when it cannot be made.
    bool open();
    bool write(const char* data, std::int64_t size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    bool commit();

    // Whether a file name is one of the temporary files open() makes (".<name>.part-XXXXXX").
    static bool isTemporaryName(const QString& fileName);
    // Removes the temporary files left under `folder` (and its subfolders) by writes that
    // never ended, a process killed mid-upload; the number removed. Only while nothing writes.
    static int removeLeftovers(const QString& folder);

    // The file being written, readable until commit() or destruction.
    QString temporaryPath() const { return temporaryPath_; }
    std::int64_t size() const { return written_; }
    Failure failure() const { return failure_; }
    QString errorText() const { return errorText_; }

private:
    bool fail(const char* what);
    void discard();

    QString finalPath_;
    QString temporaryPath_;
    int fd_ = -1;
    std::int64_t written_ = 0;
    bool committed_ = false;
    Failure failure_ = Failure::None;
    QString errorText_;
};

} // namespace fendral::localbackend
