#include "ObjectStorage.h"

#include "ApiRouter.h"
#include "BackendDatabase.h"
#include "ClinicScope.h"
#include "DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

#include <sodium.h>

#include <optional>
#include <utility>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

const QString kObjectPrefix = QStringLiteral("/storage/v1/object/");
const QString kSignPrefix = QStringLiteral("/storage/v1/object/sign/");
const QString kAuthenticatedPrefix = QStringLiteral("/storage/v1/object/authenticated/");
// The tour media every signed-in user reads; placed in the data folder by the operator, never
// written through the API.
const QString kTutorialMediaBucket = QStringLiteral("tutorial-media");
constexpr int kMaxSegmentBytes = 255;
constexpr int kMaxNameBytes = 1024;

QHttpServerResponse storageError(Status status, const QString& code, const QString& message)
{
    return errorResponse(status, code, message);
}

QHttpServerResponse badName()
{
    return storageError(Status::BadRequest, QStringLiteral("InvalidKey"), QStringLiteral("Invalid object name"));
}

QHttpServerResponse duplicate()
{
    return storageError(Status::Conflict, QStringLiteral("Duplicate"), QStringLiteral("The resource already exists"));
}

QHttpServerResponse notFound()
{
    return storageError(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("Object not found"));
}

bool safeSegment(const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") ||
        segment.toUtf8().size() > kMaxSegmentBytes) {
        return false;
    }
    for (const QChar c : segment) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// The percent-encoded path after `prefix`, or empty when the request's path lacks it.
QString encodedRest(const ApiRequest& request, const QString& prefix)
{
    const QString path = request.http.url().path(QUrl::FullyEncoded);
    return path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
}

// The first `needle` at or after `from` in the file, read a window at a time; -1 when none.
qint64 findInFile(QFile& file, const QByteArray& needle, qint64 from)
{
    constexpr qint64 kWindowBytes = 1024 * 1024;
    for (qint64 at = from;;) {
        if (!file.seek(at)) {
            return -1;
        }
        const QByteArray window = file.read(kWindowBytes + needle.size() - 1);
        if (window.size() < needle.size()) {
            return -1;
        }
        const qsizetype hit = window.indexOf(needle);
        if (hit >= 0) {
            return at + hit;
        }
        at += window.size() - needle.size() + 1;
    }
}

QByteArray bytesAt(QFile& file, qint64 from, qint64 size)
{
    return file.seek(from) ? file.read(size) : QByteArray();
}

// Where the file of a "multipart/form-data" body lies within it: the first part that names
// a file name, as form uploads of a file or blob send it. Empty for any other body.
std::optional<std::pair<qint64, qint64>> filePartOf(QFile& body, const QByteArray& contentType)
{
    QByteArray boundary;
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("boundary=")) {
            boundary = trimmed.mid(9);
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"')) {
                boundary = boundary.mid(1, boundary.size() - 2);
            }
        }
    }
    if (boundary.isEmpty()) {
        return std::nullopt;
    }
    constexpr qint64 kMaxPartHeaderBytes = 16 * 1024;
    const QByteArray delimiter = "--" + boundary;
    qint64 at = findInFile(body, delimiter, 0);
    while (at >= 0) {
        const qint64 partStart = at + delimiter.size();
        if (bytesAt(body, partStart, 2) == "--") {
            return std::nullopt; // the closing delimiter: no file part
        }
        const QByteArray partHead = bytesAt(body, partStart, kMaxPartHeaderBytes);
        const qsizetype headersEnd = partHead.indexOf("\r\n\r\n");
        if (headersEnd < 0) {
            return std::nullopt;
        }
        const qint64 contentStart = partStart + headersEnd + 4;
        const qint64 next = findInFile(body, "\r\n" + delimiter, contentStart);
        if (next < 0) {
            return std::nullopt;
        }
        for (const QByteArray& line : partHead.left(headersEnd).split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-disposition:") && lower.contains("filename=")) {
                return std::make_pair(contentStart, next - contentStart);
            }
        }
        at = next + 2;
    }
    return std::nullopt;
}

QHttpServerResponse notStored(const DurableFile& file)
{
    if (file.failure() == DurableFile::Failure::NoSpace) {
        return storageError(Status::InsufficientStorage, QStringLiteral("insufficient_storage"),
                            QStringLiteral("The server's storage is full; the object was not stored"));
    }
    return storageError(Status::InternalServerError, QStringLiteral("internal"),
                        QStringLiteral("the object could not be stored"));
}

