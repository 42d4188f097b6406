/*
 * Maps tutorial media ids to local files and downloads absent ones from Supabase Storage, one at a
 * time. A manifest, read from disk at construction and fetched when needed, gives each id its
 * path, size and SHA-256. prefetch() and fetch() note wanted ids in pending_; once the manifest is
 * loaded they enter queue_, which pumpQueue() drains through startDownload(). An id stays pending
 * until its file is in place or the manifest proves not to list it, and announce() tells the
 * listeners about arrivals. With an override folder nothing is downloaded.
 */
#include "tutorial/SupabaseTutorialMediaStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace fendral::tutorial {

namespace {

// Limits the time without any progress, not the length of a whole download.
constexpr int kTransferTimeoutMs = 60000;
constexpr int kErrorTextLength = 160;
const char* const kFetchFailed = "tutorial_media_fetch_failed";

bool isLowerHex(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

// Gives "0" when no HTTP answer arrived, for example after a failed connection.
std::string statusText(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return std::to_string(status.isValid() ? status.toInt() : 0);
}

bool succeeded(QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::NoError &&
           reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace

SupabaseTutorialMediaStore::SupabaseTutorialMediaStore(Config config, std::function<QString()> accessToken,
                                                       QObject* parent, QNetworkAccessManager* networkManager)
    : QObject(parent)
    , config_(std::move(config))
    , accessToken_(std::move(accessToken))
    , network_(networkManager)
{
    // A manager passed in stays the caller's and has to outlive the store's use of it; only one
    // created here is owned.
    if (!network_) {
        ownedNetwork_ = std::make_unique<QNetworkAccessManager>();
        network_ = ownedNetwork_.get();
    }
    if (config_.overrideDir.isEmpty() && !config_.cacheDir.isEmpty())
        QDir().mkpath(config_.cacheDir);
    loadLocalManifest();
}

SupabaseTutorialMediaStore::~SupabaseTutorialMediaStore() = default;

// Expects the hash in lower case, which parseManifest() sees to. The path is joined to the
// override folder and to the request URL, so absolute paths and any ".." are refused, even inside
// a name such as "a..b.png".
bool SupabaseTutorialMediaStore::isSafeItem(const QString& path, const QString& sha256)
{
    // The hash names the cache file, so it must not be able to name anything else.
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.contains(QStringLiteral("..")) &&
           sha256.size() == 64 && isLowerHex(sha256);
}

// A bad entry is skipped on its own, while an unreadable document gives an empty map, which
// callers take as no manifest at all.
QHash<QString, SupabaseTutorialMediaStore::ManifestItem>
SupabaseTutorialMediaStore::parseManifest(const QByteArray& bytes)
{
    QHash<QString, ManifestItem> items;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return items;
    const QJsonObject listed = json.object().value(QLatin1String("items")).toObject();
    for (auto it = listed.begin(); it != listed.end(); ++it) {
        const QJsonObject object = it.value().toObject();
        ManifestItem item;
        item.path = object.value(QLatin1String("path")).toString();
        item.sha256 = object.value(QLatin1String("sha256")).toString().toLower();
        item.bytes = object.value(QLatin1String("bytes")).toInteger(0);
        if (!isSafeItem(item.path, item.sha256) || item.bytes <= 0)
            continue;
        TutorialMedia& media = item.media;
        media.id = it.key().toStdString();
        media.frameWidth = object.value(QLatin1String("frameWidth")).toInt(0);
        media.frameHeight = object.value(QLatin1String("frameHeight")).toInt(0);
        const QString kind = object.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("clip")) {
            media.kind = TutorialMediaKind::Clip;
            media.frameCount = object.value(QLatin1String("frameCount")).toInt(0);
            media.fps = object.value(QLatin1String("fps")).toDouble(12.0);
            media.posterFrame = object.value(QLatin1String("posterFrame")).toInt(0);
            // A clip without fps runs at 12, but an explicit 0 drops the entry. The frame count
            // must be at least 1 here for the clamp below to have a valid range: with 24 frames,
            // poster frame 30 becomes 23.
            if (media.frameWidth < 1 || media.frameHeight < 1 || media.frameCount < 1 || !(media.fps > 0.0))
                continue;
            media.posterFrame = std::clamp(media.posterFrame, 0, media.frameCount - 1);
        } else if (kind == QLatin1String("still")) {
            media.kind = TutorialMediaKind::Still;
            media.frameCount = 1;
        } else if (kind == QLatin1String("mesh")) {
            media.kind = TutorialMediaKind::Mesh;
            media.frameCount = 0;
            const QJsonArray alignment = object.value(QLatin1String("alignment")).toArray();
            // Any other length leaves the alignment empty and still keeps the mesh.
            if (alignment.size() == 16) {
                for (const QJsonValue& number : alignment)
                    media.alignment.push_back(number.toDouble(0.0));
            }
        } else {
            continue;
        }
        items.insert(it.key(), std::move(item));
    }
    return items;
}

void SupabaseTutorialMediaStore::loadLocalManifest()
{
    const bool overridden = !config_.overrideDir.isEmpty();
    const QString folder = overridden ? config_.overrideDir : config_.cacheDir;
    if (folder.isEmpty())
        return;
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QHash<QString, ManifestItem> items = parseManifest(file.readAll());
    if (!items.isEmpty())
        manifest_ = std::move(items);
    // Only an override manifest is final. A cached one leaves the state at NotLoaded, so its files
    // resolve at once, yet the first prefetch() that lacks something still asks the server for a
    // current manifest.
    if (overridden)
        state_ = ManifestState::Loaded;
}

// Null means that no access token or no base address is available. The token is asked for on every
// call, so a later sign-in or a renewed token takes effect without further setup.
std::unique_ptr<QNetworkRequest> SupabaseTutorialMediaStore::requestFor(const QString& objectPath) const
{
    const QString token = accessToken_ ? accessToken_() : QString();
    if (token.isEmpty() || config_.apiBase.isEmpty())
        return nullptr;
    const QUrl url(config_.apiBase + QStringLiteral("/storage/v1/object/authenticated/") + config_.bucket +
                       QLatin1Char('/') + objectPath,
                   QUrl::TolerantMode);
    auto request = std::make_unique<QNetworkRequest>(url);
    request->setRawHeader("apikey", config_.anonKey.toUtf8());
    request->setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request->setTransferTimeout(kTransferTimeoutMs);
    // The user's token goes to the configured backend only, never along a redirect elsewhere.
    request->setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

void SupabaseTutorialMediaStore::fetchManifest()
{
    const std::unique_ptr<QNetworkRequest> request = requestFor(QStringLiteral("manifest.json"));
    // The state stays as it was, so a later prefetch() can try again after a sign-in.
    if (!request)
        return;
    state_ = ManifestState::Loading;
    QNetworkReply* reply = network_->get(*request);
    // Passing this as the context drops the connection when the store is destroyed.
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { onManifestReply(reply); });
}

void SupabaseTutorialMediaStore::onManifestReply(QNetworkReply* reply)
{
    // The reply is still emitting its signal here, so it must not be deleted directly.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    QHash<QString, ManifestItem> items = succeeded(reply) ? parseManifest(body) : QHash<QString, ManifestItem>();
    // An answer with status 200 but no usable entry also counts as failed. The manifest already in
    // memory stays in use.
    if (items.isEmpty()) {
        state_ = ManifestState::Failed;
        recordFailure({}, {"manifest", statusText(reply), reply->errorString().left(kErrorTextLength).toStdString()});
        return;
    }
    manifestFailure_.reset();
    manifest_ = std::move(items);
    state_ = ManifestState::Loaded;
    if (!config_.cacheDir.isEmpty()) {
        // QSaveFile replaces the old file only on commit, so a short write leaves the previous
        // cached manifest intact.
        QSaveFile cached(QDir(config_.cacheDir).filePath(QStringLiteral("manifest.json")));
        if (cached.open(QIODevice::WriteOnly) && cached.write(body) == body.size())
            cached.commit();
    }
    // Iterates over a copy, because removePending() and listeners calling fetch() alter pending_.
    // Files that already fit the new manifest are announced without a download.
    const QStringList wanted = pending_;
    for (const QString& id : wanted) {
        if (resolve(id.toStdString())) {
            removePending(id);
            announce(id);
        }
    }
    processPending();
}

// In the cache, "clips/intro.webp" becomes the hash followed by ".webp". Changed content therefore
// gets a new file name and never collides with the old copy, and items with equal hash and suffix
// share one file.
QString SupabaseTutorialMediaStore::localPathOf(const ManifestItem& item) const
{
    if (!config_.overrideDir.isEmpty())
        return QDir(config_.overrideDir).filePath(item.path);
    const QString fileName = item.path.section(QLatin1Char('/'), -1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot >= 0 ? fileName.mid(dot + 1) : QString();
    return QDir(config_.cacheDir).filePath(item.sha256 + QLatin1Char('.') + suffix);
}

std::optional<TutorialMedia> SupabaseTutorialMediaStore::resolve(const std::string& mediaId)
{
    const auto it = manifest_.constFind(QString::fromStdString(mediaId));
    if (it == manifest_.constEnd())
        return std::nullopt;
    const QString path = localPathOf(*it);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return std::nullopt;
    // The hash was checked when the file was downloaded; comparing the size keeps this frequent
    // lookup cheap. Override files may differ from the manifest's size.
    if (config_.overrideDir.isEmpty() && info.size() != it->bytes)
        return std::nullopt;
    TutorialMedia media = it->media;
    media.localPath = path.toStdString();
    return media;
}

// Answers from the manifest alone, so true does not mean that the file is on disk yet.
bool SupabaseTutorialMediaStore::isAvailable(const std::string& mediaId)
{
    const auto it = manifest_.constFind(QString::fromStdString(mediaId));
    return it != manifest_.constEnd() && it->media.kind != TutorialMediaKind::Mesh;
}

void SupabaseTutorialMediaStore::prefetch(const std::vector<std::string>& mediaIds)
{
    for (const std::string& mediaId : mediaIds) {
        if (mediaId.empty() || resolve(mediaId))
            continue;
        const QString id = QString::fromStdString(mediaId);
        if (!pending_.contains(id))
            pending_.append(id);
    }
    // Ids left from earlier calls count too, so a call whose own ids all resolve can still restart
    // a stalled fetch.
    if (pending_.isEmpty() || !config_.overrideDir.isEmpty())
        return;
    switch (state_) {
    case ManifestState::NotLoaded:
    case ManifestState::Failed:
        fetchManifest();
        break;
    case ManifestState::Loaded:
        processPending();
        break;
    // onManifestReply() picks up the pending ids when the running request succeeds.
    case ManifestState::Loading:
        break;
    }
}

// Puts one id ahead of all other waiting ones. A download already running is not interrupted.
void SupabaseTutorialMediaStore::fetch(const std::string& mediaId)
{
    if (mediaId.empty() || resolve(mediaId))
        return;
    const QString id = QString::fromStdString(mediaId);
    pending_.removeAll(id);
    pending_.prepend(id);
    // Already queued: it only changes place, so queued_ keeps matching queue_.
    if (queued_.contains(id)) {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), id), queue_.end());
        queue_.push_front(id);
        pumpQueue();
        return;
    }
    if (!config_.overrideDir.isEmpty())
        return;
    // While the manifest is loading, the id simply waits at the front of pending_, whose order
    // processPending() carries over into the queue.
    if (state_ == ManifestState::Loaded && manifest_.contains(id)) {
        queued_.insert(id);
        queue_.push_front(id);
        pumpQueue();
    } else if (state_ == ManifestState::NotLoaded) {
        fetchManifest();
    }
}

