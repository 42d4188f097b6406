// Transfers over a slow line: clients that read and write at a set pace over loopback, with
// the server's idle limit shortened so that a transfer lasting many idle limits takes seconds.

#include "localbackend/LocalBackendConfig.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace fendral;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::json;
using fendral::test::LocalBackendHarness;

const QString kSlowLinePassword = QStringLiteral("correct horse battery");
// Both limits reach the server through its config before it starts, and the tests state their
// bounds as multiples of them. Changing one therefore moves the checks too: a stalled reader must
// go between 450 ms and 2500 ms, and trickled headers must be answered between 950 ms and 2000 ms.
constexpr int kIdleMs = 500;
constexpr int kHeadersMs = 1000;
// The division is done in integers, giving 3145 bytes per millisecond. A 24 MiB body, 25165824
// bytes, is thus due after about 8001 ms, which is sixteen idle limits.
constexpr qint64 kBytesPerMs = 3 * 1024 * 1024 / 1000; // the slow reader's pace: 3 MiB/s

// A plain blocking loopback socket, used from a thread of its own so that the server's event
// loop runs on the test's thread meanwhile. Small kernel buffers keep the pace the client's;
// a client that sends as fast as it can keeps the kernel's own.
class PacedClient {
public:
    enum class Buffers { Small, Kernel };
    explicit PacedClient(quint16 port, Buffers buffers = Buffers::Small)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        // The sizes are set before connect() because TCP settles its window scaling during the
        // handshake. Set later, they might not hold back what the peer can send, and the server
        // would see a faster reader than the test intends.
        const int buffer = 16 * 1024;
        if (buffers == Buffers::Small) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A constructor has no return value, so the outcome is kept for connected(). On a socket
        // that failed to connect, sendAll() returns false and the reads come back empty.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PacedClient() { ::close(fd_); }
    PacedClient(const PacedClient&) = delete;
    PacedClient& operator=(const PacedClient&) = delete;

    bool connected() const { return connected_; }

    // send() may take only part of a buffer, so the loop goes on from the first byte not yet
    // taken. MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
    // would end the whole test process. After false, some of the bytes may already have gone out.
    bool sendAll(const QByteArray& bytes)
    {
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += n;
        }
        return true;
    }

    // Sends `bytes` in pieces of `piece` bytes, one every `everyMs`.
    bool sendPaced(const QByteArray& bytes, int piece, int everyMs)
    {
        // The step is the piece size, and mid() shortens the last piece. There is a sleep after
        // the last piece as well: 2 MiB in 16 KiB pieces every 30 ms is 128 pieces, so the call
        // takes at least 3840 ms.
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            if (!sendAll(bytes.mid(at, piece))) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
        }
        return true;
    }

    // Up to `most` bytes, waiting at most `timeoutMs` for the first; empty at the end of the
    // stream, on a reset or when nothing came.
    QByteArray readSome(int most, int timeoutMs)
    {
        pollfd watched{fd_, POLLIN, 0};
        // A timeout returns here without touching ended_. Callers can so tell a quiet connection
        // from one the server has closed, although both give an empty result.
        if (::poll(&watched, 1, timeoutMs) <= 0) {
            return {};
        }
        QByteArray piece(most, Qt::Uninitialized);
        const ssize_t n = ::recv(fd_, piece.data(), std::size_t(most), 0);
        // Zero from recv() is an orderly close and a negative value an error such as a reset. Both
        // count as the end of the stream, since a server dropping a client may cause either.
        if (n <= 0) {
            ended_ = true;
            return {};
        }
        piece.truncate(n);
        return piece;
    }

    // Reads an answer's head; the body bytes that came with it stay in `rest`.
    QByteArray readHead(QByteArray* rest, int timeoutMs = 10000)
    {
        // The search runs over everything gathered so far, because the blank line may be split
        // between two reads. If the stream ends or goes quiet first, the partial head is returned
        // and `rest` is left as it was, so callers must judge the head before relying on the body.
        QByteArray bytes;
        while (!bytes.contains("\r\n\r\n")) {
            const QByteArray piece = readSome(4096, timeoutMs);
            if (piece.isEmpty()) {
                return bytes;
            }
            bytes += piece;
        }
        // The four bytes of the blank line stay with the head, so `rest` starts exactly at the
        // first body byte.
        const qsizetype end = bytes.indexOf("\r\n\r\n") + 4;
        *rest = bytes.mid(end);
        return bytes.left(end);
    }

    bool ended() const { return ended_; }

private:
    int fd_;
    bool connected_ = false;
    bool ended_ = false;
};

// In "HTTP/1.1 408 ..." the code starts at index 9, after the version and a space. An empty or
// cut-off head gives 0, which is how a missing answer shows up in the checks.
int statusOf(const QByteArray& head)
{
    return head.mid(9, 3).toInt();
}

// The name is compared in lower case because header names ignore case. "content-length:" is 15
// characters long, and trimmed() removes the space after it and the '\r' that splitting on '\n'
// leaves. Without the header the result is -1, so a loop reading up to that length does not run.
std::int64_t contentLength(const QByteArray& head)
{
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            return line.mid(15).trimmed().toLongLong();
        }
    }
    return -1;
}

// Comparing digests keeps a failed check readable: it prints 64 hex characters for each side
// instead of megabytes of body.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Runs `work` on a thread of its own while the server serves on this one.
void runBesideServer(const std::function<void()>& work)
{
    // The work stores its results in the caller's locals, and the caller checks them after this
    // returns. The join makes those plain variables readable without a lock, so the work must not
    // leave a thread of its own running that still writes to them.
    std::atomic<bool> done{false};
    std::thread client([&]() {
        work();
        done = true;
    });
    fendral::test::waitUntil([&] { return done.load(); }, 60000);
    // The join comes even if the wait above ran out, because destroying a joinable std::thread
    // ends the process. The client must therefore stop by its own timeouts and not wait for
    // something without a limit.
    client.join();
}