// An upload on its way to its object file: the body goes to a temporary file beside it as
// it arrives and replaces the object only once all of it is on disk; a form upload keeps
// the file it carries, not the envelope around it.
class ObjectUpload : public BodySink {
public:
    ObjectUpload(QString filePath, QString key, bool upsert, QByteArray contentType)
        : filePath_(std::move(filePath))
        , key_(std::move(key))
        , upsert_(upsert)
        , contentType_(std::move(contentType))
        , body_(filePath_)
    { }

    bool open() { return body_.open(); }
    QHttpServerResponse openFailure() const { return notStored(body_); }

    bool append(const char* data, std::int64_t size) override { return body_.write(data, size); }

    ListenerAnswer finish() override { return answerOf(store()); }

private:
    QHttpServerResponse store()
    {
        if (body_.failure() != DurableFile::Failure::None) {
            return notStored(body_);
        }
        // One server thread handles every request, so nothing appears between this check and
        // the rename.
        if (!upsert_ && QFileInfo::exists(filePath_)) {
            return duplicate();
        }
        if (!contentType_.trimmed().toLower().startsWith("multipart/form-data")) {
            return body_.commit() ? stored() : notStored(body_);
        }
        QFile envelope(body_.temporaryPath());
        const auto part = envelope.open(QIODevice::ReadOnly) ? filePartOf(envelope, contentType_) : std::nullopt;
        if (!part) {
            return storageError(Status::BadRequest, QStringLiteral("InvalidRequest"),
                                QStringLiteral("the form holds no file"));
        }
        DurableFile content(filePath_);
        if (!content.open() || !envelope.seek(part->first)) {
            return notStored(content);
        }
        constexpr qint64 kCopyBytes = 1024 * 1024;
        for (qint64 left = part->second; left > 0;) {
            const QByteArray piece = envelope.read(std::min(left, kCopyBytes));
            if (piece.isEmpty() || !content.write(piece)) {
                return notStored(content);
            }
            left -= piece.size();
        }
        return content.commit() ? stored() : notStored(content);
    }

    QHttpServerResponse stored() const
    {
        return QHttpServerResponse(QJsonObject{{QStringLiteral("Key"), key_}, {QStringLiteral("Id"), newRowId()}},
                                   Status::Ok);
    }

    QString filePath_;
    QString key_;
    bool upsert_;
    QByteArray contentType_;
    DurableFile body_;
};

QHttpServerResponse objectBytes(const QString& filePath)
{
    if (!QFileInfo(filePath).isFile()) {
        return notFound();
    }
    return fileResponse(filePath, QByteArrayLiteral("application/octet-stream"));
}

} // namespace

ObjectStorage::ObjectStorage(BackendDatabase& database, QString rootFolder, QByteArray urlKey,
                             std::function<std::int64_t()> nowSeconds)
    : database_(database)
    , root_(std::move(rootFolder))
    , urlKey_(std::move(urlKey))
    , nowSeconds_(std::move(nowSeconds))
{ }

QStringList ObjectStorage::buckets()
{
    return {QStringLiteral("mesh-uploads")};
}

std::optional<QStringList> ObjectStorage::objectSegments(const QString& encodedPath)
{
    if (encodedPath.toUtf8().size() > 3 * kMaxNameBytes) {
        return std::nullopt;
    }
    QStringList segments;
    int nameBytes = 0;
    for (const QString& encoded : encodedPath.split(QLatin1Char('/'))) {
        const QString segment = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (!safeSegment(segment)) {
            return std::nullopt;
        }
        nameBytes += int(segment.toUtf8().size()) + 1;
        segments.append(segment);
    }
    // Bucket, owner folder, file name at least; never the temporary file of an upload.
    if (segments.size() < 3 || !buckets().contains(segments.first()) || nameBytes > kMaxNameBytes ||
        DurableFile::isTemporaryName(segments.last())) {
        return std::nullopt;
    }
    return segments;
}

std::optional<QStringList> ObjectStorage::sharedMediaSegments(const QString& encodedPath)
{
    if (encodedPath.toUtf8().size() > 3 * kMaxNameBytes) {
        return std::nullopt;
    }
    QStringList segments;
    for (const QString& encoded : encodedPath.split(QLatin1Char('/'))) {
        const QString segment = QUrl::fromPercentEncoding(encoded.toUtf8());
        if (!safeSegment(segment)) {
            return std::nullopt;
        }
        segments.append(segment);
    }
    if (segments.size() < 2 || segments.first() != kTutorialMediaBucket) {
        return std::nullopt;
    }
    return segments;
}

