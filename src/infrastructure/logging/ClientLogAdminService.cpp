/*
 * Lists, downloads and decrypts sealed log files kept in a storage bucket. A job runs in stages:
 * startJob() resets the state, fetchKey() loads the key, walkNext() lists devices, days and files
 * for a disk job, fetchNext() obtains the sealed bytes, decrypt() opens them on a worker thread,
 * and finishJob() ends the job with a signal. One job runs at a time, guarded by busy_. Raising
 * jobGeneration_ makes late replies and worker results of an ended job stale. checkAdmin() and
 * browse() have their own counters and can run beside a job.
 */
#include "infrastructure/logging/ClientLogAdminService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace fendral::diagnostics {

namespace {

const QString kBucket = QStringLiteral("client-logs");
// Also the test for more data: listPrefix() takes a page of this length as a sign that another may
// follow.
constexpr int kPageSize = 1000;
constexpr int kTransferTimeoutMs = 60000;

bool isDeviceId(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,128}$"));
    return pattern.match(text).hasMatch();
}

// The pattern fixes the zero-padded shape and the date parser then refuses days that do not exist,
// such as 30 February.
bool isDay(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    return pattern.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

// The first character cannot be a dot, and two dots in a row are refused anywhere, so "a..b.enc"
// fails although the pattern alone would accept it.
bool isSealedFileName(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[A-Za-z0-9_-][A-Za-z0-9._-]{0,200}\.enc$)"));
    return pattern.match(text).hasMatch() && !text.contains(QLatin1String(".."));
}

// Call it on the last holder of the bytes: data() detaches a shared array, and then just the new
// copy would be overwritten.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        secureWipe(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

} // namespace

// Accepts exactly device/day/file, the layout that walkNext() descends. decrypt() relies on this
// check before it builds a local path from the entry.
bool isValidRemotePath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    return parts.size() == 3 && isDeviceId(parts[0]) && isDay(parts[1]) && isSealedFileName(parts[2]);
}

