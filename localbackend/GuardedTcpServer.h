#pragma once

#include "LocalBackendConfig.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>

class QTcpSocket;

namespace fendral::localbackend {

class ConnectionGuard;

// The TCP listener in front of the HTTP server. Every connection is watched from its first
// byte: a request whose declared Content-Length exceeds the body limit, whose headers exceed
// kMaxHeaderBytes, or whose bytes (chunked bodies included) run past the limit is answered
// with a JSON 413 (431 for headers), one that does not arrive whole in time with a 408, and
// the connection is closed after the client stops sending. Connections without a request in
// progress close after the idle timeout. When the total or a peer's count of connections
// reaches its cap, a new connection takes the place of the oldest idle one (one that never
// sent a request first); when every connection is busy it gets a 503. A client's
// "Connection: close" (or an HTTP/1.0 request without keep-alive) closes the connection
// once the response is out. The HTTP layer reports each request it hands to a handler and
// each response it writes through the static hooks below. Lives on one thread.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaxHeaderBytes = 16 * 1024;

    GuardedTcpServer(std::int64_t maxBodyBytes, ConnectionLimits limits, QObject* parent = nullptr);
    ~GuardedTcpServer() override;

    int connectionCount() const { return int(connections_.size()); }
    // Every connection accepted from now on speaks TLS with this configuration (its local
    // certificate and private key set); the guard sees the decrypted bytes.
    void setTls(const QSslConfiguration& configuration) { tls_ = configuration; }
    // Requests whose target starts with the prefix may carry up to maxBodyBytes instead.
    void setBodyLimitForPathPrefix(const QByteArray& prefix, std::int64_t maxBodyBytes);
    // The body limit of a request by its target (path and query as sent), where it is larger.
    void setBodyLimitByTarget(std::function<std::int64_t(const QByteArray& target)> limitFor);
    // The largest limit any of these allow for the target; the construction's limit otherwise.
    std::int64_t bodyLimitFor(const QByteArray& requestTarget) const;

    // A complete request read from the socket goes to a handler now. False for a request
    // sent before the answer to the previous one (pipelining): it must not be answered,
    // since the earlier answer may still be pending; the connection closes after that one
    // and the client sends the request again.
    static bool requestDispatched(QTcpSocket* socket);
    // Whether the connection closes after the response to the request being handled.
    static bool closesAfterResponse(QTcpSocket* socket);
    // The response is written: close the connection if asked, else wait for the next request.
    static void responseWritten(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class ConnectionGuard;

    static ConnectionGuard* guardOf(QTcpSocket* socket);
    ConnectionGuard* evictionCandidate(const QHostAddress* peer) const;
    void forget(ConnectionGuard* guard);

    std::int64_t maxBodyBytes_;
    QList<QPair<QByteArray, std::int64_t>> prefixBodyLimits_;
    std::function<std::int64_t(const QByteArray& target)> bodyLimitByTarget_;
    ConnectionLimits limits_;
    std::optional<QSslConfiguration> tls_;
    std::list<ConnectionGuard*> connections_; // oldest first
    QHash<QHostAddress, int> perPeer_;
    QHash<QTcpSocket*, ConnectionGuard*> guards_;
};

} // namespace fendral::localbackend
