// Load on the local backend over loopback: many sign-ins at once, and many connections
// that never send anything. The server runs on a thread of its own, as in its program,
// so that the clients here measure its answers and not this thread's.

#include "localbackend/Administration.h"
#include "localbackend/BackendDatabase.h"
#include "localbackend/GuardedTcpServer.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sodium.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using fendral::test::waitUntil;

const QString kEmail = QStringLiteral("ayse@klinik.test");
// Signs in once and reads meanwhile: the many sign-ins of the other user end her older
// sessions, never this one.
const QString kReaderEmail = QStringLiteral("mehmet@klinik.test");
const QString kPassword = QStringLiteral("correct horse battery");

// The local backend serving from its own thread until destroyed.
class ThreadedBackend {
public:
    explicit ThreadedBackend(localbackend::LocalBackendConfig config)
    {
        config.dataDir = dir_.filePath(QStringLiteral("backend"));
        config.database = test::testDatabaseSettings();
        database_ = config.database;
        context_.moveToThread(&thread_);
        thread_.start();
        onServerThread([&] {
            server_ = std::make_unique<localbackend::LocalBackendServer>(config);
            QString error;
            ready_ = server_->open(&error) && server_->listen(QHostAddress::LocalHost, 0, &error) &&
                     localbackend::addUserWithMembership(*server_, kEmail, kPassword, QStringLiteral("Kuzey Klinik"),
                                                         {QStringLiteral("uzman")}, &error) &&
                     localbackend::addUserWithMembership(*server_, kReaderEmail, kPassword,
                                                         QStringLiteral("Kuzey Klinik"), {}, &error);
            error_ = error;
            port_ = server_->port();

            anonKey_ = server_->anonKey().toLatin1();
        });
    }

    ~ThreadedBackend()
    {
        onServerThread([&] { server_.reset(); });
        thread_.quit();
        thread_.wait();
    }

    void onServerThread(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    bool ready() const { return ready_; }
    QString error() const { return error_; }
    quint16 port() const { return port_; }
    const QByteArray& anonKey() const { return anonKey_; }

    // Runs SQL on the server's database through a connection of its own.
    bool execSql(const QString& sql)
    {
        localbackend::BackendDatabase database;
        return database.open(database_, dir_.filePath(QStringLiteral("backend")), nullptr) &&
               !database.run(sql).lastError().isValid();
    }

    int connectionCount()
    {
        int count = 0;
        onServerThread([&] { count = server_->connectionCount(); });
        return count;
    }

    int handlingCount()
    {
        int count = 0;
        onServerThread([&] { count = server_->handlingCount(); });
        return count;
    }

private:
    QTemporaryDir dir_;
    localbackend::DatabaseSettings database_;
    QThread thread_;
    QObject context_;
    std::unique_ptr<localbackend::LocalBackendServer> server_;
    bool ready_ = false;
    QString error_;
    quint16 port_ = 0;
    QByteArray anonKey_;
};

// One request on a connection of its own, driven by this thread's event loop.
class RawCall {
public:
    // From `from` when given (any loopback address), else from 127.0.0.1.
    RawCall(quint16 port, QByteArray request, const QHostAddress& from = QHostAddress())
        : request_(std::move(request))
    {
        if (!from.isNull()) {
            socket_.bind(from, 0);
        }
        clock_.start();
        QObject::connect(&socket_, &QTcpSocket::connected, [this] { socket_.write(request_); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { read(); });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
            if (!complete_) {
                failed_ = true;
                error_ = socket_.errorString();
            }
        });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }

