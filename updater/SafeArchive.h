#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

// Unpacking an update archive (.tar.gz) without letting it write outside its folder. The
// entries are listed first and every one is checked: only regular files and folders, no
// absolute name, no ".." component; links, devices and the like refuse the whole archive.
// Only then is it unpacked, by the system's tar, into an empty folder. Blocking; call it off
// the GUI thread. Thread-safe (no shared state).

namespace fendral::updater {

struct ArchiveEntry {
    char type = '?'; // '-' regular file, 'd' folder, others as tar lists them
    QString name;
    qint64 size = 0;
};

// Parses one line of "tar --list --verbose --quoting-style=c --numeric-owner"; false when
// the line has no quoted name.
bool parseListingLine(const QString& line, ArchiveEntry* entry);
// Empty when the entry may be unpacked, else the reason it may not.
QString entryProblem(const ArchiveEntry& entry);

struct ExtractOutcome {
    bool ok = false;
    bool cancelled = false;
    QString detail; // why it failed, for the log and the status line
};

// Unpacks `archive` into `destination` (created, must be empty). `cancel` is polled; when it
// turns true the running tar is ended and the outcome is cancelled. On failure or cancel the
// destination's contents are removed.
ExtractOutcome extractArchive(const QString& archive, const QString& destination, const std::atomic<bool>* cancel,
                              int timeoutMs = 300000);

// The names the application's program has in a package, current first.
QStringList applicationFileNames();
// dir + "/" + the first of applicationFileNames() that exists as a file there, else empty.
QString findAppExe(const QString& dir);
// The folder inside an unpacked package that holds the application: the folder itself, else
// the folder of the first application file found below it (in name order), else its only
// subfolder, else the folder itself.
QString findPayloadDir(const QString& folder);

} // namespace fendral::updater
