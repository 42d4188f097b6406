// Memory of the local backend while clients upload objects at once: each sends the headers
// of an upload of the given size and then streams its body as fast as the server takes it.
//   - 50 clients without a key or token: the server decides on the headers and must not
//     keep any of those bodies, so its peak memory is the same for 10 MiB and 100 MiB
//     uploads (goal: under 200 MB for 100 MiB ones). The server reads and drops at most
//     64 MiB of a refused body before it drops the connection.
//   - 20 signed-in users: the server streams each body into its object file as it arrives
//     and keeps none whole (goal: under 300 MB for 100 MiB ones, all stored); the same
//     chunked, beside 20 connections that asked for a 100 MiB scan and read nothing.
//   - 50 sealed log files of 16 MiB from one address with the public key alone: those past
//     the address's share are refused on their headers, nothing of them kept.
// The server runs on a thread of its own, as in its program, over SQLite, its data folder
// on the disk; the clients share this process's main thread, streaming from one buffer.
// Peak memory is the process's (server and clients), reset before each round.
//   build/bench/backend_upload_memory_bench

#include "ProcessMemory.h"
#include "QtBenchmarkMain.h"
#include "localbackend/AuthStore.h"
#include "localbackend/LocalBackendConfig.h"
#include "localbackend/LocalBackendServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kClients = 50;
constexpr qint64 kChunkBytes = 256 * 1024;
constexpr qint64 kMiB = 1024 * 1024;

// The local backend serving from its own thread until destroyed.
class ServerThread {
public:
    ServerThread()
    {
        context_.moveToThread(&thread_);
        thread_.start();
        run([this] {
            fendral::localbackend::LocalBackendConfig config;
            config.dataDir = dir_.filePath(QStringLiteral("backend"));
            server_ = std::make_unique<fendral::localbackend::LocalBackendServer>(config);
            QString error;
            if (server_->open(&error) && server_->listen(QHostAddress::LocalHost, 0, &error)) {
                port_ = server_->port();
            } else {
                std::fprintf(stderr, "local backend: %s\n", qPrintable(error));
            }
        });
    }
    ~ServerThread()
    {
        run([this] { server_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }
    quint16 port() const { return port_; }
    QString dataDir() const { return dir_.filePath(QStringLiteral("backend")); }
    QByteArray anonKey() const { return server_ ? server_->anonKey().toLatin1() : QByteArray(); }

    // Users signed in with a session each: "Authorization" and object folder per user.
    struct SignedIn {
        QByteArray bearer;
        QByteArray userId;
    };
    std::vector<SignedIn> signIn(int users)
    {
        std::vector<SignedIn> signedIn;
        run([&] {
            for (int i = 0; i < users; ++i) {
                QString error;
                const QString id = server_->auth().addUser(QStringLiteral("user%1@klinik.test").arg(i),
                                                           QStringLiteral("correct horse battery"), &error);
                const auto session =
                    server_->auth().startSession({id, QStringLiteral("user%1@klinik.test").arg(i)}, server_->now());
                if (session) {
                    signedIn.push_back({session->accessToken.toLatin1(), id.toLatin1()});
                }
            }
        });
        return signedIn;
    }

private:
    QTemporaryDir dir_;
    QThread thread_;
    QObject context_;
    std::unique_ptr<fendral::localbackend::LocalBackendServer> server_;
    quint16 port_ = 0;
};

// Uploads without a key, one connection each, driven with poll() on this thread: each
// sends the headers, then its body from a shared chunk as fast as the connection takes it,
// and keeps sending after the server has answered (a client that does not read its answer
// does), until the body is out or the server drops the connection. Plain sockets, since a
// Qt socket stops sending once the server closes its sending side.
struct Uploads {
    struct Client {
        int fd = -1;
        QByteArray pending; // headers not yet sent
        qint64 bodySent = 0;
        QByteArray answer;
        bool closed = false;
    };

    // One client per head: the request line and headers up to, not including, the blank line.
    // A chunked body goes as one chunk per kChunkBytes (bytes a multiple of it), each client
    // then sending bytes_ of framing in all.
    Uploads(quint16 port, qint64 bytes, const std::vector<QByteArray>& heads, bool chunked = false,
            const QByteArray& contentType = "application/octet-stream")
        : bytes_(chunked ? bytes / kChunkBytes * (kChunkBytes + frameBytes()) + kLastChunk.size() : bytes)
        , chunked_(chunked)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const QByteArray& head : heads) {
            Client client;
            client.fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (client.fd < 0 || ::connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                client.closed = true;
            } else {
                ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
            }
            client.pending = head + "Content-Type: " + contentType + "\r\n" +
                             (chunked ? QByteArray("Transfer-Encoding: chunked")
                                      : "Content-Length: " + QByteArray::number(bytes)) +
                             "\r\n\r\n";
            clients.push_back(client);
        }
    }
    ~Uploads()
    {
        for (const Client& client : clients) {
            if (client.fd >= 0) {
                ::close(client.fd);
            }
        }
    }
    Uploads(const Uploads&) = delete;
    Uploads& operator=(const Uploads&) = delete;

