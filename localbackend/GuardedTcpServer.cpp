#include "GuardedTcpServer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>

namespace fendral::localbackend {

namespace {

// How long a refused client may keep sending before the connection is dropped.
constexpr int kLingerMs = 5000;
constexpr std::int64_t kMaxDrainedBytes = 64 * 1024 * 1024;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

QByteArray refusal(int status, const QString& code, const QString& message, int retryAfterSeconds = 0)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), code},
                                                      {QStringLiteral("error_description"), message},
                                                      {QStringLiteral("code"), code},
                                                      {QStringLiteral("message"), message}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray retryAfter =
        retryAfterSeconds > 0 ? "\r\nRetry-After: " + QByteArray::number(retryAfterSeconds) : QByteArray();
    return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reasonPhrase(status) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + retryAfter +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Value of a header in a complete header block (first occurrence); null when absent.
QByteArray headerValue(const QByteArray& headers, const QByteArray& lowerCaseName)
{
    for (const QByteArray& line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == lowerCaseName) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QByteArray();
}

// Declared Content-Length of a complete header block; -1 when absent or unreadable.
std::int64_t declaredLength(const QByteArray& headers)
{
    const QByteArray value = headerValue(headers, "content-length");
    bool ok = false;
    const std::int64_t length = value.toLongLong(&ok);
    return ok ? length : -1;
}

QByteArray tooLarge(std::int64_t maxBody)
{
    return refusal(413, QStringLiteral("request_too_large"),
                   QStringLiteral("The request body is larger than %1 bytes").arg(maxBody));
}

QByteArray headersTooLarge()
{
    return refusal(431, QStringLiteral("headers_too_large"), QStringLiteral("The request headers are too large"));
}

bool hasToken(const QByteArray& commaList, const QByteArray& token)
{
    for (const QByteArray& item : commaList.split(',')) {
        if (item.trimmed().toLower() == token) {
            return true;
        }
    }
    return false;
}

// Whether the client wants the connection closed after this request: "Connection: close",
// or HTTP/1.0 without "Connection: keep-alive".
bool wantsClose(const QByteArray& headers)
{
    const QByteArray requestLine = headers.left(headers.indexOf('\n')).trimmed();
    const QByteArray connection = headerValue(headers, "connection");
    if (hasToken(connection, "close")) {
        return true;
    }
    return requestLine.endsWith("HTTP/1.0") && !hasToken(connection, "keep-alive");
}

} // namespace

QByteArray RequestHead::value(const QByteArray& lowerCaseName) const
{
    return headerValue(headerLines, lowerCaseName);
}

bool RequestHead::announcesBody() const
{
    return declaredLength(headerLines) > 0 || hasToken(value("transfer-encoding"), "chunked");
}

// Per-connection bookkeeping of the request being received. The HTTP server reads every
// byte on each readyRead after this guard has looked at it, so the bytes available here
// are exactly the ones that arrived since the last look.
class ConnectionGuard : public QObject {
public:
    enum class State {
        Idle, // no request in progress
        Receiving, // part of a request has arrived
        Handling, // a handler has the request
        Closing, // refused or closing: nothing more is read
    };

