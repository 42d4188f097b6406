/*
 * Checks how the local backend takes in client logs over HTTP: rows for the client_logs and
 * user_events tables, and sealed files below storage/client-logs. The first fixture compares the
 * answers with what the database and the disk hold afterwards. The second starts its server inside
 * each test, with that test's limits and a clock moved by hand, so that windows run out without
 * waiting. Its socket helpers send uploads in parts, with a declared size or chunked, so a test
 * can look at the disk or start another upload while one is under way.
 */
#include "localbackend/ClientLogTables.h"

#include "localbackend/LocalBackendConfig.h"
#include "localbackend/LogUploadBudget.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

const QString kClientLogPassword = QStringLiteral("correct horse battery");
const QString kClientLogObjects = QStringLiteral("/storage/v1/object/client-logs/");
// The length 12 is given because the literal contains NUL bytes; without it the array would end at
// the first of them. With the 40 filler bytes this makes 52, the smallest sealed file used here.
const QByteArray kSealedBytes = QByteArray("FNDRLLOG\x01\x01\0\0", 12) + QByteArray(40, 'k');

QByteArray clientLogRows(const QJsonArray& rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Two users, of whom only the first signs in; the second one's id serves to try writing events in
// somebody else's name.
class ClientLogTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        backend_ = std::make_unique<LocalBackendHarness>();
        ASSERT_TRUE(backend_->start());
        userId_ = backend_->addUser(QStringLiteral("doc@klinik.test"), kClientLogPassword, QStringLiteral("Klinik"));
        otherId_ = backend_->addUser(QStringLiteral("other@klinik.test"), kClientLogPassword, QStringLiteral("Diger"));
        const HttpAnswer answer = backend_->send(
            "POST", QStringLiteral("/auth/v1/token?grant_type=password"),
            QJsonDocument(QJsonObject{{"email", "doc@klinik.test"}, {"password", kClientLogPassword}}).toJson());
        ASSERT_EQ(answer.status, 200);
        token_ = answer.json().value(QStringLiteral("access_token")).toString();
    }

    // Rows of a table as "column=value" texts of one column, through a connection of its own.
    QStringList column(const QString& table, const QString& name)
    {
        // Goes past the API to the database, as the API answers 405 to reads of these tables.
        return backend_->queryColumn(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(name, table));
    }

    // Sends no access token: a log upload needs the anonymous key alone.
    HttpAnswer upload(const QString& path, const QByteArray& body)
    {
        return backend_->send("POST", kClientLogObjects + path, body, {}, nullptr,
                              {{"Content-Type", "application/octet-stream"}, {"x-upsert", "false"}});
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    QString userId_, otherId_, token_;
};

} // namespace

TEST_F(ClientLogTablesTest, DiagnosticsRowsAreWriteOnlyForTheAnonymousKey)
{
    // The first row has no data and the second no severity, so a row may leave columns out.
    const QJsonArray rows{
        QJsonObject{{"device_id", "d1"}, {"event_type", "app_launch"}, {"severity", "info"}},
        QJsonObject{{"device_id", "d1"}, {"event_type", "vtk_error"}, {"data", QJsonObject{{"text", "boom"}}}}};
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), clientLogRows(rows)).status, 201);
    EXPECT_EQ(column(QStringLiteral("client_logs"), QStringLiteral("event_type")),
              (QStringList{QStringLiteral("app_launch"), QStringLiteral("vtk_error")}));
    // The nested object is kept in the column as compact JSON text.
    EXPECT_EQ(column(QStringLiteral("client_logs"), QStringLiteral("data")).last(),
              QStringLiteral("{\"text\":\"boom\"}"));

    // Nobody reads them back through the API, and nothing else is accepted.
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/client_logs")).status, 405);
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/client_logs"), {}, token_).status, 405);
    const QString none;
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), clientLogRows(rows), {}, &none).status,
              401);
    struct Refused {
        const char* name;
        QByteArray body;
    };
    QJsonArray tooMany;
    // Runs up to and including the limit, which makes exactly one row too many.
    for (int i = 0; i <= ClientLogTables::kMaxRowsPerRequest; ++i)
        tooMany.append(QJsonObject{{"event_type", "x"}});
    // Each body breaks one rule. The id column exists, as the queries here sort by it, but a
    // client may not set it.
    const Refused refused[] = {
        {"unknown column", clientLogRows({QJsonObject{{"id", "5"}}})},
        {"not text", clientLogRows({QJsonObject{{"severity", 3}}})},
        {"too long", clientLogRows({QJsonObject{{"event_type", QString(601, QLatin1Char('e'))}}})},
        {"too many rows", clientLogRows(tooMany)},
        {"no rows", "[]"},
        {"not json", "{"},
    };
    for (const Refused& item : refused) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), item.body).status, 400);
    }
    // Still the two rows from the start: a refused request stores none of its rows, not even the
    // valid ones of an oversized batch.
    EXPECT_EQ(column(QStringLiteral("client_logs"), QStringLiteral("id")).size(), 2);
}

