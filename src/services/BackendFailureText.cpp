/*
 * Turns a failed request into a translation key plus arguments; the wording is looked up only when
 * FailureMessage::text() is called. signInFailure() first searches the body of a 4xx answer for
 * known codes and hands everything else to requestFailure(). That function consults the transport
 * error only when there is no HTTP status, and goes by the status otherwise.
 */
#include "services/BackendFailureText.h"

#include "core/i18n/Lang.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace fendral::services::backend {

namespace {

FailureMessage withAddress(const char* key, const QString& apiBaseUrl)
{
    return {QString::fromLatin1(key), {serverAddressText(apiBaseUrl)}};
}

FailureMessage withStatus(const char* key, int httpStatus)
{
    return {QString::fromLatin1(key), {QString::number(httpStatus)}};
}

// The auth server's error code: "error_code" of newer servers, "error" of the token
// endpoint, or the description when it is the only thing said.
bool saysAny(const QJsonObject& error, std::initializer_list<const char*> codes)
{
    // The spaces keep a one-word code from matching across the end of one field and the start of
    // the next. Absent or non-string fields read as empty text.
    const QString fields = error.value(QStringLiteral("error_code")).toString() + QLatin1Char(' ') +
                           error.value(QStringLiteral("error")).toString() + QLatin1Char(' ') +
                           error.value(QStringLiteral("error_description")).toString() + QLatin1Char(' ') +
                           error.value(QStringLiteral("msg")).toString();
    const QString lowered = fields.toLower();
    for (const char* code : codes) {
        // A substring match on lowered text, so the codes must be passed in lower case: a msg of
        // "Email not confirmed" matches "email not confirmed".
        if (lowered.contains(QLatin1String(code)))
            return true;
    }
    return false;
}

} // namespace

QString FailureMessage::text() const
{
    QString result = core::Lang::s(key);
    for (const QString& argument : arguments)
        result = result.arg(argument);
    return result;
}

QString serverAddressText(const QString& apiBaseUrl)
{
    const QUrl url(apiBaseUrl.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return apiBaseUrl.trimmed();
    // QUrl::host() gives an IPv6 address without brackets. They are put back so that ::1 with port
    // 8080 reads "[::1]:8080" and not "::1:8080".
    const QString host = url.host().contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(url.host()) : url.host();
    return url.port() >= 0 ? QStringLiteral("%1:%2").arg(host).arg(url.port()) : host;
}

FailureMessage requestFailure(QNetworkReply::NetworkError error, int httpStatus, const QString& apiBaseUrl)
{
    // Without a status no answer arrived, so only the transport error can tell what happened.
    if (httpStatus <= 0) {
        switch (error) {
        case QNetworkReply::NoError:
            return unusableReply();
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyNotFoundError:
            return withAddress("net_err_host_not_found", apiBaseUrl);
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
        // Qt aborts a request whose transfer timeout expires, which surfaces as a cancelled
        // operation; an explicit abort() gets the same text.
        case QNetworkReply::OperationCanceledError:
            return withAddress("net_err_timeout", apiBaseUrl);
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::TooManyRedirectsError:
            return withAddress("net_err_secure_connection", apiBaseUrl);
        default:
            return withAddress("net_err_server_unreachable", apiBaseUrl);
        }
    }
    if (httpStatus >= 500)
        return withStatus("net_err_server_error", httpStatus);
    if (httpStatus == 401)
        return {QStringLiteral("hk_err_oturum_suresi_doldu"), {}};
    if (httpStatus == 403)
        return {QStringLiteral("hk_err_yetki_yok"), {}};
    if (httpStatus == 429)
        return {QStringLiteral("net_err_too_many_requests"), {}};
    if (httpStatus >= 400)
        return withStatus("net_err_request_refused", httpStatus);
    // A status from 1 to 399 ends here, such as a 200 whose content the caller could not use.
    return unusableReply();
}

FailureMessage signInFailure(QNetworkReply::NetworkError error, int httpStatus, const QByteArray& body,
                             const QString& apiBaseUrl)
{
    if (httpStatus >= 400 && httpStatus < 500) {
        // A body that is no JSON object gives an empty object: no code matches, and the status
        // alone decides.
        const QJsonObject reason = QJsonDocument::fromJson(body).object();
        if (httpStatus == 429 || saysAny(reason, {"over_request_rate_limit", "rate limit"}))
            return {QStringLiteral("login_err_too_many_attempts"), {}};
        if (saysAny(reason, {"email_not_confirmed", "email not confirmed"}))
            return {QStringLiteral("login_err_email_not_confirmed"), {}};
        if (saysAny(reason, {"invalid_grant", "invalid_credentials", "invalid login credentials"}))
            return {QStringLiteral("login_err_invalid_credentials"), {}};
    }
    return requestFailure(error, httpStatus, apiBaseUrl);
}

FailureMessage unusableReply()
{
    return {QStringLiteral("net_err_bad_reply"), {}};
}

} // namespace fendral::services::backend
