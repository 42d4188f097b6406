/*
 * Finds encrypted log files in a local folder, sends them one at a time to an HTTP object store
 * and removes a local file once the server holds it. A scan is queued to the object's thread, does
 * its file work as a job on a one-thread pool and posts the resulting list back. uploadNext then
 * starts one request, and the handler of its reply chooses between the next file, a duplicate
 * check, a wait and giving up. The flags scanning_, uploading_, rescanPending_ and closing_ keep
 * these steps apart and are not touched by the pool job. A timed drain and a last pass at quit run
 * through the same upload loop.
 */
#include "infrastructure/logging/SealedLogUploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace fendral::diagnostics {

namespace {

// Each slice becomes one sealed chunk, so this must stay within kSealedLogMaxChunkBytes; larger
// slices would make appendChunk fail and no old log would be converted.
constexpr qint64 kLegacySliceBytes = 0x100000;
constexpr qint64 kOrphanNameAgeSeconds = 1800;
constexpr qint64 kOrphanQuietSeconds = 900;
const QString kPartSuffix = QStringLiteral(".enc.part");

// Pads with zeros to a fixed width: 0x1f gives "0000001f".
QString randomHex8()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Seals one plain-text log of an older version into "<base>_<mtime>_legacy<hex>.enc";
// the plain file is deleted only when every slice was written and the rename succeeded.
void migrateLegacyLog(const QString& path, const SealedLogUploader::Config& config)
{
    // Needs config.recipientKey to be set, since it is dereferenced below; collectSealedFiles
    // checks that first. An empty log skips the loop and becomes a sealed file with just the
    // 44-byte header.
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly))
        return;
    // The name carries the log's own last-modified time, because objectPath files the upload under
    // the date found in the name.
    const QString stamp = QFileInfo(path).lastModified().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    const QString stem =
        QDir(config.folder)
            .filePath(config.baseName + QLatin1Char('_') + stamp + QStringLiteral("_legacy") + randomHex8());
    // While it is being written the file ends in ".enc.part", which the "_*.enc" listing does not
    // match, so a half-written file is not uploaded.
    const QString partName = stem + kPartSuffix;
    const QString finalName = stem + QStringLiteral(".enc");

    SealedLogWriter writer;
    bool complete = writer.open(QFile::encodeName(partName).toStdString(), *config.recipientKey);
    while (complete && !plain.atEnd()) {
        QByteArray slice = plain.read(kLegacySliceBytes);
        // No data before the end of the file means a read error. Treating it as incomplete keeps
        // the plain log, which would otherwise be deleted with its tail unsealed.
        if (slice.isEmpty()) {
            complete = false;
            break;
        }
        complete = writer.appendChunk(slice.constData(), std::size_t(slice.size()));
        secureWipe(slice.data(), std::size_t(slice.size()));
    }
    // Both files are closed before the rename and the removal, because Windows refuses these on a
    // file that is still open here.
    writer.close();
    plain.close();
    // QFile::rename does not overwrite an existing target but fails; the part file is then removed
    // and the plain log waits for the next scan.
    if (complete && QFile::rename(partName, finalName)) {
        QFile::remove(path);
        return;
    }
    QFile::remove(partName);
}

// The time stamp in the names has a fixed width, so sorting by name puts older logs first.
QStringList sealedFilesByName(const QDir& dir, const QString& baseName)
{
    QStringList names = dir.entryList({baseName + QStringLiteral("_*.enc")}, QDir::Files, QDir::Name);
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.absoluteFilePath(name));
    return paths;
}

} // namespace

// A manager passed in keeps its owner, while one created here is a child of this object. The
// single pool thread keeps two scan jobs from working on the folder at once.
SealedLogUploader::SealedLogUploader(Config config, QObject* parent, QNetworkAccessManager* network)
    : QObject(parent)
    , config_(std::move(config))
    , network_(network ? network : new QNetworkAccessManager(this))
    , timer_(new QTimer(this))
{
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(30000);
    // A single shot that is started again after each tick lets restartTimer replace the coming
    // wait with the failure interval; the tick after it returns to scanIntervalMs.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this]() {
        requestScan();
        timer_->start(config_.scanIntervalMs);
    });
}