TEST_F(ClientLogTablesTest, UsageEventsBelongToTheSignedInCallerAndAreStoredOnce)
{
    // client_event_id is what identifies a retry; the events built from this one below get ids of
    // their own so that they do not count as repeats.
    const QJsonObject event{{"user_id", userId_},
                            {"session_id", "s1"},
                            {"event_type", "tool_changed"},
                            {"client_event_id", "e-1"},
                            {"data", QJsonObject{{"tool", "crop"}}}};
    // Unlike client_logs, this table needs a signed-in user; the anonymous key alone gets 401.
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({event})).status, 401);
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({event}), token_).status,
              201);
    // A retry of the same event is stored once.
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({event}), token_).status,
              201);
    // An event that names no user is accepted and stored under the caller's id, as the user_id
    // column shows at the end.
    QJsonObject withoutUser = event;
    withoutUser.remove(QStringLiteral("user_id"));
    withoutUser.insert(QStringLiteral("client_event_id"), QStringLiteral("e-2"));
    EXPECT_EQ(
        backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({withoutUser}), token_).status,
        201);
    // Naming another user is refused with 403; the row is not quietly rewritten to the caller.
    QJsonObject forOther = event;
    forOther.insert(QStringLiteral("user_id"), otherId_);
    forOther.insert(QStringLiteral("client_event_id"), QStringLiteral("e-3"));
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/user_events"), clientLogRows({forOther}), token_).status,
              403);
    // Five requests leave two rows: e-1, sent three times and stored once, and e-2. Nothing is
    // stored for the other user.
    EXPECT_EQ(column(QStringLiteral("user_events"), QStringLiteral("user_id")), (QStringList{userId_, userId_}));
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/user_events"), {}, token_).status, 405);
}