    bool done() const { return complete_ || failed_; }
    bool complete() const { return complete_; }
    bool failed() const { return failed_; }
    QString error() const { return error_; }
    int status() const { return status_; }
    qint64 elapsedMs() const { return elapsedMs_; }
    QJsonObject json() const { return QJsonDocument::fromJson(received_.mid(headerEnd_)).object(); }
    QByteArray head() const { return headerEnd_ < 0 ? QByteArray() : received_.left(headerEnd_); }

private:
    void read()
    {
        received_ += socket_.readAll();
        if (headerEnd_ < 0) {
            const int end = received_.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            headerEnd_ = end + 4;
            status_ = received_.mid(9, 3).toInt();
            for (const QByteArray& line : received_.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    contentLength_ = line.mid(15).trimmed().toInt();
                }
            }
        }
        if (received_.size() - headerEnd_ >= contentLength_) {
            complete_ = true;
            elapsedMs_ = clock_.elapsed();
        }
    }

    QByteArray request_;
    QTcpSocket socket_;
    QElapsedTimer clock_;
    QByteArray received_;
    int headerEnd_ = -1;
    int contentLength_ = 0;
    int status_ = 0;
    bool complete_ = false;
    bool failed_ = false;
    QString error_;
    qint64 elapsedMs_ = -1;
};

QByteArray signInRequest(const QByteArray& anonKey, const QString& email = kEmail, const QString& password = kPassword)
{
    const QByteArray body =
        QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact);
    return "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

QByteArray clinicsRequest(const QByteArray& anonKey, const QString& accessToken)
{
    return "GET /rest/v1/ops_tenants?select=ad HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey +
           "\r\nAuthorization: Bearer " + accessToken.toLatin1() + "\r\n\r\n";
}

// The access token of a fresh sign-in; empty when it failed.
QString signIn(const ThreadedBackend& backend, const QString& email = kEmail)
{
    RawCall call(backend.port(), signInRequest(backend.anonKey(), email));
    waitUntil([&] { return call.done(); }, 30000);
    return call.status() == 200 ? call.json().value("access_token").toString() : QString();
}

// Sets this process's soft descriptor limit to `wanted`, or the hard limit if lower, for
// the lifetime of the object.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t wanted)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
        current_ = limit.rlim_cur;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    rlim_t current() const { return current_; }

private:
    rlimit saved_{};
    rlim_t current_ = 0;
};

struct SignInLoad {
    int answered = 0; // with 200
    int failed = 0; // reset, refused or cut off before a whole answer
    qint64 totalMs = 0;
    std::vector<qint64> readMs; // of the reads meanwhile, sorted
};

// `count` sign-ins at once, each on its own connection; meanwhile the signed-in reader asks
// for its clinics every 50 ms, each time on a new connection.
SignInLoad signInsAtOnce(const ThreadedBackend& backend, int count, const QString& readerToken)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<RawCall>> signIns;
    for (int i = 0; i < count; ++i) {
        signIns.push_back(std::make_unique<RawCall>(backend.port(), signInRequest(backend.anonKey())));
    }
    const auto allDone = [&] {
        return std::all_of(signIns.begin(), signIns.end(), [](const auto& call) { return call->done(); });
    };
    SignInLoad load;
    while (!allDone() && clock.elapsed() < 120000) {
        RawCall read(backend.port(), clinicsRequest(backend.anonKey(), readerToken));
        waitUntil([&] { return read.done(); }, 30000);
        EXPECT_EQ(read.status(), 200) << read.error().toStdString();
        load.readMs.push_back(read.complete() ? read.elapsedMs() : 30000);
        waitUntil([] { return false; }, 50);
    }
    load.totalMs = clock.elapsed();
    for (const auto& call : signIns) {
        load.answered += call->complete() && call->status() == 200 ? 1 : 0;
        load.failed += call->failed() ? 1 : 0;
    }
    std::sort(load.readMs.begin(), load.readMs.end());
    return load;
}

qint64 median(const std::vector<qint64>& sorted)
{
    return sorted.empty() ? 0 : sorted.at(sorted.size() / 2);
}

// Replaces the user's password hash with one of the given Argon2id cost.
void storeHashOfCost(ThreadedBackend& backend, const QString& email, unsigned long long opsLimit, size_t memLimit)
{
    char hash[crypto_pwhash_STRBYTES];
    const QByteArray password = kPassword.toUtf8();
    ASSERT_EQ(crypto_pwhash_str(hash, password.constData(), std::size_t(password.size()), opsLimit, memLimit), 0);
    ASSERT_TRUE(backend.execSql(QStringLiteral("UPDATE auth_users SET password_hash = '%1' WHERE email = '%2'")
                                    .arg(QLatin1String(hash), email)));
}

