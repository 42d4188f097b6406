#include "GuardedTcpServer.h"

#include "ChunkedBody.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <utility>

namespace fendral::localbackend {

namespace {

// How long a refused client may keep sending before the connection is dropped.
constexpr int kLingerMs = 5000;
constexpr std::int64_t kMaxDrainedBytes = 64 * 1024 * 1024;

constexpr std::int64_t kBodyPieceBytes = 256 * 1024;

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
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
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Error";
    }
}

QByteArray answerBytes(const ListenerAnswer& answer, bool close)
{
    QByteArray bytes =
        QByteArray("HTTP/1.1 ") + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) +
        "\r\nContent-Type: " + (answer.contentType.isEmpty() ? QByteArray("application/json") : answer.contentType) +
        "\r\nContent-Length: " + QByteArray::number(answer.body.size());
    if (answer.retryAfterSeconds > 0) {
        bytes += "\r\nRetry-After: " + QByteArray::number(answer.retryAfterSeconds);
    }
    if (close) {
        bytes += "\r\nConnection: close";
    }
    return bytes + "\r\n\r\n" + answer.body;
}

QByteArray refusal(int status, const QString& code, const QString& message, int retryAfterSeconds = 0)
{
    ListenerAnswer answer;
    answer.status = status;
    answer.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), code},
                                            {QStringLiteral("error_description"), message},
                                            {QStringLiteral("code"), code},
                                            {QStringLiteral("message"), message}})
                      .toJson(QJsonDocument::Compact);
    answer.retryAfterSeconds = retryAfterSeconds;
    return answerBytes(answer, true);
}

QByteArray serverBusy()
{
    return refusal(503, QStringLiteral("too_many_connections"),
                   QStringLiteral("The server has too many open connections; try again shortly"),
                   GuardedTcpServer::kBusyRetryAfterSeconds);
}

// Connections answered and lingering (see answerAndLinger), in every server of the process.
std::atomic<int> gLingering{0};
// Beyond this many, a connection given up to make room is closed at once: each lingering one
// keeps a descriptor.
constexpr int kMaxLingering = 256;

enum class Linger {
    Always, // a request this server refused
    WhileRoom, // a connection given up under load
};

// Takes the connection away from the HTTP server, sends `response` (nothing when empty) and
// lingers: the rest of what the client sends is read and dropped (up to kMaxDrainedBytes),
// so that closing never meets unread bytes, which would reset the connection and could
// destroy the answer before the client reads it. The sending side ends once the answer is
// out; the connection is dropped when the client closes it, at the latest after kLingerMs.
// Under `Linger::WhileRoom` with kMaxLingering connections lingering already, what has
// arrived is dropped and the connection closed once the answer is out.
void answerAndLinger(QTcpSocket* socket, const QByteArray& response, Linger linger)
{
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (socket->isTransactionStarted()) {
        socket->commitTransaction();
    }
    socket->readAll();
    if (linger == Linger::WhileRoom && gLingering.load() >= kMaxLingering) {
        if (!response.isEmpty()) {
            socket->write(response);
            socket->flush();
        }
        if (socket->socketDescriptor() >= 0) {
            char scratch[4096];
            while (::recv(int(socket->socketDescriptor()), scratch, sizeof scratch, MSG_DONTWAIT) > 0) { }
        }
        socket->disconnectFromHost();
        return;
    }
    ++gLingering;
    auto counted = std::make_shared<bool>(true);
    const auto uncount = [counted]() {
        if (std::exchange(*counted, false)) {
            --gLingering;
        }
    };
    QObject::connect(socket, &QTcpSocket::disconnected, socket, uncount);
    QObject::connect(socket, &QObject::destroyed, uncount);
    auto drained = std::make_shared<std::int64_t>(0);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, drained]() {
        *drained += socket->readAll().size();
        if (*drained > kMaxDrainedBytes) {
            socket->abort();
        }
    });
    // Ends the sending side once the answer has reached the network. Not over TLS: its
    // encrypted bytes may still wait behind the plain ones counted here, and cutting the
    // socket under them loses the answer; the client reads it whole by its Content-Length
    // and "Connection: close", and the linger ends the connection.
    auto sendingClosed = std::make_shared<bool>(false);
    const auto closeSendingSideWhenFlushed = [socket, sendingClosed]() {
        if (*sendingClosed || qobject_cast<QSslSocket*>(socket) || socket->bytesToWrite() > 0 ||
            socket->socketDescriptor() < 0) {
            return;
        }
        *sendingClosed = true;
        ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, closeSendingSideWhenFlushed);
    if (!response.isEmpty()) {
        socket->write(response);
        socket->flush();
    }
    closeSendingSideWhenFlushed();
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(kLingerMs, socket, [guarded]() {
        if (guarded) {
            guarded->abort();
        }
    });
}