// The empty prefix is the bucket root; others need a trailing slash. For "abc/" one part remains
// after the chop, a device; "abc//" leaves "abc" and an empty day, and is refused.
bool isValidBrowsePrefix(const QString& prefix)
{
    if (prefix.isEmpty())
        return true;
    if (!prefix.endsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = prefix.chopped(1).split(QLatin1Char('/'));
    if (parts.size() == 1)
        return isDeviceId(parts[0]);
    return parts.size() == 2 && isDeviceId(parts[0]) && isDay(parts[1]);
}

ClientLogAdminService::ClientLogAdminService(Config config, QObject* parent, QNetworkAccessManager* networkManager)
    : QObject(parent)
    , config_(std::move(config))
    , networkManager_(networkManager ? networkManager : new QNetworkAccessManager(this))
{
    qRegisterMetaType<Result>();
    // One thread means the files are decrypted one after another, in the order they were handed
    // over.
    workers_.setMaxThreadCount(1);
    workers_.setExpiryTimeout(30000);
}

ClientLogAdminService::~ClientLogAdminService()
{
    // Work still running reads key_, so the pool has to drain before the key is wiped and the
    // members go.
    ++jobGeneration_;
    workers_.waitForDone();
    wipeKey();
}

QNetworkRequest ClientLogAdminService::request(const QString& path, const QString& token) const
{
    QNetworkRequest request(QUrl(config_.apiBaseUrl + path));
    request.setRawHeader("apikey", config_.anonKey);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

// Tracked replies belong to the current job and are aborted by finishJob(). Admin checks and
// browsing pass false, so the end of a job does not cut them off.
QNetworkReply* ClientLogAdminService::post(const QString& path, const QByteArray& body, const QString& token,
                                           bool tracked)
{
    QNetworkRequest post = request(path, token);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = networkManager_->post(post, body);
    if (tracked)
        tracked_.append(reply);
    return reply;
}

// The first match wins, so a 401 whose body also contains "42501" is reported as an expired
// session. Body markers are searched too, because the status alone does not settle every case. The
// detail is filled just for the general network code.
void ClientLogAdminService::classify(QNetworkReply* reply, const QByteArray& body, QString* code, QString* detail) const
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    detail->clear();
    if (status == 401 || body.contains("JWT expired") || body.contains("PGRST301") || body.contains("PGRST303")) {
        *code = QString::fromLatin1(kSessionExpired);
    } else if (status == 403 || body.contains("42501") || body.contains("yetkisiz")) {
        *code = QString::fromLatin1(kNotAdmin);
    } else if (body.contains("anahtar_yok") || body.contains("P0002")) {
        *code = QString::fromLatin1(kKeyMissing);
    } else {
        *code = QString::fromLatin1(kNetwork);
        *detail = reply->errorString();
    }
}

// Appends one prefix's entries page by page, calling itself until a short page arrives, then calls
// done once. For 2300 entries the offsets are 0, 1000 and 2000; exactly 1000 entries cost a
// second, empty page. The caller must keep the list behind the entries pointer alive until then.
// If stillCurrent() turns false, the listing stops without calling done.
void ClientLogAdminService::listPrefix(const QString& prefix, int offset, const QString& token, bool tracked,
                                       std::function<bool()> stillCurrent, QList<ListEntry>* entries, ListDone done)
{
    const QJsonObject body{{QStringLiteral("prefix"), prefix},
                           {QStringLiteral("limit"), kPageSize},
                           {QStringLiteral("offset"), offset},
                           {QStringLiteral("sortBy"), QJsonObject{{QStringLiteral("column"), QStringLiteral("name")},
                                                                  {QStringLiteral("order"), QStringLiteral("asc")}}}};
    QNetworkReply* reply = post(QStringLiteral("/storage/v1/object/list/") + kBucket,
                                QJsonDocument(body).toJson(QJsonDocument::Compact), token, tracked);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, prefix, offset, token, tracked, stillCurrent, entries, done]() {
                reply->deleteLater();
                if (!stillCurrent())
                    return;
                const QByteArray bytes = reply->readAll();
                if (reply->error() != QNetworkReply::NoError) {
                    QString code;
                    QString detail;
                    classify(reply, bytes, &code, &detail);
                    done(false, code, detail);
                    return;
                }
                const QJsonArray page = QJsonDocument::fromJson(bytes).array();
                for (const QJsonValue& value : page) {
                    const QJsonObject object = value.toObject();
                    const QString name = object.value(QLatin1String("name")).toString();
                    if (name.isEmpty() || name == QLatin1String(".emptyFolderPlaceholder"))
                        continue;
                    ListEntry entry;
                    entry.name = name;
                    const QJsonValue id = object.value(QLatin1String("id"));
                    // The listing marks a folder by the lack of an id, so a null and an absent
                    // value are treated alike.
                    entry.isFolder = id.isNull() || id.isUndefined();
                    const QJsonValue size =
                        object.value(QLatin1String("metadata")).toObject().value(QLatin1String("size"));
                    // -1 stands for a size the listing did not give as a number.
                    entry.size = size.isDouble() ? qint64(size.toDouble()) : -1;
                    entries->append(entry);
                }
                // The raw page length counts here, not the entries kept, since skipped
                // placeholders also use up places in a page.
                if (page.size() >= kPageSize) {
                    listPrefix(prefix, offset + kPageSize, token, tracked, stillCurrent, entries, done);
                    return;
                }
                done(true, QString(), QString());
            });
}

void ClientLogAdminService::checkAdmin()
{
    // A newer call makes the older reply stale, so overlapping checks give one answer, that of the
    // latest.
    const quint64 generation = ++adminGeneration_;
    const QString token = config_.accessTokenProvider ? config_.accessTokenProvider() : QString();
    if (token.isEmpty()) {
        emit adminChecked(false);
        return;
    }
    QNetworkReply* reply = post(QStringLiteral("/rest/v1/rpc/platform_yoneticisi_mi"), "{}", token, false);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation]() {
        reply->deleteLater();
        if (generation != adminGeneration_)
            return;
        // Any error or any body other than a bare true counts as not being an administrator.
        const bool isAdmin = reply->error() == QNetworkReply::NoError && reply->readAll().trimmed() == "true";
        emit adminChecked(isAdmin);
    });
}

