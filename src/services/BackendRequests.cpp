/*
 * Builds the requests that backend clients send and interprets the replies they get. Both request
 * builders start from baseRequest(), which sets the key, the bearer token and the redirect rule,
 * and differ only in the JSON header they add. On the reply side, the functions taking a
 * QNetworkReply accept null, unpack the error and status, and pass them to versions working on
 * plain values, which can be used without a live reply.
 */
#include "services/BackendRequests.h"

#include "core/i18n/Lang.h"

#include <array>

namespace fendral::services {

namespace backend {

namespace {

QNetworkRequest baseRequest(const QUrl& url, const QString& anonKey, const QString& bearer)
{
    QNetworkRequest request(url);
    request.setRawHeader("apikey", anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // A redirect must not carry the key, the token or a password to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

} // namespace

QUrl endpointUrl(const QString& apiBaseUrl, const QString& pathAndQuery)
{
    // Plain concatenation: the path must bring its own leading slash, and a base ending in "/"
    // would give "//auth".
    return QUrl(apiBaseUrl + pathAndQuery);
}

QNetworkRequest jsonRequest(const QUrl& url, const QString& anonKey, const QString& bearer)
{
    QNetworkRequest request = baseRequest(url, anonKey, bearer);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    return request;
}

QNetworkRequest acceptJsonRequest(const QUrl& url, const QString& anonKey, const QString& bearer)
{
    QNetworkRequest request = baseRequest(url, anonKey, bearer);
    request.setRawHeader("Accept", "application/json");
    return request;
}

} // namespace backend

int httpStatusOf(const QNetworkReply* reply)
{
    if (!reply) {
        return 0;
    }
    // A reply without a status attribute holds an invalid QVariant here, which toInt() turns into
    // 0.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString networkErrorText(QNetworkReply::NetworkError error, int httpStatus, const QString& errorString)
{
    QString text;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        text = core::Lang::s("sys_net_connection_refused");
        break;
    case QNetworkReply::HostNotFoundError:
        text = core::Lang::s("sys_net_host_not_found");
        break;
    case QNetworkReply::TimeoutError:
        text = core::Lang::s("sys_net_connection_timeout");
        break;
    case QNetworkReply::ContentNotFoundError:
        text = core::Lang::s("sys_net_content_not_found");
        break;
    case QNetworkReply::AuthenticationRequiredError:
        text = core::Lang::s("sys_net_auth_required");
        break;
    case QNetworkReply::ProtocolInvalidOperationError:
        text = core::Lang::s("sys_net_invalid_operation");
        break;
    case QNetworkReply::InternalServerError:
        text = core::Lang::s("sys_net_server_error");
        break;
    default:
        // Errors without a wording of their own keep Qt's text, which need not be in the UI
        // language.
        text = errorString;
        break;
    }
    if (httpStatus > 0) {
        text += QStringLiteral(" (HTTP %1)").arg(httpStatus);
    }
    return text;
}

QString networkErrorText(QNetworkReply* reply)
{
    if (!reply) {
        return QString();
    }
    return networkErrorText(reply->error(), httpStatusOf(reply), reply->errorString());
}

bool isJwtSessionError(QNetworkReply::NetworkError error, int httpStatus, const QByteArray& body)
{
    if (error == QNetworkReply::AuthenticationRequiredError || httpStatus == 401) {
        return true;
    }
    // Past the 401 test, only 400 and 403 are worth searching for a token problem. A 500, or a
    // status of 0, returns false whatever the body says.
    if (httpStatus != 400 && httpStatus != 403) {
        return false;
    }
    static constexpr std::array<const char*, 7> kSessionPhrases = {
        "claim timestamp check failed", "jwt expired", "jwtexpired", "invalidjwt", "invalid jwt", "jwt malformed",
        "signature verification failed"};
    // The phrases are in lower case, so the body is lowered once before the search: "JWT expired"
    // then matches "jwt expired".
    const QByteArray lowered = body.toLower();
    for (const char* phrase : kSessionPhrases) {
        if (lowered.contains(phrase)) {
            return true;
        }
    }
    return false;
}

bool isSessionErrorReply(QNetworkReply* reply, const QByteArray& body)
{
    if (!reply) {
        return false;
    }
    return isJwtSessionError(reply->error(), httpStatusOf(reply), body);
}

} // namespace fendral::services
