#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <vector>

namespace fendral::test {

// A slow line in front of the server: bytes pass each way at a bounded rate (the sockets take
// no more than that, so the senders are held back as on a real line). It listens on
// listenPort when given (a port chosen before the program that will use it starts).
class PacedLine : public QObject {
public:
    PacedLine(quint16 serverPort, int bytesPerTick, int tickMs, quint16 listenPort = 0)
        : serverPort_(serverPort)
        , bytesPerTick_(bytesPerTick)
    {
        server_.listen(QHostAddress::LocalHost, listenPort);
        // Accepted sockets take the listener's small receive buffer, so the kernel holds
        // little of what the client sent beyond what the line has passed.
        const int buffer = 16 * 1024;
        ::setsockopt(int(server_.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                open(client);
            }
        });
        connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
        timer_.start(tickMs);
    }

    quint16 port() const { return server_.serverPort(); }

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
    };

    void open(QTcpSocket* client)
    {
        client->setReadBufferSize(bytesPerTick_);
        auto* server = new QTcpSocket(this);
        server->setReadBufferSize(bytesPerTick_);
        server->connectToHost(QHostAddress::LocalHost, serverPort_);
        connect(client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        pairs_.push_back(Pair{client, server});
    }

    void pass()
    {
        for (const Pair& pair : pairs_) {
            if (!pair.client || !pair.server) {
                continue;
            }
            if (pair.server->state() == QAbstractSocket::ConnectedState && pair.client->bytesAvailable() > 0) {
                pair.server->write(pair.client->read(bytesPerTick_));
            }
            if (pair.server->bytesAvailable() > 0 && pair.client->bytesToWrite() < bytesPerTick_) {
                pair.client->write(pair.server->read(bytesPerTick_));
            }
            // The server closed: the client is told once all it sent has been passed on.
            if (pair.server->state() == QAbstractSocket::UnconnectedState && pair.server->bytesAvailable() == 0 &&
                pair.client->state() == QAbstractSocket::ConnectedState) {
                pair.client->disconnectFromHost();
            }
        }
    }

    quint16 serverPort_;
    int bytesPerTick_;
    QTcpServer server_;
    QTimer timer_;
    std::vector<Pair> pairs_;
};

} // namespace fendral::test