void ClientLogAdminService::browse(const QString& prefix)
{
    if (!isValidBrowsePrefix(prefix)) {
        emit browseFailed(prefix, QString::fromLatin1(kFolder), prefix);
        return;
    }
    const QString token = config_.accessTokenProvider ? config_.accessTokenProvider() : QString();
    if (token.isEmpty()) {
        emit browseFailed(prefix, QString::fromLatin1(kNotSignedIn), QString());
        return;
    }
    // The counter is read, not raised, so several browse calls can run side by side and each
    // reports under its own prefix. Raising it is left to resetSession().
    const quint64 generation = browseGeneration_;
    // The done callback holds the shared pointer and listPrefix() carries that callback along,
    // which keeps the list valid behind the raw pointer until the last page.
    auto entries = std::make_shared<QList<ListEntry>>();
    listPrefix(
        prefix, 0, token, false, [this, generation]() { return generation == browseGeneration_; }, entries.get(),
        [this, prefix, entries](bool ok, const QString& code, const QString& detail) {
            if (!ok) {
                emit browseFailed(prefix, code, detail);
                return;
            }
            QVariantList list;
            list.reserve(entries->size());
            for (const ListEntry& entry : *entries)
                list.append(QVariantMap{{QStringLiteral("name"), entry.name},
                                        {QStringLiteral("isFolder"), entry.isFolder},
                                        {QStringLiteral("size"), entry.size}});
            emit browsed(prefix, list);
        });
}

// Resets the job state and takes the access token. A false result means the job has already ended
// through finishJob(), so the caller has to stop without sending a second finish signal.
bool ClientLogAdminService::startJob(bool memory, const QString& folder)
{
    ++jobGeneration_;
    busy_ = true;
    memoryMode_ = memory;
    result_ = Result{};
    result_.folder = folder;
    // Fixed once in UTC, so a walk that passes midnight still uses one day range.
    today_ = QDateTime::currentDateTimeUtc().date();
    entries_.clear();
    prefixQueue_.clear();
    fileQueue_.clear();
    nextFile_ = 0;
    decryptionsInFlight_ = 0;
    downloadInFlight_ = false;
    jobToken_ = config_.accessTokenProvider ? config_.accessTokenProvider() : QString();
    if (jobToken_.isEmpty()) {
        finishJob(false, QString::fromLatin1(kNotSignedIn), QString());
        return false;
    }
    return true;
}

// Returns false just when another job is running. Other failures return true and arrive through
// the finished signal, so a caller has to listen for it even when the start seems to succeed.
bool ClientLogAdminService::download(const QString& deviceFilter, int days, const QString& folder)
{
    if (busy_)
        return false;
    QString filter;
    // Characters that cannot occur in a device id are removed, so " AB_12 " becomes "AB12".
    for (const QChar c : deviceFilter.trimmed()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            filter.append(c);
    }
    deviceFilter_ = filter.left(128);
    days_ = std::clamp(days, 1, 366);
    if (!startJob(false, folder))
        return true;
    // Checked before the key is requested, so an unusable folder ends the job without any network
    // traffic.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        finishJob(false, QString::fromLatin1(kFolder), folder);
        return true;
    }
    fetchKey();
    return true;
}

// Queues the given paths directly and skips the bucket walk. Remote paths that are malformed or
// repeated are left out silently and do not count as failed. With nothing left to fetch the job
// ends successfully at once, before a key is requested.
bool ClientLogAdminService::fetchToMemory(const QStringList& remotePaths, const QStringList& localPaths)
{
    if (busy_)
        return false;
    if (!startJob(true, QString()))
        return true;
    for (const QString& path : remotePaths) {
        if (isValidRemotePath(path) && !fileQueue_.contains(path))
            fileQueue_.append(path);
    }
    for (const QString& path : localPaths) {
        // The mark cannot be confused with a remote entry, because a device id may not contain a
        // colon.
        if (!path.isEmpty())
            fileQueue_.append(QStringLiteral("file:") + path);
    }
    if (fileQueue_.isEmpty()) {
        finishJob(true, QString(), QString());
        return true;
    }
    fetchKey();
    return true;
}