// The server's thread only schedules password checks: it keeps answering other requests
// while 200 sign-ins wait for theirs, and takes every connection without a reset. The
// user's hash is a lighter Argon2id (8 MiB) so that the time measures the server and not
// this machine's memory bandwidth: at the default 64 MiB a shared 8-core machine checks
// about five passwords a second whatever the thread count, which the second part shows.
TEST(LocalBackendLoad, TwoHundredSignInsAtOnceFinishWithoutResetsWhileOtherRequestsStayQuick)
{
    fendral::test::coreApp();
    const DescriptorLimit descriptors(4096);
    ThreadedBackend backend(localbackend::LocalBackendConfig{});
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    const QString readerToken = signIn(backend, kReaderEmail);
    ASSERT_FALSE(readerToken.isEmpty());
    const int checksAtOnce = std::clamp(QThread::idealThreadCount(), 1, 4);

    storeHashOfCost(backend, kEmail, 2, 8u * 1024 * 1024);
    const SignInLoad light = signInsAtOnce(backend, 200, readerToken);
    std::printf("200 sign-ins at once (8 MiB hashes, %d checks at once): %d answered 200, %d failed, %lld ms; %zu "
                "reads meanwhile, median %lld ms, slowest %lld ms\n",
                checksAtOnce, light.answered, light.failed, static_cast<long long>(light.totalMs), light.readMs.size(),
                static_cast<long long>(median(light.readMs)), static_cast<long long>(light.readMs.back()));
    EXPECT_EQ(light.answered, 200);
    EXPECT_EQ(light.failed, 0);
    EXPECT_LT(light.totalMs, 10000);
    // Typical reads stay under 100 ms; single ones may wait for a busy machine, never for
    // the sign-ins (checked one after another on this thread, the first read would wait for all).
    // On PostgreSQL every statement is a prepare, execute and release round trip to another
    // process, which the server thread waits for: 250 ms there.
    EXPECT_LT(median(light.readMs), test::testStoreName() == QLatin1String("postgresql") ? 250 : 100);
    EXPECT_LT(light.readMs.back(), 2000);

    storeHashOfCost(backend, kEmail, crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    const SignInLoad full = signInsAtOnce(backend, 40, readerToken);
    std::printf("40 sign-ins at once (64 MiB hashes): %d answered 200, %d failed, %lld ms; %zu reads meanwhile, "
                "median %lld ms, slowest %lld ms\n",
                full.answered, full.failed, static_cast<long long>(full.totalMs), full.readMs.size(),
                static_cast<long long>(median(full.readMs)), static_cast<long long>(full.readMs.back()));
    EXPECT_EQ(full.answered, 40);
    EXPECT_EQ(full.failed, 0);
    EXPECT_LT(median(full.readMs), 100);
    EXPECT_LT(full.readMs.back(), 2000);
}

// A thousand sign-ins at once from eight addresses: far beyond each address's share and the
// password queue. Every one gets an answer (200, or 503 with Retry-After when there is no
// room), none a reset or a cut connection.
TEST(LocalBackendLoad, AThousandSignInsFromEightAddressesAreEachAnswered)
{
    fendral::test::coreApp();
    const DescriptorLimit descriptors(4096);
    if (descriptors.current() < 2600) {
        GTEST_SKIP() << "descriptor limit " << descriptors.current() << " is too low for 1,000 connections";
    }
    localbackend::LocalBackendConfig config;
    config.maxWaitingPasswordChecks = 200;
    ThreadedBackend backend(config);
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    storeHashOfCost(backend, kEmail, 2, 8u * 1024 * 1024);
    std::vector<std::unique_ptr<RawCall>> signIns;
    for (int i = 0; i < 1000; ++i) {
        signIns.push_back(std::make_unique<RawCall>(backend.port(), signInRequest(backend.anonKey()),
                                                    QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % 8))));
    }
    EXPECT_TRUE(waitUntil(
        [&] { return std::all_of(signIns.begin(), signIns.end(), [](const auto& call) { return call->done(); }); },
        100000));
    std::map<int, int> byStatus;
    int unanswered = 0;
    int busyWithoutRetryAfter = 0;
    for (const auto& call : signIns) {
        if (!call->complete()) {
            ++unanswered;
            continue;
        }
        ++byStatus[call->status()];
        if (call->status() == 503 && !call->head().toLower().contains("\r\nretry-after: ")) {
            ++busyWithoutRetryAfter;
        }
    }
    QString summary;
    for (const auto& [status, count] : byStatus) {
        summary += QStringLiteral(" %1: %2").arg(status).arg(count);
    }
    std::printf("1000 sign-ins from 8 addresses:%s; %d without a whole answer\n", qPrintable(summary), unanswered);
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(busyWithoutRetryAfter, 0);
    EXPECT_GT(byStatus[200], 0);
    for (const auto& [status, count] : byStatus) {
        EXPECT_TRUE(status == 200 || status == 429 || status == 503) << status << ": " << count;
    }
}