    bool done() const
    {
        return std::all_of(clients.begin(), clients.end(), [this](const Client& c) {
            return c.closed || (c.bodySent >= bytes_ && !c.answer.isEmpty());
        });
    }

    // One round of poll(): sends what each connection takes, reads what it answers.
    void step(const QByteArray& chunk)
    {
        std::vector<pollfd> watched;
        std::vector<Client*> owners;
        for (Client& client : clients) {
            if (!client.closed) {
                const short events = short(POLLIN | (client.bodySent < bytes_ ? POLLOUT : 0));
                watched.push_back(pollfd{client.fd, events, 0});
                owners.push_back(&client);
            }
        }
        if (watched.empty() || ::poll(watched.data(), nfds_t(watched.size()), 50) <= 0) {
            return;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            Client& client = *owners[i];
            if (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buffer[4096];
                const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
                if (got > 0) {
                    client.answer.append(buffer, int(got));
                } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    // The server's sending side is done; go on sending until it drops us.
                    if (got < 0 || client.bodySent >= bytes_) {
                        client.closed = true;
                    }
                }
            }
            if (!client.closed && (watched[i].revents & POLLOUT)) {
                const char* data = client.pending.constData();
                qint64 size = client.pending.size();
                if (client.pending.isEmpty()) {
                    bodyAt(chunk, client.bodySent, &data, &size);
                }
                const ssize_t sent = ::send(client.fd, data, std::size_t(size), MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    client.closed = true;
                } else if (sent > 0 && !client.pending.isEmpty()) {
                    client.pending.remove(0, sent);
                } else if (sent > 0) {
                    client.bodySent += sent;
                }
            }
        }
    }

    std::vector<Client> clients;
    qint64 bytes_;

private:
    static inline const QByteArray kLastChunk = "0\r\n\r\n";
    static qint64 frameBytes() { return QByteArray::number(kChunkBytes, 16).size() + 4; }

    // What follows `offset` bytes of a client's body: the chunk's bytes, or its framing.
    void bodyAt(const QByteArray& chunk, qint64 offset, const char** data, qint64* size)
    {
        if (!chunked_) {
            *data = chunk.constData();
            *size = std::min<qint64>(chunk.size(), bytes_ - offset);
            return;
        }
        if (frame_.isEmpty()) {
            frame_ = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        const qint64 framed = bytes_ - kLastChunk.size();
        if (offset >= framed) {
            *data = kLastChunk.constData() + (offset - framed);
            *size = bytes_ - offset;
            return;
        }
        *data = frame_.constData() + offset % frame_.size();
        *size = frame_.size() - offset % frame_.size();
    }

    bool chunked_ = false;
    QByteArray frame_;
};

// `count` users signed in on the running server; none (the benchmark skipped) otherwise.
std::vector<ServerThread::SignedIn> signedInUsers(ServerThread& server, int count, benchmark::State& state)
{
    if (server.port() == 0) {
        state.SkipWithError("the local backend did not start");
        return {};
    }
    std::vector<ServerThread::SignedIn> users = server.signIn(count);
    if (int(users.size()) != count) {
        state.SkipWithError("the users could not sign in");
        return {};
    }
    return users;
}

// Uploads whose answer begins with `statusLine`.
int answeredWith(const Uploads& uploads, const QByteArray& statusLine)
{
    return int(std::count_if(uploads.clients.begin(), uploads.clients.end(),
                             [&statusLine](const auto& client) { return client.answer.startsWith(statusLine); }));
}