class SlowLineTest : public ::testing::Test {
protected:
    void SetUp() override { startSignedIn(kIdleMs, kHeadersMs); }

    // The limits have to be in the config before the backend starts, and the user has to exist
    // before the sign-in that yields token_. A failed ASSERT leaves only this function, but
    // GoogleTest then skips the test body, because a fatal failure was recorded during SetUp().
    void startSignedIn(int idleMs, int headersMs,
                       std::function<void(localbackend::LocalBackendConfig&)> configure = {})
    {
        fendral::test::coreApp();
        LocalBackendHarness::Options options;
        // The captures are copies, so the callback does not depend on this function's parameters
        // still being there when it runs. `configure` is applied last and can override the two
        // limits as well as add settings.
        options.configure = [idleMs, headersMs, configure](localbackend::LocalBackendConfig& config) {
            config.connections.idleTimeoutMs = idleMs;
            config.connections.requestTimeoutMs = headersMs;
            if (configure) {
                configure(config);
            }
        };
        backend_ = std::make_unique<LocalBackendHarness>(options);
        ASSERT_TRUE(backend_->start());
        userId_ =
            backend_->addUser(QStringLiteral("north@klinik.test"), kSlowLinePassword, QStringLiteral("Kuzey Klinik"));
        const HttpAnswer signedIn =
            backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                           json({{"email", QStringLiteral("north@klinik.test")}, {"password", kSlowLinePassword}}));
        ASSERT_EQ(signedIn.status, 200) << signedIn.body.constData();
        token_ = signedIn.json().value(QStringLiteral("access_token")).toString().toUtf8();
    }

    quint16 port() const { return quint16(QUrl(backend_->baseUrl()).port()); }

    // The folder below the bucket is the user's id, so the target is valid only after
    // startSignedIn() has filled userId_.
    QByteArray objectTarget(const QString& name) const
    {
        return "/storage/v1/object/mesh-uploads/" + userId_.toUtf8() + '/' + name.toUtf8();
    }

    // Each line in `extra` must bring its own "\r\n", since the last "\r\n" added here is the
    // blank line that ends the head. With an empty `extra` that blank line follows the
    // Authorization line directly.
    QByteArray requestHead(const QByteArray& method, const QByteArray& target, const QByteArray& extra) const
    {
        return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend_->anonKey().toUtf8() +
               "\r\nAuthorization: Bearer " + token_ + "\r\n" + extra + "\r\n";
    }

    // The length is what the request declares, not a measure of what will be sent. The stalled
    // upload uses this: it declares 2 MiB and sends 256 KiB, so the server is left waiting for the
    // rest.
    QByteArray uploadHead(const QString& name, std::int64_t length) const
    {
        return requestHead("POST", objectTarget(name),
                           "x-upsert: true\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                               QByteArray::number(length) + "\r\n");
    }

    void store(const QString& name, const QByteArray& bytes)
    {
        const HttpAnswer stored =
            backend_->send("POST", QString::fromUtf8(objectTarget(name)), bytes, QString::fromUtf8(token_), nullptr,
                           {{"x-upsert", "true"}, {"Content-Type", "application/octet-stream"}});
        ASSERT_EQ(stored.status, 200) << stored.body.constData();
    }

    // An answer other than 200 becomes an empty array, so the tests use an empty result to show
    // that no object was left. An object of zero bytes would look the same, so these tests store
    // bodies that are not empty.
    QByteArray fetched(const QString& name)
    {
        const HttpAnswer answer =
            backend_->send("GET", QString::fromUtf8(objectTarget(name)), {}, QString::fromUtf8(token_));
        return answer.status == 200 ? answer.body : QByteArray();
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    QString userId_;
    QByteArray token_;
};

// A 24 MiB scan read at 3 MiB/s lasts many idle limits and arrives whole; a client that stops
// reading is dropped about one idle limit after its buffers filled, and the server goes on.
TEST_F(SlowLineTest, ASlowReaderGetsTheWholeObjectAndAStalledOneIsDroppedAtTheIdleLimit)
{
    const QByteArray scan = fendral::test::patternedBytes(24 * 1024 * 1024, 11);
    store(QStringLiteral("slow-read.stl"), scan);

    QByteArray head;
    QByteArray body;
    qint64 readForMs = 0;
    runBesideServer([&]() {
        PacedClient client(port());
        if (!client.connected()) {
            return;
        }
        QElapsedTimer clock;
        clock.start();
        client.sendAll(requestHead("GET", objectTarget(QStringLiteral("slow-read.stl")), ""));
        // Body bytes that arrived along with the head land in `body` first. The loop below counts
        // them, so both the size and the pace include them.
        head = client.readHead(&body);
        while (body.size() < scan.size()) {
            // The wait is three idle limits, so a short pause on the server's side does not end
            // the loop. A dropped connection does, and the size and hash checks then fail.
            const QByteArray piece = client.readSome(32 * 1024, 3 * kIdleMs);
            if (piece.isEmpty()) {
                break;
            }
            body += piece;
            // The pace is worked out from the total, not per piece: once 6 MiB have come, 2000 ms
            // must have passed, and the thread sleeps for whatever is missing. A late read is made
            // up by shorter sleeps afterwards, so delays do not add up.
            const qint64 dueMs = body.size() / kBytesPerMs;
            if (dueMs > clock.elapsed()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(dueMs - clock.elapsed()));
            }
        }
        readForMs = clock.elapsed();
    });
    EXPECT_EQ(statusOf(head), 200) << head.constData();
    EXPECT_EQ(contentLength(head), scan.size());
    EXPECT_EQ(body.size(), scan.size());
    EXPECT_EQ(sha256(body), sha256(scan));
    EXPECT_GT(readForMs, 6 * kIdleMs) << "the read must outlast the idle limit many times over";

    // The stalled reader: reads the head and a little, then nothing.
    QByteArray stalledBody;
    // The value stays -1 if the server never lets go of the connection, and the lower bound below
    // then fails.
    qint64 droppedAfterMs = -1;
    bool endedEarly = false;
    // The flags hand control back and forth: `stopped` tells the test that reading has ceased,
    // `resume` lets the client look at what is left, and `done` marks its end. The plain variables
    // the thread writes are read only after the join.
    std::atomic<bool> stopped{false};
    std::atomic<bool> resume{false};
    std::atomic<bool> done{false};
    std::thread stalled([&]() {
        PacedClient client(port());
        client.sendAll(requestHead("GET", objectTarget(QStringLiteral("slow-read.stl")), ""));
        client.readHead(&stalledBody);
        stalledBody += client.readSome(64 * 1024, 5000);
        stopped = true;
        // The client stays alive in this loop, and with it the open socket. Closing it here would
        // bring the server's connection count down without the idle limit having done anything.
        while (!resume.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Bytes that the kernel had queued before the drop can still be read, so they are drained
        // first. Only then does recv() report the end. If the connection were merely quiet,
        // readSome() would time out, ended() would stay false and so would endedEarly.
        for (QByteArray piece = client.readSome(64 * 1024, 2000); !piece.isEmpty();
             piece = client.readSome(64 * 1024, 2000)) {
            stalledBody += piece;
        }
        endedEarly = client.ended() && stalledBody.size() < scan.size();
        done = true;
    });
    fendral::test::waitUntil([&] { return stopped.load(); }, 10000);
    // The clock starts after the test has noticed `stopped`, slightly later than the client's last
    // read. The lower bound below allows 50 ms for such differences.
    QElapsedTimer sinceStop;
    sinceStop.start();
    // Waiting 8000 ms, well beyond the accepted 2500 ms, lets a drop that comes too late be
    // measured and reported with its real time.
    if (fendral::test::waitUntil([&] { return backend_->server().connectionCount() == 0; }, 8000)) {
        droppedAfterMs = sinceStop.elapsed();
    }
    // This is set whether or not the drop was seen. Otherwise the client would stay in its waiting
    // loop and the join below would never return.
    resume = true;
    fendral::test::waitUntil([&] { return done.load(); }, 20000);
    stalled.join();
    EXPECT_GE(droppedAfterMs, kIdleMs - 50) << "dropped before the idle limit";
    EXPECT_LT(droppedAfterMs, 5 * kIdleMs) << "a stalled reader holds its connection";
    EXPECT_TRUE(endedEarly) << "got " << stalledBody.size() << " of " << scan.size() << " bytes";
    // A full download after the drop shows that the server still serves others and that the stored
    // object is unharmed.
    EXPECT_EQ(fetched(QStringLiteral("slow-read.stl")).size(), scan.size());
}

// Over TLS the kernel's queue holds encrypted bytes: a slow reader there too gets the whole
// scan. The client reads on the server's thread, a bounded read buffer passing its pace on.
TEST(SlowLineTlsTest, ASlowReaderOverTlsGetsTheWholeObject)
{
    fendral::test::coreApp();
    // The certificate and key files live in this directory, which is removed by its destructor. It
    // is declared before the backend so that it outlasts it.
    QTemporaryDir files;
    QString error;
    const test::TestServerCertificate clinic =
        test::makeTestServerCertificate(files.path(), QStringLiteral("clinic"), &error);
    ASSERT_TRUE(clinic.ok()) << error.toStdString();
    LocalBackendHarness::Options options;
    const localbackend::TlsSettings tls{clinic.certificateFile, clinic.keyFile};
    options.configure = [tls](localbackend::LocalBackendConfig& config) {
        config.tls = tls;
        config.connections.idleTimeoutMs = kIdleMs;
        config.connections.requestTimeoutMs = kHeadersMs;
    };
    LocalBackendHarness backend(options);
    ASSERT_TRUE(backend.start());
    const QString userId =
        backend.addUser(QStringLiteral("north@klinik.test"), kSlowLinePassword, QStringLiteral("Kuzey Klinik"));
    // The scan is put in place as a finished upload would leave it.
    const QByteArray scan = fendral::test::patternedBytes(24 * 1024 * 1024, 13);
    const QDir folder(QDir(backend.dataDir()).filePath(QStringLiteral("storage/mesh-uploads/") + userId));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    QFile stored(folder.filePath(QStringLiteral("tls-read.stl")));
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    ASSERT_EQ(stored.write(scan), scan.size());
    // QFile buffers its writes, so the file has to be closed before the download. A server reading
    // it earlier could find the scan's end missing.
    stored.close();

    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Without a limit QSslSocket would take in data as fast as the server sent it, whatever pace
    // the test read at. With one, it stops reading from the kernel when the buffer is full, and
    // the unread bytes back up to the server.
    client.setReadBufferSize(64 * 1024);
    client.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 32 * 1024);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), backend.server().port());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return client.isEncrypted(); }, 10000))
        << client.errorString().toStdString();
    // Signed in over a TLS connection of its own, which, like the reader, checks no certificate.
    const HttpAnswer signedIn = [&]() {
        QSslSocket signIn;
        signIn.setPeerVerifyMode(QSslSocket::VerifyNone);
        signIn.connectToHostEncrypted(QStringLiteral("127.0.0.1"), backend.server().port());
        HttpAnswer answer;
        if (!fendral::test::waitUntil([&] { return signIn.isEncrypted(); }, 10000)) {
            return answer;
        }
        const QByteArray body = json({{"email", QStringLiteral("north@klinik.test")}, {"password", kSlowLinePassword}});
        // "Connection: close" makes the end of the answer visible as a disconnect. The wait below
        // can then collect the answer without working out its length.
        signIn.write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                     backend.anonKey().toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QByteArray raw;
        fendral::test::waitUntil(
            [&] {
                // Reading comes before the state check in the same call. When the socket is found
                // unconnected, the bytes it still held have just been taken, so the tail of the
                // answer is not lost.
                raw += signIn.readAll();
                return signIn.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        answer.status = statusOf(raw);
        answer.body = raw.mid(raw.indexOf("\r\n\r\n") + 4);
        return answer;
    }();
    ASSERT_EQ(signedIn.status, 200) << signedIn.body.constData();
    const QByteArray token = signedIn.json().value(QStringLiteral("access_token")).toString().toUtf8();
    client.write("GET /storage/v1/object/mesh-uploads/" + userId.toUtf8() +
                 "/tls-read.stl HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.anonKey().toUtf8() +
                 "\r\nAuthorization: Bearer " + token + "\r\n\r\n");

    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    qsizetype headEnd = -1;
    while (clock.elapsed() < 25000) {
        // The condition is never true, so this just runs the event loop for about 5 ms. Client and
        // server share this thread, and neither would move a byte without it.
        fendral::test::waitUntil([] { return false; }, 5);
        // The total allowed by now grows with the clock: 3145000 bytes after one second. read() is
        // asked for the difference and may return less, which later rounds make up. The head
        // counts towards the total, but it is tiny beside 24 MiB.
        const qint64 due = clock.elapsed() * kBytesPerMs;
        if (received.size() < due) {
            received += client.read(due - received.size());
        }
        if (headEnd < 0 && received.contains("\r\n\r\n")) {
            headEnd = received.indexOf("\r\n\r\n") + 4;
        }
        if (headEnd >= 0 && received.size() - headEnd >= scan.size()) {
            break;
        }
        // A closed socket can still hold decrypted bytes, so the loop goes on until those are read
        // too.
        if (client.state() == QAbstractSocket::UnconnectedState && client.bytesAvailable() == 0) {
            break;
        }
    }
    ASSERT_GE(headEnd, 0) << received.left(80).constData();
    EXPECT_EQ(statusOf(received.left(headEnd)), 200);
    const QByteArray body = received.mid(headEnd);
    EXPECT_EQ(body.size(), scan.size());
    EXPECT_TRUE(sha256(body) == sha256(scan)) << "the scan arrives byte for byte";
    EXPECT_GT(clock.elapsed(), 6 * kIdleMs);
}

// Resident memory of this process, in bytes (the server runs inside it).
std::int64_t residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

// Downloads are sent from the file as the client takes them: twenty clients that ask for a
// 12 MiB scan and read nothing hold a few hundred KiB of it each in the server, not the
// scan; read afterwards, each gets all of it.
TEST_F(SlowLineTest, UnreadDownloadsHoldOnlyABoundedPieceOfTheirObjectInMemory)
{
    const QByteArray scan = fendral::test::patternedBytes(12 * 1024 * 1024, 14);
    store(QStringLiteral("many.stl"), scan);
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<PacedClient>> clients;
    // The first look comes after the scan has been built and stored, so the test's own copy does
    // not count as growth. Twenty whole scans would add 240 MiB; the limit of 64 MiB leaves a
    // little over 3 MiB for each client.
    const std::int64_t before = residentBytes();
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<PacedClient>(port()));
        ASSERT_TRUE(clients.back()->connected());
        // The server's event loop does not run during this loop. That is no obstacle: the kernel
        // completes the connections from the listen queue, and the short requests fit into the
        // socket buffers until the server gets to them.
        clients.back()->sendAll(requestHead("GET", objectTarget(QStringLiteral("many.stl")), ""));
    }
    // Half an idle limit, 250 ms, gives the server time to accept the clients and fill their
    // buffers, yet ends before an unread connection is due to be dropped.
    fendral::test::waitUntil([] { return false; }, kIdleMs / 2);
    const std::int64_t grown = residentBytes() - before;
    EXPECT_LT(grown, 64 * 1024 * 1024) << "twenty unread downloads took " << grown << " bytes";

    // All read at once: one left waiting past the idle limit would be cut off, rightly.
    std::vector<QByteArray> bodies(kClients);
    std::atomic<int> done{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kClients; ++i) {
        readers.emplace_back([&, i]() {
            clients[i]->readHead(&bodies[i]);
            while (bodies[i].size() < scan.size()) {
                const QByteArray piece = clients[i]->readSome(256 * 1024, 3000);
                if (piece.isEmpty()) {
                    break;
                }
                bodies[i] += piece;
            }
            ++done;
        });
    }
    fendral::test::waitUntil([&] { return done.load() == kClients; }, 30000);
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(sha256(bodies[i]) == sha256(scan)) << "client " << i << " got " << bodies[i].size() << " bytes";
    }
}

