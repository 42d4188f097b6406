#include "ApiRouter.h"

#include "SecretFiles.h"

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonParseError>

namespace localbackend {

using Status = QHttpServerResponse::StatusCode;

QHttpServerResponse errorResponse(Status status, const QString& code, const QString& message)
{
    const QJsonObject body{
        {QStringLiteral("error"), code},
        {QStringLiteral("error_description"), message},
        {QStringLiteral("code"), code},
        {QStringLiteral("message"), message},
    };
    return QHttpServerResponse(body, status);
}

bool jsonObjectBody(const ApiRequest& request, QJsonObject* body, QHttpServerResponse* problem)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(request.http.body(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("invalid_json"),
                                 QStringLiteral("Could not parse request body as JSON: ") + parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("invalid_json"),
                                 QStringLiteral("The request body must be a JSON object"));
        return false;
    }
    *body = document.object();
    return true;
}

ApiRouter::ApiRouter(QByteArray anonKey, const AccessTokens* tokens, std::function<std::int64_t()> nowSeconds,
                     std::function<bool(const AccessClaims&)> isSessionLive, std::int64_t maxBodyBytes)
    : anonKey_(std::move(anonKey))
    , tokens_(tokens)
    , nowSeconds_(std::move(nowSeconds))
    , isSessionLive_(std::move(isSessionLive))
    , maxBodyBytes_(maxBodyBytes)
{ }

void ApiRouter::add(QHttpServerRequest::Method method, const QString& path, Access access, RouteHandler handler)
{
    routes_[path][method] = Route{access, std::move(handler)};
}

void ApiRouter::attachTo(QHttpServer& server)
{
    server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        dispatch(request).write(std::move(responder));
    });
}

QHttpServerResponse ApiRouter::dispatch(const QHttpServerRequest& request) const
{
    if (request.body().size() > maxBodyBytes_) {
        return errorResponse(Status::PayloadTooLarge, QStringLiteral("request_too_large"),
                             QStringLiteral("The request body is larger than %1 bytes").arg(maxBodyBytes_));
    }
    const auto byPath = routes_.find(request.url().path());
    if (byPath == routes_.end()) {
        return errorResponse(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("No such endpoint"));
    }
    const auto route = byPath->second.find(request.method());
    if (route == byPath->second.end()) {
        return errorResponse(Status::MethodNotAllowed, QStringLiteral("method_not_allowed"),
                             QStringLiteral("This endpoint does not accept that method"));
    }
    const QByteArray apiKey = request.value("apikey");
    if (apiKey.isEmpty()) {
        return errorResponse(Status::Unauthorized, QStringLiteral("no_api_key"),
                             QStringLiteral("No API key found in request"));
    }
    if (!secretsEqual(apiKey, anonKey_)) {
        return errorResponse(Status::Unauthorized, QStringLiteral("invalid_api_key"),
                             QStringLiteral("Invalid API key"));
    }
    ApiRequest apiRequest{request, AccessClaims{}};
    if (route->second.access == Access::SignedInUser) {
        QHttpServerResponse problem(Status::Unauthorized);
        if (!checkUser(request, &apiRequest.user, &problem)) {
            return problem;
        }
    }
    return route->second.handler(apiRequest);
}

bool ApiRouter::checkUser(const QHttpServerRequest& request, AccessClaims* claims, QHttpServerResponse* problem) const
{
    const QByteArray authorization = request.value("authorization");
    const QByteArray prefix("Bearer ");
    if (!authorization.startsWith(prefix) || authorization.size() == prefix.size()) {
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("no_authorization"),
                                 QStringLiteral("This endpoint requires a Bearer token"));
        return false;
    }
    const QByteArray token = authorization.mid(prefix.size()).trimmed();
    if (secretsEqual(token, anonKey_)) {
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("sign_in_required"),
                                 QStringLiteral("The anonymous key cannot be used here; sign in first"));
        return false;
    }
    switch (tokens_->verify(QString::fromLatin1(token), nowSeconds_(), claims)) {
    case TokenCheck::Valid:
        break;
    case TokenCheck::Expired:
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("PGRST301"), QStringLiteral("JWT expired"));
        return false;
    case TokenCheck::BadSignature:
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("PGRST301"),
                                 QStringLiteral("JWT signature verification failed"));
        return false;
    case TokenCheck::Malformed:
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("PGRST301"), QStringLiteral("JWT malformed"));
        return false;
    }
    if (!isSessionLive_(*claims)) {
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("session_not_found"),
                                 QStringLiteral("invalid JWT: the session was signed out"));
        return false;
    }
    return true;
}

} // namespace localbackend