TEST_F(ClientLogTablesTest, SealedFilesAreStoredOnceUnderTheirPathAndNeverOverwritten)
{
    const QString path = QStringLiteral("dev-1/2024-05-01/fendral_events_20240501T090000_0a0b0c0d.enc");
    EXPECT_EQ(upload(path, kSealedBytes).status, 200);
    QFile stored(QDir(backend_->dataDir()).filePath(QStringLiteral("storage/client-logs/") + path));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), kSealedBytes);
    // Closed so that it can be opened afresh below; a QFile that is still open cannot be opened
    // again.
    stored.close();

    // The second body differs from the first, so an overwrite would show when the file is read
    // again.
    const HttpAnswer again = upload(path, kSealedBytes + "other");
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.body.contains("Duplicate"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), kSealedBytes);

    // The info route answers the anonymous key with the size, so a client can find out whether its
    // file arrived without being able to read it.
    const HttpAnswer info = backend_->send("GET", QStringLiteral("/storage/v1/object/info/client-logs/") + path);
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.json().value(QStringLiteral("size")).toInt(), kSealedBytes.size());
    EXPECT_EQ(
        backend_->send("GET", QStringLiteral("/storage/v1/object/info/client-logs/dev-1/2024-05-01/x.enc")).status,
        404);
    // Only a signed-in platform administrator reads the files back.
    EXPECT_EQ(backend_->send("GET", kClientLogObjects + path).status, 401);

    struct Refused {
        const char* name;
        QString path;
        QByteArray body;
        int status;
    };
    // A path has to be device/date/name.enc. %2F is an encoded slash, so the first case turns into
    // ../../x.enc only after decoding. Two dots in a row are refused even inside a name, where
    // they climb nowhere. plain.enc has a proper path and fails by its first bytes. big.enc is 16
    // MiB plus the 52 sealed bytes.
    const Refused refused[] = {
        {"climbs out", QStringLiteral("dev-1/2024-05-01/..%2F..%2Fx.enc"), kSealedBytes, 400},
        {"dot dot", QStringLiteral("dev-1/2024-05-01/a..enc"), kSealedBytes, 400},
        {"no date folder", QStringLiteral("dev-1/fendral.enc"), kSealedBytes, 400},
        {"not a sealed name", QStringLiteral("dev-1/2024-05-01/notes.txt"), kSealedBytes, 400},
        {"device with a space", QStringLiteral("dev%201/2024-05-01/a.enc"), kSealedBytes, 400},
        {"not a sealed file", QStringLiteral("dev-1/2024-05-01/plain.enc"), QByteArray("hello"), 400},
        {"over the cap", QStringLiteral("dev-1/2024-05-01/big.enc"), kSealedBytes + QByteArray(16 << 20, 'b'), 413},
    };
    for (const Refused& item : refused) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(upload(item.path, item.body).status, item.status);
    }
    // Larger than the JSON routes' limit, within the object cap.
    EXPECT_EQ(upload(QStringLiteral("dev-1/2024-05-01/large.enc"), kSealedBytes + QByteArray(3 << 20, 'l')).status,
              200);
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/client_logs"), QByteArray(2 << 20, ' ')).status, 413);
}

