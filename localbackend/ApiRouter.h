#pragma once

#include "AccessTokens.h"
#include "GuardedTcpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class QHttpServer;

namespace fendral::localbackend {

class BackendDatabase;

// Who may call a route: with the anonymous key alone, or as a signed-in user whose access
// token is checked (signature, expiry, live session) before the handler runs.
enum class Access {
    AnonymousKey,
    SignedInUser,
    Public, // no key at all: public files whose trust comes from elsewhere (signed packages)
    // No key at all: the handler itself checks what the request carries (a signed URL).
    OwnCheck,
};

// One request as a handler sees it. `user` is filled for SignedInUser routes only and is the
// only source of the caller's identity: nothing in the request names the user.
// The request is valid only while the handler runs; a deferred handler copies what it keeps.
struct ApiRequest {
    const QHttpServerRequest& http;
    AccessClaims user;
};

using RouteHandler = std::function<QHttpServerResponse(const ApiRequest&)>;

// Sends the answer to a request; call it once, on the server's thread, now or later. When
// the client is gone by then, the answer is dropped. Copies share the one answer.
class Reply {
public:
    Reply(std::function<void(QHttpServerResponse)> send, std::function<bool()> clientGone = {})
        : send_(std::move(send))
        , clientGone_(std::move(clientGone))
    { }

    void operator()(QHttpServerResponse response) const { send_(std::move(response)); }
    // Whether the client has closed its connection, so that nobody waits for the answer.
    bool clientGone() const { return clientGone_ && clientGone_(); }

private:
    std::function<void(QHttpServerResponse)> send_;
    std::function<bool()> clientGone_;
};
// A handler that answers later (after work off the server's thread) through `reply`.
using DeferredRouteHandler = std::function<void(const ApiRequest&, Reply reply)>;

// The head of a request whose body streams into a sink, as its route sees it; valid only
// while the route's handler runs.
struct StreamedRequest {
    QUrl url;
    std::function<QByteArray(const QByteArray&)> header; // a header's value by lower-case name
    AccessClaims user;
    QHostAddress peer; // the client's address
};
// Decides on a streamed request from its head alone: the sink for its body, or the refusal.
using StreamedRouteHandler = std::function<HeadVerdict(const StreamedRequest&)>;

// A streamed route's refusal on the head, from the answer it would give.
HeadVerdict headRefusal(const QHttpServerResponse& response);

// The answer as the listener writes it, and back.
ListenerAnswer answerOf(const QHttpServerResponse& response);
QHttpServerResponse responseOf(const ListenerAnswer& answer);

// JSON error body understood by both client families: "error"/"error_description" (auth)
// and "code"/"message" (tables and procedures).
QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString& code, const QString& message);

// The request's query with "+" read as a space, as HTML forms and URLSearchParams encode it
// (a plus sign itself arrives as "%2B").
QUrlQuery requestQuery(const QHttpServerRequest& request);

// The 503 answer while the database cannot be reached.
QHttpServerResponse storeUnavailable(int retryAfterSeconds);

// A 200 answer whose body is the file at `path`, streamed from the file as the client takes
// it (GuardedTcpServer::streamBody) instead of being read into memory; 404 when the file
// cannot be opened when the answer goes out.
QHttpServerResponse fileResponse(const QString& path, const QByteArray& mimeType);

// The request body as a JSON document; false (and *problem set to a 400 reply) when it
// does not parse or holds a NUL character in a string or key (no store keeps one).
bool jsonDocumentBody(const ApiRequest& request, QJsonDocument* document, QHttpServerResponse* problem);

// The request body as a JSON object; false (and *problem set to a 400 reply) when it is
// not one.
bool jsonObjectBody(const ApiRequest& request, QJsonObject* body, QHttpServerResponse* problem);