// Guesses sent all at once are checked only while the account is not blocked: those already
// running when it becomes blocked finish, the rest get 429 without a check.
TEST(LocalBackendLoad, WrongPasswordsSentAtOnceAreCheckedOnlyUpToTheLimit)
{
    fendral::test::coreApp();
    // The clock stands still: on a loaded machine the one-second block after the free failures
    // could otherwise run out while the guesses are still arriving.
    localbackend::LocalBackendConfig config;
    const std::int64_t frozenNow = QDateTime::currentSecsSinceEpoch();
    config.nowSeconds = [frozenNow]() { return frozenNow; };
    ThreadedBackend backend(config);
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    storeHashOfCost(backend, kEmail, 2, 8u * 1024 * 1024);
    const QByteArray guess = signInRequest(backend.anonKey(), kEmail, QStringLiteral("guess"));
    std::vector<std::unique_ptr<RawCall>> guesses;
    for (int i = 0; i < 40; ++i) {
        guesses.push_back(std::make_unique<RawCall>(backend.port(), guess));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(guesses.begin(), guesses.end(), [](const auto& call) { return call->done(); }); },
        30000));
    int checked = 0;
    int refused = 0;
    for (const auto& call : guesses) {
        checked += call->status() == 400 ? 1 : 0;
        refused += call->status() == 429 ? 1 : 0;
    }
    const int freeFailures = localbackend::SignInLimits{}.freeFailuresPerAccount;
    const int checksAtOnce = std::clamp(QThread::idealThreadCount(), 1, 4);
    EXPECT_GE(checked, freeFailures);
    EXPECT_LE(checked, freeFailures + checksAtOnce - 1);
    EXPECT_EQ(checked + refused, 40);
}

TEST(LocalBackendLoad, TwoThousandIdleConnectionsDoNotStopASignedInClient)
{
    fendral::test::coreApp();
    constexpr int kIdle = 2000;
    // This process holds both ends: the idle connections, and the server's side of those it
    // keeps. The descriptor limit leaves room for the capped server only: one that kept
    // every connection would run out of descriptors and stop accepting.
    constexpr rlim_t kMargin = 640;
    const DescriptorLimit descriptors(kIdle + kMargin);
    if (descriptors.current() < kMargin + 256) {
        GTEST_SKIP() << "descriptor limit " << descriptors.current() << " leaves no room for idle connections";
    }
    const int idleCount = int(std::min<rlim_t>(kIdle, descriptors.current() - kMargin));
    if (idleCount < kIdle) {
        std::printf("descriptor hard limit %llu: testing with %d idle connections instead of %d\n",
                    static_cast<unsigned long long>(descriptors.current()), idleCount, kIdle);
    }
    ThreadedBackend backend(localbackend::LocalBackendConfig{});
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    const QString accessToken = signIn(backend);
    ASSERT_FALSE(accessToken.isEmpty());

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < idleCount; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, backend.port());
    }
    const auto settled = [&] {
        return std::none_of(idle.begin(), idle.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectingState ||
                   socket->state() == QAbstractSocket::HostLookupState;
        });
    };
    waitUntil(settled, 20000);

    // The signed-in client: reads on fresh connections, and a new sign-in.
    QElapsedTimer clock;
    clock.start();
    qint64 slowestMs = 0;
    for (int i = 0; i < 20; ++i) {
        RawCall call(backend.port(), clinicsRequest(backend.anonKey(), accessToken));
        waitUntil([&] { return call.done(); }, 30000);
        EXPECT_TRUE(call.complete()) << "request " << i << ": " << call.error().toStdString();
        EXPECT_EQ(call.status(), 200) << "request " << i;
        slowestMs = std::max(slowestMs, call.elapsedMs());
    }
    const QString again = signIn(backend);
    EXPECT_FALSE(again.isEmpty()) << "a sign-in beside the idle connections";
    const int serverConnections = backend.connectionCount();
    std::printf("%d idle connections: 20 requests of a signed-in client in %lld ms (slowest %lld ms), a sign-in "
                "after; the server holds %d connections\n",
                idleCount, static_cast<long long>(clock.elapsed()), static_cast<long long>(slowestMs),
                serverConnections);
    EXPECT_LT(slowestMs, 2000);
    EXPECT_LE(serverConnections, localbackend::ConnectionLimits{}.maxConnectionsPerPeer);
}

} // namespace

