#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

// What every backend client shares: endpoint composition, the headers of each request, the
// "Prefer" values, the names of the properties that tag replies, the user-facing wording of
// a failed reply and the test for a session the backend rejected. Plain functions; the text
// functions use the current UI language.

namespace fendral::services {

// Address and anonymous key of the backend, copied by each client when it is built.
struct BackendConnection {
    QString apiBaseUrl; // without trailing slash
    QString anonKey;
};

namespace backend {

inline constexpr char kPreferReturnMinimal[] = "return=minimal";
inline constexpr char kPreferReturnRepresentation[] = "return=representation";
inline constexpr char kPreferMergeDuplicatesReturnRepresentation[] =
    "resolution=merge-duplicates,return=representation";
inline constexpr char kPreferMergeDuplicatesReturnMinimal[] = "resolution=merge-duplicates,return=minimal";

// The base URL followed by an endpoint path such as "/auth/v1/logout" (a query may follow).
QUrl endpointUrl(const QString& apiBaseUrl, const QString& pathAndQuery);

// A request carrying a JSON body (or a read that sends Content-Type too): Content-Type
// "application/json", "apikey" and "Authorization: Bearer <bearer>".
QNetworkRequest jsonRequest(const QUrl& url, const QString& anonKey, const QString& bearer);

// A read that asks for JSON with "Accept" instead of sending a Content-Type.
QNetworkRequest acceptJsonRequest(const QUrl& url, const QString& anonKey, const QString& bearer);

} // namespace backend

// User-facing text of a failed reply, " (HTTP n)" appended when a status code is known.
QString networkErrorText(QNetworkReply* reply);
QString networkErrorText(QNetworkReply::NetworkError error, int httpStatus, const QString& errorString);

// True when the backend rejected the caller's session rather than the request itself.
bool isJwtSessionError(QNetworkReply::NetworkError error, int httpStatus, const QByteArray& body);
bool isSessionErrorReply(QNetworkReply* reply, const QByteArray& body);

// HTTP status of a reply; 0 when it never reached a server.
int httpStatusOf(const QNetworkReply* reply);

} // namespace fendral::services