// Uploads sent at about 512 KiB/s, with a Content-Length and chunked, outlast the idle and
// header limits and are stored byte for byte; one whose body stops is answered 408 about one
// idle limit after its last byte and leaves nothing behind.
TEST_F(SlowLineTest, SlowUploadsAreStoredWholeAndAStalledOneGets408AtTheIdleLimit)
{
    const QByteArray scan = fendral::test::patternedBytes(2 * 1024 * 1024, 12);
    struct Case {
        const char* what;
        QString name;
        bool chunked;
    };
    const Case cases[] = {
        {"with a Content-Length", QStringLiteral("slow-plain.stl"), false},
        {"chunked", QStringLiteral("slow-chunked.stl"), true},
    };
    for (const Case& c : cases) {
        QByteArray head;
        qint64 sentForMs = 0;
        runBesideServer([&]() {
            PacedClient client(port());
            QElapsedTimer clock;
            clock.start();
            if (c.chunked) {
                client.sendAll(requestHead("POST", objectTarget(c.name),
                                           "x-upsert: true\r\nContent-Type: application/octet-stream\r\n"
                                           "Transfer-Encoding: chunked\r\n"));
                QByteArray framed;
                // Each 16 KiB piece is framed as "4000\r\n", the bytes and "\r\n", which makes
                // 16392 bytes. sendPaced() cuts the result every 16384 bytes, so its cuts drift
                // away from the chunk borders and the server meets chunks split at changing
                // places.
                for (qsizetype at = 0; at < scan.size(); at += 16 * 1024) {
                    const QByteArray piece = scan.mid(at, 16 * 1024);
                    framed += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
                }
                framed += "0\r\n\r\n";
                client.sendPaced(framed, 16 * 1024, 30);
            } else {
                client.sendAll(uploadHead(c.name, scan.size()));
                client.sendPaced(scan, 16 * 1024, 30);
            }
            sentForMs = clock.elapsed();
            QByteArray rest;
            head = client.readHead(&rest);
        });
        EXPECT_EQ(statusOf(head), 200) << c.what << ": " << head.constData();
        // At 16 KiB every 30 ms the 2 MiB take at least 3840 ms, more than three header limits. An
        // upload that passes thus also shows that the header limit no longer applies once the body
        // is on its way.
        EXPECT_GT(sentForMs, 3 * kHeadersMs) << c.what;
        EXPECT_EQ(sha256(fetched(c.name)), sha256(scan)) << c.what;
    }

    QByteArray head;
    qint64 answeredAfterMs = -1;
    runBesideServer([&]() {
        PacedClient client(port());
        client.sendAll(uploadHead(QStringLiteral("stalled.stl"), scan.size()));
        client.sendPaced(scan.left(256 * 1024), 16 * 1024, 30);
        QElapsedTimer sinceLastByte;
        // sendPaced() sleeps 30 ms after its last piece, so this clock starts that much after the
        // last byte. The 50 ms allowance in the lower bound covers it.
        sinceLastByte.start();
        QByteArray rest;
        head = client.readHead(&rest, 10000);
        answeredAfterMs = sinceLastByte.elapsed();
    });
    EXPECT_EQ(statusOf(head), 408) << head.constData();
    EXPECT_GE(answeredAfterMs, kIdleMs - 50);
    EXPECT_LT(answeredAfterMs, 5 * kIdleMs);
    EXPECT_TRUE(fetched(QStringLiteral("stalled.stl")).isEmpty());
}