namespace {

// A connection from a loopback address of its own (127.0.0.x) that sends the start of a
// request and then nothing, as a slow client does; what the server answers is kept.
class SlowClient {
public:
    SlowClient(const QHostAddress& from, quint16 port)
    {
        QObject::connect(&socket_, &QTcpSocket::connected,
                         [this] { socket_.write("GET /rest/v1/ops_tenants HTTP/1.1\r\nHost: 127.0.0.1\r\n"); });
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { answer_ += socket_.readAll(); });
        socket_.bind(from, 0);
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    bool settled() const
    {
        return socket_.state() != QAbstractSocket::ConnectingState &&
               socket_.state() != QAbstractSocket::HostLookupState && socket_.state() != QAbstractSocket::BoundState;
    }
    const QByteArray& answer() const { return answer_; }

private:
    QTcpSocket socket_;
    QByteArray answer_;
};

QHostAddress loopback(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

// Opens `perAddress` slow connections from each of the addresses 127.0.0.first and on.
void openSlowClients(std::vector<std::unique_ptr<SlowClient>>& clients, int first, int addresses, int perAddress,
                     quint16 port)
{
    for (int a = 0; a < addresses; ++a) {
        for (int i = 0; i < perAddress; ++i) {
            clients.push_back(std::make_unique<SlowClient>(loopback(first + a), port));
        }
    }
    waitUntil([&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->settled(); }); },
              20000);
}

// A client from another address reads with its token on fresh connections.
int answeredReads(const ThreadedBackend& backend, const QString& accessToken, int reads)
{
    int answered = 0;
    for (int i = 0; i < reads; ++i) {
        RawCall call(backend.port(), clinicsRequest(backend.anonKey(), accessToken));
        waitUntil([&] { return call.done(); }, 10000);
        answered += call.status() == 200 ? 1 : 0;
    }
    return answered;
}

} // namespace

// A few addresses holding many slow connections take only their share of the slots, and a
// server filled by many addresses makes room for a newcomer by dropping the oldest slow
// connection. A connection turned away gets a 503 with Retry-After.
TEST(LocalBackendLoad, SlowConnectionsFromFewOrManyAddressesLeaveRoomForOthers)
{
    fendral::test::coreApp();
    const DescriptorLimit descriptors(4096);
    localbackend::LocalBackendConfig config;
    config.connections.maxConnections = 256;
    config.connections.maxConnectionsPerPeer = 64;
    ThreadedBackend backend(config);
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    const QString accessToken = signIn(backend);
    ASSERT_FALSE(accessToken.isEmpty());

    std::vector<std::unique_ptr<SlowClient>> slow;
    openSlowClients(slow, 2, 5, 64, backend.port());
    const int heldByFive = backend.connectionCount();
    std::printf("5 addresses x 64 slow connections: the server holds %d of them (of %d slots)\n", heldByFive, 256);
    EXPECT_LT(heldByFive, 256) << "five addresses must not take every slot";
    EXPECT_EQ(answeredReads(backend, accessToken, 10), 10);

    // Forty more addresses fill the server; once the slow ones have been silent a while, a
    // newcomer takes the place of the oldest.
    openSlowClients(slow, 10, 40, 10, backend.port());
    waitUntil([] { return false; }, localbackend::GuardedTcpServer::kSlowSilenceMs + 200);
    EXPECT_EQ(answeredReads(backend, accessToken, 10), 10);
    int refusals = 0;
    for (const auto& client : slow) {
        if (client->answer().startsWith("HTTP/1.1 503")) {
            ++refusals;
            EXPECT_TRUE(client->answer().contains("Retry-After: ")) << client->answer().left(200).constData();
        }
    }
    std::printf("45 addresses: %zu slow connections opened, %d refused with 503, the server holds %d\n", slow.size(),
                refusals, backend.connectionCount());
    EXPECT_LE(backend.connectionCount(), 256);
}