// Loads the key that decrypt() needs, then starts the walk for a disk job or the fetch phase for a
// memory job. The reply body holds the key as text, so it is wiped on the error path as well as
// after decoding.
void ClientLogAdminService::fetchKey()
{
    const quint64 generation = jobGeneration_;
    QNetworkReply* reply = post(QStringLiteral("/rest/v1/rpc/log_ozel_anahtari"), "{}", jobToken_, true);
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation]() {
        reply->deleteLater();
        if (generation != jobGeneration_)
            return;
        QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            QString code;
            QString detail;
            classify(reply, body, &code, &detail);
            wipe(body);
            finishJob(false, code, detail);
            return;
        }
        // The blanks are skipped by index instead of with trimmed(), which could leave another
        // copy of the key text in memory.
        qsizetype begin = 0;
        qsizetype end = body.size();
        const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
        while (begin < end && isBlank(body[begin]))
            ++begin;
        while (end > begin && isBlank(body[end - 1]))
            --end;
        // The body has to be one quoted JSON string of 64 hex digits: 64 plus two quotes gives 66
        // characters, and decoding starts just after the first quote.
        keyLoaded_ = end - begin == 66 && body[begin] == '"' && body[end - 1] == '"' &&
                     decodeHexKey32(body.constData() + begin + 1, 64, key_.data());
        wipe(body);
        if (!keyLoaded_) {
            wipeKey();
            finishJob(false, QString::fromLatin1(kBadKey), QString());
            return;
        }
        if (memoryMode_) {
            startFetchPhase();
        } else {
            // The single empty prefix is the bucket root, from which the walk starts.
            prefixQueue_ = QStringList{QString()};
            walkNext();
        }
    });
}

// Takes one prefix from the queue, lists it and calls itself again from the callback. Prefixes
// found on the way go to the end of the queue, so all devices are listed before the first day
// folder. An empty queue means the file list is complete.
void ClientLogAdminService::walkNext()
{
    if (!busy_)
        return;
    if (prefixQueue_.isEmpty()) {
        startFetchPhase();
        return;
    }
    entries_.clear();
    const QString prefix = prefixQueue_.takeFirst();
    const quint64 generation = jobGeneration_;
    listPrefix(
        prefix, 0, jobToken_, true, [this, generation]() { return generation == jobGeneration_; }, &entries_,
        [this, prefix](bool ok, const QString& code, const QString& detail) {
            if (!ok) {
                finishJob(false, code, detail);
                return;
            }
            // The number of slashes gives the level: none for the root, one for "device/", two for
            // "device/day/".
            const int depth = int(prefix.count(QLatin1Char('/')));
            if (depth == 0) {
                for (const ListEntry& entry : entries_) {
                    // An empty filter selects every device; otherwise it works as a case-sensitive
                    // prefix, so "ab1" matches "ab12" but not "AB12".
                    if (entry.isFolder && isDeviceId(entry.name) &&
                        (deviceFilter_.isEmpty() || entry.name.startsWith(deviceFilter_, Qt::CaseSensitive)))
                        prefixQueue_.append(entry.name + QLatin1Char('/'));
                }
            } else if (depth == 1) {
                // Today counts as one of the days: 1 gives today alone, and 7 gives today and the
                // six days before it.
                const QDate cutoff = today_.addDays(-(days_ - 1));
                QStringList days;
                for (const ListEntry& entry : entries_) {
                    if (!entry.isFolder || !isDay(entry.name))
                        continue;
                    const QDate day = QDate::fromString(entry.name, QStringLiteral("yyyy-MM-dd"));
                    if (day >= cutoff && day <= today_)
                        days.append(entry.name);
                }
                std::sort(days.begin(), days.end());
                for (const QString& day : days)
                    prefixQueue_.append(prefix + day + QLatin1Char('/'));
            } else if (depth == 2) {
                for (const ListEntry& entry : entries_) {
                    if (!entry.isFolder && entry.name.endsWith(QLatin1String(".enc"), Qt::CaseSensitive))
                        fileQueue_.append(prefix + entry.name);
                }
            }
            walkNext();
        });
}