void BM_UnauthenticatedUploads(benchmark::State& state)
{
    const qint64 uploadBytes = state.range(0) * kMiB;
    ServerThread server;
    if (server.port() == 0) {
        state.SkipWithError("the local backend did not start");
        return;
    }
    const QByteArray chunk(int(kChunkBytes), 'x');
    qint64 peakKb = 0;
    qint64 baselineKb = 0;
    int refused = 0;
    qint64 sentBytes = 0;
    for (auto _ : state) {
        baselineKb = bench::statusKb("VmRSS");
        bench::resetPeak();
        const std::vector<QByteArray> heads(
            kClients, "POST /storage/v1/object/mesh-uploads/someone/scan.stl HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        Uploads uploads(server.port(), uploadBytes, heads);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000 && !uploads.done()) {
            uploads.step(chunk);
        }
        peakKb = bench::statusKb("VmHWM");
        refused = answeredWith(uploads, "HTTP/1.1 401");
        sentBytes = 0;
        for (const auto& client : uploads.clients) {
            sentBytes += client.bodySent;
        }
    }
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["rss_before_MB"] = double(baselineKb) / 1024.0;
    state.counters["refused_401"] = refused;
    state.counters["MiB_sent"] = double(sentBytes) / double(kMiB);
    std::printf("%d uploads of %lld MiB without a key at once (server: 1 serving thread; clients: 1 thread): peak "
                "%.0f MB (%.0f MB before), %d answered 401, %.0f MiB sent before the server closed\n",
                kClients, static_cast<long long>(state.range(0)), double(peakKb) / 1024.0, double(baselineKb) / 1024.0,
                refused, double(sentBytes) / double(kMiB));
}
BENCHMARK(BM_UnauthenticatedUploads)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SignedInUploads(benchmark::State& state)
{
    constexpr int kUsers = 20;
    const qint64 uploadBytes = state.range(0) * kMiB;
    ServerThread server;
    const std::vector<ServerThread::SignedIn> users = signedInUsers(server, kUsers, state);
    if (users.empty()) {
        return;
    }
    const QByteArray chunk(int(kChunkBytes), 'x');
    qint64 peakKb = 0;
    qint64 baselineKb = 0;
    int stored = 0;
    qint64 elapsedMs = 0;
    int round = 0;
    for (auto _ : state) {
        std::vector<QByteArray> heads;
        for (const ServerThread::SignedIn& user : users) {
            heads.push_back("POST /storage/v1/object/mesh-uploads/" + user.userId + "/scan-" +
                            QByteArray::number(round) + ".stl HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                            server.anonKey() + "\r\nAuthorization: Bearer " + user.bearer + "\r\n");
        }
        ++round;
        baselineKb = bench::statusKb("VmRSS");
        bench::resetPeak();
        Uploads uploads(server.port(), uploadBytes, heads);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 240000 && !uploads.done()) {
            uploads.step(chunk);
        }
        elapsedMs = clock.elapsed();
        peakKb = bench::statusKb("VmHWM");
        stored = answeredWith(uploads, "HTTP/1.1 200");
    }
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["rss_before_MB"] = double(baselineKb) / 1024.0;
    state.counters["stored_200"] = stored;
    std::printf("%d signed-in uploads of %lld MiB at once (server: 1 serving thread; clients: 1 thread): peak %.0f MB "
                "(%.0f MB before), %d stored (200) in %.1f s\n",
                kUsers, static_cast<long long>(state.range(0)), double(peakKb) / 1024.0, double(baselineKb) / 1024.0,
                stored, double(elapsedMs) / 1000.0);
}
BENCHMARK(BM_SignedInUploads)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// Connections that ask for an object and read nothing of it.
class UnreadDownloads {
public:
    UnreadDownloads(quint16 port, const QByteArray& request, int count)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
                fds_.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~UnreadDownloads() { close(); }
    UnreadDownloads(const UnreadDownloads&) = delete;
    UnreadDownloads& operator=(const UnreadDownloads&) = delete;

    int open() const { return int(fds_.size()); }
    void close()
    {
        for (const int fd : fds_) {
            ::close(fd);
        }
        fds_.clear();
    }

private:
    std::vector<int> fds_;
};