// Headers must still arrive whole within their own limit, however steadily they trickle in.
TEST_F(SlowLineTest, HeadersTricklingInPastTheirLimitGet408)
{
    QByteArray answer;
    qint64 answeredAfterMs = -1;
    runBesideServer([&]() {
        PacedClient client(port());
        QElapsedTimer clock;
        clock.start();
        const QByteArray request = uploadHead(QStringLiteral("trickle.stl"), 10);
        // The bound `at + 1` keeps back the last byte, so the client never completes the head,
        // even if the loop reaches its end. The clock check ends the test after four header limits
        // when no answer comes.
        for (qsizetype at = 0; at + 1 < request.size() && clock.elapsed() < 4 * kHeadersMs; ++at) {
            client.sendAll(request.mid(at, 1));
            // Waiting for an answer doubles as the pause between bytes. It lasts up to 100 ms, a
            // fifth of the idle limit, so the line never stays quiet long enough for that limit,
            // and a 408 must come from the header limit.
            answer += client.readSome(4096, kIdleMs / 5);
            if (!answer.isEmpty()) {
                answeredAfterMs = clock.elapsed();
                break;
            }
        }
    });
    EXPECT_EQ(statusOf(answer), 408) << answer.constData();
    EXPECT_GE(answeredAfterMs, kHeadersMs - 50);
    EXPECT_LT(answeredAfterMs, 2 * kHeadersMs);
}

