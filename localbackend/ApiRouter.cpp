#include "ApiRouter.h"

#include "BackendDatabase.h"
#include "GuardedTcpServer.h"
#include "SecretFiles.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace fendral::localbackend {

using Status = QHttpServerResponse::StatusCode;

namespace {

// Marks a fileResponse(): the file's path. Never sent: the answer is written from the file.
const QByteArray kStreamedFileHeader = QByteArrayLiteral("X-Fendral-Streamed-File");

// The responder of one request, kept until its answer is ready. The responder writes to
// the raw socket, so it is used only while the socket still exists and is connected.
class PendingAnswer {
public:
    explicit PendingAnswer(QHttpServerResponder&& responder)
        : socket_(responder.socket())
    {
        responder_.emplace(std::move(responder));
    }

    bool clientGone() const { return !socket_ || socket_->state() != QAbstractSocket::ConnectedState; }

    void send(QHttpServerResponse response)
    {
        if (!responder_) {
            return;
        }
        QHttpServerResponder responder(std::move(*responder_));
        responder_.reset();
        if (clientGone()) {
            return;
        }
        const bool closes = GuardedTcpServer::closesAfterResponse(socket_);
        const QByteArray streamedFile = response.headers(kStreamedFileHeader).value(0);
        if (!streamedFile.isEmpty() &&
            sendFile(responder, QString::fromUtf8(streamedFile), response.mimeType(), closes)) {
            return;
        }
        if (!streamedFile.isEmpty()) {
            response = errorResponse(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("Object not found"));
        }
        if (closes) {
            response.setHeader("Connection", "close");
        }
        response.write(std::move(responder));
        GuardedTcpServer::responseWritten(socket_);
    }

private:
    // Writes the head and hands the file to the listener, which sends it piece by piece.
    bool sendFile(QHttpServerResponder& responder, const QString& path, const QByteArray& mimeType, bool closes)
    {
        auto file = std::make_unique<QFile>(path);
        if (!file->open(QIODevice::ReadOnly)) {
            return false;
        }
        responder.writeStatusLine(Status::Ok);
        responder.writeHeader("Content-Type", mimeType);
        responder.writeHeader("Content-Length", QByteArray::number(file->size()));
        if (closes) {
            responder.writeHeader("Connection", "close");
        }
        responder.writeBody(QByteArray());
        if (!GuardedTcpServer::streamBody(socket_, std::move(file))) {
            QFile whole(path);
            whole.open(QIODevice::ReadOnly);
            responder.writeBody(whole.readAll());
            GuardedTcpServer::responseWritten(socket_);
        }
        return true;
    }

    QPointer<QTcpSocket> socket_;
    std::optional<QHttpServerResponder> responder_;
};

bool holdsNul(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString().contains(QChar(0));
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::any_of(array.begin(), array.end(), [](const QJsonValue& item) { return holdsNul(item); });
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key().contains(QChar(0)) || holdsNul(it.value())) {
                return true;
            }
        }
    }
    return false;
}

QHttpServerRequest::Method methodOf(const QByteArray& name)
{
    static const std::map<QByteArray, QHttpServerRequest::Method> kMethods{
        {"GET", QHttpServerRequest::Method::Get},       {"PUT", QHttpServerRequest::Method::Put},
        {"DELETE", QHttpServerRequest::Method::Delete}, {"POST", QHttpServerRequest::Method::Post},
        {"HEAD", QHttpServerRequest::Method::Head},     {"OPTIONS", QHttpServerRequest::Method::Options},
        {"PATCH", QHttpServerRequest::Method::Patch},   {"CONNECT", QHttpServerRequest::Method::Connect},
        {"TRACE", QHttpServerRequest::Method::Trace},
    };
    const auto it = kMethods.find(name);
    return it == kMethods.end() ? QHttpServerRequest::Method::Unknown : it->second;
}

} // namespace

QUrlQuery requestQuery(const QHttpServerRequest& request)
{
    QString encoded = request.url().query(QUrl::FullyEncoded);
    encoded.replace(QLatin1Char('+'), QLatin1String("%20"));
    return QUrlQuery(encoded);
}

QHttpServerResponse fileResponse(const QString& path, const QByteArray& mimeType)
{
    QHttpServerResponse response(mimeType, QByteArray(), Status::Ok);
    response.setHeader(kStreamedFileHeader, path.toUtf8());
    return response;
}

