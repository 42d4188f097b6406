#include "GuardedTcpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace localbackend {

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

// Declared Content-Length of a complete header block; -1 when absent or unreadable.
std::int64_t declaredLength(const QByteArray& headers)
{
    for (const QByteArray& line : headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
            bool ok = false;
            const std::int64_t length = line.mid(colon + 1).trimmed().toLongLong(&ok);
            return ok ? length : -1;
        }
    }
    return -1;
}

// Per-connection bookkeeping of the request being received. The HTTP server reads every
// byte on each readyRead after this guard has looked at it, so the bytes available here
// are exactly the ones that arrived since the last look.
class ConnectionGuard : public QObject {
public:
    ConnectionGuard(QTcpSocket* socket, std::int64_t maxBodyBytes)
        : QObject(socket)
        , socket_(socket)
        , maxBody_(maxBodyBytes)
    {
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::inspect);
        // A response went out: the next bytes start a new request.
        connect(socket, &QTcpSocket::bytesWritten, this, [this]() {
            if (!refused_) {
                received_ = 0;
                headers_.clear();
                headersComplete_ = false;
            }
        });
    }

private:
    void inspect()
    {
        const QByteArray fresh = socket_->peek(socket_->bytesAvailable());
        received_ += fresh.size();
        if (!headersComplete_) {
            headers_.append(fresh.left(GuardedTcpServer::kMaxHeaderBytes + 4));
            const int end = headers_.indexOf("\r\n\r\n");
            if (end >= 0) {
                headersComplete_ = true;
                headerBytes_ = end + 4;
                headers_.truncate(end);
                if (declaredLength(headers_) > maxBody_) {
                    refuse(refusal(413, "Payload Too Large", QStringLiteral("request_too_large"),
                                   QStringLiteral("The request body is larger than %1 bytes").arg(maxBody_)));
                    return;
                }
            } else if (headers_.size() > GuardedTcpServer::kMaxHeaderBytes) {
                refuse(refusal(431, "Request Header Fields Too Large", QStringLiteral("headers_too_large"),
                               QStringLiteral("The request headers are too large")));
                return;
            }
        }
        const std::int64_t allowance = (headersComplete_ ? headerBytes_ : GuardedTcpServer::kMaxHeaderBytes) +
                                       maxBody_ + 64 * 1024; // chunk framing
        if (received_ > allowance) {
            refuse(refusal(413, "Payload Too Large", QStringLiteral("request_too_large"),
                           QStringLiteral("The request body is larger than %1 bytes").arg(maxBody_)));
        }
    }

    // Takes the connection away from the HTTP server, answers, and lingers: the rest of what
    // the client sends is read and dropped so that it still receives the answer.
    void refuse(const QByteArray& response)
    {
        refused_ = true;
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

    QTcpSocket* socket_;
    std::int64_t maxBody_;
    std::int64_t received_ = 0;
    std::int64_t headerBytes_ = 0;
    std::int64_t drained_ = 0;
    QByteArray headers_;
    bool headersComplete_ = false;
    bool refused_ = false;
};

} // namespace

GuardedTcpServer::GuardedTcpServer(std::int64_t maxBodyBytes, QObject* parent)
    : QTcpServer(parent)
    , maxBodyBytes_(maxBodyBytes)
{ }

void GuardedTcpServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    new ConnectionGuard(socket, maxBodyBytes_);
    addPendingConnection(socket);
}

} // namespace localbackend