// Bytes framed as one chunk per `piece` bytes, and the last chunk.
QByteArray chunkedFraming(const QByteArray& bytes, qsizetype piece)
{
    QByteArray framed;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        framed += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return framed + "0\r\n\r\n";
}

// The temporary files of uploads under way in a folder, and their sizes.
qint64 partialFileBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.fileName().contains(QStringLiteral(".part-"))) {
            bytes += file.size();
        }
    }
    return bytes;
}

class StreamedUploadTest : public SlowLineTest {
protected:
    void SetUp() override
    {
        // The long limits keep the pauses in these tests from ending a connection. The 1 MiB
        // budget is far below the 64 MiB uploaded in chunks, so that upload can succeed only if
        // streamed bodies are not counted against it.
        startSignedIn(15000, 15000, [](localbackend::LocalBackendConfig& config) {
            config.connections.maxHeldBodyBytes = 1024 * 1024;
        });
    }
    QString userFolder() const { return backend_->dataDir() + QStringLiteral("/storage/mesh-uploads/") + userId_; }
};

// A chunked upload is written to disk as it arrives, as one with a length is: halfway
// through a 64 MiB upload its temporary file holds what was sent and the server has not
// grown by the body. One running past the object limit gets 413 and leaves no file.
TEST_F(StreamedUploadTest, AChunkedUploadGoesToDiskAsItArrivesAndOnePastTheLimitLeavesNothing)
{
    const QByteArray scan = fendral::test::patternedBytes(64 * 1024 * 1024, 21);
    const QByteArray framed = chunkedFraming(scan, 256 * 1024);
    // The cut falls inside a chunk's size line. Each frame is 262153 bytes, 128 of them are
    // 33555584, and half is 33555586, so "40" goes out now and "000\r\n" later. The server has to
    // keep its place in the framing across the pause, with 128 whole chunks, 32 MiB, received.
    const qsizetype half = framed.size() / 2;
    std::atomic<bool> halfSent{false};
    std::atomic<bool> goOn{false};
    QByteArray head;
    const std::int64_t before = residentBytes();
    std::thread client([&]() {
        PacedClient upload(port(), PacedClient::Buffers::Kernel);
        upload.sendAll(requestHead("POST", objectTarget(QStringLiteral("chunked-scan.stl")),
                                   "x-upsert: true\r\nContent-Type: application/octet-stream\r\n"
                                   "Transfer-Encoding: chunked\r\n"));
        // left() makes a copy of about 32 MiB. It is a temporary that is released at the end of
        // this statement, before halfSent is set, so it is gone when the test measures the growth.
        upload.sendAll(framed.left(half));
        halfSent = true;
        // The upload is held open here until memory and disk have been looked at. Were it to run
        // on, the temporary file could already be gone when the test checks for it.
        while (!goOn.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        upload.sendAll(framed.mid(half));
        QByteArray rest;
        head = upload.readHead(&rest, 20000);
    });
    ASSERT_TRUE(fendral::test::waitUntil([&] { return halfSent.load(); }, 30000));
    // What the server has read of the half is on disk (a little may wait in the kernel).
    EXPECT_TRUE(fendral::test::waitUntil([&] { return partialFileBytes(userFolder()) > 30 * 1024 * 1024; }, 10000))
        << partialFileBytes(userFolder()) << " bytes on disk halfway";
    const std::int64_t grown = residentBytes() - before;
    goOn = true;
    fendral::test::waitUntil([&] { return !head.isEmpty(); }, 30000);
    client.join();
    // The test holds the scan and its framing (128 MiB) from before the first look.
    EXPECT_LT(grown, 24 * 1024 * 1024) << "the server grew by " << grown << " bytes halfway through";
    EXPECT_EQ(statusOf(head), 200) << head.constData();
    EXPECT_TRUE(sha256(fetched(QStringLiteral("chunked-scan.stl"))) == sha256(scan));

    // 100 MiB and one byte, chunked.
    const QByteArray piece(1024 * 1024, 'p');
    const QByteArray pieceFrame = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    QByteArray refusal;
    runBesideServer([&]() {
        PacedClient upload(port(), PacedClient::Buffers::Kernel);
        upload.sendAll(requestHead("POST", objectTarget(QStringLiteral("too-large.stl")),
                                   "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"));
        // The loop ends at the first failed send, because the server may refuse and close before
        // the whole body is out. The client still tries to read the answer afterwards.
        for (int i = 0; i < 100 && upload.sendAll(pieceFrame); ++i) { }
        upload.sendAll("1\r\nx\r\n0\r\n\r\n");
        QByteArray rest;
        refusal = upload.readHead(&rest, 10000);
    });
    EXPECT_EQ(statusOf(refusal), 413) << refusal.constData();
    // The wait allows for a temporary file that is removed shortly after the client has its
    // answer.
    EXPECT_TRUE(fendral::test::waitUntil([&] { return partialFileBytes(userFolder()) == 0; }, 5000));
    EXPECT_TRUE(fetched(QStringLiteral("too-large.stl")).isEmpty());

    // Framing that is not chunked is refused and leaves nothing either.
    const HttpAnswer malformed = [&]() {
        QByteArray answer;
        runBesideServer([&]() {
            PacedClient upload(port(), PacedClient::Buffers::Kernel);
            // The size line announces 4 bytes but six follow, so "ef" stands where the chunk's
            // closing "\r\n" has to be. The server can tell from this alone that the framing is
            // broken.
            upload.sendAll(requestHead("POST", objectTarget(QStringLiteral("bad-framing.stl")),
                                       "Transfer-Encoding: chunked\r\n") +
                           "4\r\nabcdef\r\n0\r\n\r\n");
            QByteArray rest;
            answer = upload.readHead(&rest, 10000);
        });
        return HttpAnswer{statusOf(answer), answer, {}};
    }();
    EXPECT_EQ(malformed.status, 400) << malformed.body.constData();
    EXPECT_EQ(partialFileBytes(userFolder()), 0);
}

// Bodies the HTTP layer reads whole count against the server's budget while their request
// is open: one beyond it is told to come back (503 with Retry-After), and once the first is
// answered the next goes through.
TEST_F(StreamedUploadTest, BodiesHeldWholeStayWithinTheServersBudget)
{
    // One body of about 700 KiB fits into the 1024 KiB budget, while two, about 1400 KiB, do not.
    const QByteArray row = json({{"ad", QString(700 * 1024, QLatin1Char('a'))}});
    const QByteArray rowHead = requestHead("POST", "/rest/v1/patients",
                                           "Content-Type: application/json\r\nContent-Length: " +
                                               QByteArray::number(row.size()) + "\r\n");
    QByteArray second;
    QByteArray first;
    QByteArray third;
    runBesideServer([&]() {
        PacedClient holding(port());
        holding.sendAll(rowHead + row.left(1000));
        // The pause lets the server read the first head before the second client connects. Without
        // it the order would be open, and the wrong one of the two might be turned away.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        PacedClient turnedAway(port());
        // By now only 2000 body bytes have been sent in total. The 503 expected here therefore
        // depends on the declared Content-Length being counted, not the bytes that have arrived.
        turnedAway.sendAll(rowHead + row.left(1000));
        QByteArray rest;
        second = turnedAway.readHead(&rest, 10000);
        holding.sendAll(row.mid(1000));
        first = holding.readHead(&rest, 10000);
        // `holding` is still connected at this point. If this request goes through, the first
        // one's share was given back when it was answered, not when its connection closed.
        PacedClient later(port());
        later.sendAll(rowHead + row);
        third = later.readHead(&rest, 10000);
    });
    EXPECT_EQ(statusOf(second), 503) << second.constData();
    EXPECT_TRUE(second.toLower().contains("retry-after: ")) << second.constData();
    EXPECT_NE(statusOf(first), 503) << first.constData();
    // A status of 0 means that no answer came, which the check against 503 alone would let pass.
    // Other codes are accepted, as the test is about the budget and not about whether the row is
    // valid.
    EXPECT_NE(statusOf(first), 0);
    EXPECT_NE(statusOf(third), 503) << third.constData();
    EXPECT_NE(statusOf(third), 0);
}

// How many MiB each paced transfer moves: FENDRAL_SLOW_LINE_MIB, else the test's default
// (24 down, 6 for each upload: about 24 s a test at the paced rates). The 100 MiB
// takes 100 s down and 200 s for each upload.
qint64 pacedBytes(qint64 defaultMiB)
{
    bool ok = false;
    const qint64 mib = qEnvironmentVariable("FENDRAL_SLOW_LINE_MIB").toLongLong(&ok);
    return (ok && mib > 0 ? mib : defaultMiB) * 1024 * 1024;
}

constexpr qint64 kDownloadBytesPerSecond = 1024 * 1024;
constexpr qint64 kUploadBytesPerSecond = 512 * 1024;

// One client connection, plain or TLS, used with blocking calls from a thread of its own;
// small kernel and read buffers keep the pace the client's.
class Line {
public:
    Line(quint16 port, bool tls)
    {
        if (!tls) {
            plain_ = std::make_unique<PacedClient>(port);
            return;
        }
        secure_ = std::make_unique<QSslSocket>();
        secure_->setPeerVerifyMode(QSslSocket::VerifyNone);
        secure_->setReadBufferSize(32 * 1024);
        secure_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
        secure_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
        secure_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        // The result is not looked at here. If the handshake failed, sendAll() finds the socket
        // unencrypted and returns false, and the test then ends with an empty head.
        secure_->waitForEncrypted(10000);
    }

    bool sendAll(const QByteArray& bytes)
    {
        if (plain_) {
            return plain_->sendAll(bytes);
        }
        if (!secure_->isEncrypted() || secure_->write(bytes) != bytes.size()) {
            return false;
        }
        // write() merely queues the bytes. Without this loop the whole scan would pile up in the
        // socket's memory and the pace would be lost. Both queues count, the plain bytes and those
        // already encrypted, and up to 64 KiB may still be waiting when the call returns.
        while (secure_->bytesToWrite() + secure_->encryptedBytesToWrite() > 64 * 1024) {
            if (!secure_->waitForBytesWritten(5000)) {
                return false;
            }
        }
        return true;
    }

    // Over TLS, buffered bytes are looked for before waiting, because waitForReadyRead() waits for
    // new data even when older data is still unread. At the end of an answer that would cost the
    // full timeout and lose the tail.
    QByteArray readSome(int most, int timeoutMs)
    {
        if (plain_) {
            return plain_->readSome(most, timeoutMs);
        }
        // Hands over what is left of the bytes to send while it waits.
        if (secure_->bytesAvailable() == 0 && !secure_->waitForReadyRead(timeoutMs)) {
            return {};
        }
        return secure_->read(most);
    }

    // Reads an answer's head; the body bytes that came with it stay in `rest`.
    QByteArray readHead(QByteArray* rest, int timeoutMs = 10000)
    {
        QByteArray bytes;
        while (!bytes.contains("\r\n\r\n")) {
            const QByteArray piece = readSome(4096, timeoutMs);
            if (piece.isEmpty()) {
                return bytes;
            }
            bytes += piece;
        }
        const qsizetype end = bytes.indexOf("\r\n\r\n") + 4;
        *rest = bytes.mid(end);
        return bytes.left(end);
    }

private:
    std::unique_ptr<PacedClient> plain_;
    std::unique_ptr<QSslSocket> secure_;
};

// Sleeps until `done` bytes are due at `bytesPerSecond` since `clock` started.
void keepPace(const QElapsedTimer& clock, qint64 done, qint64 bytesPerSecond)
{
    const qint64 dueMs = done * 1000 / bytesPerSecond;
    if (dueMs > clock.elapsed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(dueMs - clock.elapsed()));
    }
}

