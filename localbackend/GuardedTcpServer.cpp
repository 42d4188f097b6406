#include "GuardedTcpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace fendral::localbackend {

namespace {

// How long a refused client may keep sending before the connection is dropped.
constexpr int kLingerMs = 5000;
constexpr std::int64_t kMaxDrainedBytes = 64 * 1024 * 1024;

QByteArray refusal(int status, const char* reason, const QString& code, const QString& message)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), code},
                                                      {QStringLiteral("error_description"), message},
                                                      {QStringLiteral("code"), code},
                                                      {QStringLiteral("message"), message}})
                                .toJson(QJsonDocument::Compact);
    return QByteArray("HTTP/1.1 ") + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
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
        std::int64_t maxBody = server_->maxBodyBytes_;
        if (!headersComplete_) {
            headers_.append(fresh.left(GuardedTcpServer::kMaxHeaderBytes + 4));
            const int end = headers_.indexOf("\r\n\r\n");
            if (end >= 0) {
                headersComplete_ = true;
                headerBytes_ = end + 4;
                headers_.truncate(end);
                closeRequested_ = wantsClose(headers_);
                const QList<QByteArray> requestLine = headers_.left(headers_.indexOf("\r\n")).split(' ');
                bodyLimit_ = server_->bodyLimitFor(requestLine.value(1));
                maxBody = bodyLimit_;
                if (declaredLength(headers_) > maxBody) {
                    refuse(refusal(413, "Payload Too Large", QStringLiteral("request_too_large"),
                                   QStringLiteral("The request body is larger than %1 bytes").arg(maxBody)));
                    return;
                }
            } else if (headers_.size() > GuardedTcpServer::kMaxHeaderBytes) {
                refuse(refusal(431, "Request Header Fields Too Large", QStringLiteral("headers_too_large"),
                               QStringLiteral("The request headers are too large")));
                return;
            }
        } else {
            maxBody = bodyLimit_;
        }
        const std::int64_t allowance = (headersComplete_ ? headerBytes_ : GuardedTcpServer::kMaxHeaderBytes) + maxBody +
                                       64 * 1024; // chunk framing
        if (received_ > allowance) {
            refuse(refusal(413, "Payload Too Large", QStringLiteral("request_too_large"),
                           QStringLiteral("The request body is larger than %1 bytes").arg(maxBody)));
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
            refuse(refusal(408, "Request Timeout", QStringLiteral("request_timeout"),
                           QStringLiteral("The request did not arrive in time")));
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

    void closeSendingSideWhenFlushed()
    {
        if (socket_->bytesToWrite() == 0 && socket_->socketDescriptor() >= 0) {
            ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
        }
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
    QByteArray headers_;
    bool headersComplete_ = false;
};

void GuardedTcpServer::setBodyLimitForPathPrefix(const QByteArray& prefix, std::int64_t maxBodyBytes)
{
    prefixBodyLimits_.append({prefix, maxBodyBytes});
}

std::int64_t GuardedTcpServer::bodyLimitFor(const QByteArray& requestTarget) const
{
    std::int64_t limit = maxBodyBytes_;
    for (const auto& [prefix, allowed] : prefixBodyLimits_) {
        if (requestTarget.startsWith(prefix)) {
            limit = std::max(limit, allowed);
        }
    }
    if (bodyLimitByTarget_) {
        limit = std::max(limit, bodyLimitByTarget_(requestTarget));
    }
    return limit;
}

GuardedTcpServer::GuardedTcpServer(std::int64_t maxBodyBytes, ConnectionLimits limits, QObject* parent)
    : QTcpServer(parent)
    , maxBodyBytes_(maxBodyBytes)
    , limits_(limits)
{ }

void GuardedTcpServer::setBodyLimitByTarget(std::function<std::int64_t(const QByteArray& target)> limitFor)
{
    bodyLimitByTarget_ = std::move(limitFor);
}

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
    ConnectionGuard* oldestUsed = nullptr;
    for (ConnectionGuard* guard : connections_) {
        const ConnectionGuard::State state = guard->state();
        if ((state != ConnectionGuard::State::Idle && state != ConnectionGuard::State::Closing) ||
            (peer && guard->peer() != *peer)) {
            continue;
        }
        if (state == ConnectionGuard::State::Closing || !guard->everUsed()) {
            return guard;
        }
        if (!oldestUsed) {
            oldestUsed = guard;
        }
    }
    return oldestUsed;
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
    const bool peerFull = perPeer_.value(peer) >= limits_.maxConnectionsPerPeer;
    const bool serverFull = int(connections_.size()) >= limits_.maxConnections;
    if (peerFull || serverFull) {
        ConnectionGuard* victim = evictionCandidate(peerFull ? &peer : nullptr);
        if (!victim) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(refusal(503, "Service Unavailable", QStringLiteral("too_many_connections"),
                                  QStringLiteral("The server has too many open connections; try again shortly")));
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

} // namespace fendral::localbackend