bool ObjectStorage::isPatientFolder(const QString& folder)
{
    static const QRegularExpression kPatientId(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}$"));
    return kPatientId.match(folder).hasMatch();
}

QString ObjectStorage::folderPatient(const QStringList& segments)
{
    return segments.size() >= 4 ? segments.at(2) : QString();
}

bool ObjectStorage::mayRead(const QString& userId, const QStringList& segments) const
{
    if (userId.isEmpty()) {
        return false;
    }
    // The object's patient: the one its folder names, else the one its scan row names.
    const QString path = segments.mid(1).join(QLatin1Char('/'));
    QSqlQuery owner = database_.run(
        QStringLiteral("SELECT %1 FROM (SELECT :folder AS patient_id, :owner AS user_id) object"
                       " WHERE EXISTS (SELECT 1 FROM patients WHERE id = object.patient_id)"
                       " UNION ALL SELECT %2 FROM mesh_uploads WHERE storage_path = :path")
            .arg(patientScope(QStringLiteral("object.patient_id"), QStringLiteral("object.user_id")),
                 patientScope(QStringLiteral("mesh_uploads.patient_id"), QStringLiteral("mesh_uploads.user_id"))),
        {{QStringLiteral("uid"), userId},
         {QStringLiteral("folder"), folderPatient(segments)},
         {QStringLiteral("owner"), segments.at(1)},
         {QStringLiteral("path"), path}});
    bool decided = false;
    while (owner.next()) {
        if (!owner.value(0).toBool()) {
            return false;
        }
        decided = true;
    }
    if (decided) {
        return true;
    }
    QSqlQuery colleague = database_.run(QStringLiteral("SELECT %1").arg(uploaderScope(QStringLiteral(":owner"))),
                                        {{QStringLiteral("uid"), userId}, {QStringLiteral("owner"), segments.at(1)}});
    return colleague.next() && colleague.value(0).toBool();
}

QString ObjectStorage::filePathOf(const QStringList& segments) const
{
    return QDir(root_).filePath(segments.join(QLatin1Char('/')));
}

