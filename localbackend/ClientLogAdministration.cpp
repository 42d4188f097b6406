/*
 * Serves the administrators' side of the client logs: the role question, the secret key, folder
 * listings and the sealed files themselves. addRoutes() registers four handlers that share the
 * bucket folder, the key file's path and the isAdmin_ callback, and keep no state between
 * requests. Each handler asks isAdmin_ first; all but the role question answer 403 before they
 * look at the request's body or the disk. Paths taken from a request are matched against a pattern
 * before they are joined to the bucket folder.
 */
#include "ClientLogAdministration.h"

#include "ApiRouter.h"
#include "ClientLogTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <sodium.h>

#include <algorithm>
#include <utility>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

const QString kAdminObjectPrefix = QStringLiteral("/storage/v1/object/client-logs/");

QHttpServerResponse notAdmin()
{
    return errorResponse(Status::Forbidden, QStringLiteral("42501"), QStringLiteral("yetkisiz"));
}

// "", "<device>/" or "<device>/<yyyy-MM-dd>/" (a missing final slash is accepted).
bool isListablePrefix(const QString& prefix)
{
    // No dot is allowed, so ".." cannot lead out of the bucket. The second level must look like a
    // date: "dev-1/2025-01-31/" passes, "dev-1/x/" does not.
    static const QRegularExpression pattern(QStringLiteral(R"(^([A-Za-z0-9-]{1,128}(/\d{4}-\d{2}-\d{2})?/?)?$)"));
    return pattern.match(prefix).hasMatch();
}

// Uses sodium_memzero because a compiler may drop an ordinary memset of a buffer that is not read
// again. The bytes are zeroed before clear() lets go of the buffer.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

} // namespace

ClientLogAdministration::ClientLogAdministration(QString bucketFolder, QString secretKeyFile,
                                                 std::function<bool(const QString&)> isAdmin)
    : bucketFolder_(std::move(bucketFolder))
    , secretKeyFile_(std::move(secretKeyFile))
    , isAdmin_(std::move(isAdmin))
{ }

void ClientLogAdministration::addRoutes(ApiRouter& router)
{
    // The handlers keep this plain pointer, so the object must live as long as the router can call
    // them.
    const ClientLogAdministration* self = this;
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/rest/v1/rpc/platform_yoneticisi_mi"),
               Access::SignedInUser, [self](const ApiRequest& request) {
                   // Someone who is not an administrator gets a normal answer of false here, not
                   // the 403 of the other routes.
                   return QHttpServerResponse(QByteArrayLiteral("application/json"), self->isAdmin_(request.user.userId)
                                                                                         ? QByteArrayLiteral("true")
                                                                                         : QByteArrayLiteral("false"));
               });

    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/rest/v1/rpc/log_ozel_anahtari"), Access::SignedInUser,
               [self](const ApiRequest& request) {
                   if (!self->isAdmin_(request.user.userId))
                       return notAdmin();
                   QFile file(self->secretKeyFile_);
                   QByteArray stored;
                   // A file that cannot be opened leaves the text empty; it then fails the length
                   // check below and ends in the same 404 as a malformed key.
                   if (file.open(QIODevice::ReadOnly))
                       stored = file.readAll();
                   // The file holds the key as base64url text; trimming allows a final newline. A
                   // 32-byte key is 43 characters without padding.
                   QByteArray key = QByteArray::fromBase64(stored.trimmed(), QByteArray::Base64UrlEncoding |
                                                                                 QByteArray::OmitTrailingEquals);
                   wipe(stored);
                   // A key of the wrong length is wiped as well before the refusal, so neither way
                   // out skips the wipe.
                   if (key.size() != 32) {
                       wipe(key);
                       return errorResponse(Status::NotFound, QStringLiteral("P0002"), QStringLiteral("anahtar_yok"));
                   }
                   // Hex digits need no JSON escaping, so quotes around them make a valid JSON
                   // string: 64 digits and 2 quotes, 66 bytes.
                   QByteArray body = '"' + key.toHex() + '"';
                   wipe(key);
                   QHttpServerResponse response(QByteArrayLiteral("application/json"), body);
                   wipe(body);
                   return response;
               });

    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/storage/v1/object/list/client-logs"),
               Access::SignedInUser, [self](const ApiRequest& request) {
                   if (!self->isAdmin_(request.user.userId))
                       return notAdmin();
                   QJsonObject body;
                   QHttpServerResponse problem(Status::BadRequest);
                   if (!jsonObjectBody(request, &body, &problem))
                       return problem;
                   const QString prefix = body.value(QLatin1String("prefix")).toString();
                   // A missing or non-integer limit counts as 100; 0 becomes 1 and 5000 becomes
                   // kMaxPage. A negative offset starts at the first entry.
                   const int limit = std::clamp(body.value(QLatin1String("limit")).toInt(100), 1, kMaxPage);
                   const int offset = std::max(0, body.value(QLatin1String("offset")).toInt(0));
                   // A missing prefix reads as an empty text, which the pattern accepts: the
                   // listing is then of the device folders at the top of the bucket.
                   if (!isListablePrefix(prefix))
                       return errorResponse(Status::BadRequest, QStringLiteral("22023"),
                                            QStringLiteral("prefixes are <device>/ or <device>/<yyyy-MM-dd>/"));
                   const QDir folder(QDir(self->bucketFolder_).filePath(prefix));
                   // A folder that does not exist has no entries, so the answer is an empty array
                   // and not a 404. The name order keeps pages consistent from one request to the
                   // next while the folder is unchanged.
                   const QFileInfoList entries = folder.entryInfoList(
                       QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
                   QJsonArray page;
                   // An offset at or past the end gives an empty page; with 5 entries, offset 4
                   // and limit 3 give one.
                   for (qsizetype i = offset; i < entries.size() && page.size() < limit; ++i) {
                       const QFileInfo& entry = entries[i];
                       if (entry.isDir()) {
                           page.append(QJsonObject{{QStringLiteral("name"), entry.fileName()},
                                                   {QStringLiteral("id"), QJsonValue::Null},
                                                   {QStringLiteral("metadata"), QJsonValue::Null}});
                       } else {
                           page.append(QJsonObject{{QStringLiteral("name"), entry.fileName()},
                                                   {QStringLiteral("id"), prefix + entry.fileName()},
                                                   {QStringLiteral("metadata"),
                                                    QJsonObject{{QStringLiteral("size"), double(entry.size())}}}});
                       }
                   }
                   return QHttpServerResponse(page);
               });

    router.addPrefix(
        QHttpServerRequest::Method::Get, kAdminObjectPrefix, Access::SignedInUser, 0,
        [self](const ApiRequest& request) {
            if (!self->isAdmin_(request.user.userId))
                return notAdmin();
            const QString path = request.http.url().path().mid(kAdminObjectPrefix.size());
            // Applies the same path rule as the uploads. A path that breaks it becomes an empty
            // file name, so a malformed path and a missing file get the same 404.
            QFile file(ClientLogTables::isValidObjectPath(path) ? QDir(self->bucketFolder_).filePath(path) : QString());
            if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
                return errorResponse(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("Object not found"));
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), file.readAll());
        });
}

} // namespace fendral::localbackend