    ConnectionGuard(GuardedTcpServer* server, QTcpSocket* socket, QHostAddress peer)
        : QObject(socket)
        , server_(server)
        , socket_(socket)
        , peer_(std::move(peer))
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &ConnectionGuard::timedOut);
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::inspect);
        connect(socket, &QTcpSocket::disconnected, this, [this]() { detach(); });
        timer_.start(server_->limits_.idleTimeoutMs);
    }

    ~ConnectionGuard() override { detach(); }

    QTcpSocket* socket() const { return socket_; }
    const QHostAddress& peer() const { return peer_; }
    State state() const { return state_; }
    bool everUsed() const { return everUsed_; }
    // A request in progress whose client has sent nothing for a while.
    bool slow() const
    {
        return state_ == State::Receiving && sinceLastByte_.isValid() &&
               sinceLastByte_.elapsed() >= GuardedTcpServer::kSlowSilenceMs;
    }
    bool closesAfterResponse() const { return closeAfterResponse_; }

    bool requestDispatched()
    {
        if (state_ == State::Handling || state_ == State::Closing) {
            closeAfterResponse_ = true;
            return false;
        }
        everUsed_ = true;
        closeAfterResponse_ = closeRequested_;
        resetRequest();
        state_ = State::Handling;
        timer_.stop();
        return true;
    }

    void responseWritten()
    {
        if (state_ != State::Handling) {
            return;
        }
        if (closeAfterResponse_) {
            state_ = State::Closing;
            socket_->disconnectFromHost(); // after the response has gone out
            lingerThenAbort();
            return;
        }
        state_ = received_ > 0 ? State::Receiving : State::Idle;
        timer_.start(state_ == State::Idle ? server_->limits_.idleTimeoutMs : server_->limits_.requestTimeoutMs);
    }

    // Drops the connection at once (to make room for a new one).
    void evict()
    {
        detach();
        socket_->abort();
    }

    // Leaves the server's books; called once the connection is gone or going.
    void detach()
    {
        if (server_) {
            GuardedTcpServer* server = server_;
            server_ = nullptr;
            server->forget(this);
        }
    }

    std::list<ConnectionGuard*>::iterator position;

private:
    void inspect()
    {
        if (state_ == State::Closing || !server_) {
            return;
        }
        const QByteArray fresh = socket_->peek(socket_->bytesAvailable());
        if (fresh.isEmpty()) {
            return;
        }
        if (state_ == State::Idle) {
            state_ = State::Receiving;
            timer_.start(server_->limits_.requestTimeoutMs);
        }
        received_ += fresh.size();
        sinceLastByte_.start();
        std::int64_t maxBody = bodyLimit_;
        if (!headersComplete_) {
            // Pieces count together: the cap holds however the headers are split.
            headers_.append(fresh.left(GuardedTcpServer::kMaxHeaderBytes + 4 - headers_.size()));
            const int end = headers_.indexOf("\r\n\r\n");
            if (end < 0 ? headers_.size() > GuardedTcpServer::kMaxHeaderBytes
                        : end + 4 > GuardedTcpServer::kMaxHeaderBytes) {
                refuse(headersTooLarge());
                return;
            }
            if (end < 0) {
                maxBody = server_->maxBodyBytes_;
            } else {
                headersComplete_ = true;
                headerBytes_ = end + 4;
                headers_.truncate(end);
                closeRequested_ = wantsClose(headers_);
                const int lineEnd = headers_.indexOf("\r\n");
                const QList<QByteArray> requestLine = headers_.left(lineEnd).split(' ');
                RequestHead head{requestLine.value(0), requestLine.value(1),
                                 lineEnd < 0 ? QByteArray() : headers_.mid(lineEnd + 2)};
                // A request without a body is left to the HTTP layer, which answers it in
                // turn on a kept-alive connection; one sent before the answer to the
                // previous one is never answered (see requestDispatched) and may carry up
                // to the general limit.
                HeadVerdict verdict;
                verdict.maxBodyBytes = server_->maxBodyBytes_;
                if (head.announcesBody() && state_ != State::Handling) {
                    verdict = server_->checkHead(head);
                }
                if (verdict.status != 0) {
                    refuse(refusal(verdict.status, verdict.code, verdict.message, verdict.retryAfterSeconds));
                    return;
                }
                bodyLimit_ = maxBody = verdict.maxBodyBytes;
                if (declaredLength(headers_) > maxBody) {
                    refuse(tooLarge(maxBody));
                    return;
                }
            }
        }
        const std::int64_t allowance = (headersComplete_ ? headerBytes_ : GuardedTcpServer::kMaxHeaderBytes) + maxBody +
                                       64 * 1024; // chunk framing
        if (received_ > allowance) {
            refuse(tooLarge(maxBody));
        }
    }

    void timedOut()
    {
        switch (state_) {
        case State::Idle:
            state_ = State::Closing;
            socket_->disconnectFromHost();
            lingerThenAbort();
            return;
        case State::Receiving:
            refuse(
                refusal(408, QStringLiteral("request_timeout"), QStringLiteral("The request did not arrive in time")));
            return;
        case State::Handling:
        case State::Closing:
            return;
        }
    }

    void resetRequest()
    {
        received_ = 0;
        headerBytes_ = 0;
        headers_.clear();
        headersComplete_ = false;
        closeRequested_ = false;
        bodyLimit_ = 0;
    }

    // Takes the connection away from the HTTP server, answers, and lingers: the rest of what
    // the client sends is read and dropped so that it still receives the answer.
    void refuse(const QByteArray& response)
    {
        state_ = State::Closing;
        timer_.stop();
        QObject::disconnect(socket_, &QTcpSocket::readyRead, nullptr, nullptr);
        if (socket_->isTransactionStarted()) {
            socket_->commitTransaction();
        }
        socket_->readAll();
        connect(socket_, &QTcpSocket::readyRead, this, [this]() {
            drained_ += socket_->readAll().size();
            if (drained_ > kMaxDrainedBytes) {
                socket_->abort();
            }
        });
        connect(socket_, &QTcpSocket::bytesWritten, this, &ConnectionGuard::closeSendingSideWhenFlushed);
        socket_->write(response);
        socket_->flush();
        closeSendingSideWhenFlushed();
        lingerThenAbort();
    }

    void lingerThenAbort()
    {
        QPointer<QTcpSocket> socket(socket_);
        QTimer::singleShot(kLingerMs, socket_, [socket]() {
            if (socket) {
                socket->abort();
            }
        });
    }

    // Ends the sending side once the answer has reached the network. Not over TLS: its
    // encrypted bytes may still wait behind the plain ones counted here, and cutting the
    // socket under them loses the answer; the client reads it whole by its Content-Length
    // and "Connection: close", and the linger ends the connection.
    void closeSendingSideWhenFlushed()
    {
        if (sendingClosed_ || qobject_cast<QSslSocket*>(socket_) || socket_->bytesToWrite() > 0 ||
            socket_->socketDescriptor() < 0) {
            return;
        }
        sendingClosed_ = true;
        ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
    }

    GuardedTcpServer* server_;
    QTcpSocket* socket_;
    QHostAddress peer_;
    QTimer timer_;
    State state_ = State::Idle;
    bool everUsed_ = false;
    bool closeRequested_ = false;
    bool closeAfterResponse_ = false;
    std::int64_t received_ = 0;
    std::int64_t headerBytes_ = 0;
    std::int64_t bodyLimit_ = 0;
    std::int64_t drained_ = 0;
    bool sendingClosed_ = false;
    QElapsedTimer sinceLastByte_;
    QByteArray headers_;
    bool headersComplete_ = false;
};