// The load on one server: 20 signed-in users each upload a 100 MiB scan, chunked,
// while 20 other connections have asked for a 100 MiB scan and read none of it. The process's
// peak while it lasts, and its resident size once the uploads are stored and again once the
// readers are gone (goal: all under 300 MB).
void BM_ChunkedUploadsBesideUnreadDownloads(benchmark::State& state)
{
    constexpr int kUsers = 20;
    constexpr int kReaders = 20;
    const qint64 bytes = state.range(0) * kMiB;
    ServerThread server;
    const std::vector<ServerThread::SignedIn> users = signedInUsers(server, kUsers, state);
    if (users.empty()) {
        return;
    }
    const QByteArray chunk(int(kChunkBytes), 'x');
    {
        const QString folder = server.dataDir() + QStringLiteral("/storage/mesh-uploads/") +
                               QString::fromLatin1(users.front().userId);
        QDir().mkpath(folder);
        QFile scan(folder + QStringLiteral("/stored.stl"));
        if (!scan.open(QIODevice::WriteOnly)) {
            state.SkipWithError("the stored scan could not be written");
            return;
        }
        for (qint64 written = 0; written < bytes; written += chunk.size()) {
            scan.write(chunk);
        }
    }
    qint64 baselineKb = 0;
    qint64 peakKb = 0;
    qint64 storedKb = 0;
    qint64 afterKb = 0;
    int stored = 0;
    int readers = 0;
    qint64 elapsedMs = 0;
    for (auto _ : state) {
        baselineKb = bench::statusKb("VmRSS");
        bench::resetPeak();
        UnreadDownloads downloads(server.port(),
                                  "GET /storage/v1/object/mesh-uploads/" + users.front().userId +
                                      "/stored.stl HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server.anonKey() +
                                      "\r\nAuthorization: Bearer " + users.front().bearer + "\r\n\r\n",
                                  kReaders);
        readers = downloads.open();
        std::vector<QByteArray> heads;
        for (const ServerThread::SignedIn& user : users) {
            heads.push_back("POST /storage/v1/object/mesh-uploads/" + user.userId +
                            "/chunked.stl HTTP/1.1\r\nHost: 127.0.0.1\r\nx-upsert: true\r\napikey: " +
                            server.anonKey() + "\r\nAuthorization: Bearer " + user.bearer + "\r\n");
        }
        Uploads uploads(server.port(), bytes, heads, true);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 240000 && !uploads.done()) {
            uploads.step(chunk);
        }
        elapsedMs = clock.elapsed();
        stored = answeredWith(uploads, "HTTP/1.1 200");
        storedKb = bench::statusKb("VmRSS");
        downloads.close();
        QThread::msleep(2000);
        afterKb = bench::statusKb("VmRSS");
        peakKb = bench::statusKb("VmHWM");
    }
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["rss_before_MB"] = double(baselineKb) / 1024.0;
    state.counters["rss_stored_MB"] = double(storedKb) / 1024.0;
    state.counters["rss_after_MB"] = double(afterKb) / 1024.0;
    state.counters["stored_200"] = stored;
    std::printf("%d signed-in chunked uploads of %lld MiB beside %d unread downloads of it (server: 1 serving "
                "thread; clients: 1 thread): peak %.0f MB (%.0f MB before), %.0f MB once stored, %.0f MB after the "
                "readers left; %d stored (200) in %.1f s\n",
                kUsers, static_cast<long long>(state.range(0)), readers, double(peakKb) / 1024.0,
                double(baselineKb) / 1024.0, double(storedKb) / 1024.0, double(afterKb) / 1024.0, stored,
                double(elapsedMs) / 1000.0);
}
BENCHMARK(BM_ChunkedUploadsBesideUnreadDownloads)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);

// 50 sealed log files of 16 MiB from one address with the public key alone: the first ones
// fill the address's hourly share and are stored, the rest are refused on their headers
// (429) with nothing of their bodies kept; the process's peak and what is on disk after.
void BM_AnonymousLogUploads(benchmark::State& state)
{
    constexpr int kUploads = 50;
    constexpr qint64 kLogBytes = 16 * kMiB;
    ServerThread server;
    if (server.port() == 0) {
        state.SkipWithError("the local backend did not start");
        return;
    }
    // The chunk starts as a sealed file does, so every upload passes the first-bytes check.
    QByteArray chunk(int(kChunkBytes), 'x');
    chunk.replace(0, 8, "FNDRLLOG");
    qint64 baselineKb = 0;
    qint64 peakKb = 0;
    int storedCount = 0;
    int refused = 0;
    qint64 onDisk = 0;
    for (auto _ : state) {
        std::vector<QByteArray> heads;
        for (int i = 0; i < kUploads; ++i) {
            heads.push_back("POST /storage/v1/object/client-logs/bench-device/2027-01-02/log-" + QByteArray::number(i) +
                            ".enc HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + server.anonKey() + "\r\n");
        }
        baselineKb = bench::statusKb("VmRSS");
        bench::resetPeak();
        Uploads uploads(server.port(), kLogBytes, heads);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 120000 && !uploads.done()) {
            uploads.step(chunk);
        }
        peakKb = bench::statusKb("VmHWM");
        storedCount = answeredWith(uploads, "HTTP/1.1 200");
        refused = answeredWith(uploads, "HTTP/1.1 429") + answeredWith(uploads, "HTTP/1.1 507");
        onDisk = 0;
        for (QDirIterator files(server.dataDir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             files.hasNext();) {
            if (files.next().contains(QStringLiteral("client-logs"))) {
                onDisk += files.fileInfo().size();
            }
        }
    }
    state.counters["peak_rss_MB"] = double(peakKb) / 1024.0;
    state.counters["stored_200"] = storedCount;
    state.counters["refused_429_507"] = refused;
    std::printf("%d anonymous log uploads of 16 MiB from one address (server: 1 serving thread; clients: 1 thread): "
                "%d stored, %d refused (429/507), %.0f MiB on disk; peak %.0f MB (%.0f MB before)\n",
                kUploads, storedCount, refused, double(onDisk) / double(kMiB), double(peakKb) / 1024.0,
                double(baselineKb) / 1024.0);
}
BENCHMARK(BM_AnonymousLogUploads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
