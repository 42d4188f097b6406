#include "AuthRoutes.h"

#include "ApiRouter.h"
#include "AuthStore.h"

#include <QJsonObject>
#include <QUrlQuery>

namespace localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse tokenReply(const IssuedSession& session)
{
    const QJsonObject user{
        {QStringLiteral("id"), session.user.id},
        {QStringLiteral("email"), session.user.email},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
    };
    const QJsonObject body{
        {QStringLiteral("access_token"), session.accessToken},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), double(session.expiresIn)},
        {QStringLiteral("expires_at"), double(session.expiresAt)},
        {QStringLiteral("refresh_token"), session.refreshToken},
        {QStringLiteral("user"), user},
    };
    return QHttpServerResponse(body, Status::Ok);
}

// A required, non-empty text member of the body; false with a 400 reply otherwise.
bool requiredText(const QJsonObject& body, const char* name, QString* value, QHttpServerResponse* problem)
{
    const QJsonValue member = body.value(QLatin1String(name));
    if (!member.isString() || member.toString().isEmpty()) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("invalid_request"),
                                 QStringLiteral("Missing or empty \"%1\"").arg(QLatin1String(name)));
        return false;
    }
    *value = member.toString();
    return true;
}

QHttpServerResponse passwordGrant(const ApiRequest& request, AuthStore& store, std::int64_t now)
{
    QJsonObject body;
    QHttpServerResponse problem(Status::BadRequest);
    QString email;
    QString password;
    if (!jsonObjectBody(request, &body, &problem) || !requiredText(body, "email", &email, &problem) ||
        !requiredText(body, "password", &password, &problem)) {
        return problem;
    }
    const std::optional<IssuedSession> session = store.signInWithPassword(email, password, now);
    if (!session) {
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                             QStringLiteral("Invalid login credentials"));
    }
    return tokenReply(*session);
}

QHttpServerResponse refreshGrant(const ApiRequest& request, AuthStore& store, std::int64_t now)
{
    QJsonObject body;
    QHttpServerResponse problem(Status::BadRequest);
    QString refreshToken;
    if (!jsonObjectBody(request, &body, &problem) || !requiredText(body, "refresh_token", &refreshToken, &problem)) {
        return problem;
    }
    IssuedSession session;
    switch (store.refresh(refreshToken, now, &session)) {
    case RefreshOutcome::Issued:
        return tokenReply(session);
    case RefreshOutcome::NotFound:
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                             QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    case RefreshOutcome::AlreadyUsed:
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                             QStringLiteral("Invalid Refresh Token: Already Used"));
    case RefreshOutcome::SessionEnded:
        break;
    }
    return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                         QStringLiteral("Invalid Refresh Token: Session Ended"));
}

} // namespace

void addAuthRoutes(ApiRouter& router, AuthStore& store, std::function<std::int64_t()> nowSeconds)
{
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/auth/v1/token"), Access::AnonymousKey,
               [&store, nowSeconds](const ApiRequest& request) {
                   const QString grant = request.http.query().queryItemValue(QStringLiteral("grant_type"));
                   if (grant == QLatin1String("password")) {
                       return passwordGrant(request, store, nowSeconds());
                   }
                   if (grant == QLatin1String("refresh_token")) {
                       return refreshGrant(request, store, nowSeconds());
                   }
                   return errorResponse(Status::BadRequest, QStringLiteral("unsupported_grant_type"),
                                        QStringLiteral("grant_type must be \"password\" or \"refresh_token\""));
               });
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/auth/v1/logout"), Access::SignedInUser,
               [&store](const ApiRequest& request) {
                   store.endSession(request.user.sessionId);
                   return QHttpServerResponse(Status::NoContent);
               });
}

} // namespace localbackend