// The pool job uses this object's members through a plain pointer, so it has to end before they
// are destroyed. sealedOnce_ is declared after pool_ and would go before the pool's own destructor
// waits.
SealedLogUploader::~SealedLogUploader()
{
    pool_.waitForDone();
}

QDateTime SealedLogUploader::utcNow() const
{
    return config_.utcNow ? config_.utcNow() : QDateTime::currentDateTimeUtc();
}

void SealedLogUploader::start()
{
    timer_->start(config_.firstScanDelayMs);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this]() { uploadBeforeQuit(3000); });
}

// The call is queued even from the object's own thread, so the scan starts after the current
// handler has returned.
void SealedLogUploader::requestScan()
{
    QMetaObject::invokeMethod(
        this, [this]() { scanRequested(); }, Qt::QueuedConnection);
}

void SealedLogUploader::restartTimer(int ms)
{
    if (!closing_)
        timer_->start(ms);
}

// Expects the base name, an underscore and 15 characters of time: 8 for the date, the T and 6 for
// the time of day. Whatever follows is ignored, so suffixes such as "_legacy" do no harm.
QDateTime SealedLogUploader::timeInFileName(const QString& fileName, const QString& baseName)
{
    const QString prefix = baseName + QLatin1Char('_');
    if (!fileName.startsWith(prefix) || fileName.size() < prefix.size() + 15)
        return {};
    QDateTime time = QDateTime::fromString(fileName.mid(prefix.size(), 15), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!time.isValid())
        return {};
    // fromString reads the digits as local time. This relabels them as UTC without shifting them;
    // a conversion on a UTC+2 machine would turn 14:00 into 12:00.
    time.setTimeSpec(Qt::UTC);
    return time;
}

// Other characters are dropped, not replaced, so a slash or dots in the id cannot add a path
// level: "PC 7/x_1" becomes "PC7x1".
QString SealedLogUploader::deviceFolder(const QString& deviceId)
{
    QString folder;
    for (const QChar c : deviceId) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-')
            folder.append(c);
    }
    folder.truncate(128);
    return folder.isEmpty() ? QStringLiteral("unknown-device") : folder;
}

// Taking the date from the name gives the same path when a file is sent again on a later day,
// which is how a copy that is already stored shows up as a duplicate.
QString SealedLogUploader::objectPath(const QString& fileName) const
{
    QDateTime time = timeInFileName(fileName, config_.baseName);
    if (!time.isValid())
        time = utcNow();
    return deviceFolder(config_.deviceId) + QLatin1Char('/') + time.toUTC().toString(QStringLiteral("yyyy-MM-dd")) +
           QLatin1Char('/') + fileName;
}

