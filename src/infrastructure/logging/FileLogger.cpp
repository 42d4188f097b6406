#include "infrastructure/logging/FileLogger.h"

#include "core/logging/LogManager.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace fendral::diagnostics {

namespace {

void appendEscaped(std::string& out, const std::string& text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
}

void appendMember(std::string& out, const std::string& key, const std::string& value)
{
    out += '"';
    appendEscaped(out, key);
    out += "\":\"";
    appendEscaped(out, value);
    out += '"';
}

std::string encodedPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString sealedPathOf(const QString& partPath)
{
    return partPath.left(partPath.size() - int(sizeof(".enc.part") - 1)) + QStringLiteral(".enc");
}

std::mutex g_runningMutex;
FileLogger* g_running = nullptr;

} // namespace

void FileLogger::setRunning(FileLogger* logger)
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    g_running = logger;
}

void FileLogger::flushRunning()
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    if (g_running)
        g_running->flush();
}

void FileLogger::flush()
{
    Callbacks pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flushLocked(&pending);
    }
    runCallbacks(pending);
}

FileLogger::FileLogger(const QString& path, const LogKey& recipientPublicKey, Options options)
    : recipientKey_(recipientPublicKey)
    , options_(std::move(options))
{
    const QFileInfo info(path);
    folder_ = info.path().isEmpty() ? QStringLiteral(".") : info.path();
    stem_ = info.completeBaseName();
    onFailure_ = options_.onFailure;
    Callbacks pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        enforceBudgetLocked();
        openNewFileLocked(&pending);
    }
    runCallbacks(pending);
}

FileLogger::~FileLogger()
{
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        if (g_running == this)
            g_running = nullptr;
    }
    core::logging::LogManager::instance().removeSink(this);
    std::lock_guard<std::mutex> lock(mutex_);
    Callbacks ignored;
    if (!writer_.isOpen() && !waiting_.empty())
        openNewFileLocked(&ignored);
    if (recordsInFile_ > 0 && writer_.isOpen()) {
        sealLocked(&ignored);
    } else {
        secureWipe(buffer_.data(), buffer_.size());
        buffer_.clear();
        writer_.close();
        if (!currentPartPath_.empty())
            QFile::remove(QFile::decodeName(currentPartPath_.c_str()));
        currentPartPath_.clear();
    }
    secureWipe(waiting_.data(), waiting_.size());
}

std::int64_t FileLogger::steadyNow() const
{
    if (options_.clock.steadyMs)
        return options_.clock.steadyMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t FileLogger::utcNow() const
{
    return options_.clock.utcMs ? options_.clock.utcMs() : QDateTime::currentMSecsSinceEpoch();
}

std::string FileLogger::timestampNow() const
{
    return QDateTime::fromMSecsSinceEpoch(utcNow(), Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
        .toStdString();
}

std::string FileLogger::recordLine(const std::string& timestamp, const QString& event,
                                   const core::logging::LogFields& fields)
{
    std::string line;
    line.reserve(64 + 24 * std::size_t(fields.size()));
    line += '{';
    appendMember(line, "ts", timestamp);
    line += ',';
    appendMember(line, "event", event.toStdString());
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key() == QLatin1String("ts") || it.key() == QLatin1String("event"))
            continue;
        line += ',';
        appendMember(line, it.key().toStdString(), it.value().toStdString());
    }
    line += '}';
    return line;
}

void FileLogger::log(const QString& event, const core::logging::LogFields& fields)
{
    Callbacks pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string line = recordLine(timestampNow(), event, fields);
        appendLocked(std::move(line), &pending);
        ++recordsInFile_;
        if (writer_.isOpen() &&
            (buffer_.size() + writer_.bytesWritten() >= kRotateBytes || steadyNow() - fileOpenedMs_ >= kMaxFileAgeMs)) {
            const bool sealed = sealLocked(&pending);
            enforceBudgetLocked();
            openNewFileLocked(&pending);
            if (sealed)
                pending.sealed = onSealed_;
        }
    }
    runCallbacks(pending);
}

void FileLogger::appendLocked(std::string line, Callbacks* pending)
{
    line += '\n';
    if (!writer_.isOpen() && steadyNow() >= nextOpenAttemptMs_) {
        // The last attempt failed: try a new file, which takes the waiting lines.
        openNewFileLocked(pending);
    }
    if (writer_.isOpen()) {
        buffer_ += line;
        ++bufferedRecords_;
        if (bufferedRecords_ >= std::uint64_t(kFlushLines) || steadyNow() - lastFlushMs_ >= kFlushIntervalMs)
            flushLocked(pending);
    } else if (waiting_.size() + line.size() <= kMaxWaitingBytes) {
        waiting_ += line;
        ++waitingRecords_;
    } else {
        ++droppedRecords_;
    }
    secureWipe(line.data(), line.size());
}

void FileLogger::flushLocked(Callbacks* pending)
{
    if (!buffer_.empty() && writer_.isOpen()) {
        if (writer_.appendChunk(buffer_.data(), buffer_.size())) {
            failing_ = false;
        } else if (!writer_.isOpen()) {
            // The chunk did not reach the disk: the lines wait for the next file.
            if (waiting_.size() + buffer_.size() <= kMaxWaitingBytes) {
                waiting_ += buffer_;
                waitingRecords_ += bufferedRecords_;
            } else {
                droppedRecords_ += bufferedRecords_;
            }
            nextOpenAttemptMs_ = steadyNow() + options_.retryIntervalMs;
            noteFailureLocked(QStringLiteral("cannot write %1").arg(QFile::decodeName(currentPartPath_.c_str())),
                              pending);
        } else {
            droppedRecords_ += bufferedRecords_; // larger than one chunk may be
        }
    }
    secureWipe(buffer_.data(), buffer_.size());
    buffer_.clear();
    bufferedRecords_ = 0;
    lastFlushMs_ = steadyNow();
}