// Every route of the server, keyed by exact path and method. The router checks, in this
// order: body size, route and method, the "apikey" header, then for user routes the bearer
// token; handlers only see requests that passed. The same checks (but the body's size)
// run on the headers alone, through checkHead(), before any body byte is kept. Add a route
// with add(); nothing else needs to change. Not thread-safe; lives on the server's thread.
//
// While the store cannot be reached every route but the public ones answers 503 with
// "Retry-After", and a synchronous handler during which the connection was lost has its
// answer replaced by that 503: an outage never reads as a wrong password or a signed-out
// session. A deferred handler tells an outage itself.
class ApiRouter {
public:
    // sessionState answers whether a token's session was not signed out; store, when given,
    // is the database whose outages the router answers with 503.
    ApiRouter(QByteArray anonKey, const AccessTokens* tokens, std::function<std::int64_t()> nowSeconds,
              std::function<SessionState(const AccessClaims&)> sessionState, std::int64_t maxBodyBytes,
              const BackendDatabase* store = nullptr);

    void add(QHttpServerRequest::Method method, const QString& path, Access access, RouteHandler handler);
    void addDeferred(QHttpServerRequest::Method method, const QString& path, Access access,
                     DeferredRouteHandler handler);
    // A route for every path that starts with the prefix (which ends with "/"; matched as
    // sent, percent-encoded) and has more after it. Exact paths win, then the longest prefix.
    // Bodies may be up to maxBodyBytes; without it, up to bodyLimitFor(the path).
    void addPrefix(QHttpServerRequest::Method method, const QString& prefix, Access access, std::int64_t maxBodyBytes,
                   RouteHandler handler);
    void addPrefix(QHttpServerRequest::Method method, const QString& prefix, Access access, RouteHandler handler);
    // A prefix route whose body the listener streams into the sink the handler gives, with
    // a length or chunked, so that no body is held whole; a body that still reaches the
    // router whole (one sent before the answer to the previous request) is handed to such a
    // sink in one piece.
    void addStreamed(QHttpServerRequest::Method method, const QString& prefix, Access access, std::int64_t maxBodyBytes,
                     StreamedRouteHandler handler);

    // Requests whose target (path and query as sent) begins with `prefix` may carry bodies
    // up to `maxBodyBytes` instead of the server's general limit.
    void allowLargeBodies(const QByteArray& prefix, std::int64_t maxBodyBytes);
    std::int64_t bodyLimitFor(const QByteArray& target) const;

    // Makes `server` answer every request through this router. Its connections come from a
    // GuardedTcpServer, which is told when a request is handed over and its answer written.
    void attachTo(QHttpServer& server);

    void dispatch(const QHttpServerRequest& request, Reply reply) const;

    // The checks of dispatch() on a request whose headers alone have arrived: the body
    // limit of its route (and the sink of a streamed one) when it may go on, else the
    // refusal. The session behind a token is looked up only for a request that announces a
    // body.
    HeadVerdict checkHead(const RequestHead& head) const;

private:
    struct Route {
        Access access = Access::AnonymousKey;
        DeferredRouteHandler handler;
        std::int64_t maxBodyBytes = -1; // -1: the router's limit
        bool deferred = false;
        StreamedRouteHandler streamed = {};
    };

    // A refusal before the handler: status, codes and, for 503, when to try again.
    struct Refusal {
        QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::BadRequest;
        QString code;
        QString message;
        int retryAfterSeconds = 0;
    };

    // The route for the request when every check passes; the refusal otherwise. header
    // gives a header's value by its lower-case name.
    const Route* admit(QHttpServerRequest::Method method, const QUrl& url,
                       const std::function<QByteArray(const QByteArray&)>& header, bool lookUpSession,
                       AccessClaims* claims, std::int64_t* bodyLimit, Refusal* refusal) const;
    bool checkUser(const std::function<QByteArray(const QByteArray&)>& header, bool lookUpSession, AccessClaims* claims,
                   Refusal* refusal) const;
    static QHttpServerResponse responseOf(const Refusal& refusal);

    QByteArray anonKey_;
    const AccessTokens* tokens_;
    std::function<std::int64_t()> nowSeconds_;
    std::function<SessionState(const AccessClaims&)> sessionState_;
    std::int64_t maxBodyBytes_;
    const BackendDatabase* store_;
    std::map<QString, std::map<QHttpServerRequest::Method, Route>> routes_;
    std::map<QString, std::map<QHttpServerRequest::Method, Route>> prefixRoutes_;
    std::map<QByteArray, std::int64_t> largeBodies_;
};

} // namespace fendral::localbackend