// The total is fixed here and has to equal the queue length from now on, because maybeFinish()
// compares the two.
void ClientLogAdminService::startFetchPhase()
{
    result_.total = int(fileQueue_.size());
    emit progress(0, result_.total);
    if (fileQueue_.isEmpty()) {
        finishJob(true, QString(), QString());
        return;
    }
    fetchNext();
}

// Starts at most one download and leaves the loop while it is open; local files are read in place,
// so several can pass in one call. It is called again after each download and each current
// decryption result, and ends with maybeFinish() so that the last step closes the job.
void ClientLogAdminService::fetchNext()
{
    while (busy_ && !downloadInFlight_ && nextFile_ < fileQueue_.size()) {
        const QString entry = fileQueue_.at(nextFile_++);
        if (entry.startsWith(QLatin1String("file:"))) {
            QFile file(entry.mid(5));
            if (!file.open(QIODevice::ReadOnly)) {
                ++result_.failed;
                emit progress(result_.downloaded + result_.failed, result_.total);
                continue;
            }
            decrypt(entry, file.readAll());
            continue;
        }
        downloadInFlight_ = true;
        const quint64 generation = jobGeneration_;
        const QString path = QStringLiteral("/storage/v1/object/") + kBucket + QLatin1Char('/') +
                             QString::fromLatin1(QUrl::toPercentEncoding(entry, "/"));
        QNetworkReply* reply = networkManager_->get(request(path, jobToken_));
        tracked_.append(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation, entry]() {
            reply->deleteLater();
            if (generation != jobGeneration_)
                return;
            downloadInFlight_ = false;
            QByteArray body = reply->readAll();
            if (reply->error() != QNetworkReply::NoError) {
                QString code;
                QString detail;
                classify(reply, body, &code, &detail);
                // An expired session or missing rights would stop the remaining files too, so the
                // whole job ends. Other errors cost just this file.
                if (code == QLatin1String(kSessionExpired) || code == QLatin1String(kNotAdmin)) {
                    finishJob(false, code, QString());
                    return;
                }
                ++result_.failed;
                emit progress(result_.downloaded + result_.failed, result_.total);
            } else {
                decrypt(entry, std::move(body));
            }
            // The next download starts without waiting for the decryption just queued, so the two
            // overlap.
            fetchNext();
            maybeFinish();
        });
    }
    maybeFinish();
}