QHttpServerResponse storeUnavailable(int retryAfterSeconds)
{
    QHttpServerResponse response = errorResponse(Status::ServiceUnavailable, QStringLiteral("database_unavailable"),
                                                 QStringLiteral("The database cannot be reached; try again shortly"));
    response.setHeader("Retry-After", QByteArray::number(std::max(1, retryAfterSeconds)));
    return response;
}

ListenerAnswer answerOf(const QHttpServerResponse& response)
{
    ListenerAnswer answer;
    answer.status = int(response.statusCode());
    answer.contentType = response.mimeType();
    answer.body = response.data();
    answer.retryAfterSeconds = response.headers("Retry-After").value(0).toInt();
    return answer;
}

HeadVerdict headRefusal(const QHttpServerResponse& response)
{
    const QJsonObject body = QJsonDocument::fromJson(response.data()).object();
    HeadVerdict verdict;
    verdict.status = int(response.statusCode());
    verdict.code = body.value(QStringLiteral("code")).toString(body.value(QStringLiteral("error")).toString());
    verdict.message = body.value(QStringLiteral("message")).toString();
    verdict.retryAfterSeconds = response.headers("Retry-After").value(0).toInt();
    return verdict;
}

QHttpServerResponse responseOf(const ListenerAnswer& answer)
{
    QHttpServerResponse response(answer.contentType, answer.body, Status(answer.status));
    if (answer.retryAfterSeconds > 0) {
        response.setHeader("Retry-After", QByteArray::number(answer.retryAfterSeconds));
    }
    return response;
}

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
    if (holdsNul(document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object()))) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("22P05"),
                                 QStringLiteral("unsupported Unicode escape sequence: \\u0000 cannot be stored"));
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
                     std::function<SessionState(const AccessClaims&)> sessionState, std::int64_t maxBodyBytes,
                     const BackendDatabase* store)
    : anonKey_(std::move(anonKey))
    , tokens_(tokens)
    , nowSeconds_(std::move(nowSeconds))
    , sessionState_(std::move(sessionState))
    , maxBodyBytes_(maxBodyBytes)
    , store_(store)
{ }

void ApiRouter::add(QHttpServerRequest::Method method, const QString& path, Access access, RouteHandler handler)
{
    routes_[path][method] =
        Route{access, [handler = std::move(handler)](const ApiRequest& request, const Reply& reply) {
                  reply(handler(request));
              }};
}

void ApiRouter::addDeferred(QHttpServerRequest::Method method, const QString& path, Access access,
                            DeferredRouteHandler handler)
{
    routes_[path][method] = Route{access, std::move(handler), -1, true};
}

void ApiRouter::addPrefix(QHttpServerRequest::Method method, const QString& prefix, Access access,
                          std::int64_t maxBodyBytes, RouteHandler handler)
{
    prefixRoutes_[prefix][method] = Route{
        access,
        [handler = std::move(handler)](const ApiRequest& request, const Reply& reply) { reply(handler(request)); },
        maxBodyBytes};
}

void ApiRouter::addPrefix(QHttpServerRequest::Method method, const QString& prefix, Access access, RouteHandler handler)
{
    addPrefix(method, prefix, access, -1, std::move(handler));
}

void ApiRouter::addStreamed(QHttpServerRequest::Method method, const QString& prefix, Access access,
                            std::int64_t maxBodyBytes, StreamedRouteHandler handler)
{
    const auto whole = [handler](const ApiRequest& request, const Reply& reply) {
        const StreamedRequest head{request.http.url(),
                                   [&request](const QByteArray& name) { return request.http.value(name); },
                                   request.user, request.http.remoteAddress()};
        const HeadVerdict start = handler(head);
        if (start.status != 0) {
            reply(responseOf(Refusal{Status(start.status), start.code, start.message, start.retryAfterSeconds}));
            return;
        }
        const QByteArray& body = request.http.body();
        start.sink->append(body.constData(), body.size());
        reply(localbackend::responseOf(start.sink->finish()));
    };
    Route route{access, whole, maxBodyBytes};
    route.streamed = std::move(handler);
    prefixRoutes_[prefix][method] = std::move(route);
}

void ApiRouter::allowLargeBodies(const QByteArray& prefix, std::int64_t maxBodyBytes)
{
    largeBodies_[prefix] = maxBodyBytes;
}

