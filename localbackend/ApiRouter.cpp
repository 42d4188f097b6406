#include "ApiRouter.h"

#include "GuardedTcpServer.h"
#include "SecretFiles.h"

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>
#include <optional>

namespace fendral::localbackend {

using Status = QHttpServerResponse::StatusCode;

namespace {

// The responder of one request, kept until its answer is ready. The responder writes to
// the raw socket, so it is used only while the socket still exists and is connected.
class PendingAnswer {
public:
    explicit PendingAnswer(QHttpServerResponder&& responder)
        : socket_(responder.socket())
    {
        responder_.emplace(std::move(responder));
    }

    void send(QHttpServerResponse response)
    {
        if (!responder_) {
            return;
        }
        QHttpServerResponder responder(std::move(*responder_));
        responder_.reset();
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (GuardedTcpServer::closesAfterResponse(socket_)) {
            response.setHeader("Connection", "close");
        }
        response.write(std::move(responder));
        GuardedTcpServer::responseWritten(socket_);
    }

private:
    QPointer<QTcpSocket> socket_;
    std::optional<QHttpServerResponder> responder_;
};

} // namespace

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

bool jsonDocumentBody(const ApiRequest& request, QJsonDocument* document, QHttpServerResponse* problem)
{
    QJsonParseError parseError{};
    *document = QJsonDocument::fromJson(request.http.body(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("invalid_json"),
                                 QStringLiteral("Could not parse request body as JSON: ") + parseError.errorString());
        return false;
    }
    return true;
}

bool jsonObjectBody(const ApiRequest& request, QJsonObject* body, QHttpServerResponse* problem)
{
    QJsonDocument document;
    if (!jsonDocumentBody(request, &document, problem)) {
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
    addDeferred(method, path, access, [handler = std::move(handler)](const ApiRequest& request, const Reply& reply) {
        reply(handler(request));
    });
}

void ApiRouter::addDeferred(QHttpServerRequest::Method method, const QString& path, Access access,
                            DeferredRouteHandler handler)
{
    routes_[path][method] = Route{access, std::move(handler)};
}

void ApiRouter::addPrefix(QHttpServerRequest::Method method, const QString& prefix, Access access,
                          std::int64_t maxBodyBytes, RouteHandler handler)
{
    prefixRoutes_[prefix][method] = Route{
        access,
        [handler = std::move(handler)](const ApiRequest& request, const Reply& reply) { reply(handler(request)); },
        maxBodyBytes};
}

void ApiRouter::attachTo(QHttpServer& server)
{
    server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        if (!GuardedTcpServer::requestDispatched(responder.socket())) {
            return;
        }
        auto answer = std::make_shared<PendingAnswer>(std::move(responder));
        dispatch(request, [answer](QHttpServerResponse response) { answer->send(std::move(response)); });
    });
}

void ApiRouter::dispatch(const QHttpServerRequest& request, Reply reply) const
{
    ApiRequest apiRequest{request, AccessClaims{}};
    const Route* route = nullptr;
    QHttpServerResponse problem(Status::BadRequest);
    if (!admit(request, &apiRequest, &route, &problem)) {
        reply(std::move(problem));
        return;
    }
    route->handler(apiRequest, reply);
}

bool ApiRouter::admit(const QHttpServerRequest& request, ApiRequest* apiRequest, const Route** route,
                      QHttpServerResponse* problem) const
{
    const QString path = request.url().path();
    auto byPath = routes_.find(path);
    if (byPath == routes_.end()) {
        byPath = std::find_if(prefixRoutes_.begin(), prefixRoutes_.end(),
                              [&path](const auto& entry) { return path.startsWith(entry.first); });
        if (byPath == prefixRoutes_.end()) {
            *problem = errorResponse(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("No such endpoint"));
            return false;
        }
    }
    const auto byMethod = byPath->second.find(request.method());
    const std::int64_t bodyLimit = byMethod != byPath->second.end() && byMethod->second.maxBodyBytes >= 0
                                       ? byMethod->second.maxBodyBytes
                                       : maxBodyBytes_;
    if (request.body().size() > bodyLimit) {
        *problem = errorResponse(Status::PayloadTooLarge, QStringLiteral("request_too_large"),
                                 QStringLiteral("The request body is larger than %1 bytes").arg(bodyLimit));
        return false;
    }
    if (byMethod == byPath->second.end()) {
        *problem = errorResponse(Status::MethodNotAllowed, QStringLiteral("method_not_allowed"),
                                 QStringLiteral("This endpoint does not accept that method"));
        return false;
    }
    const QByteArray apiKey = request.value("apikey");
    if (apiKey.isEmpty()) {
        *problem = errorResponse(Status::Unauthorized, QStringLiteral("no_api_key"),
                                 QStringLiteral("No API key found in request"));
        return false;
    }
    if (!secretsEqual(apiKey, anonKey_)) {
        *problem =
            errorResponse(Status::Unauthorized, QStringLiteral("invalid_api_key"), QStringLiteral("Invalid API key"));
        return false;
    }
    if (byMethod->second.access == Access::SignedInUser && !checkUser(request, &apiRequest->user, problem)) {
        return false;
    }
    *route = &byMethod->second;
    return true;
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
    case TokenCheck::IssuedInFuture:
        *problem =
            errorResponse(Status::Unauthorized, QStringLiteral("PGRST301"), QStringLiteral("JWT issued at future"));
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

} // namespace fendral::localbackend