void GuardedTcpServer::setHeadCheck(std::function<HeadVerdict(const RequestHead&)> check)
{
    headCheck_ = std::move(check);
}

HeadVerdict GuardedTcpServer::checkHead(const RequestHead& head) const
{
    if (headCheck_) {
        return headCheck_(head);
    }
    HeadVerdict verdict;
    verdict.maxBodyBytes = maxBodyBytes_;
    return verdict;
}

int GuardedTcpServer::peerShare() const
{
    const std::int64_t free = std::max<std::int64_t>(0, limits_.maxConnections - std::int64_t(connections_.size()));
    const std::int64_t share = std::int64_t(limits_.maxConnectionsPerPeer) * free / std::max(1, limits_.maxConnections);
    return int(std::clamp<std::int64_t>(share, std::min(kMinPeerShare, limits_.maxConnectionsPerPeer),
                                        limits_.maxConnectionsPerPeer));
}

GuardedTcpServer::GuardedTcpServer(std::int64_t maxBodyBytes, ConnectionLimits limits, QObject* parent)
    : QTcpServer(parent)
    , maxBodyBytes_(maxBodyBytes)
    , limits_(limits)
{ }

GuardedTcpServer::~GuardedTcpServer()
{
    // The sockets (and their guards) are children deleted after this body: take them off
    // the books first so that no guard reports to a half-destroyed server.
    const std::list<ConnectionGuard*> open = connections_;
    for (ConnectionGuard* guard : open) {
        guard->detach();
    }
}