// The slow line on both transports: a scan downloaded at 1 MiB/s, and uploaded at
// 512 KiB/s with a length and chunked, arrives whole (checked by hash against the file the
// server keeps), the transfer lasting many idle limits.
class PacedTransferTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        const bool tls = GetParam();
        LocalBackendHarness::Options options;
        // It stays empty for the plain transport, and the callback then leaves config.tls alone.
        // The callback holds its own copy, so it does not depend on this local variable.
        std::optional<localbackend::TlsSettings> settings;
        if (tls) {
            QString error;
            const test::TestServerCertificate clinic =
                test::makeTestServerCertificate(files_.path(), QStringLiteral("clinic"), &error);
            ASSERT_TRUE(clinic.ok()) << error.toStdString();
            settings = localbackend::TlsSettings{clinic.certificateFile, clinic.keyFile};
        }
        options.configure = [settings](localbackend::LocalBackendConfig& config) {
            if (settings) {
                config.tls = *settings;
            }
            config.connections.idleTimeoutMs = kIdleMs;
            config.connections.requestTimeoutMs = kHeadersMs;
        };
        backend_ = std::make_unique<LocalBackendHarness>(options);
        ASSERT_TRUE(backend_->start());
        userId_ =
            backend_->addUser(QStringLiteral("north@klinik.test"), kSlowLinePassword, QStringLiteral("Kuzey Klinik"));
        const QByteArray body = json({{"email", QStringLiteral("north@klinik.test")}, {"password", kSlowLinePassword}});
        QByteArray head;
        QByteArray answer;
        // Signing in over a Line lets the same code serve both transports, and the object must be
        // created in the client's thread.
        beside([&]() {
            Line line(port(), GetParam());
            line.sendAll("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                         backend_->anonKey().toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
            head = line.readHead(&answer);
            // The request does not ask for the connection to be closed, so the end of the answer
            // is known from its Content-Length. Bytes that came with the head are already in
            // `answer` and count.
            while (answer.size() < contentLength(head)) {
                const QByteArray piece = line.readSome(4096, 5000);
                if (piece.isEmpty()) {
                    break;
                }
                answer += piece;
            }
        });
        ASSERT_EQ(statusOf(head), 200) << head.constData() << answer.constData();
        token_ = QJsonDocument::fromJson(answer).object().value(QStringLiteral("access_token")).toString().toUtf8();
    }

    quint16 port() const { return backend_->server().port(); }

    // Runs the client on a thread of its own while the server serves on this one.
    static void beside(const std::function<void()>& work)
    {
        std::atomic<bool> done{false};
        std::thread client([&]() {
            work();
            done = true;
        });
        // The limit of 400 s leaves room for the longest transfer described above, 200 s for a 100
        // MiB upload. The server must be served for that whole time, as nothing else runs its
        // event loop.
        fendral::test::waitUntil([&] { return done.load(); }, 400000);
        client.join();
    }

    // The path must name the same place as the target built by requestHead(): one test writes a
    // file here and downloads it, the other uploads and then reads the file back from disk.
    QString storedPath(const QString& name) const
    {
        return backend_->dataDir() + QStringLiteral("/storage/mesh-uploads/") + userId_ + '/' + name;
    }

    QByteArray requestHead(const QByteArray& method, const QString& name, const QByteArray& extra) const
    {
        return method + " /storage/v1/object/mesh-uploads/" + userId_.toUtf8() + '/' + name.toUtf8() +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend_->anonKey().toUtf8() +
               "\r\nAuthorization: Bearer " + token_ + "\r\n" + extra + "\r\n";
    }

    // Members are destroyed in reverse order, so the directory with the certificate files outlives
    // the backend that was configured with them.
    QTemporaryDir files_;
    std::unique_ptr<LocalBackendHarness> backend_;
    QString userId_;
    QByteArray token_;
};

