#pragma once

#include <QTcpServer>

#include <cstdint>

namespace localbackend {

// A TCP listener whose connections refuse oversized requests before they are buffered:
// a request whose declared Content-Length exceeds the body limit, whose headers exceed
// kMaxHeaderBytes, or whose bytes (chunked bodies included) run past the limit is answered
// with a JSON 413 (431 for headers) and the connection is closed after the client stops
// sending. The check runs ahead of the HTTP server's own reader on every connection.
// Lives on one thread.
class GuardedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    static constexpr std::int64_t kMaxHeaderBytes = 16 * 1024;

    GuardedTcpServer(std::int64_t maxBodyBytes, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    std::int64_t maxBodyBytes_;
};

} // namespace localbackend