namespace {

// Seconds, shared by all tests of the process and never set back: tests add to it and work with
// differences. Atomic, so the server's callback may read it from another thread while a test moves
// it.
std::atomic<std::int64_t> gLogClock{1'900'000'000};

// The anonymous key is public: what anybody may upload with it is bounded per address, in
// total and in how it may arrive. Small limits and a clock of the test's own.
class ClientLogLimitsTest : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, because the limits differ. A second call replaces the
    // server, and the old one is gone before the new one is made.
    void start(const ClientLogLimits& limits, std::int64_t maxObjectBytes = LocalBackendConfig{}.maxObjectBytes)
    {
        fendral::test::coreApp();
        backend_.reset();
        LocalBackendHarness::Options options;
        options.clock = []() { return gLogClock.load(); };
        // The limits are captured by copy, so the callback stays valid after this function has
        // returned, however late it runs.
        options.configure = [limits, maxObjectBytes](LocalBackendConfig& config) {
            config.clientLogs = limits;
            config.maxObjectBytes = maxObjectBytes;
        };
        backend_ = std::make_unique<LocalBackendHarness>(options);
        ASSERT_TRUE(backend_->start());
    }

    HttpAnswer upload(const QString& name, int size)
    {
        return backend_->send("POST", kClientLogObjects + QStringLiteral("dev-1/2024-05-01/") + name, sealed(size), {},
                              nullptr, {{"Content-Type", "application/octet-stream"}});
    }

    // Exactly `size` bytes in all, counting the sealed start; `size` must be at least the 52 bytes
    // of kSealedBytes.
    static QByteArray sealed(int size) { return kSealedBytes + QByteArray(size - kSealedBytes.size(), 's'); }

    // Looks for the final name only, so a part file under another name does not count as stored.
    bool stored(const QString& name) const
    {
        return QFile::exists(
            QDir(backend_->dataDir()).filePath(QStringLiteral("storage/client-logs/dev-1/2024-05-01/") + name));
    }

    // A raw connection that sends an upload's head and as much of its body as asked.
    std::unique_ptr<QTcpSocket> startUpload(const QString& name, std::int64_t declared, const QByteArray& firstBytes,
                                            const QByteArray& extraHeaders = {})
    {
        // A negative `declared` leaves out Content-Length; the caller then passes the
        // Transfer-Encoding line in `extraHeaders`, which has to end in a line break of its own
        // because the blank line follows directly.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(QUrl(backend_->baseUrl()).port()));
        EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 10000));
        socket->write("POST " + kClientLogObjects.toUtf8() + "dev-1/2024-05-01/" + name.toUtf8() +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend_->anonKey().toUtf8() +
                      "\r\nContent-Type: application/octet-stream\r\n" +
                      (declared >= 0 ? "Content-Length: " + QByteArray::number(declared) + "\r\n" : QByteArray()) +
                      extraHeaders + "\r\n" + firstBytes);
        // The write is only queued, and the bytes leave while events are processed, so a test has
        // to wait before it counts on them. The upload stays open for as long as the caller keeps
        // the socket.
        return socket;
    }

    // Sends `body` chunked on a started upload, `pieceBytes` a chunk, pausing `pauseMs` after
    // each, as a client on a slow line would, until the server answers or all is sent; calls
    // `midway` once half of it has gone. The server's answer, or empty when none came.
    static QByteArray sendChunked(QTcpSocket& socket, const QByteArray& body, int pieceBytes, int pauseMs,
                                  const std::function<void()>& midway = {})
    {
        QByteArray answer;
        bool halfway = false;
        // Stops sending as soon as something has come back, since a refusal may arrive long before
        // the body ends.
        for (qsizetype at = 0; at < body.size() && answer.isEmpty(); at += pieceBytes) {
            const QByteArray piece = body.mid(at, pieceBytes);
            // A chunk's size is written in hex without a prefix: a piece of 32768 bytes is
            // announced as 8000.
            socket.write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            waitUntil([&] { return socket.bytesToWrite() == 0; }, 10000);
            // A condition that never holds makes this a pause during which the socket's events are
            // still handled.
            waitUntil([] { return false; }, pauseMs);
            answer += socket.readAll();
            // For a body of 2 MiB in pieces of 32 KiB this first holds at the 32nd piece, when 1
            // MiB has gone out. The flag keeps `midway` from running again for the later pieces.
            if (!halfway && at + pieceBytes >= body.size() / 2 && midway) {
                halfway = true;
                midway();
            }
        }
        // The closing chunk is sent only while there is no answer; after a refusal the body is
        // left unfinished.
        if (answer.isEmpty()) {
            socket.write("0\r\n\r\n");
        }
        waitUntil(
            [&] {
                answer += socket.readAll();
                // An answer counts as complete when its head has ended and the text ends in "}",
                // which fits the JSON objects expected here. Any other answer would wait out the
                // time limit and then be returned as it is.
                return answer.contains("\r\n\r\n") && answer.endsWith("}");
            },
            10000);
        return answer;
    }

    QString logFolder() const
    {
        return QDir(backend_->dataDir()).filePath(QStringLiteral("storage/client-logs/dev-1/2024-05-01"));
    }

    // Collects the answer to an upload with a declared size, whose body the test has written
    // itself. Returns what has come by the time limit, possibly nothing.
    static QByteArray answerOn(QTcpSocket& socket, int timeoutMs = 10000)
    {
        QByteArray answer;
        waitUntil(
            [&] {
                answer += socket.readAll();
                return answer.contains("\r\n\r\n") && answer.endsWith("}");
            },
            timeoutMs);
        return answer;
    }

    // Empty until a test calls start(), which therefore has to come before any other helper.
    std::unique_ptr<LocalBackendHarness> backend_;
};

} // namespace