// Works on its arguments alone, as it runs on the pool thread. Converting and adopting come before
// the listing, so files sealed in this pass are returned at once.
QStringList SealedLogUploader::collectSealedFiles(const Config& config, const QString& currentPart,
                                                  const QDateTime& now)
{
    const QDir dir(config.folder);
    if (config.folder.isEmpty() || !dir.exists())
        return {};

    if (config.recipientKey) {
        QStringList legacy = dir.entryList({config.baseName + QStringLiteral(".log")}, QDir::Files);
        legacy += dir.entryList({config.baseName + QStringLiteral("_*.log")}, QDir::Files);
        for (const QString& name : legacy)
            migrateLegacyLog(dir.absoluteFilePath(name), config);
    }

    // The part still being written must not be renamed under its writer. An empty currentPart
    // gives an empty name, which matches no file.
    const QString currentName = QFileInfo(currentPart).fileName();
    for (const QString& name : dir.entryList({config.baseName + QStringLiteral("_*") + kPartSuffix}, QDir::Files)) {
        if (name == currentName)
            continue;
        // Both ages must be reached. A part named 12:00 and last written at 12:20 is taken at
        // 12:35, after 35 and 15 minutes. A name without a valid time is left where it is.
        const QDateTime named = timeInFileName(name, config.baseName);
        if (!named.isValid() || named.secsTo(now) < kOrphanNameAgeSeconds)
            continue;
        const QFileInfo info(dir.absoluteFilePath(name));
        if (info.lastModified().toUTC().secsTo(now) < kOrphanQuietSeconds)
            continue;
        // A file of at most 44 bytes has no room for a chunk and is deleted. A longer one may end
        // inside a chunk, but the reader still yields the complete chunks before it, so a rename
        // is enough.
        if (info.size() <= qint64(kSealedLogHeaderBytes))
            QFile::remove(info.absoluteFilePath());
        else
            QFile::rename(info.absoluteFilePath(),
                          info.absoluteFilePath().left(info.absoluteFilePath().size() - kPartSuffix.size()) +
                              QStringLiteral(".enc"));
    }
    return sealedFilesByName(dir, config.baseName);
}

void SealedLogUploader::scanRequested()
{
    if (disabled_ || closing_)
        return;
    // Requests that arrive during a scan or upload merge into a single further scan, which
    // uploadNext starts once its list is empty.
    if (scanning_ || uploading_) {
        rescanPending_ = true;
        return;
    }
    scanning_ = true;
    rescanPending_ = false;
    const bool force = std::exchange(forceSeal_, false);
    const Config config = config_;
    const QDateTime now = utcNow();
    QPointer<SealedLogUploader> self(this);
    pool_.start([this, self, config, force, now]() {
        if (config.sealIfOlderThan) {
            // The limit is one minute until a first seal succeeds and five minutes after that: a
            // file 90 seconds old is sealed in the first case but not in the second. A forced scan
            // passes 0. Both callbacks run on the pool thread here.
            const std::int64_t age = force ? 0 : (sealedOnce_.load() ? 300000 : 60000);
            if (config.sealIfOlderThan(age))
                sealedOnce_.store(true);
        }
        // Asked after the seal call, because sealing may change which part is the current one.
        const QString currentPart = config.currentPartPath ? config.currentPartPath() : QString();
        const QStringList files = collectSealedFiles(config, currentPart, now);
        // The destructor waits for this job, so the uploader is alive while it posts.
        QMetaObject::invokeMethod(
            this, [this, files]() { scanFinished(files); }, Qt::QueuedConnection);
    });
}

void SealedLogUploader::scanFinished(const QStringList& files)
{
    scanning_ = false;
    if (closing_) {
        finishDrainIfIdle();
        return;
    }
    // The listing replaces the old list instead of adding to it: files that were skipped or failed
    // are still on disk and therefore listed again.
    pending_ = files;
    pending_.removeAll(currentUpload_);
    uploadNext();
}

void SealedLogUploader::uploadNext()
{
    if (uploading_)
        return;
    if (disabled_) {
        finishBatch();
        return;
    }
    while (!pending_.isEmpty()) {
        const QString path = pending_.takeFirst();
        auto* file = new QFile(path);
        // A file that cannot be opened now is skipped and stays on disk for a later scan.
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            continue;
        }
        const qint64 size = file->size();
        QNetworkRequest request(QUrl(config_.uploadUrl + QLatin1Char('/') + objectPath(QFileInfo(path).fileName())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, size);
        request.setRawHeader("apikey", config_.apiKey);
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + config_.apiKey);
        // Makes the server refuse a name that exists instead of overwriting it; the duplicate
        // check in uploadFinished relies on that refusal.
        request.setRawHeader("x-upsert", "false");
        request.setTransferTimeout(config_.transferTimeoutMs);
        QNetworkReply* reply = network_->post(request, file);
        if (!reply) {
            delete file;
            continue;
        }
        // The request streams from the file, so the file must live as long as the reply; deleting
        // the reply then frees both.
        file->setParent(reply);
        uploading_ = true;
        currentUpload_ = path;
        connect(reply, &QNetworkReply::finished, this,
                [this, reply, path, size]() { uploadFinished(reply, path, size); });
        return;
    }
    // While closing, scanRequested returns at once, so going there would leave whoever waits for
    // the batch without an answer.
    if (closing_) {
        finishBatch();
    } else if (rescanPending_) {
        scanRequested();
    } else {
        finishBatch();
    }
}

