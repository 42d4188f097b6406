/*
 * Unpacks a gzip-compressed tar package with the external tar program and finds the application
 * inside it. extractArchive runs tar twice: first to list the entries, which are parsed and
 * checked one by one, then to unpack them if none was refused. Both runs go through runTar, which
 * watches the shared cancel flag and the time limit. Failures come back as text in ExtractOutcome.
 * findPayloadDir then picks the folder to install from.
 */
#include "SafeArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

namespace fendral::updater {

namespace {

// The cast makes the product 64-bit; 8 GiB is 8589934592, too large for a 32-bit int. The limit is
// compared with the sizes in the listing, before anything is unpacked.
constexpr qint64 kMaxUnpackedBytes = qint64(8) * 1024 * 1024 * 1024;
constexpr int kMaxEntries = 200000;

// Reads a C-quoted name starting after its opening quote; false when it never closes.
bool readQuoted(const QString& line, qsizetype start, QString* name)
{
    QByteArray bytes;
    const QByteArray raw = line.toUtf8();
    // Work on the UTF-8 bytes so that octal escapes of multi-byte characters join up.
    const qsizetype byteStart = line.left(start).toUtf8().size();
    for (qsizetype i = byteStart; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            *name = QString::fromUtf8(bytes);
            return true;
        }
        if (c != '\\') {
            bytes.append(c);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the name counts as unclosed.
        if (++i >= raw.size()) {
            return false;
        }
        const char e = raw[i];
        switch (e) {
        case 'n':
            bytes.append('\n');
            break;
        case 't':
            bytes.append('\t');
            break;
        case 'r':
            bytes.append('\r');
            break;
        case 'a':
            bytes.append('\a');
            break;
        case 'b':
            bytes.append('\b');
            break;
        case 'f':
            bytes.append('\f');
            break;
        case 'v':
            bytes.append('\v');
            break;
        default:
            // Up to three octal digits form one byte. \303\251 gives 195 and 169, which together
            // are the UTF-8 form of é.
            if (e >= '0' && e <= '7') {
                int value = 0;
                int digits = 0;
                while (digits < 3 && i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
                    value = value * 8 + (raw[i] - '0');
                    ++i;
                    ++digits;
                }
                // The digit loop stops one past the last digit and the for loop advances again, so
                // without this step the next character would be skipped.
                --i;
                bytes.append(char(value));
            } else {
                // Other escaped characters, such as \" and \\, stand for themselves.
                bytes.append(e);
            }
        }
    }
    return false;
}

// Empties the folder but keeps the folder itself.
void clearFolder(const QString& folder)
{
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        // isDir() follows links, so the second test is needed: a link is removed as a link, and
        // the contents of its target stay.
        if (info.isDir() && !info.isSymLink()) {
            QDir(path).removeRecursively();
        } else {
            QFile::remove(path);
        }
    }
}

// Runs tar and waits, polling `cancel`; false with the reason when it did not end well.
bool runTar(const QStringList& arguments, const std::atomic<bool>* cancel, int timeoutMs, QByteArray* output,
            ExtractOutcome* outcome)
{
    // Checked before the start as well, so a cancel that arrives between listing and unpacking
    // prevents the second run.
    if (cancel && cancel->load()) {
        outcome->cancelled = true;
        outcome->detail = QStringLiteral("cancelled");
        return false;
    }
    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    tar.setArguments(arguments);
    tar.start();
    if (!tar.waitForStarted(10000)) {
        outcome->detail = QStringLiteral("tar did not start: ") + tar.errorString();
        return false;
    }
    int waited = 0;
    // Waiting in slices of 100 ms lets a cancel take effect quickly. The time limit is counted in
    // the same slices, so 1000 ms ends at the tenth.
    while (!tar.waitForFinished(100)) {
        if (output) {
            output->append(tar.readAllStandardOutput());
        }
        waited += 100;
        if (cancel && cancel->load()) {
            // Waiting after the kill gives tar up to 5 s to end, so that it is no longer writing
            // when extractArchive empties the destination.
            tar.kill();
            tar.waitForFinished(5000);
            outcome->cancelled = true;
            outcome->detail = QStringLiteral("cancelled");
            return false;
        }
        if (waited >= timeoutMs || tar.state() == QProcess::NotRunning) {
            // waitForFinished() also returns false for a process that has already ended. That is
            // no timeout, so the exit code below decides.
            if (tar.state() == QProcess::NotRunning) {
                break;
            }
            tar.kill();
            tar.waitForFinished(5000);
            outcome->detail = QStringLiteral("tar did not finish in time");
            return false;
        }
    }
    // Collects what arrived after the last slice; without it the end of the listing could be lost.
    if (output) {
        output->append(tar.readAllStandardOutput());
    }
    if (tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        outcome->detail = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        if (outcome->detail.isEmpty()) {
            outcome->detail = QStringLiteral("tar failed with exit code %1").arg(tar.exitCode());
        }
        return false;
    }
    return true;
}

} // namespace