// Offset just past the blank line that ends the header block starting at `from`; -1 while
// it has not arrived. Bare line feeds end lines as well, as the HTTP layer reads them.
qsizetype headerBlockEnd(const QByteArray& bytes, qsizetype from)
{
    for (qsizetype i = bytes.indexOf('\n', from); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            return i + 2;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            return i + 3;
        }
    }
    return -1;
}

// Blank lines before a request line (left over from a previous request) are skipped.
qsizetype leadingBlankBytes(const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n')) {
        ++at;
    }
    return at;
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

// Per-connection bookkeeping of the request being received. The guard looks at every piece
// that arrives before the HTTP server does (its readyRead slot is connected first). Until a
// request's headers are complete it takes them off the socket, so that the HTTP server sees
// nothing of a request the guard may still refuse or read itself; once they are, it either
// puts them back for the HTTP server to read with the rest, or, for a request whose body
// goes to a sink, reads the body itself. After that, the HTTP server reads every byte on
// each readyRead after this guard has looked at it, so the bytes available here are exactly
// the ones that arrived since the last look.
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
        , limits_(server->limits_)
        , socket_(socket)
        , peer_(std::move(peer))
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &ConnectionGuard::timedOut);
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::inspect);
        // Bytes leaving count as progress: a response being read slowly keeps its connection.
        const auto sent = [this]() {
            lastProgress_.start();
            feedStream();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, sent);
        if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
            connect(secure, &QSslSocket::encryptedBytesWritten, this, sent);
        }
        connect(socket, &QTcpSocket::disconnected, this, [this]() {
            sink_.reset();
            streamed_.reset();
            detach();
        });
        lastProgress_.start();
        armDeadline();
    }

    ~ConnectionGuard() override { detach(); }

    QTcpSocket* socket() const { return socket_; }
    const QHostAddress& peer() const { return peer_; }
    State state() const { return state_; }
    bool everUsed() const { return everUsed_; }
    // A request in progress, or a response going out, that moved no byte for a while.
    bool slow() const { return lastProgress_.elapsed() >= GuardedTcpServer::kSlowSilenceMs; }
    // Bytes of a response handed to the socket and not yet sent.
    bool sending() const { return pendingBytes() > 0; }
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

    void streamBody(std::unique_ptr<QIODevice> body)
    {
        if (state_ != State::Handling) {
            return;
        }
        streamed_ = std::move(body);
        lastProgress_.start();
        armDeadline();
        feedStream();
    }

    void responseWritten()
    {
        if (state_ != State::Handling || streamed_) {
            return;
        }
        releaseBody();
        if (closeAfterResponse_) {
            closeWhenSent();
            return;
        }
        state_ = received_ > 0 ? State::Receiving : State::Idle;
        armDeadline();
    }

    // Gives up the connection's slot to a new one: one whose answer is out goes on lingering,
    // an idle one is closed, and one that may have a request on its way is told to come back.
    void evict()
    {
        detach();
        switch (state_) {
        case State::Closing:
            return;
        case State::Idle:
            if (everUsed_) {
                answerAndClose(QByteArray(), Linger::WhileRoom);
                return;
            }
            break;
        case State::Receiving:
        case State::Handling:
            break;
        }
        answerAndClose(serverBusy(), Linger::WhileRoom);
    }

    // Leaves the server's books; called once the connection is gone or going.
    void detach()
    {
        releaseBody();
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
        // The HTTP server reads each request inside a transaction, which keeps every byte it
        // read until the request is whole (a body twice over). Nothing here upgrades a
        // connection, so nothing is ever rolled back: the transaction is ended at once.
        if (socket_->isTransactionStarted()) {
            socket_->commitTransaction();
        }
        if (sink_) {
            takeBody();
            return;
        }
        const QByteArray fresh = socket_->peek(socket_->bytesAvailable());
        if (fresh.isEmpty()) {
            return;
        }
        if (received_ == 0) {
            requestStarted_.start();
        }
        if (state_ == State::Idle) {
            state_ = State::Receiving;
        }
        received_ += fresh.size();
        lastProgress_.start();
        if (state_ == State::Receiving) {
            armDeadline();
        }
        std::int64_t maxBody = bodyLimit_;
        if (!headersComplete_) {
            // Pieces count together: the cap holds however the headers are split.
            const qsizetype withheld = headers_.size(); // taken off the socket from earlier pieces
            headers_.append(fresh.left(GuardedTcpServer::kMaxHeaderBytes + 4 - headers_.size()));
            const qsizetype lead = leadingBlankBytes(headers_);
            const qsizetype end = headerBlockEnd(headers_, lead);
            if (end < 0 ? headers_.size() - lead > GuardedTcpServer::kMaxHeaderBytes
                        : end - lead > GuardedTcpServer::kMaxHeaderBytes) {
                answerAndClose(headersTooLarge());
                return;
            }
            if (end < 0) {
                // Every byte of this piece is in headers_ (else the cap refused it above).
                socket_->skip(fresh.size());
                return;
            }
            headersComplete_ = true;
            headerBytes_ = end;
            const QByteArray block = headers_.mid(lead, end - lead).trimmed();
            closeRequested_ = wantsClose(block);
            const qsizetype lineEnd = block.indexOf('\n');
            const QList<QByteArray> requestLine = block.left(lineEnd).trimmed().split(' ');
            RequestHead head{requestLine.value(0), requestLine.value(1),
                             lineEnd < 0 ? QByteArray() : block.mid(lineEnd + 1), peer_};
            if (lineEnd >= 0 && head.headerLines.count('\n') + 1 > GuardedTcpServer::kMaxHeaderLines) {
                answerAndClose(headersTooLarge());
                return;
            }
            // A request without a body is left to the HTTP layer, which answers it in turn on
            // a kept-alive connection; one sent before the answer to the previous one is
            // never answered (see requestDispatched) and may carry up to the general limit.
            HeadVerdict verdict;
            verdict.maxBodyBytes = server_->maxBodyBytes_;
            if (head.announcesBody() && state_ != State::Handling) {
                verdict = server_->checkHead(head);
            }
            if (verdict.status != 0) {
                answerAndClose(refusal(verdict.status, verdict.code, verdict.message, verdict.retryAfterSeconds));
                return;
            }
            bodyLimit_ = maxBody = verdict.maxBodyBytes;
            const std::int64_t declared = declaredLength(headers_.left(end));
            if (declared > maxBody) {
                answerAndClose(tooLarge(maxBody));
                return;
            }
            const bool chunked = hasToken(head.value("transfer-encoding"), "chunked");
            if (verdict.sink && (chunked || declared > 0)) {
                socket_->skip(end - withheld);
                if (head.value("expect").toLower() == "100-continue") {
                    socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
                }
                sink_ = std::move(verdict.sink);
                if (chunked) {
                    chunked_.emplace();
                } else {
                    bodyLeft_ = declared;
                }
                takeBody();
                return;
            }
            // A body the HTTP layer reads is held whole until its answer is written: all of
            // them together stay within the server's budget.
            if (head.announcesBody() && state_ != State::Handling &&
                !holdBody(chunked || declared < 0 ? maxBody : declared)) {
                answerAndClose(refusal(503, QStringLiteral("server_busy"),
                                       QStringLiteral("The server is receiving too much at once; try again shortly"),
                                       GuardedTcpServer::kBusyRetryAfterSeconds));
                return;
            }
            // The HTTP server reads the request from its first byte.
            for (qsizetype i = withheld - 1; i >= 0; --i) {
                socket_->ungetChar(headers_[i]);
            }
            headers_.truncate(end);
        }
        const std::int64_t allowance = (headersComplete_ ? headerBytes_ : GuardedTcpServer::kMaxHeaderBytes) + maxBody +
                                       64 * 1024; // chunk framing
        if (received_ > allowance) {
            answerAndClose(tooLarge(maxBody));
        }
    }

    // Moves what has arrived of a streamed body into its sink; answers once it is whole.
    void takeBody()
    {
        if (chunked_) {
            takeChunkedBody();
            return;
        }
        while (bodyLeft_ > 0 && socket_->bytesAvailable() > 0) {
            const QByteArray piece = socket_->read(std::min(bodyLeft_, kBodyPieceBytes));
            if (piece.isEmpty()) {
                break;
            }
            bodyLeft_ -= piece.size();
            lastProgress_.start();
            if (!sink_->append(piece.constData(), piece.size())) {
                answerStreamed(true);
                return;
            }
        }
        if (bodyLeft_ == 0) {
            answerStreamed(false);
        }
    }

    // The chunk framing is read here and only the data reaches the sink, so a chunked
    // upload is kept no more than one with a length; its size is checked as it grows.
    void takeChunkedBody()
    {
        bool overLimit = false;
        const auto take = [this, &overLimit](const char* data, std::int64_t size) {
            if (chunked_->dataBytes() + size > bodyLimit_) {
                overLimit = true;
                return false;
            }
            return sink_->append(data, size);
        };
        while (socket_->bytesAvailable() > 0) {
            const QByteArray piece = socket_->read(kBodyPieceBytes);
            if (piece.isEmpty()) {
                return;
            }
            lastProgress_.start();
            std::int64_t used = 0;
            switch (chunked_->feed(piece.constData(), piece.size(), &used, take)) {
            case ChunkedBody::Step::More:
                break;
            case ChunkedBody::Step::Done:
                answerStreamed(false, used < piece.size());
                return;
            case ChunkedBody::Step::Malformed:
                answerAndClose(refusal(400, QStringLiteral("bad_chunked_body"),
                                       QStringLiteral("The chunked body is not framed as HTTP/1.1 defines it")));
                return;
            case ChunkedBody::Step::Refused:
                if (overLimit) {
                    answerAndClose(tooLarge(bodyLimit_));
                } else {
                    answerStreamed(true);
                }
                return;
            }
        }
    }

    void answerStreamed(bool refused, bool bytesFollowed = false)
    {
        const std::shared_ptr<BodySink> sink = std::move(sink_);
        sink_.reset();
        chunked_.reset();
        const ListenerAnswer answer = sink->finish();
        everUsed_ = true;
        // Bytes after the body were sent before its answer: as for any request sent that
        // way, they are not answered, and the client sends them again on a new connection.
        if (refused || bytesFollowed || closeRequested_ || socket_->bytesAvailable() > 0) {
            answerAndClose(answerBytes(answer, true));
            return;
        }
        socket_->write(answerBytes(answer, false));
        resetRequest();
        state_ = State::Idle;
        armDeadline();
    }

    // Hands the streamed body's next pieces to the socket while it holds little unsent.
    void feedStream()
    {
        while (streamed_ && pendingBytes() < GuardedTcpServer::kStreamBufferBytes) {
            const QByteArray piece = streamed_->read(kBodyPieceBytes);
            if (piece.isEmpty()) {
                streamed_.reset();
                responseWritten();
                return;
            }
            socket_->write(piece);
        }
    }

    std::int64_t pendingBytes() const
    {
        std::int64_t pending = socket_->bytesToWrite();
        if (const auto* secure = qobject_cast<const QSslSocket*>(socket_)) {
            pending += secure->encryptedBytesToWrite();
        }
        return pending;
    }

    // Milliseconds left before the connection's current deadline (at most 0 once it has
    // passed). Every deadline but the one on headers counts from the last byte moved either
    // way, so a slow line that keeps moving is never cut.
    std::int64_t msToDeadline() const
    {
        const std::int64_t quiet = std::int64_t(limits_.idleTimeoutMs) - lastProgress_.elapsed();
        switch (state_) {
        case State::Idle:
            return quiet;
        case State::Receiving:
            return headersComplete_
                       ? quiet
                       : std::min<std::int64_t>(quiet, limits_.requestTimeoutMs - requestStarted_.elapsed());
        case State::Closing:
            return sending() ? quiet : kLingerMs - closingSince_.elapsed();
        case State::Handling:
            if (streamed_) {
                return quiet;
            }
            break;
        }
        return std::numeric_limits<std::int64_t>::max();
    }

    void armDeadline()
    {
        if (state_ == State::Handling && !streamed_) {
            timer_.stop();
            return;
        }
        std::int64_t wait = msToDeadline();
        if (sending() || kernelQueued_ > 0) {
            // The client's reading shows only in the kernel's queue: look at it a few times
            // per idle limit.
            wait = std::min<std::int64_t>(wait, std::max(1, limits_.idleTimeoutMs / 4));
        }
        timer_.start(int(std::clamp<std::int64_t>(wait, 1, std::numeric_limits<int>::max())));
    }

    // The kernel takes a whole send buffer (megabytes on a fast link) at once and signals
    // room again only once much of it has gone, so a client reading slowly may drain it for
    // longer than the idle limit with no write reported here. The bytes leaving the kernel's
    // queue count as progress too.
    void noteDelivery()
    {
        int queued = 0;
        const qintptr descriptor = socket_->socketDescriptor();
        if (descriptor < 0 || ::ioctl(int(descriptor), SIOCOUTQ, &queued) != 0) {
            return;
        }
        if (queued != kernelQueued_) {
            kernelQueued_ = queued;
            lastProgress_.start();
        }
    }

    void timedOut()
    {
        if (state_ == State::Handling && !streamed_) {
            return;
        }
        noteDelivery();
        if (msToDeadline() > 0) {
            armDeadline();
            return;
        }
        switch (state_) {
        case State::Idle:
            if (sending()) {
                // The client stopped reading its response: what is left cannot be delivered.
                state_ = State::Closing;
                socket_->abort();
                return;
            }
            closeWhenSent();
            return;
        case State::Receiving:
            answerAndClose(
                headersComplete_
                    ? refusal(408, QStringLiteral("request_timeout"),
                              QStringLiteral("Nothing of the request arrived for %1 ms").arg(limits_.idleTimeoutMs))
                    : refusal(408, QStringLiteral("request_timeout"),
                              QStringLiteral("The request headers did not arrive in time")));
            return;
        case State::Closing:
            socket_->abort();
            return;
        case State::Handling:
            // The client stopped taking the streamed body.
            streamed_.reset();
            state_ = State::Closing;
            socket_->abort();
            return;
        }
    }

    // Ends the connection once the response has gone out; one whose client stops reading is
    // dropped after the idle limit, one that is out lingers for the client's close.
    void closeWhenSent()
    {
        state_ = State::Closing;
        closingSince_.start();
        socket_->disconnectFromHost();
        if (socket_->state() != QAbstractSocket::UnconnectedState) {
            armDeadline();
        }
    }

    void resetRequest()
    {
        chunked_.reset();
        received_ = 0;
        headerBytes_ = 0;
        headers_.clear();
        headersComplete_ = false;
        closeRequested_ = false;
        bodyLimit_ = 0;
        bodyLeft_ = 0;
    }

    // Counts a body the HTTP layer is about to read against the server's budget.
    bool holdBody(std::int64_t bytes)
    {
        if (server_->heldBodyBytes_ + bytes > limits_.maxHeldBodyBytes) {
            return false;
        }
        server_->heldBodyBytes_ += bytes;
        heldBodyBytes_ = bytes;
        return true;
    }

    void releaseBody()
    {
        if (server_) {
            server_->heldBodyBytes_ -= heldBodyBytes_;
        }
        heldBodyBytes_ = 0;
    }

    // Answers and closes, reading and dropping what the client still sends.
    void answerAndClose(const QByteArray& response, Linger linger = Linger::Always)
    {
        state_ = State::Closing;
        timer_.stop();
        releaseBody();
        sink_.reset();
        chunked_.reset();
        answerAndLinger(socket_, response, linger);
    }

    GuardedTcpServer* server_;
    ConnectionLimits limits_;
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
    std::int64_t bodyLeft_ = 0;
    std::shared_ptr<BodySink> sink_;
    std::optional<ChunkedBody> chunked_; // the framing of a chunked body going to sink_
    std::int64_t heldBodyBytes_ = 0; // counted in the server's budget for this request
    std::unique_ptr<QIODevice> streamed_; // the response body being sent
    QElapsedTimer lastProgress_; // the last byte read or written
    QElapsedTimer requestStarted_; // the first byte of the request being received
    QElapsedTimer closingSince_;
    int kernelQueued_ = 0; // bytes in the kernel's send queue at the last look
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

bool GuardedTcpServer::streamBody(QTcpSocket* socket, std::unique_ptr<QIODevice> body)
{
    ConnectionGuard* guard = guardOf(socket);
    if (!guard) {
        return false;
    }
    guard->streamBody(std::move(body));
    return true;
}

ConnectionGuard* GuardedTcpServer::evictionCandidate(const QHostAddress* peer) const
{
    // Lower ranks go first: closing, never used, idle, slow; then the older connection.
    const auto rankOf = [](const ConnectionGuard& guard) {
        switch (guard.state()) {
        case ConnectionGuard::State::Closing:
            return 0;
        case ConnectionGuard::State::Idle:
            if (guard.sending()) {
                return guard.slow() ? 3 : -1;
            }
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
            answerAndLinger(socket, serverBusy(), Linger::WhileRoom);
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