// addData() reads the file piece by piece instead of loading it whole. A file that cannot be
// opened or read gives an empty result, which never equals a real digest of 64 characters.
QByteArray fileHash(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

TEST_P(PacedTransferTest, AScanDownloadedAtOneMiBPerSecondArrivesWhole)
{
    const qint64 size = pacedBytes(24);
    const QByteArray scan = fendral::test::patternedBytes(int(size), 31);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(storedPath(QStringLiteral("paced.stl"))).absolutePath()));
    {
        // The inner scope closes the file, which writes out QFile's buffer before the download
        // begins.
        QFile stored(storedPath(QStringLiteral("paced.stl")));
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
        ASSERT_EQ(stored.write(scan), scan.size());
    }
    QByteArray head;
    QCryptographicHash received(QCryptographicHash::Sha256);
    qint64 got = 0;
    qint64 tookMs = 0;
    beside([&]() {
        Line line(port(), GetParam());
        QElapsedTimer clock;
        clock.start();
        line.sendAll(requestHead("GET", QStringLiteral("paced.stl"), ""));
        QByteArray first;
        head = line.readHead(&first);
        // The bytes that came with the head go into the hash first, since a hash depends on order.
        // Hashing as the data arrives means that the body need not be kept.
        received.addData(first);
        got = first.size();
        while (got < size) {
            const QByteArray piece = line.readSome(16 * 1024, 4 * kIdleMs);
            if (piece.isEmpty()) {
                break;
            }
            received.addData(piece);
            got += piece.size();
            // The sleep for one 16 KiB piece is about 15 ms, far below the idle limit, so the line
            // is slow without ever being quiet.
            keepPace(clock, got, kDownloadBytesPerSecond);
        }
        tookMs = clock.elapsed();
    });
    EXPECT_EQ(statusOf(head), 200) << head.constData();
    EXPECT_EQ(got, size);
    EXPECT_EQ(received.result().toHex(), sha256(scan));
    // 24 MiB at 1 MiB/s should take 24000 ms, and at least 23000 ms are required. A shorter time
    // would mean that the transfer did not test a slow line at all.
    EXPECT_GE(tookMs, size * 1000 / kDownloadBytesPerSecond - 1000) << "the line was not as slow as asked";
    std::printf("downloaded %lld MiB in %.1f s\n", size / (1024 * 1024), double(tookMs) / 1000.0);
}