TEST_F(ClientLogLimitsTest, OneAddressGets429WithRetryAfterPastItsUploadsOrBytesPerWindow)
{
    // Three uploads or 1 MiB in 600 seconds, whichever is reached first.
    ClientLogLimits limits;
    limits.uploadsPerAddress = 3;
    limits.bytesPerAddress = 1024 * 1024;
    limits.windowSeconds = 600;
    start(limits);
    EXPECT_EQ(upload(QStringLiteral("a.enc"), 1000).status, 200);
    gLogClock += 100;
    EXPECT_EQ(upload(QStringLiteral("b.enc"), 1000).status, 200);
    EXPECT_EQ(upload(QStringLiteral("c.enc"), 1000).status, 200);
    const HttpAnswer fourth = upload(QStringLiteral("d.enc"), 1000);
    EXPECT_EQ(fourth.status, 429) << fourth.body.constData();
    // With the first upload at second 0, the fourth comes at second 100. The first one leaves the
    // window at 600, hence 500 seconds to wait.
    EXPECT_EQ(fourth.headers.value("retry-after"), "500") << "the first upload leaves the window in 500 s";
    EXPECT_EQ(fourth.json().value(QStringLiteral("code")).toString(), QStringLiteral("too_many_log_uploads"));
    EXPECT_TRUE(
        fourth.json().value(QStringLiteral("message")).toString().contains(QStringLiteral("try again in 500 s")));
    EXPECT_FALSE(stored(QStringLiteral("d.enc")));
    gLogClock += 500;
    // At second 600 only b and c are left in the window, so d is the third. This also shows that
    // the refused attempt was not counted; with it the window would still be full.
    EXPECT_EQ(upload(QStringLiteral("d.enc"), 1000).status, 200);

    // Bytes: a second large file passes the window's bytes.
    gLogClock += 1000;
    EXPECT_EQ(upload(QStringLiteral("e.enc"), 600 * 1024).status, 200);
    gLogClock += 10;
    // 600 KiB are in the window, and 600 more would make 1200 of the 1024 allowed. The first file
    // came 10 seconds ago, so its bytes are free again in 590.
    const HttpAnswer large = upload(QStringLiteral("f.enc"), 600 * 1024);
    EXPECT_EQ(large.status, 429);
    EXPECT_EQ(large.headers.value("retry-after"), "590");
    // The refused file's bytes are not held against the address: 600 KiB plus 1000 bytes stay
    // below 1 MiB.
    EXPECT_EQ(upload(QStringLiteral("g.enc"), 1000).status, 200) << "a small one still fits";
}

TEST_F(ClientLogLimitsTest, StoredAndArrivingFilesTogetherStayWithinTheQuotaOrGet507)
{
    ClientLogLimits limits;
    limits.quotaBytes = 1024 * 1024;
    start(limits);
    // An upload under way holds its declared size: a second one that would pass the quota
    // with it is refused at once, the first one is stored whole.
    const QByteArray first = sealed(600 * 1024);
    std::unique_ptr<QTcpSocket> slow = startUpload(QStringLiteral("first.enc"), first.size(), first.left(100 * 1024));
    // Gives the server time to read the head and set the declared size aside; without this the
    // second upload could get in first.
    waitUntil([] { return false; }, 300);
    // 600 KiB declared and 600 more pass the quota of 1024, although just 100 KiB of the first
    // file have been sent so far.
    const HttpAnswer second = upload(QStringLiteral("second.enc"), 600 * 1024);
    EXPECT_EQ(second.status, 507) << second.body.constData();
    EXPECT_EQ(second.json().value(QStringLiteral("code")).toString(), QStringLiteral("log_storage_full"));
    EXPECT_FALSE(stored(QStringLiteral("second.enc")));
    slow->write(first.mid(100 * 1024));
    EXPECT_TRUE(answerOn(*slow).startsWith("HTTP/1.1 200")) << "the upload under way completes";
    EXPECT_TRUE(stored(QStringLiteral("first.enc")));

    // 600 + 300 KiB fit into the 1024; another 200 would make 1100.
    EXPECT_EQ(upload(QStringLiteral("third.enc"), 300 * 1024).status, 200);
    EXPECT_EQ(upload(QStringLiteral("fourth.enc"), 200 * 1024).status, 507);
    // Room an administrator frees counts again once the server looks anew.
    ASSERT_TRUE(QFile::remove(
        QDir(backend_->dataDir()).filePath(QStringLiteral("storage/client-logs/dev-1/2024-05-01/first.enc"))));
    // The file was deleted behind the server's back, so its total is out of date until it measures
    // the folder again. After that, 300 + 200 KiB fit.
    gLogClock += LogUploadBudget::kRemeasureSeconds;
    EXPECT_EQ(upload(QStringLiteral("fourth.enc"), 200 * 1024).status, 200);

    // A server restarted over the stored files counts them from the start.
    backend_->stop();
    // The same harness starts again over the same data folder. It holds 500 KiB, so 600 more are
    // refused although the new server has taken no upload itself.
    ASSERT_TRUE(backend_->start());
    EXPECT_EQ(upload(QStringLiteral("fifth.enc"), 600 * 1024).status, 507);
}