std::int64_t ApiRouter::bodyLimitFor(const QByteArray& target) const
{
    std::int64_t limit = maxBodyBytes_;
    for (const auto& [prefix, allowed] : largeBodies_) {
        if (target.startsWith(prefix)) {
            limit = std::max(limit, allowed);
        }
    }
    return limit;
}

void ApiRouter::attachTo(QHttpServer& server)
{
    server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        if (!GuardedTcpServer::requestDispatched(responder.socket())) {
            return;
        }
        auto answer = std::make_shared<PendingAnswer>(std::move(responder));
        dispatch(request, Reply([answer](QHttpServerResponse response) { answer->send(std::move(response)); },
                                [answer]() { return answer->clientGone(); }));
    });
}

QHttpServerResponse ApiRouter::responseOf(const Refusal& refusal)
{
    QHttpServerResponse response = errorResponse(refusal.status, refusal.code, refusal.message);
    if (refusal.retryAfterSeconds > 0) {
        response.setHeader("Retry-After", QByteArray::number(refusal.retryAfterSeconds));
    }
    return response;
}

void ApiRouter::dispatch(const QHttpServerRequest& request, Reply reply) const
{
    ApiRequest apiRequest{request, AccessClaims{}};
    std::int64_t bodyLimit = 0;
    Refusal refusal;
    const auto header = [&request](const QByteArray& name) { return request.value(name); };
    const Route* route = admit(request.method(), request.url(), header, true, &apiRequest.user, &bodyLimit, &refusal);
    if (route && request.body().size() > bodyLimit) {
        route = nullptr;
        refusal = Refusal{Status::PayloadTooLarge, QStringLiteral("request_too_large"),
                          QStringLiteral("The request body is larger than %1 bytes").arg(bodyLimit)};
    }
    if (!route) {
        reply(responseOf(refusal));
        return;
    }
    if (route->deferred || !store_) {
        route->handler(apiRequest, reply);
        return;
    }
    // A connection lost while the handler ran makes its answer meaningless (a missing row
    // may only be unreadable): the client is told to come back instead.
    const BackendDatabase* store = store_;
    const std::uint64_t lossesBefore = store->connectionLosses();
    route->handler(apiRequest, Reply(
                                   [store, lossesBefore, reply](QHttpServerResponse response) {
                                       if (store->connectionLosses() != lossesBefore) {
                                           reply(storeUnavailable(store->retryAfterSeconds()));
                                           return;
                                       }
                                       reply(std::move(response));
                                   },
                                   [reply]() { return reply.clientGone(); }));
}

HeadVerdict ApiRouter::checkHead(const RequestHead& head) const
{
    HeadVerdict verdict;
    const QUrl url = QUrl::fromEncoded(QByteArray("http://localhost") + head.target, QUrl::TolerantMode);
    const auto header = [&head](const QByteArray& name) { return head.value(name); };
    AccessClaims claims;
    Refusal refusal;
    if (const Route* route =
            admit(methodOf(head.method), url, header, head.announcesBody(), &claims, &verdict.maxBodyBytes, &refusal)) {
        if (!route->streamed || !head.announcesBody()) {
            return verdict;
        }
        HeadVerdict start = route->streamed(StreamedRequest{url, header, claims, head.peer});
        start.maxBodyBytes = verdict.maxBodyBytes;
        return start;
    }
    verdict.status = int(refusal.status);
    verdict.code = refusal.code;
    verdict.message = refusal.message;
    verdict.retryAfterSeconds = refusal.retryAfterSeconds;
    return verdict;
}