// If the removal fails, the next scan sends the file again, gets a duplicate of equal size and
// comes back here for another try.
void SealedLogUploader::fileConfirmed(const QString& path)
{
    failureCount_ = 0;
    QFile::remove(path);
}

void SealedLogUploader::uploadFinished(QNetworkReply* reply, const QString& path, qint64 size)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    const bool duplicate =
        status == 409 || (status == 400 && (body.contains("Duplicate") || body.contains("already exists")));
    // uploading_ and currentUpload_ stay set during the check, so no other upload starts until
    // duplicateChecked clears them.
    if (duplicate) {
        checkDuplicate(path, size);
        return;
    }
    uploading_ = false;
    currentUpload_.clear();
    if (reply->error() == QNetworkReply::NoError) {
        fileConfirmed(path);
        uploadNext();
        return;
    }
    // 429 (the server's per-address budget for log files) is no fault of the file: it waits
    // like a server failure.
    if (status >= 400 && status <= 499 && status != 429) {
        // A refused file stays on disk and the batch moves on. Counts 1 and 2 continue with the
        // next file; the third in a row disables uploads.
        ++failureCount_;
        if (failureCount_ < kMaxClientErrors) {
            uploadNext();
            return;
        }
        disabled_ = true;
        pending_.clear();
        if (batchDone_)
            batchDone_();
        finishDrainIfIdle();
        return;
    }
    // The other files would probably meet the same failure, so the list is dropped; the next scan
    // finds them again.
    pending_.clear();
    rescanPending_ = false;
    // Outside a drain or a quit the timer brings the retry. Otherwise someone is waiting for the
    // end of the batch and is told now.
    if (!closing_ && !drainDone_) {
        restartTimer(config_.failureRetryMs);
        return;
    }
    if (batchDone_)
        batchDone_();
    finishDrainIfIdle();
}

// A duplicate is ours only when the stored object has the local file's size; the local
// file is deleted then. Otherwise the name is taken by another file: this one gets a new
// name and goes out with the next batch. A failed check keeps the file for a later scan.
void SealedLogUploader::checkDuplicate(const QString& path, qint64 size)
{
    QString infoUrl = config_.uploadUrl;
    const int objectAt = infoUrl.indexOf(QStringLiteral("/storage/v1/object/"));
    // Turns ".../storage/v1/object/client-logs" into ".../storage/v1/object/info/client-logs"; the
    // -1 leaves out the literal's terminating zero.
    if (objectAt >= 0)
        infoUrl.insert(objectAt + int(sizeof("/storage/v1/object/") - 1), QStringLiteral("info/"));
    QNetworkRequest request(QUrl(infoUrl + QLatin1Char('/') + objectPath(QFileInfo(path).fileName())));
    request.setRawHeader("apikey", config_.apiKey);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + config_.apiKey);
    request.setTransferTimeout(config_.transferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, path, size]() { duplicateChecked(reply, path, size); });
}