void SupabaseTutorialMediaStore::processPending()
{
    const QStringList wanted = pending_;
    for (const QString& id : wanted) {
        if (manifest_.contains(id)) {
            if (!queued_.contains(id)) {
                queued_.insert(id);
                queue_.push_back(id);
            }
        } else {
            // A loaded manifest without the id will not deliver it, so the wish is dropped and
            // logged instead of being retried.
            removePending(id);
            logEvent("tutorial_media_missing", {{"id", id.toStdString()}});
        }
    }
    pumpQueue();
}

void SupabaseTutorialMediaStore::pumpQueue()
{
    // A download that cannot start leaves busy_ false, so the loop moves on to the next id. The
    // skipped one stays in pending_ for a later prefetch().
    while (!busy_ && !queue_.empty()) {
        const QString id = queue_.front();
        queue_.pop_front();
        queued_.remove(id);
        // The file may have arrived since the id was queued, for instance when fetch() asked for
        // it again during its download.
        if (resolve(id.toStdString())) {
            removePending(id);
            announce(id);
            continue;
        }
        startDownload(id);
    }
}

bool SupabaseTutorialMediaStore::startDownload(const QString& id)
{
    const auto it = manifest_.constFind(id);
    if (it == manifest_.constEnd())
        return false;
    // Copied, because a new manifest may replace the map while the download runs.
    const ManifestItem item = *it;
    const std::unique_ptr<QNetworkRequest> request = requestFor(item.path);
    if (!request)
        return false;
    // Streamed to a temporary file beside the cache name; renamed only after the hash matched.
    auto file = std::make_shared<QSaveFile>(localPathOf(item));
    if (!file->open(QIODevice::WriteOnly)) {
        recordFailure(id, {"write", {}, {}});
        return false;
    }
    failures_.remove(id);
    busy_ = true;
    // Hashing chunk by chunk avoids holding the whole file in memory. The handlers share ownership
    // of hash and file, which keeps both alive until the reply is gone.
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    QNetworkReply* reply = network_->get(*request);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, hash]() {
        const QByteArray chunk = reply->readAll();
        hash->addData(chunk);
        file->write(chunk);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, hash, item, id]() {
        reply->deleteLater();
        // Cleared before any listener runs, since a listener may call fetch() and thereby start
        // the next download from within announce().
        busy_ = false;
        // Takes the bytes that arrived after the last readyRead; without them the hash would not
        // match.
        const QByteArray rest = reply->readAll();
        hash->addData(rest);
        file->write(rest);
        // The body of an error answer has gone into the temporary file as well, so it must be
        // discarded.
        if (!succeeded(reply)) {
            file->cancelWriting();
            recordFailure(id, {"get", statusText(reply), reply->errorString().left(kErrorTextLength).toStdString()});
        } else if (QString::fromLatin1(hash->result().toHex()) != item.sha256) {
            file->cancelWriting();
            recordFailure(id, {"hash", {}, {}});
        } else if (file->commit()) {
            removePending(id);
            announce(id);
        } else {
            recordFailure(id, {"write", {}, {}});
        }
        pumpQueue();
    });
    return true;
}