TEST_F(ClientLogLimitsTest, UploadsAreStreamedAndRefusedOnTheirFirstBytes)
{
    start(ClientLogLimits{});
    // Not a sealed file: refused on its first bytes, long before the declared 10 MiB.
    std::unique_ptr<QTcpSocket> plain =
        startUpload(QStringLiteral("plain.enc"), 10 * 1024 * 1024, QByteArray(64 * 1024, 'p'));
    // No more than 64 KiB are ever sent, so getting an answer at all shows that the server did not
    // wait for the declared size.
    EXPECT_TRUE(answerOn(*plain).startsWith("HTTP/1.1 400"));
    EXPECT_FALSE(stored(QStringLiteral("plain.enc")));
    // A chunked one of the wrong kind likewise.
    std::unique_ptr<QTcpSocket> chunked =
        startUpload(QStringLiteral("chunked.enc"), -1, {}, "Transfer-Encoding: chunked\r\n");
    // Up to four chunks of 64 KiB; sendChunked stops by itself once the refusal is there.
    const QByteArray answer = sendChunked(*chunked, QByteArray(256 * 1024, 'p'), 64 * 1024, 0);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.constData();
    EXPECT_FALSE(stored(QStringLiteral("chunked.enc")));
    // A partly sent file leaves nothing under its name.
    const QByteArray file = sealed(200 * 1024);
    std::unique_ptr<QTcpSocket> cut = startUpload(QStringLiteral("cut.enc"), file.size(), file.left(50 * 1024));
    // Lets the first 50 KiB reach the server, since abort() throws away whatever is still queued.
    waitUntil([] { return false; }, 200);
    cut->abort();
    // Time for the server to notice that the connection has gone.
    waitUntil([] { return false; }, 200);
    EXPECT_FALSE(stored(QStringLiteral("cut.enc")));
    // The name is free again: a leftover under it would turn this upload into a 409.
    EXPECT_EQ(upload(QStringLiteral("cut.enc"), 1000).status, 200);
}