// Hands one sealed file to the worker and takes the result back on this object's thread, where the
// counters are changed and the signals sent. In disk mode an entry that fails the path check
// counts as failed and is not decrypted.
void ClientLogAdminService::decrypt(const QString& entry, QByteArray sealed)
{
    const bool local = entry.startsWith(QLatin1String("file:"));
    const QString source = local ? entry.mid(5) : entry;
    QString target;
    if (!memoryMode_) {
        if (local || !isValidRemotePath(entry) || result_.folder.isEmpty()) {
            ++result_.failed;
            emit progress(result_.downloaded + result_.failed, result_.total);
            return;
        }
        // The remote layout is kept on disk: "dev/day/x.enc" becomes "dev/day/x.jsonl" under the
        // chosen folder, the chop removing the four characters of ".enc".
        QString name = entry.section(QLatin1Char('/'), 2);
        name.chop(4);
        target = result_.folder + QLatin1Char('/') + entry.section(QLatin1Char('/'), 0, 1) + QLatin1Char('/') + name +
                 QStringLiteral(".jsonl");
    }
    ++decryptionsInFlight_;
    const quint64 generation = jobGeneration_;
    const bool memory = memoryMode_;
    // The worker gets copies of the values it needs, but reads key_ in place. That holds because
    // finishJob() and the destructor wait for the pool before they wipe the key.
    workers_.start([this, generation, memory, source, target, sealed = std::move(sealed)]() {
        SealedLogResult opened =
            openSealedLog(reinterpret_cast<const std::uint8_t*>(sealed.constData()), std::size_t(sealed.size()), key_);
        bool ok = opened.ok;
        QByteArray plaintext;
        if (ok && memory) {
            plaintext = QByteArray(opened.plaintext.data(), qsizetype(opened.plaintext.size()));
        } else if (ok) {
            // QSaveFile replaces the target on commit(), so a failed write leaves an existing file
            // as it was.
            QSaveFile file(target);
            ok = QDir().mkpath(QFileInfo(target).path()) && file.open(QIODevice::WriteOnly) &&
                 file.write(opened.plaintext.data(), qint64(opened.plaintext.size())) ==
                     qint64(opened.plaintext.size()) &&
                 file.commit();
            if (!ok)
                file.cancelWriting();
        }
        if (!opened.plaintext.empty())
            secureWipe(opened.plaintext.data(), opened.plaintext.size());
        const bool truncatedTail = opened.truncatedTail;
        QMetaObject::invokeMethod(
            this,
            [this, generation, ok, truncatedTail, source, plaintext]() mutable {
                // finishJob() has already set the in-flight count to 0, so a late result must not
                // lower it again.
                if (generation != jobGeneration_) {
                    wipe(plaintext);
                    return;
                }
                --decryptionsInFlight_;
                if (ok) {
                    // A truncated file counts as downloaded as well, so progress is the sum of
                    // downloaded and failed.
                    ++result_.downloaded;
                    if (truncatedTail)
                        ++result_.truncated;
                    if (memoryMode_)
                        emit memoryLogReady(source, plaintext, truncatedTail);
                } else {
                    ++result_.failed;
                }
                plaintext = QByteArray();
                emit progress(result_.downloaded + result_.failed, result_.total);
                fetchNext();
            },
            Qt::QueuedConnection);
    });
}

// Ends the job when the queue is used up and neither a download nor a decryption is open. Empty
// queues are finished by startFetchPhase() instead. Repeated calls do no harm, as busy_ is cleared
// at the end of a job.
void ClientLogAdminService::maybeFinish()
{
    if (busy_ && !downloadInFlight_ && decryptionsInFlight_ == 0 && nextFile_ >= fileQueue_.size() &&
        result_.total == fileQueue_.size() && !fileQueue_.isEmpty())
        finishJob(true, QString(), QString());
}

// The single exit of a job, for success, failure and abort. It blocks the calling thread until the
// worker pool is idle, then clears the key and the token and sends one signal, chosen by the mode.
void ClientLogAdminService::finishJob(bool ok, const QString& code, const QString& detail)
{
    // Raised before the aborts, because abort() emits finished() at once and those handlers must
    // already see the job as ended.
    ++jobGeneration_;
    const QList<QPointer<QNetworkReply>> replies = std::exchange(tracked_, {});
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (reply && reply->isRunning())
            reply->abort();
    }
    workers_.waitForDone();
    wipeKey();
    jobToken_.clear();
    busy_ = false;
    downloadInFlight_ = false;
    decryptionsInFlight_ = 0;
    prefixQueue_.clear();
    fileQueue_.clear();
    nextFile_ = 0;
    result_.ok = ok;
    result_.code = code;
    result_.detail = detail;
    // State is reset and the result copied before the signal goes out, so a slot may start a new
    // job right there, although startJob() overwrites result_.
    const Result result = result_;
    if (memoryMode_) {
        memoryMode_ = false;
        emit memoryFetchFinished(result);
    } else {
        emit finished(result);
    }
}

void ClientLogAdminService::wipeKey()
{
    secureWipe(key_.data(), key_.size());
    keyLoaded_ = false;
}

// Outstanding admin checks and browse calls go stale and send no signal, whereas a running job
// reports kAborted. Without a job the key is wiped directly, as finishJob() would otherwise do it.
void ClientLogAdminService::resetSession()
{
    ++adminGeneration_;
    ++browseGeneration_;
    if (busy_)
        finishJob(false, QString::fromLatin1(kAborted), QString());
    else
        wipeKey();
}

} // namespace fendral::diagnostics