void SealedLogUploader::duplicateChecked(QNetworkReply* reply, const QString& path, qint64 size)
{
    reply->deleteLater();
    uploading_ = false;
    currentUpload_.clear();
    const QJsonObject info = QJsonDocument::fromJson(reply->readAll()).object();
    if (reply->error() == QNetworkReply::NoError && info.contains(QStringLiteral("size"))) {
        // A size that is not a number reads as -1, which equals no file size, so the file is
        // renamed and not deleted.
        if (qint64(info.value(QStringLiteral("size")).toDouble(-1)) == size) {
            fileConfirmed(path);
        } else {
            failureCount_ = 0;
            const QFileInfo local(path);
            // completeBaseName drops just the final ".enc", so the base name and time stamp
            // survive and the file keeps its date folder.
            const QString renamed = local.absoluteDir().filePath(local.completeBaseName() + QLatin1Char('_') +
                                                                 randomHex8() + QStringLiteral(".enc"));
            QFile::rename(path, renamed);
        }
    }
    uploadNext();
}

void SealedLogUploader::finishBatch()
{
    if (batchDone_)
        batchDone_();
    finishDrainIfIdle();
}

// A pending rescan counts as work: a drain that began during an upload still owes the scan that
// seals the current file.
void SealedLogUploader::finishDrainIfIdle()
{
    if (drainDone_ && !uploading_ && !scanning_ && !rescanPending_)
        finishDrain();
}

void SealedLogUploader::finishDrain()
{
    if (!drainDone_)
        return;
    if (drainTimer_) {
        drainTimer_->stop();
        drainTimer_->deleteLater();
    }
    closing_ = true;
    pending_.clear();
    // The callback is taken out before it is called, so a call back into this object finds no
    // drain running and it cannot run twice.
    std::function<void()> done = std::exchange(drainDone_, nullptr);
    done();
}

void SealedLogUploader::drain(std::function<void()> done, int limitMs)
{
    if (drainDone_) {
        drainDone_ = std::move(done);
        return;
    }
    // There is nothing to wait for, so done runs before drain returns.
    if (disabled_ || closing_) {
        closing_ = true;
        if (done)
            done();
        return;
    }
    // A non-empty drainDone_ marks a running drain, so an empty callback is replaced by one that
    // does nothing.
    drainDone_ = done ? std::move(done) : [] {};
    timer_->stop();
    drainTimer_ = new QTimer(this);
    drainTimer_->setSingleShot(true);
    connect(drainTimer_, &QTimer::timeout, this, [this]() { finishDrain(); });
    drainTimer_->start(limitMs);
    // Set before the scan is requested, because scanRequested consumes it; if work is in progress,
    // the rescan picks it up.
    forceSeal_ = true;
    if (scanning_ || uploading_)
        rescanPending_ = true;
    else
        scanRequested();
}

void SealedLogUploader::uploadBeforeQuit(int budgetMs)
{
    if (closing_ || drainDone_) {
        closing_ = true;
        drainDone_ = nullptr;
        if (drainTimer_)
            drainTimer_->stop();
        return;
    }
    closing_ = true;
    timer_->stop();
    if (disabled_)
        return;
    QElapsedTimer clock;
    clock.start();
    // Lets a running job finish its renames before the folder is listed here. A result it posts
    // later is ignored, because closing_ is set.
    pool_.waitForDone(std::min(budgetMs, 1000));
    if (config_.sealIfOlderThan)
        config_.sealIfOlderThan(0);
    pending_ = sealedFilesByName(QDir(config_.folder), config_.baseName);
    pending_.removeAll(currentUpload_);
    // Waiting and sealing count against the budget: with 3000 ms, a wait of 1000 and a seal of 200
    // leave 1800 for uploads.
    const qint64 remaining = budgetMs - clock.elapsed();
    if (remaining > 0) {
        QEventLoop loop;
        QTimer::singleShot(int(remaining), &loop, &QEventLoop::quit);
        batchDone_ = [&loop]() { loop.quit(); };
        uploadNext();
        // With nothing to send, uploadNext ends the batch before the loop runs, and a quit() at
        // that point has no effect; entering the loop then would wait out the whole budget.
        if (uploading_)
            loop.exec();
    }
    // The callback refers to the local loop, so a late reply must not find it.
    batchDone_ = nullptr;
    pending_.clear();
}

} // namespace fendral::diagnostics