// A chunked upload declares no size: it goes to disk as it arrives and counts against the
// address's bytes and the quota piece by piece, refused with a body that says why at the
// first piece past either, and past the size cap.
TEST_F(ClientLogLimitsTest, ChunkedUploadsStreamToDiskAndCountAgainstTheLimitsAsTheyArrive)
{
    constexpr int kMiB = 1024 * 1024;
    // The limits are spaced so that each case below meets the intended one first: a cap of 3 MiB
    // per file, 4 MiB per address and 4.5 MiB in total.
    ClientLogLimits limits;
    limits.uploadsPerAddress = 10;
    limits.bytesPerAddress = 4 * kMiB;
    limits.windowSeconds = 600;
    limits.quotaBytes = 4 * kMiB + kMiB / 2;
    start(limits, 3 * kMiB);

    QByteArray file = kSealedBytes;
    // Fills the file up to exactly 2 MiB. The pattern repeats every 251 bytes, which does not
    // divide the 32 KiB piece, so pieces that were swapped or doubled would change the hash.
    for (int i = int(file.size()); i < 2 * kMiB; ++i) {
        file += char(i % 251);
    }
    // 2 MiB at about 2 MiB/s: what has come is on disk while the rest is on its way.
    std::unique_ptr<QTcpSocket> paced =
        startUpload(QStringLiteral("paced.enc"), -1, {}, "Transfer-Encoding: chunked\r\n");
    qint64 onDiskMidway = 0;
    const QByteArray answer = sendChunked(*paced, file, 32 * 1024, 15, [&] {
        waitUntil([] { return false; }, 100);
        // Adds up all files of the folder, hidden ones too, because an upload under way need not
        // lie under its final name yet.
        for (const QFileInfo& part : QDir(logFolder()).entryInfoList(QDir::Files | QDir::Hidden)) {
            onDiskMidway += part.size();
        }
    });
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
    // About 1 MiB has been sent by then; 300 KiB are allowed for bytes still on their way or in
    // buffers.
    EXPECT_GE(onDiskMidway, kMiB - 300 * 1024) << "half of the body was sent; the server held the rest in memory";
    QFile kept(QDir(logFolder()).filePath(QStringLiteral("paced.enc")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Comparing hashes keeps a failure message to a few bytes where the files would print 2 MiB
    // each.
    EXPECT_EQ(QCryptographicHash::hash(kept.readAll(), QCryptographicHash::Sha256),
              QCryptographicHash::hash(file, QCryptographicHash::Sha256));

    struct Case {
        const char* what;
        QString name;
        int bytes;
        std::int64_t clockStep;
        QByteArray status;
        QString code;
    };
    // Both bodies are one byte short of the 3 MiB cap, so the cap cannot be what refuses them. In
    // the second case the address has its 4 MiB back, and the 2.5 MiB left of the quota run out
    // first.
    const Case cases[] = {
        // 2 MiB sent, 4 MiB per address: refused once its pieces reach 2 MiB more.
        {"past the address's bytes", QStringLiteral("address.enc"), 3 * kMiB - 1, 0, "429", "too_many_log_uploads"},
        // A new window; 2 MiB stored of the 4.5 MiB quota.
        {"past the quota", QStringLiteral("quota.enc"), 3 * kMiB - 1, 601, "507", "log_storage_full"},
    };
    for (const Case& c : cases) {
        // 601 seconds put the earlier uploads outside the 600-second window; a step of 0 keeps
        // them inside.
        gLogClock += c.clockStep;
        std::unique_ptr<QTcpSocket> socket = startUpload(c.name, -1, {}, "Transfer-Encoding: chunked\r\n");
        const QByteArray refused = sendChunked(*socket, sealed(c.bytes), 64 * 1024, 0);
        EXPECT_TRUE(refused.startsWith("HTTP/1.1 " + c.status)) << c.what << ": " << refused.constData();
        // The body starts 4 bytes after the position found, behind the two line breaks that end
        // the head.
        const QJsonObject body = QJsonDocument::fromJson(refused.mid(refused.indexOf("\r\n\r\n") + 4)).object();
        EXPECT_EQ(body.value(QStringLiteral("code")).toString(), c.code) << c.what;
        EXPECT_FALSE(body.value(QStringLiteral("message")).toString().isEmpty()) << c.what;
        EXPECT_FALSE(stored(c.name)) << c.what;
        // Hidden files are listed as well, so a part file left behind by the refused upload would
        // show up here.
        EXPECT_EQ(QDir(logFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("paced.enc")})
            << c.what << ": nothing of it is left on disk";
    }
    // The refused uploads' reservations were given back: 1 MiB more fits only beside what is
    // stored (2 MiB of the 4.5), not beside the 2.5 MiB the last refused one had reserved.
    EXPECT_EQ(upload(QStringLiteral("after.enc"), kMiB).status, 200);

    // The size cap, on a fresh server with room to spare.
    limits.quotaBytes = 64 * kMiB;
    limits.bytesPerAddress = 64 * kMiB;
    // Replaces the server with one whose cap is 1 MiB; with 64 MiB for both the quota and the
    // address, the cap is the only size limit this upload can reach.
    start(limits, kMiB);
    std::unique_ptr<QTcpSocket> large =
        startUpload(QStringLiteral("large.enc"), -1, {}, "Transfer-Encoding: chunked\r\n");
    // 1 MiB plus one more piece: the first 16 chunks just fill the cap and the 17th passes it. No
    // size was declared, so the server can only tell by counting what arrives.
    const QByteArray tooLarge = sendChunked(*large, sealed(kMiB + 64 * 1024), 64 * 1024, 0);
    EXPECT_TRUE(tooLarge.startsWith("HTTP/1.1 413")) << tooLarge.constData();
    EXPECT_FALSE(stored(QStringLiteral("large.enc")));
}