// A line such as -rw-r--r-- 0/0 1234 ... "bin/app" gives type '-', size 1234 and name bin/app.
// Reading stops at the closing quote, so the target shown after a link's name is ignored.
bool parseListingLine(const QString& line, ArchiveEntry* entry)
{
    const qsizetype quote = line.indexOf(QLatin1Char('"'));
    if (line.isEmpty() || quote < 0) {
        return false;
    }
    entry->type = line.at(0).toLatin1();
    // Fields before the name: mode, owner, size, date, time.
    const QStringList fields = line.left(quote).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A size that is not a number becomes 0, as does one that is missing.
    entry->size = fields.size() >= 3 ? fields.at(2).toLongLong() : 0;
    return readQuoted(line, quote + 1, &entry->name);
}

// An empty result means the entry is accepted.
QString entryProblem(const ArchiveEntry& entry)
{
    // Refusing links also means that no later entry can be written through a link placed earlier
    // in the package.
    if (entry.type != '-' && entry.type != 'd') {
        return QStringLiteral("entry \"%1\" is not a plain file or folder").arg(entry.name);
    }
    if (entry.name.isEmpty() || entry.name.startsWith(QLatin1Char('/'))) {
        return QStringLiteral("entry \"%1\" has an absolute or empty name").arg(entry.name);
    }
    const QStringList parts = entry.name.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        // Whole parts are compared, so "a/../b" is refused while "a..b" passes.
        if (part == QLatin1String("..")) {
            return QStringLiteral("entry \"%1\" points outside the package").arg(entry.name);
        }
    }
    return QString();
}

ExtractOutcome extractArchive(const QString& archive, const QString& destination, const std::atomic<bool>* cancel,
                              int timeoutMs)
{
    ExtractOutcome outcome;
    if (!QDir().mkpath(destination)) {
        outcome.detail = QStringLiteral("cannot create %1").arg(destination);
        return outcome;
    }
    // The folder must be empty because a failed extraction deletes everything in it.
    if (!QDir(destination).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        outcome.detail = QStringLiteral("%1 is not empty").arg(destination);
        return outcome;
    }
    QByteArray listing;
    // C quoting writes a line break inside a name as \n, which keeps one entry per line for the
    // split below. Numeric owners contain no spaces, so the size stays the third field.
    if (!runTar({QStringLiteral("--list"), QStringLiteral("--verbose"), QStringLiteral("--quoting-style=c"),
                 QStringLiteral("--numeric-owner"), QStringLiteral("--gzip"), QStringLiteral("--file"), archive},
                cancel, timeoutMs, &listing, &outcome)) {
        return outcome;
    }
    const QStringList lines = QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.size() > kMaxEntries) {
        outcome.detail = QStringLiteral("the package lists %1 entries").arg(lines.size());
        return outcome;
    }
    qint64 total = 0;
    for (const QString& line : lines) {
        ArchiveEntry entry;
        if (!parseListingLine(line, &entry)) {
            outcome.detail = QStringLiteral("unreadable entry: %1").arg(line);
            return outcome;
        }
        const QString problem = entryProblem(entry);
        if (!problem.isEmpty()) {
            outcome.detail = problem;
            return outcome;
        }
        total += std::max<qint64>(entry.size, 0);
        if (total > kMaxUnpackedBytes) {
            outcome.detail = QStringLiteral("the package unpacks to more than %1 bytes").arg(kMaxUnpackedBytes);
            return outcome;
        }
    }
    // This run gets the full timeoutMs again, so the whole call can take about twice that.
    if (!runTar({QStringLiteral("--extract"), QStringLiteral("--gzip"), QStringLiteral("--file"), archive,
                 QStringLiteral("--directory"), destination, QStringLiteral("--no-same-owner"),
                 QStringLiteral("--no-same-permissions"), QStringLiteral("--no-overwrite-dir")},
                cancel, timeoutMs, nullptr, &outcome)) {
        clearFolder(destination);
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

// Order is preference: findAppExe returns the first name that exists.
QStringList applicationFileNames()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("FendralLabs.exe"), QStringLiteral("QFendralApp.exe")};
#else
    return {QStringLiteral("FendralLabs"), QStringLiteral("QFendralApp")};
#endif
}

QString findAppExe(const QString& dir)
{
    for (const QString& name : applicationFileNames()) {
        const QString path = dir + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

// An application directly in the folder wins over deeper ones.
QString findPayloadDir(const QString& folder)
{
    if (!findAppExe(folder).isEmpty()) {
        return folder;
    }
    QStringList found;
    QDirIterator it(folder, applicationFileNames(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.append(it.next());
    }
    // Directory order is not fixed, so sorting makes the choice repeatable: app/FendralLabs is
    // taken before backup/FendralLabs.
    std::sort(found.begin(), found.end());
    if (!found.isEmpty()) {
        return QFileInfo(found.first()).absolutePath();
    }
    // With no application found, a single subfolder is taken as the package root, otherwise the
    // folder itself. The result alone therefore does not prove that an application is there.
    const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return subfolders.size() == 1 ? QDir(folder).filePath(subfolders.first()) : folder;
}

} // namespace fendral::updater