bool FileLogger::sealLocked(Callbacks* pending)
{
    flushLocked(pending);
    writer_.close();
    if (currentPartPath_.empty())
        return false;
    const QString part = QFile::decodeName(currentPartPath_.c_str());
    currentPartPath_.clear();
    if (!QFile::exists(part))
        return false;
    // std::rename replaces an existing file of the target name.
    return std::rename(encodedPath(part).c_str(), encodedPath(sealedPathOf(part)).c_str()) == 0;
}

void FileLogger::openNewFileLocked(Callbacks* pending)
{
    fileOpenedMs_ = steadyNow();
    lastFlushMs_ = fileOpenedMs_;
    bufferedRecords_ = 0;
    recordsInFile_ = 0;

    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(utcNow(), Qt::UTC).toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    const QString name = QStringLiteral("%1_%2_%3.enc.part")
                             .arg(stem_, stamp)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString path = QDir(folder_).filePath(name);
    currentPartPath_ = encodedPath(path);
    if (!writer_.open(currentPartPath_, recipientKey_)) {
        currentPartPath_.clear();
        nextOpenAttemptMs_ = fileOpenedMs_ + options_.retryIntervalMs;
        noteFailureLocked(QStringLiteral("cannot create %1").arg(path), pending);
        return;
    }

    core::logging::LogFields start{{QStringLiteral("version"), options_.appVersion},
                                   {QStringLiteral("os"), options_.osName},
                                   {QStringLiteral("arch"), options_.cpuArchitecture},
                                   {QStringLiteral("launch"), options_.launchId}};
    std::string line = recordLine(timestampNow(), QStringLiteral("session_start"), {});
    // The session start line keeps its keys in this order, not the map's.
    line.pop_back();
    for (const char* key : {"version", "os", "arch", "launch"}) {
        if (std::strcmp(key, "launch") == 0 && options_.launchId.isEmpty())
            continue;
        line += ',';
        appendMember(line, key, start.value(QLatin1String(key)).toStdString());
    }
    line += "}\n";
    buffer_ += line;
    ++bufferedRecords_;
    if (!waiting_.empty()) {
        buffer_ += waiting_;
        bufferedRecords_ += waitingRecords_;
        recordsInFile_ += waitingRecords_;
        secureWipe(waiting_.data(), waiting_.size());
        waiting_.clear();
        waitingRecords_ = 0;
        flushLocked(pending);
    } else if (bufferedRecords_ >= std::uint64_t(kFlushLines)) {
        flushLocked(pending);
    }
}

void FileLogger::noteFailureLocked(const QString& reason, Callbacks* pending)
{
    if (failing_)
        return;
    failing_ = true;
    pending->failure = onFailure_;
    pending->failureReason = reason;
}

void FileLogger::runCallbacks(const Callbacks& pending) const
{
    if (pending.failure)
        pending.failure(pending.failureReason);
    if (pending.sealed)
        pending.sealed();
}

void FileLogger::enforceBudgetLocked()
{
    QDir dir(folder_);
    if (!dir.exists())
        return;
    struct Sealed {
        QString name;
        qint64 size = 0;
    };
    std::vector<Sealed> files;
    const QString prefix = stem_ + QLatin1Char('_');
    const QFileInfoList entries = dir.entryInfoList({prefix + QStringLiteral("*.enc")}, QDir::Files);
    qint64 total = 0;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.size() <= prefix.size() + 4 || !name.startsWith(prefix) || !name.endsWith(QLatin1String(".enc")))
            continue;
        files.push_back({name, entry.size()});
        total += entry.size();
    }
    if (int(files.size()) <= kMaxSealedFiles && total <= kMaxSealedBytes)
        return;
    std::sort(files.begin(), files.end(),
              [](const Sealed& a, const Sealed& b) { return a.name != b.name ? a.name < b.name : a.size < b.size; });
    std::size_t remaining = files.size();
    for (const Sealed& file : files) {
        if (int(remaining) <= kMaxSealedFiles && total <= kMaxSealedBytes)
            break;
        if (dir.remove(file.name)) {
            total -= file.size;
            --remaining;
        }
    }
}

bool FileLogger::rotateIfOlderThan(std::int64_t minAgeMs)
{
    Callbacks pending;
    bool sealed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (recordsInFile_ == 0 || !writer_.isOpen() || steadyNow() - fileOpenedMs_ < minAgeMs)
            return false;
        sealed = sealLocked(&pending);
        enforceBudgetLocked();
        openNewFileLocked(&pending);
    }
    pending.sealed = nullptr;
    runCallbacks(pending);
    return sealed;
}

QString FileLogger::currentFilePath() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return QFile::decodeName(currentPartPath_.c_str());
}

void FileLogger::setOnSealed(std::function<void()> onSealed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onSealed_ = std::move(onSealed);
}

void FileLogger::setOnFailure(std::function<void(const QString&)> onFailure)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onFailure_ = std::move(onFailure);
}

std::uint64_t FileLogger::droppedRecords() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return droppedRecords_;
}

bool FileLogger::isWriting() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.isOpen();
}

} // namespace fendral::diagnostics