// With every slot held by a request being handled there is nothing to evict: a new
// connection is turned away with a 503 that says when to come back.
TEST(LocalBackendLoad, AConnectionTurnedAwayIsToldWhenToComeBack)
{
    fendral::test::coreApp();
    localbackend::LocalBackendConfig config;
    config.connections.maxConnections = 2;
    config.maxRunningPasswordChecks = 1;
    ThreadedBackend backend(config);
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    storeHashOfCost(backend, kEmail, 8, 64u * 1024 * 1024);
    RawCall first(backend.port(), signInRequest(backend.anonKey()));
    RawCall second(backend.port(), signInRequest(backend.anonKey()));
    // Both sign-ins are with their handler (one hashing, one waiting for its turn) before the
    // third arrives; a connection whose request has not arrived yet could still be evicted.
    ASSERT_TRUE(waitUntil([&] { return backend.handlingCount() == 2; }, 10000));
    RawCall turnedAway(backend.port(), signInRequest(backend.anonKey()));
    waitUntil([&] { return turnedAway.done(); }, 10000);
    EXPECT_EQ(turnedAway.status(), 503);
    EXPECT_TRUE(turnedAway.head().contains("Retry-After: ")) << turnedAway.head().constData();
    waitUntil([&] { return first.done() && second.done(); }, 30000);
    EXPECT_EQ(first.status(), 200);
    EXPECT_EQ(second.status(), 200);
}

// Sign-ins whose clients have gone are dropped before their password is checked: wrong
// passwords abandoned in the queue count as no failure, and a fresh sign-in does not wait
// behind them.
TEST(LocalBackendLoad, AbandonedSignInsAreDroppedBeforeTheirPasswordIsChecked)
{
    fendral::test::coreApp();
    localbackend::LocalBackendConfig config;
    config.maxRunningPasswordChecks = 1;
    const std::int64_t frozenNow = QDateTime::currentSecsSinceEpoch();
    config.nowSeconds = [frozenNow]() { return frozenNow; };
    ThreadedBackend backend(config);
    ASSERT_TRUE(backend.ready()) << backend.error().toStdString();
    // A costlier hash than the other tests use, so that the abandoned sign-ins are still
    // waiting in the queue when their clients leave.
    storeHashOfCost(backend, kEmail, 4, 64u * 1024 * 1024);
    const QByteArray guess = signInRequest(backend.anonKey(), kEmail, QStringLiteral("guess"));
    constexpr int kAbandoned = 30;
    {
        std::vector<std::unique_ptr<QTcpSocket>> abandoned;
        for (int i = 0; i < kAbandoned; ++i) {
            abandoned.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket* socket = abandoned.back().get();
            QObject::connect(socket, &QTcpSocket::connected, [socket, guess] { socket->write(guess); });
            socket->connectToHost(QHostAddress::LocalHost, backend.port());
        }
        waitUntil([] { return false; }, 300);
        for (const auto& socket : abandoned) {
            socket->abort();
        }
    }
    waitUntil([] { return false; }, 200);
    QElapsedTimer clock;
    clock.start();
    RawCall fresh(backend.port(), signInRequest(backend.anonKey()));
    waitUntil([&] { return fresh.done(); }, 60000);
    std::printf("%d sign-ins abandoned after 300 ms (1 check at once): a fresh sign-in took %lld ms\n", kAbandoned,
                static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(fresh.status(), 200) << "at most the check running when they left may count as a failure";
    EXPECT_LT(clock.elapsed(), 10000) << "the fresh sign-in waited behind abandoned ones";
}