ConnectionGuard* GuardedTcpServer::guardOf(QTcpSocket* socket)
{
    auto* server = socket ? qobject_cast<GuardedTcpServer*>(socket->parent()) : nullptr;
    return server ? server->guards_.value(socket) : nullptr;
}

bool GuardedTcpServer::requestDispatched(QTcpSocket* socket)
{
    ConnectionGuard* guard = guardOf(socket);
    return !guard || guard->requestDispatched();
}

bool GuardedTcpServer::closesAfterResponse(QTcpSocket* socket)
{
    const ConnectionGuard* guard = guardOf(socket);
    return guard && guard->closesAfterResponse();
}

void GuardedTcpServer::responseWritten(QTcpSocket* socket)
{
    if (ConnectionGuard* guard = guardOf(socket)) {
        guard->responseWritten();
    }
}

ConnectionGuard* GuardedTcpServer::evictionCandidate(const QHostAddress* peer) const
{
    // Lower ranks go first: closing, never used, idle, slow; then the older connection.
    const auto rankOf = [](const ConnectionGuard& guard) {
        switch (guard.state()) {
        case ConnectionGuard::State::Closing:
            return 0;
        case ConnectionGuard::State::Idle:
            return guard.everUsed() ? 2 : 1;
        case ConnectionGuard::State::Receiving:
            return guard.slow() ? 3 : -1;
        case ConnectionGuard::State::Handling:
            return -1;
        }
        return -1;
    };
    const int share = peerShare();
    ConnectionGuard* best = nullptr;
    int bestKey = 0;
    for (ConnectionGuard* guard : connections_) { // oldest first
        const int rank = rankOf(*guard);
        if (rank < 0 || (peer && guard->peer() != *peer)) {
            continue;
        }
        const bool withinShare = perPeer_.value(guard->peer()) <= share;
        const int key = (withinShare ? 10 : 0) + rank;
        if (!best || key < bestKey) {
            best = guard;
            bestKey = key;
        }
    }
    return best;
}

void GuardedTcpServer::incomingConnection(qintptr socketDescriptor)
{
    QTcpSocket* socket = nullptr;
    if (tls_) {
        auto* secure = new QSslSocket(this);
        secure->setSslConfiguration(*tls_);
        if (!secure->setSocketDescriptor(socketDescriptor)) {
            delete secure;
            return;
        }
        // Bytes arrive after the handshake; one that never completes ends with the idle timeout.
        secure->startServerEncryption();
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(socketDescriptor)) {
            delete socket;
            return;
        }
    }
    const QHostAddress peer = socket->peerAddress();
    const bool peerFull = perPeer_.value(peer) >= peerShare();
    const bool serverFull = int(connections_.size()) >= limits_.maxConnections;
    if (peerFull || serverFull) {
        ConnectionGuard* victim = evictionCandidate(peerFull ? &peer : nullptr);
        if (!victim) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(refusal(503, QStringLiteral("too_many_connections"),
                                  QStringLiteral("The server has too many open connections; try again shortly"),
                                  kBusyRetryAfterSeconds));
            socket->disconnectFromHost();
            QTimer::singleShot(kLingerMs, socket, &QTcpSocket::abort);
            return;
        }
        victim->evict();
    }
    auto* guard = new ConnectionGuard(this, socket, peer);
    guard->position = connections_.insert(connections_.end(), guard);
    ++perPeer_[peer];
    guards_.insert(socket, guard);
    addPendingConnection(socket);
}

void GuardedTcpServer::forget(ConnectionGuard* guard)
{
    connections_.erase(guard->position);
    guards_.remove(guard->socket());
    auto count = perPeer_.find(guard->peer());
    if (count != perPeer_.end() && --count.value() <= 0) {
        perPeer_.erase(count);
    }
}

int GuardedTcpServer::handlingCount() const
{
    return int(std::count_if(connections_.begin(), connections_.end(), [](const ConnectionGuard* guard) {
        return guard->state() == ConnectionGuard::State::Handling;
    }));
}

} // namespace fendral::localbackend