const ApiRouter::Route* ApiRouter::admit(QHttpServerRequest::Method method, const QUrl& url,
                                         const std::function<QByteArray(const QByteArray&)>& header, bool lookUpSession,
                                         AccessClaims* claims, std::int64_t* bodyLimit, Refusal* refusal) const
{
    const QString path = url.path();
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    auto byPath = routes_.find(path);
    if (byPath == routes_.end()) {
        byPath = prefixRoutes_.end();
        for (auto entry = prefixRoutes_.begin(); entry != prefixRoutes_.end(); ++entry) {
            if (encodedPath.size() > entry->first.size() && encodedPath.startsWith(entry->first) &&
                (byPath == prefixRoutes_.end() || entry->first.size() > byPath->first.size())) {
                byPath = entry;
            }
        }
        if (byPath == prefixRoutes_.end()) {
            *refusal = Refusal{Status::NotFound, QStringLiteral("not_found"), QStringLiteral("No such endpoint")};
            return nullptr;
        }
    }
    const auto byMethod = byPath->second.find(method);
    *bodyLimit = byMethod != byPath->second.end() && byMethod->second.maxBodyBytes >= 0
                     ? byMethod->second.maxBodyBytes
                     : bodyLimitFor(encodedPath.toUtf8());
    if (byMethod == byPath->second.end()) {
        *refusal = Refusal{Status::MethodNotAllowed, QStringLiteral("method_not_allowed"),
                           QStringLiteral("This endpoint does not accept that method")};
        return nullptr;
    }
    if (QByteArray::fromPercentEncoding(url.query(QUrl::FullyEncoded).toLatin1()).contains('\0')) {
        *refusal = Refusal{Status::BadRequest, QStringLiteral("22P05"),
                           QStringLiteral("a NUL character cannot be part of a query")};
        return nullptr;
    }
    const Route& route = byMethod->second;
    if (route.access == Access::Public || route.access == Access::OwnCheck) {
        return &route;
    }
    if (store_ && !store_->reachable()) {
        *refusal =
            Refusal{Status::ServiceUnavailable, QStringLiteral("database_unavailable"),
                    QStringLiteral("The database cannot be reached; try again shortly"), store_->retryAfterSeconds()};
        return nullptr;
    }
    const QByteArray apiKey = header("apikey");
    if (apiKey.isEmpty()) {
        *refusal =
            Refusal{Status::Unauthorized, QStringLiteral("no_api_key"), QStringLiteral("No API key found in request")};
        return nullptr;
    }
    if (!secretsEqual(apiKey, anonKey_)) {
        *refusal = Refusal{Status::Unauthorized, QStringLiteral("invalid_api_key"), QStringLiteral("Invalid API key")};
        return nullptr;
    }
    if (route.access == Access::SignedInUser && !checkUser(header, lookUpSession, claims, refusal)) {
        return nullptr;
    }
    return &route;
}

bool ApiRouter::checkUser(const std::function<QByteArray(const QByteArray&)>& header, bool lookUpSession,
                          AccessClaims* claims, Refusal* refusal) const
{
    const QByteArray authorization = header("authorization");
    const QByteArray prefix("Bearer ");
    if (!authorization.startsWith(prefix) || authorization.size() == prefix.size()) {
        *refusal = Refusal{Status::Unauthorized, QStringLiteral("no_authorization"),
                           QStringLiteral("This endpoint requires a Bearer token")};
        return false;
    }
    const QByteArray token = authorization.mid(prefix.size()).trimmed();
    if (secretsEqual(token, anonKey_)) {
        *refusal = Refusal{Status::Unauthorized, QStringLiteral("sign_in_required"),
                           QStringLiteral("The anonymous key cannot be used here; sign in first")};
        return false;
    }
    const auto invalid = [refusal](const char* message) {
        *refusal = Refusal{Status::Unauthorized, QStringLiteral("PGRST301"), QLatin1String(message)};
        return false;
    };
    switch (tokens_->verify(QString::fromLatin1(token), nowSeconds_(), claims)) {
    case TokenCheck::Valid:
        break;
    case TokenCheck::Expired:
        return invalid("JWT expired");
    case TokenCheck::BadSignature:
        return invalid("JWT signature verification failed");
    case TokenCheck::IssuedInFuture:
        return invalid("JWT issued at future");
    case TokenCheck::Malformed:
        return invalid("JWT malformed");
    }
    if (!lookUpSession) {
        return true;
    }
    switch (sessionState_(*claims)) {
    case SessionState::Live:
        return true;
    case SessionState::Ended:
        *refusal = Refusal{Status::Unauthorized, QStringLiteral("session_not_found"),
                           QStringLiteral("invalid JWT: the session was signed out")};
        return false;
    case SessionState::Unknown:
        break;
    }
    *refusal = Refusal{Status::ServiceUnavailable, QStringLiteral("database_unavailable"),
                       QStringLiteral("The database cannot be reached; try again shortly"),
                       store_ ? store_->retryAfterSeconds() : 1};
    return false;
}

} // namespace fendral::localbackend