QString ObjectStorage::signatureOf(const QByteArray& payload) const
{
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(urlKey_.constData()),
                                std::size_t(urlKey_.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(payload.constData()),
                                  std::size_t(payload.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(mac), sizeof mac)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void ObjectStorage::addRoutes(ApiRouter& router)
{
    const auto upload = [this](const StreamedRequest& request) {
        const QString path = request.url.path(QUrl::FullyEncoded);
        const std::optional<QStringList> segments =
            objectSegments(path.startsWith(kObjectPrefix) ? path.mid(kObjectPrefix.size()) : QString());
        if (!segments) {
            return headRefusal(badName());
        }
        if (segments->at(1) != request.user.userId) {
            return headRefusal(storageError(Status::Forbidden, QStringLiteral("Unauthorized"),
                                            QStringLiteral("new objects go under the signed-in user's own folder")));
        }
        QHttpServerResponse patientRefusal(Status::Ok);
        const QString patient = folderPatient(*segments);
        if (isPatientFolder(patient) && !mayNamePatient(database_, request.user.userId, patient, &patientRefusal)) {
            return headRefusal(std::move(patientRefusal));
        }
        const QString filePath = filePathOf(*segments);
        const bool upsert = request.header("x-upsert").trimmed().toLower() == "true";
        if (!upsert && QFileInfo::exists(filePath)) {
            return headRefusal(duplicate());
        }
        if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
            return headRefusal(storageError(Status::InternalServerError, QStringLiteral("internal"),
                                            QStringLiteral("the object folder could not be made")));
        }
        auto sink = std::make_shared<ObjectUpload>(filePath, segments->join(QLatin1Char('/')), upsert,
                                                   request.header("content-type"));
        if (!sink->open()) {
            return headRefusal(sink->openFailure());
        }
        HeadVerdict verdict;
        verdict.sink = std::move(sink);
        return verdict;
    };
    router.addStreamed(QHttpServerRequest::Method::Post, kObjectPrefix, Access::SignedInUser, kMaxObjectBytes, upload);
    router.addStreamed(QHttpServerRequest::Method::Put, kObjectPrefix, Access::SignedInUser, kMaxObjectBytes, upload);

    // Downloads, with the token: under ".../authenticated/" and straight under the object path.
    for (const QString& prefix : {kAuthenticatedPrefix, kObjectPrefix}) {
        router.addPrefix(QHttpServerRequest::Method::Get, prefix, Access::SignedInUser,
                         [this, prefix](const ApiRequest& request) {
                             const QString rest = encodedRest(request, prefix);
                             if (rest.startsWith(kTutorialMediaBucket + QLatin1Char('/'))) {
                                 const std::optional<QStringList> shared = sharedMediaSegments(rest);
                                 return shared ? objectBytes(filePathOf(*shared)) : badName();
                             }
                             const std::optional<QStringList> segments = objectSegments(rest);
                             if (!segments) {
                                 return badName();
                             }
                             if (!mayRead(request.user.userId, *segments)) {
                                 // As for a missing object: nothing about others' names leaks.
                                 return notFound();
                             }
                             return objectBytes(filePathOf(*segments));
                         });
    }

    router.addPrefix(
        QHttpServerRequest::Method::Post, kSignPrefix, Access::SignedInUser, [this](const ApiRequest& request) {
            const std::optional<QStringList> segments = objectSegments(encodedRest(request, kSignPrefix));
            if (!segments) {
                return badName();
            }
            QJsonObject body;
            QHttpServerResponse problem(Status::Ok);
            if (!jsonObjectBody(request, &body, &problem)) {
                return problem;
            }
            const QJsonValue expiresIn = body.value(QStringLiteral("expiresIn"));
            const double seconds = expiresIn.toDouble(-1.0);
            if (!expiresIn.isDouble() || seconds < 1.0 || seconds > double(kMaxSignedUrlSeconds) ||
                seconds != double(qint64(seconds))) {
                return storageError(Status::BadRequest, QStringLiteral("InvalidRequest"),
                                    QStringLiteral("expiresIn must be a whole number of seconds from 1 to %1")
                                        .arg(kMaxSignedUrlSeconds));
            }
            if (!mayRead(request.user.userId, *segments) || !QFileInfo::exists(filePathOf(*segments))) {
                return notFound();
            }
            const QJsonObject claims{{QStringLiteral("url"), segments->join(QLatin1Char('/'))},
                                     {QStringLiteral("exp"), double(nowSeconds_() + qint64(seconds))}};
            const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact);
            const QString token =
                QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                QLatin1Char('.') + signatureOf(payload);
            return QHttpServerResponse(
                QJsonObject{{QStringLiteral("signedURL"), QStringLiteral("/object/sign/") +
                                                              encodedRest(request, kSignPrefix) +
                                                              QStringLiteral("?token=") + token}},
                Status::Ok);
        });

    router.addPrefix(QHttpServerRequest::Method::Get, kSignPrefix, Access::OwnCheck, [this](const ApiRequest& request) {
        const std::optional<QStringList> segments = objectSegments(encodedRest(request, kSignPrefix));
        if (!segments) {
            return badName();
        }
        const QString token = QUrlQuery(request.http.url()).queryItemValue(QStringLiteral("token"));
        const qsizetype dot = token.indexOf(QLatin1Char('.'));
        const QByteArray payload =
            QByteArray::fromBase64(token.left(qMax<qsizetype>(dot, 0)).toLatin1(), QByteArray::Base64UrlEncoding);
        const QByteArray givenMac = token.mid(dot + 1).toLatin1();
        const QByteArray expectedMac = signatureOf(payload).toLatin1();
        if (dot <= 0 || givenMac.size() != expectedMac.size() ||
            sodium_memcmp(givenMac.constData(), expectedMac.constData(), std::size_t(givenMac.size())) != 0) {
            return storageError(Status::BadRequest, QStringLiteral("InvalidSignature"),
                                QStringLiteral("The signature of this URL is not valid"));
        }
        const QJsonObject claims = QJsonDocument::fromJson(payload).object();
        if (claims.value(QStringLiteral("url")).toString() != segments->join(QLatin1Char('/'))) {
            return storageError(Status::BadRequest, QStringLiteral("InvalidSignature"),
                                QStringLiteral("This URL was signed for another object"));
        }
        if (qint64(claims.value(QStringLiteral("exp")).toDouble()) <= nowSeconds_()) {
            return storageError(Status::BadRequest, QStringLiteral("InvalidJWT"), QStringLiteral("jwt expired"));
        }
        return objectBytes(filePathOf(*segments));
    });
}

} // namespace fendral::localbackend
