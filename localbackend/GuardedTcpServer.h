#pragma once

#include "LocalBackendConfig.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class QIODevice;
class QTcpSocket;

namespace fendral::localbackend {

class ConnectionGuard;

// An answer the listener writes itself, to a request whose body it read.
struct ListenerAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    int retryAfterSeconds = 0; // sent as "Retry-After" when above 0
};

// Takes the body of a request that the listener reads itself, piece by piece as it
// arrives, so that the body is never held whole in memory. Used on the listener's thread.
class BodySink {
public:
    virtual ~BodySink() = default;
    // False when the body cannot be kept: the request is answered with finish() at once and
    // the rest of its body is read and dropped.
    virtual bool append(const char* data, std::int64_t size) = 0;
    // The answer, once the whole body is in or append() refused it. Called once.
    virtual ListenerAnswer finish() = 0;
};

// The request line and headers of a request whose body has not been read yet.
struct RequestHead {
    QByteArray method;
    QByteArray target; // path and query as sent
    QByteArray headerLines; // everything after the request line
    QHostAddress peer; // the client's address
    // The first value of a header by its lower-case name; null when absent.
    QByteArray value(const QByteArray& lowerCaseName) const;
    // Whether a body follows (a Content-Length above 0, or a chunked one).
    bool announcesBody() const;
};

// The head check's answer: go on with a body of up to maxBodyBytes, or refuse (status not 0).
struct HeadVerdict {
    std::int64_t maxBodyBytes = 0;
    int status = 0;
    QString code;
    QString message;
    int retryAfterSeconds = 0; // sent as "Retry-After" when above 0
    // When set (and the request has a body, with a length or chunked), the listener reads
    // the body itself into the sink and answers with what it gives; the HTTP layer never
    // sees it.
    std::shared_ptr<BodySink> sink;
};

// The TCP listener in front of the HTTP server. Every connection is watched from its first
// byte. Once a request's headers are in (at most kMaxHeaderBytes, counted over every piece
// they arrive in, and kMaxHeaderLines lines, else 431; until then they are kept back from
// the HTTP layer and handed to it whole) the head check decides, before any body byte is kept, whether
// the request may go on and how large its body may be: a refused request is answered there
// and then, its body read and dropped. A declared Content-Length over the limit, or bytes
// (chunked bodies included) running past it, get a JSON 413; headers that do not arrive whole
// within the request timeout, or a body that stops arriving for the idle timeout, a 408; the
// connection is closed after the client stops sending. A request whose head check gives a
// sink has its body streamed there instead of reaching the HTTP layer (a chunked one with its
// framing read here: 400 when it is not chunked framing), and is answered by the listener.
// Bodies that do reach the HTTP layer, which holds them whole, share the budget
// ConnectionLimits::maxHeldBodyBytes (503 with "Retry-After" beyond it). Refusals go out as
// whole HTTP responses over TLS as well. Time limits follow progress: a
// connection moving bytes either way (a slow upload, a response read slowly) is never cut;
// one that moves none for the idle timeout is closed, whatever is left of its response
// dropped.
//
// Slots are shared fairly among client addresses: an address may hold up to its share,
// maxConnectionsPerPeer while the server is empty and shrinking in proportion to the free
// slots down to kMinPeerShare. A new connection beyond its address's share takes the place
// of that address's oldest idle or slow connection (closing ones first, then ones that never
// sent a request, then idle ones, then requests and responses that moved nothing for kSlowSilenceMs);
// one arriving at a full server takes the place of the
// oldest such connection, those of addresses beyond their share first. With nothing to
// evict it gets a 503 with "Retry-After". Nobody is cut off without an answer: a connection
// that may have a request on its way (one that never sent one, a slow one, the one turned
// away) is answered 503 with "Retry-After", an idle one is closed, and what either client
// still sends is read and dropped, so that closing does not reset the connection.
// A client's "Connection: close" (or an HTTP/1.0 request without keep-alive) closes the
// connection once the response is out. The HTTP layer reports each request it hands to a
// handler and each response it writes through the static hooks below. Lives on one thread.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaxHeaderBytes = 16 * 1024;
    // More header lines than the HTTP layer keeps (it would drop them all).
    static constexpr int kMaxHeaderLines = 100;
    static constexpr int kMinPeerShare = 8;
    static constexpr int kSlowSilenceMs = 1000;
    static constexpr int kBusyRetryAfterSeconds = 2;

    GuardedTcpServer(std::int64_t maxBodyBytes, ConnectionLimits limits, QObject* parent = nullptr);
    ~GuardedTcpServer() override;

    int connectionCount() const { return int(connections_.size()); }
    // Connections whose request a handler holds (for tests and diagnostics).
    int handlingCount() const;
    // Every connection accepted from now on speaks TLS with this configuration (its local
    // certificate and private key set); the guard sees the decrypted bytes.
    void setTls(const QSslConfiguration& configuration) { tls_ = configuration; }
    // Decides on each request from its headers; without one every request may carry up to
    // the construction's body limit.
    void setHeadCheck(std::function<HeadVerdict(const RequestHead&)> check);
    // The most connections an address may hold now.
    int peerShare() const;

    // A complete request read from the socket goes to a handler now. False for a request
    // sent before the answer to the previous one (pipelining): it must not be answered,
    // since the earlier answer may still be pending; the connection closes after that one
    // and the client sends the request again.
    static bool requestDispatched(QTcpSocket* socket);
    // Whether the connection closes after the response to the request being handled.
    static bool closesAfterResponse(QTcpSocket* socket);
    // The response is written: close the connection if asked, else wait for the next request.
    static void responseWritten(QTcpSocket* socket);
    // The head of the response is written; its body is `body` from its current position to
    // its end, sent in pieces as the client takes them (at most kStreamBufferBytes waiting
    // in the socket), so that no body is held whole. The response counts as written once the
    // last piece is handed over; a client that takes nothing for the idle timeout is cut
    // off. False (nothing sent) for a socket this server does not watch.
    static bool streamBody(QTcpSocket* socket, std::unique_ptr<QIODevice> body);
    static constexpr std::int64_t kStreamBufferBytes = 256 * 1024;

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class ConnectionGuard;

    static ConnectionGuard* guardOf(QTcpSocket* socket);
    // The connection to drop for a new one: only `peer`'s when given; null when none may go.
    ConnectionGuard* evictionCandidate(const QHostAddress* peer) const;
    void forget(ConnectionGuard* guard);
    HeadVerdict checkHead(const RequestHead& head) const;

    std::int64_t maxBodyBytes_;
    std::function<HeadVerdict(const RequestHead&)> headCheck_;
    ConnectionLimits limits_;
    std::optional<QSslConfiguration> tls_;
    std::list<ConnectionGuard*> connections_; // oldest first
    std::int64_t heldBodyBytes_ = 0; // bodies the HTTP layer holds whole (see ConnectionLimits)
    QHash<QHostAddress, int> perPeer_;
    QHash<QTcpSocket*, ConnectionGuard*> guards_;
};

} // namespace fendral::localbackend