void SupabaseTutorialMediaStore::removePending(const QString& id)
{
    pending_.removeAll(id);
}

void SupabaseTutorialMediaStore::announce(const QString& id)
{
    // A copy lets callbacks add or remove listeners safely during the round. One removed meanwhile
    // is still called this time, and one added waits for the next.
    const auto round = listeners_;
    const std::string mediaId = id.toStdString();
    for (const auto& [listenerId, callback] : round) {
        if (callback)
            callback(mediaId);
    }
}

int SupabaseTutorialMediaStore::addListener(std::function<void(const std::string& mediaId)> callback)
{
    const int id = nextListenerId_++;
    listeners_[id] = std::move(callback);
    return id;
}

void SupabaseTutorialMediaStore::removeListener(int id)
{
    listeners_.erase(id);
}

void SupabaseTutorialMediaStore::logEvent(const std::string& event,
                                          const std::map<std::string, std::string>& fields) const
{
    if (log_)
        log_(event, fields);
}

// An empty id stands for the manifest, whose failure is kept apart from those of single media.
// Status and error text are logged only for the stages that made a request.
void SupabaseTutorialMediaStore::recordFailure(const QString& id, const TutorialMediaFailure& failure)
{
    std::map<std::string, std::string> fields{{"stage", failure.stage}};
    if (id.isEmpty()) {
        manifestFailure_ = failure;
    } else {
        failures_.insert(id, failure);
        fields.emplace("id", id.toStdString());
    }
    if (failure.stage == "manifest" || failure.stage == "get") {
        fields.emplace("status", failure.status);
        fields.emplace("error", failure.error);
    }
    logEvent(kFetchFailed, fields);
}

// Reports the most specific reason first: the id's own failure, then the manifest's, then
// "missing", then "signed_out". No value means that the file is present or may still arrive.
std::optional<TutorialMediaFailure> SupabaseTutorialMediaStore::lastFailure(const std::string& mediaId)
{
    if (mediaId.empty() || resolve(mediaId))
        return std::nullopt;
    const QString id = QString::fromStdString(mediaId);
    if (const auto it = failures_.constFind(id); it != failures_.constEnd())
        return *it;
    if (state_ == ManifestState::Failed && manifestFailure_)
        return manifestFailure_;
    // Nothing more arrives from an override folder, nor for an id the manifest does not list.
    if (!config_.overrideDir.isEmpty() || (state_ == ManifestState::Loaded && !manifest_.contains(id)))
        return TutorialMediaFailure{"missing", {}, {}};
    // Used only as a test for a token and a base address; nothing is sent.
    if (!requestFor(QStringLiteral("manifest.json")))
        return TutorialMediaFailure{"signed_out", {}, {}};
    return std::nullopt;
}

} // namespace fendral::tutorial