TEST_P(PacedTransferTest, AScanUploadedAtHalfAMiBPerSecondIsStoredWholeWithALengthAndChunked)
{
    const qint64 size = pacedBytes(6);
    for (const bool chunked : {false, true}) {
        const QString name = chunked ? QStringLiteral("paced-chunked.stl") : QStringLiteral("paced-plain.stl");
        const QByteArray scan = fendral::test::patternedBytes(int(size), chunked ? 32 : 33);
        QByteArray head;
        qint64 tookMs = 0;
        beside([&]() {
            Line line(port(), GetParam());
            QElapsedTimer clock;
            clock.start();
            line.sendAll(requestHead("POST", name,
                                     "x-upsert: true\r\nContent-Type: application/octet-stream\r\n" +
                                         (chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                                  : "Content-Length: " + QByteArray::number(size) + "\r\n")));
            // At 512 KiB/s a piece of 16 KiB is due about every 31 ms, so some sixteen pieces fall
            // within one idle limit.
            constexpr qsizetype kPiece = 16 * 1024;
            for (qsizetype at = 0; at < scan.size(); at += kPiece) {
                const QByteArray piece = scan.mid(at, kPiece);
                if (!line.sendAll(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece)) {
                    // After a failed send the client still reads the answer, so that a refusal
                    // shows its status in the failure message.
                    break;
                }
                keepPace(clock, at + piece.size(), kUploadBytesPerSecond);
            }
            if (chunked) {
                line.sendAll("0\r\n\r\n");
            }
            // The time is taken before the answer is read, so it covers the sending alone. For 6
            // MiB that is about 12000 ms, with 11000 ms as the least accepted.
            tookMs = clock.elapsed();
            QByteArray rest;
            head = line.readHead(&rest, 10000);
        });
        const char* what = chunked ? "chunked" : "with a length";
        EXPECT_EQ(statusOf(head), 200) << what << ": " << head.constData();
        EXPECT_EQ(QFileInfo(storedPath(name)).size(), size) << what;
        EXPECT_EQ(fileHash(storedPath(name)), sha256(scan)) << what;
        EXPECT_GE(tookMs, size * 1000 / kUploadBytesPerSecond - 1000) << what;
        std::printf("uploaded %lld MiB %s in %.1f s\n", size / (1024 * 1024), what, double(tookMs) / 1000.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, PacedTransferTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The names end up in the test ids, as in
                             // Transports/PacedTransferTest.<test>/Tls, where plain indexes would
                             // stand otherwise. GoogleTest needs them to be unique and made of
                             // letters, digits or underscores.
                             return std::string(info.param ? "Tls" : "Http");
                         });

} // namespace
