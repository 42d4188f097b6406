#pragma once

#include "AccessTokens.h"

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

class QHttpServer;

namespace fendral::localbackend {

// Who may call a route: with the anonymous key alone, or as a signed-in user whose access
// token is checked (signature, expiry, live session) before the handler runs.
enum class Access {
    AnonymousKey,
    SignedInUser,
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
// the client is gone by then, the answer is dropped.
using Reply = std::function<void(QHttpServerResponse)>;
// A handler that answers later (after work off the server's thread) through `reply`.
using DeferredRouteHandler = std::function<void(const ApiRequest&, Reply reply)>;

// JSON error body understood by both client families: "error"/"error_description" (auth)
// and "code"/"message" (tables and procedures).
QHttpServerResponse errorResponse(QHttpServerResponse::StatusCode status, const QString& code, const QString& message);

// The request body as a JSON document; false (and *problem set to a 400 reply) when it
// does not parse.
bool jsonDocumentBody(const ApiRequest& request, QJsonDocument* document, QHttpServerResponse* problem);

// The request body as a JSON object; false (and *problem set to a 400 reply) when it is
// not one.
bool jsonObjectBody(const ApiRequest& request, QJsonObject* body, QHttpServerResponse* problem);

// Every route of the server, keyed by exact path and method. The router checks, in this
// order: body size, route and method, the "apikey" header, then for user routes the bearer
// token; handlers only see requests that passed. Add a route with add(); nothing else
// needs to change. Not thread-safe; lives on the server's thread.
class ApiRouter {
public:
    // isSessionLive answers whether a token's session was not signed out.
    ApiRouter(QByteArray anonKey, const AccessTokens* tokens, std::function<std::int64_t()> nowSeconds,
              std::function<bool(const AccessClaims&)> isSessionLive, std::int64_t maxBodyBytes);

    void add(QHttpServerRequest::Method method, const QString& path, Access access, RouteHandler handler);
    void addDeferred(QHttpServerRequest::Method method, const QString& path, Access access,
                     DeferredRouteHandler handler);
    // A route for every path that starts with the prefix (objects in storage), taking bodies
    // of up to maxBodyBytes. Exact paths are looked up first.
    void addPrefix(QHttpServerRequest::Method method, const QString& prefix, Access access, std::int64_t maxBodyBytes,
                   RouteHandler handler);

    // Makes `server` answer every request through this router. Its connections come from a
    // GuardedTcpServer, which is told when a request is handed over and its answer written.
    void attachTo(QHttpServer& server);

    void dispatch(const QHttpServerRequest& request, Reply reply) const;

private:
    struct Route {
        Access access = Access::AnonymousKey;
        DeferredRouteHandler handler;
        std::int64_t maxBodyBytes = -1; // -1: the router's limit
    };

    // The route for the request when every check passes; false with the refusal otherwise.
    bool admit(const QHttpServerRequest& request, ApiRequest* apiRequest, const Route** route,
               QHttpServerResponse* problem) const;
    bool checkUser(const QHttpServerRequest& request, AccessClaims* claims, QHttpServerResponse* problem) const;

    QByteArray anonKey_;
    const AccessTokens* tokens_;
    std::function<std::int64_t()> nowSeconds_;
    std::function<bool(const AccessClaims&)> isSessionLive_;
    std::int64_t maxBodyBytes_;
    std::map<QString, std::map<QHttpServerRequest::Method, Route>> routes_;
    std::map<QString, std::map<QHttpServerRequest::Method, Route>> prefixRoutes_;
};

} // namespace fendral::localbackend
