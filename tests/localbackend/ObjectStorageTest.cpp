/*
 * Runs a local backend and drives its object storage over HTTP, checking who may write, read, sign
 * and list mesh files and the table rows that describe them. Each test starts with a fresh
 * backend, three signed-in users and a clock the tests can move. Requests normally go through the
 * harness; where exact bytes, cuts or connection reuse matter, the tests write to a raw socket
 * instead. Several tests then look at the data folder on disk, because a correct status alone does
 * not show what was stored or left behind.
 */
#include "localbackend/ObjectStorage.h"

#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>

#include <atomic>
#include <memory>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using fendral::test::arrayOf;
using fendral::test::HttpAnswer;
using fendral::test::json;
using fendral::test::kRepresentation;
using fendral::test::LocalBackendHarness;

const QString kObjectStoragePassword = QStringLiteral("correct horse battery");
// The default headers of upload(), so a plain call replaces an existing object. A test of the
// refusal to overwrite has to pass an empty list instead.
const QList<QPair<QByteArray, QByteArray>> kUpsert = {{"x-upsert", "true"}};
// Asks for two things at once: a row that conflicts is merged into the existing one, and the
// resulting row comes back in the answer, where the tests read its id and columns.
const QList<QPair<QByteArray, QByteArray>> kMerge = {{"Prefer", "resolution=merge-duplicates,return=representation"}};

// The backend's time in seconds, read through the clock option. It outlives the fixture, so a test
// that moves it must move it back, or the tests after it in the same process start at a shifted
// time.
std::atomic<std::int64_t> gStorageClock{1'900'000'000};

// Users of two clinics: north and a colleague of north's clinic, and south elsewhere.
class ObjectStorageTest : public ::testing::Test {
protected:
    // The order matters: the application object comes first, the backend must be running before
    // users are added, and an account must exist before it can sign in. A failed start ends the
    // setup, and GoogleTest then skips the test body.
    void SetUp() override
    {
        fendral::test::coreApp();
        LocalBackendHarness::Options options;
        options.clock = []() { return gStorageClock.load(); };
        // That is 864,000 seconds, far beyond the 61 seconds by which a test moves the clock, so
        // sign-ins do not run out along with a signed URL.
        options.tokenLifetimeSeconds = 10 * 24 * 3600;
        backend_ = std::make_unique<LocalBackendHarness>(options);
        ASSERT_TRUE(backend_->start());
        // The last argument decides the clinic: north and colleague share one name, south has
        // another. The returned id also serves as the name of the user's own folder in the bucket.
        northId_ = backend_->addUser(QStringLiteral("north@klinik.test"), kObjectStoragePassword,
                                     QStringLiteral("Kuzey Klinik"));
        colleagueId_ = backend_->addUser(QStringLiteral("colleague@klinik.test"), kObjectStoragePassword,
                                         QStringLiteral("Kuzey Klinik"));
        southId_ = backend_->addUser(QStringLiteral("south@klinik.test"), kObjectStoragePassword,
                                     QStringLiteral("Guney Klinik"));
        north_ = signIn(QStringLiteral("north@klinik.test"));
        colleague_ = signIn(QStringLiteral("colleague@klinik.test"));
        south_ = signIn(QStringLiteral("south@klinik.test"));
    }

    // Returns the access token. A check that ends the function cannot be used where a value is
    // returned, so a failed sign-in is recorded and the caller goes on with an empty token.
    QString signIn(const QString& email)
    {
        const HttpAnswer answer = backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                                 json({{"email", email}, {"password", kObjectStoragePassword}}));
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json().value(QStringLiteral("access_token")).toString();
    }

    // The name is appended to the URL as it stands, so the caller supplies the owner's folder as
    // its first segment and any percent-encoding it needs.
    HttpAnswer upload(const QString& token, const QString& name, const QByteArray& bytes,
                      const QList<QPair<QByteArray, QByteArray>>& headers = kUpsert)
    {
        return backend_->send("POST", QStringLiteral("/storage/v1/object/mesh-uploads/") + name, bytes, token, nullptr,
                              headers);
    }

    HttpAnswer download(const QString& token, const QString& name)
    {
        return backend_->send("GET", QStringLiteral("/storage/v1/object/authenticated/mesh-uploads/") + name, {},
                              token);
    }

    // Returns a path relative to /storage/v1, which the caller must put in front before fetching
    // it. The status is not checked here: a refusal carries no signedURL, so it comes back as an
    // empty string, and the tests use that as the sign of a refusal.
    QString signedUrl(const QString& token, const QString& name, int seconds = 60)
    {
        const HttpAnswer answer = backend_->send("POST", QStringLiteral("/storage/v1/object/sign/mesh-uploads/") + name,
                                                 json({{"expiresIn", seconds}}), token);
        return answer.json().value(QStringLiteral("signedURL")).toString();
    }

    // A request sent byte for byte as written (no client-side path clean-up); the status.
    int rawStatus(const QByteArray& method, const QByteArray& target, const QString& token,
                  const QByteArray& body = "x")
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), QUrl(backend_->baseUrl()).port());
        // Zero stands for no connection or no readable status line. It is in none of the status
        // sets the callers accept, so a transport failure cannot pass for a refusal.
        if (!fendral::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 30000)) {
            return 0;
        }
        // The length is taken from the body, so the server knows where the request ends, and
        // Connection: close asks it to hang up after its answer.
        socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend_->anonKey().toUtf8() +
                     "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\nx-upsert: true\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QByteArray answer;
        // The answer may arrive in several pieces, so they are collected until the blank line
        // after the headers is in or the server has disconnected. The body is not waited for, as
        // the status line is all that is needed.
        fendral::test::waitUntil(
            [&] {
                answer += socket.readAll();
                return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000);
        // For example, "HTTP/1.1 404 Not Found" splits at its spaces and the second part gives
        // 404. An empty answer has a single part and gives 0.
        const QList<QByteArray> statusLine = answer.left(answer.indexOf('\r')).split(' ');
        return statusLine.size() > 1 ? statusLine.at(1).toInt() : 0;
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    // The names ending in Id hold user ids, used as folder names and as user_id values; the others
    // hold access tokens. Mixing them up compiles, since both are strings.
    QString northId_, colleagueId_, southId_, north_, colleague_, south_;
};

// Follows one object through its life. Reading is shared within a clinic, while writing stays with
// the user whose id is the first folder of the name.
TEST_F(ObjectStorageTest, ObjectsAreWrittenByTheirOwnerAndReadWithinTheClinicOnly)
{
    const QString name = northId_ + QStringLiteral("/local_0123/head.ply");
    const HttpAnswer stored = upload(north_, name, "ply bytes");
    ASSERT_EQ(stored.status, 200) << stored.body.constData();
    EXPECT_EQ(stored.json().value("Key").toString(), QStringLiteral("mesh-uploads/") + name);

    EXPECT_EQ(download(north_, name).body, QByteArray("ply bytes"));
    EXPECT_EQ(download(colleague_, name).body, QByteArray("ply bytes"));
    // A user of another clinic gets the same 404 as for a missing object, so the answer does not
    // reveal that the object exists. A write into the folder is answered with 403 instead.
    const HttpAnswer foreign = download(south_, name);
    EXPECT_EQ(foreign.status, 404);
    EXPECT_FALSE(foreign.body.contains("ply bytes"));

    // Nobody writes into another user's folder, colleague or not.
    EXPECT_EQ(upload(colleague_, name, "overwritten").status, 403);
    EXPECT_EQ(upload(south_, name, "overwritten").status, 403);
    // Without x-upsert an existing object stays; with it the object is replaced.
    EXPECT_EQ(upload(north_, name, "second", {}).status, 409);
    // Reading the object back shows that the refused upload left the stored bytes alone, which the
    // 409 by itself would not prove.
    EXPECT_EQ(download(north_, name).body, QByteArray("ply bytes"));
    EXPECT_EQ(upload(north_, name, "second").status, 200);
    EXPECT_EQ(download(north_, name).body, QByteArray("second"));

    // The anonymous key is no user.
    const QString anon = backend_->anonKey();
    // The key is sent here as the bearer token. It identifies the project but no person, hence 401
    // rather than the 404 a signed-in stranger gets.
    EXPECT_EQ(download(anon, name).status, 401);
    EXPECT_EQ(download(north_, northId_ + QStringLiteral("/missing.ply")).status, 404);
}

// A signed URL carries its own permission in the token query, so it is fetched without a sign-in.
// The token is bound to one object, to its signature and to a lifetime counted on the test clock.
TEST_F(ObjectStorageTest, SignedUrlsOpenOneObjectUntilTheyExpire)
{
    const QString first = northId_ + QStringLiteral("/a.ply");
    const QString second = northId_ + QStringLiteral("/b.ply");
    ASSERT_EQ(upload(north_, first, "first").status, 200);
    ASSERT_EQ(upload(north_, second, "second").status, 200);

    const QString url = signedUrl(north_, first, 60);
    ASSERT_TRUE(url.startsWith(QStringLiteral("/object/sign/mesh-uploads/"))) << url.toStdString();
    const QString noKey;
    const HttpAnswer fetched = backend_->send("GET", QStringLiteral("/storage/v1") + url, {}, {}, &noKey);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, QByteArray("first"));

    // The token of one object does not open another.
    const QString token = url.mid(url.indexOf(QStringLiteral("?token=")));
    const HttpAnswer swapped =
        backend_->send("GET", QStringLiteral("/storage/v1/object/sign/mesh-uploads/") + second + token, {}, {}, &noKey);
    EXPECT_EQ(swapped.status, 400);
    EXPECT_FALSE(swapped.body.contains("second"));

    // A changed token fails its signature.
    QString tampered = url;
    // Writes A, or B where an A already stands, so the character is certain to change. Writing a
    // fixed letter would now and then leave the token intact and the test would fail by chance.
    tampered[tampered.size() - 2] =
        tampered.at(tampered.size() - 2) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/storage/v1") + tampered, {}, {}, &noKey).status, 400);
    // Leaving the token out altogether is answered like a bad one, with 400.
    EXPECT_EQ(
        backend_->send("GET", QStringLiteral("/storage/v1/object/sign/mesh-uploads/") + first, {}, {}, &noKey).status,
        400);

    // Expired one second after its lifetime.
    gStorageClock += 61;
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/storage/v1") + url, {}, {}, &noKey).status, 400);
    // The clock goes back before the next checks, so the URLs signed below and the tests that
    // follow see the original time.
    gStorageClock -= 61;

    // Another clinic cannot sign, nor sign what does not exist; bad lifetimes are refused.
    EXPECT_TRUE(signedUrl(south_, first).isEmpty());
    EXPECT_TRUE(signedUrl(north_, northId_ + QStringLiteral("/none.ply")).isEmpty());
    EXPECT_TRUE(signedUrl(north_, first, 0).isEmpty());
    // The counterpart to the refusals above: a colleague may read the object and therefore may
    // sign it too.
    EXPECT_FALSE(signedUrl(colleague_, first).isEmpty());
}

// Sends names that try to climb out of the owner's folder, plain and percent-encoded, through both
// the upload and the signed read. They go over the raw socket because an HTTP client may tidy up
// dot segments before sending, and the server would then not see them.
TEST_F(ObjectStorageTest, ObjectNamesCannotLeaveTheStorageFolder)
{
    const QByteArray own = northId_.toUtf8();
    struct Case {
        const char* what;
        QByteArray target;
    };
    // The encoded forms matter because a check made before decoding sees harmless text:
    // "..%2F..%2F" holds no slash until it is decoded to "../../".
    const Case cases[] = {
        {"dot-dot segment", "/storage/v1/object/mesh-uploads/" + own + "/../../../escaped.ply"},
        {"encoded dot-dot", "/storage/v1/object/mesh-uploads/" + own + "/%2e%2e/%2E%2E/%2e%2e/escaped.ply"},
        {"encoded slash", "/storage/v1/object/mesh-uploads/" + own + "/..%2F..%2F..%2Fescaped.ply"},
        {"encoded backslash", "/storage/v1/object/mesh-uploads/" + own + "/..%5C..%5Cescaped.ply"},
        {"absolute path", "/storage/v1/object/mesh-uploads//tmp/escaped.ply"},
        {"absolute after owner", "/storage/v1/object/mesh-uploads/" + own + "//tmp/escaped.ply"},
        {"unknown bucket", "/storage/v1/object/..%2Fescaped/" + own + "/escaped.ply"},
        {"control character", "/storage/v1/object/mesh-uploads/" + own + "/bad%0Aname.ply"},
        {"bucket only", "/storage/v1/object/mesh-uploads/escaped.ply"},
    };
    for (const Case& c : cases) {
        const int status = rawStatus("POST", c.target, north_);
        // Several refusals are accepted because a name can fail at different points: as a
        // malformed name, as a folder that is not the caller's, or as an unknown place. What
        // counts is that no case succeeds.
        EXPECT_TRUE(status == 400 || status == 403 || status == 404) << c.what << ": " << status;
        // The replacement works in place, so it is made on a copy and the case keeps its upload
        // target. The token is a dummy; a signed read has no owner rule to fail, so 403 is not
        // among the accepted answers.
        const QByteArray signTarget = QByteArray(c.target).replace("/object/", "/object/sign/");
        const int signStatus = rawStatus("GET", signTarget + "?token=x.y", north_, {});
        EXPECT_TRUE(signStatus == 400 || signStatus == 404) << c.what << " (signed): " << signStatus;
    }
    // Nothing was written anywhere in the data folder but the storage folder's own objects.
    QDirIterator files(backend_->dataDir(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(path.contains(QLatin1String("escaped"))) << path.toStdString();
    }
    // The absolute targets aim at /tmp, which the walk through the data folder need not cover, so
    // that place is checked by itself.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/escaped.ply")));

    // The same rule without a server: after decoding, a segment may not be a dot-dot, contain a
    // slash or contain a zero byte. No value is returned for such a name.
    EXPECT_FALSE(ObjectStorage::objectSegments(QStringLiteral("mesh-uploads/u/%2e%2e")).has_value());
    EXPECT_FALSE(ObjectStorage::objectSegments(QStringLiteral("mesh-uploads/u/a%2Fb.ply")).has_value());
    EXPECT_FALSE(ObjectStorage::objectSegments(QStringLiteral("mesh-uploads/u/a%00b.ply")).has_value());
    // Ordinary encoded names must still work. The segments come back decoded, so %20 becomes a
    // space and the two UTF-8 bytes %C5%9F become one letter, ş.
    const auto fine = ObjectStorage::objectSegments(QStringLiteral("mesh-uploads/u/p%20q/ba%C5%9F.ply"));
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->last(), QStringLiteral("baş.ply"));
}

// A process killed mid-upload leaves the upload's temporary file beside its object: it is
// never served (nor written) under its own name, and the next start removes every such file
// while the finished objects stay.
TEST_F(ObjectStorageTest, FilesOfUploadsCutOffAreNeverServedAndGoneAfterARestart)
{
    // This finished upload also creates the p1 folder on disk, which the planted leftover below
    // needs in order to be opened.
    const QString name = northId_ + QStringLiteral("/p1/head.stl");
    ASSERT_EQ(upload(north_, name, "finished scan").status, 200);
    const QDir folder(QDir(backend_->dataDir()).filePath(QStringLiteral("storage/mesh-uploads/") + northId_));
    // Both names have the shape of a temporary file: a dot, the object's name, ".part-" and six
    // characters. One lies in a subfolder and one directly in the owner's folder, so the clean-up
    // has to search at every depth.
    const QStringList leftovers = {folder.filePath(QStringLiteral("p1/.head.stl.part-a1B2c3")),
                                   folder.filePath(QStringLiteral(".other.stl.part-Zz9yX8"))};
    for (const QString& leftover : leftovers) {
        QFile file(leftover);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half a scan");
    }
    const QString unfinished = northId_ + QStringLiteral("/p1/.head.stl.part-a1B2c3");
    // The file exists and belongs to the caller, yet the answer is 400 and not 404: the name
    // itself is refused, for reading, signing and writing alike.
    EXPECT_EQ(download(north_, unfinished).status, 400);
    EXPECT_TRUE(signedUrl(north_, unfinished).isEmpty());
    EXPECT_EQ(upload(north_, unfinished, "overwritten").status, 400);
    // Guards against a clean-up that is too greedy: a name that merely resembles a temporary file
    // has to survive the restart.
    const QString keptName = folder.filePath(QStringLiteral("p1/.notes.part-kept")); // not an upload's
    QFile kept(keptName);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    // The same harness is stopped and started, so the second start finds the data folder of the
    // first, leftovers included.
    backend_->stop();
    ASSERT_TRUE(backend_->start());
    for (const QString& leftover : leftovers) {
        EXPECT_FALSE(QFile::exists(leftover)) << leftover.toStdString();
    }
    EXPECT_TRUE(QFile::exists(keptName));
    // A new token is taken, so the last check does not depend on the earlier sign-in surviving the
    // restart.
    north_ = signIn(QStringLiteral("north@klinik.test"));
    EXPECT_EQ(download(north_, name).body, "finished scan");
}

// The body limit depends on the route. The same 2,097,152 bytes are stored as a mesh but refused
// with 413 as a table row.
TEST_F(ObjectStorageTest, MeshObjectsMayBeLargerThanOtherBodies)
{
    const QByteArray twoMegabytes(2 * 1024 * 1024, 'm');
    const QString name = northId_ + QStringLiteral("/large.stl");
    EXPECT_EQ(upload(north_, name, twoMegabytes).status, 200);
    EXPECT_EQ(download(north_, name).body.size(), twoMegabytes.size());
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/patients"), twoMegabytes, north_).status, 413);
}

// Uploads are read into their file as they arrive. Headers cut anywhere, bodies sent in
// pieces, two uploads one after the other on one kept-alive connection followed by a read on
// it, and a chunked upload: each is stored byte for byte.
TEST_F(ObjectStorageTest, UploadsSentInPiecesOnOneConnectionAreStoredWhole)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), QUrl(backend_->baseUrl()).port());
    ASSERT_TRUE(fendral::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // Without a Connection: close header, HTTP/1.1 keeps the connection open, which the requests
    // below rely on.
    const QByteArray auth = "Host: 127.0.0.1\r\napikey: " + backend_->anonKey().toUtf8() +
                            "\r\nAuthorization: Bearer " + north_.toUtf8() + "\r\n";
    // Sends one request and returns its whole answer. The cuts are offsets from the start of the
    // request, in rising order; an empty list sends it in one piece. If time runs out, whatever
    // has arrived is returned and the caller's checks fail on it.
    const auto answerOf = [&socket](const QByteArray& request, const QList<int>& cuts) {
        int from = 0;
        for (const int cut : cuts) {
            socket.write(request.mid(from, cut - from));
            socket.flush();
            // The condition is never true, so this is a plain pause. It gives the server time to
            // read one piece before the next is written; without it the pieces could arrive joined
            // together.
            fendral::test::waitUntil([] { return false; }, 60);
            from = cut;
        }
        socket.write(request.mid(from));
        QByteArray answer;
        fendral::test::waitUntil(
            [&] {
                answer += socket.readAll();
                // Waits for the body too, since bytes left unread would be taken for the start of
                // the next answer on this connection. With the blank line at offset 100 and a
                // length of 50, the answer is complete at 100 + 4 + 50 = 154 bytes. The 16 is the
                // length of "Content-Length: ".
                const qsizetype end = answer.indexOf("\r\n\r\n");
                const qsizetype length = answer.indexOf("Content-Length: ");
                return end > 0 && length > 0 &&
                       answer.size() >=
                           end + 4 + answer.mid(length + 16, answer.indexOf('\r', length) - length - 16).toInt();
            },
            20000);
        return answer;
    };
    // The odd 17 bytes make the size 3,145,745, so the last read of the file is not a full round
    // block.
    const QByteArray first = fendral::test::patternedBytes(3 * 1024 * 1024 + 17, 1);
    const QByteArray second = fendral::test::patternedBytes(40 * 1024, 2);
    const QByteArray firstRequest = "POST /storage/v1/object/mesh-uploads/" + northId_.toUtf8() +
                                    "/first.stl HTTP/1.1\r\n" + auth +
                                    "Content-Length: " + QByteArray::number(first.size()) + "\r\n\r\n" + first;
    const int headEnd = int(firstRequest.indexOf("\r\n\r\n"));
    // The cuts fall inside the request line, in the middle of the headers, between the two line
    // ends of the blank line, one byte into the body (which starts at headEnd + 4), and 299,996
    // bytes into it.
    const QByteArray firstAnswer = answerOf(firstRequest, {9, headEnd / 2, headEnd + 2, headEnd + 5, headEnd + 300000});
    EXPECT_TRUE(firstAnswer.startsWith("HTTP/1.1 200")) << firstAnswer.left(200).constData();
    EXPECT_FALSE(firstAnswer.contains("Connection: close"));
    const QByteArray secondAnswer =
        answerOf("PUT /storage/v1/object/mesh-uploads/" + northId_.toUtf8() + "/second.stl HTTP/1.1\r\n" + auth +
                     "Content-Length: " + QByteArray::number(second.size()) + "\r\n\r\n" + second,
                 {});
    EXPECT_TRUE(secondAnswer.startsWith("HTTP/1.1 200")) << secondAnswer.left(200).constData();
    // A read right after two uploads shows that the server consumed each body exactly. One byte
    // too few or too many would garble this request line.
    const QByteArray read = answerOf("GET /storage/v1/object/authenticated/mesh-uploads/" + northId_.toUtf8() +
                                         "/second.stl HTTP/1.1\r\n" + auth + "\r\n",
                                     {});
    EXPECT_TRUE(read.startsWith("HTTP/1.1 200")) << read.left(200).constData();
    EXPECT_TRUE(read.endsWith(second)) << "the read after two uploads on one connection";

    const QByteArray chunks = fendral::test::patternedBytes(70 * 1024, 3);
    // Chunk sizes are written in hexadecimal: 51,200 bytes as c800 and 20,480 as 5000. The chunk
    // of size 0 ends the body, as no total length is announced.
    const QByteArray chunkedAnswer = answerOf(
        "POST /storage/v1/object/mesh-uploads/" + northId_.toUtf8() + "/chunked.stl HTTP/1.1\r\n" + auth +
            "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(50 * 1024, 16) + "\r\n" + chunks.left(50 * 1024) +
            "\r\n" + QByteArray::number(20 * 1024, 16) + "\r\n" + chunks.mid(50 * 1024) + "\r\n0\r\n\r\n",
        {});
    EXPECT_TRUE(chunkedAnswer.startsWith("HTTP/1.1 200")) << chunkedAnswer.left(200).constData();

    EXPECT_EQ(download(north_, northId_ + QStringLiteral("/first.stl")).body, first);
    EXPECT_EQ(download(north_, northId_ + QStringLiteral("/second.stl")).body, second);
    EXPECT_EQ(download(north_, northId_ + QStringLiteral("/chunked.stl")).body, chunks);
    // A client that asks to continue is told to; one that gives up halfway leaves nothing.
    socket.write("POST /storage/v1/object/mesh-uploads/" + northId_.toUtf8() + "/asked.stl HTTP/1.1\r\n" + auth +
                 "Expect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    QByteArray asking;
    fendral::test::waitUntil(
        [&] {
            asking += socket.readAll();
            return asking.endsWith("\r\n\r\n");
        },
        10000);
    // The comparison is exact, so a final answer sent along before the three body bytes were
    // received would fail here.
    EXPECT_EQ(asking, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    const QByteArray continued = answerOf("abc", {});
    EXPECT_TRUE(continued.startsWith("HTTP/1.1 200")) << "the upload after 100 Continue: " << continued.constData();
    // Announces 1,000,000 bytes but sends 400,000. The pause lets them reach the server so that
    // the upload is really under way; the one after the abort gives the server time to notice and
    // tidy up.
    socket.write("POST /storage/v1/object/mesh-uploads/" + northId_.toUtf8() + "/halfway.stl HTTP/1.1\r\n" + auth +
                 "Content-Length: 1000000\r\n\r\n" + QByteArray(400000, 'h'));
    socket.flush();
    fendral::test::waitUntil([] { return false; }, 200);
    socket.abort();
    fendral::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(download(north_, northId_ + QStringLiteral("/halfway.stl")).status, 404);
    EXPECT_EQ(download(north_, northId_ + QStringLiteral("/asked.stl")).body, QByteArray("abc"));

    // Nothing but the objects is left in the owner's folder.
    const QDir folder(backend_->dataDir() + QStringLiteral("/storage/mesh-uploads/") + northId_);
    // The four are first, second, chunked and asked. Hidden files are listed as well, because the
    // temporary file of an upload starts with a dot and would otherwise be missed.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 4)
        << folder.entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// Covers the table rows that describe uploads. The storage path is the merge key, so uploading the
// same file again updates its row instead of adding one.
TEST_F(ObjectStorageTest, MeshRowsMergeByPathAndStayWithTheirOwner)
{
    const HttpAnswer patient = backend_->send("POST", QStringLiteral("/rest/v1/patients"), json({{"name", "Nora"}}),
                                              north_, nullptr, kRepresentation);
    ASSERT_EQ(patient.status, 201) << patient.body.constData();
    const QString patientId = arrayOf(patient).at(0).toObject().value("id").toString();
    const QString path = northId_ + QStringLiteral("/local_ab/head.ply");
    QJsonObject row{{"user_id", northId_},       {"file_name", "head.ply"}, {"file_hash", "aa"},
                    {"file_size", 12},           {"storage_path", path},    {"cloud_url", "u"},
                    {"scan_type", QJsonValue()}, {"patient_id", patientId}};
    const QString upsertPath = QStringLiteral("/rest/v1/mesh_uploads?on_conflict=storage_path");
    const HttpAnswer first = backend_->send("POST", upsertPath, json(row), north_, nullptr, kMerge);
    ASSERT_EQ(first.status, 201) << first.body.constData();
    const QString id = arrayOf(first).at(0).toObject().value("id").toString();
    row.insert("file_hash", "bb");
    const HttpAnswer again = backend_->send("POST", upsertPath, json(row), north_, nullptr, kMerge);
    ASSERT_EQ(again.status, 201) << again.body.constData();
    // An unchanged id together with the new hash shows an update in place; the count of one below
    // rules out a second row.
    EXPECT_EQ(arrayOf(again).at(0).toObject().value("id").toString(), id);
    EXPECT_EQ(arrayOf(again).at(0).toObject().value("file_hash").toString(), QStringLiteral("bb"));
    EXPECT_EQ(arrayOf(backend_->send("GET", QStringLiteral("/rest/v1/mesh_uploads?select=id"), {}, north_)).size(), 1);

    // A row points only into its owner's folder, and is owned by the caller.
    QJsonObject foreignPath = row;
    foreignPath.insert("storage_path", southId_ + QStringLiteral("/x.ply"));
    EXPECT_EQ(backend_->send("POST", upsertPath, json(foreignPath), north_, nullptr, kMerge).status, 403);
    // The reverse of the case before: the path lies in the caller's own folder but the row names a
    // colleague as its owner.
    QJsonObject otherOwner = row;
    otherOwner.insert("user_id", colleagueId_);
    otherOwner.insert("storage_path", northId_ + QStringLiteral("/y.ply"));
    EXPECT_EQ(backend_->send("POST", upsertPath, json(otherOwner), north_, nullptr, kMerge).status, 403);
    // Merging is tied to the storage path; naming another column as the conflict key is a bad
    // request.
    EXPECT_EQ(backend_
                  ->send("POST", QStringLiteral("/rest/v1/mesh_uploads?on_conflict=file_name"), json(row), north_,
                         nullptr, kMerge)
                  .status,
              400);

    // The clinic reads it, another clinic does not; only the owner changes it.
    const QString byId = QStringLiteral("/rest/v1/mesh_uploads?id=eq.") + id;
    EXPECT_EQ(arrayOf(backend_->send("GET", byId, {}, colleague_)).size(), 1);
    EXPECT_EQ(arrayOf(backend_->send("GET", byId, {}, south_)).size(), 0);
    const QByteArray newDate = json({{"scan_date", "2025-03-05"}});
    // A change to a row the caller may not edit is not an error: the filter simply matches no
    // rows, and the empty array is what shows it.
    EXPECT_EQ(arrayOf(backend_->send("PATCH", byId, newDate, colleague_, nullptr, kRepresentation)).size(), 0);
    EXPECT_EQ(arrayOf(backend_->send("PATCH", byId, newDate, south_, nullptr, kRepresentation)).size(), 0);
    // A merge onto another owner's row is refused rather than reaching it.
    QJsonObject colleagueMerge = row;
    // With the owner left out, the request no longer contradicts itself about whose row it is, so
    // the refusal has to come from the path, which lies in north's folder.
    colleagueMerge.remove("user_id");
    EXPECT_EQ(backend_->send("POST", upsertPath, json(colleagueMerge), colleague_, nullptr, kMerge).status, 403);
    const HttpAnswer patched = backend_->send("PATCH", byId, newDate, north_, nullptr, kRepresentation);
    ASSERT_EQ(arrayOf(patched).size(), 1);
    EXPECT_EQ(arrayOf(patched).at(0).toObject().value("scan_date").toString(), QStringLiteral("2025-03-05"));
    // The patch sent just the date, so the hash from the earlier merge must still be there.
    EXPECT_EQ(arrayOf(patched).at(0).toObject().value("file_hash").toString(), QStringLiteral("bb"));
}

// A snapshot hangs on a mesh row and follows that mesh's owner. The procedure returns the names of
// the photos and the metrics, so a caller can list them without loading the images.
TEST_F(ObjectStorageTest, SnapshotsBelongToTheOwnersMeshesAndTheProcedureListsTheirPhotos)
{
    const QJsonObject mesh{{"file_name", "head.ply"}, {"storage_path", northId_ + QStringLiteral("/head.ply")}};
    const HttpAnswer meshRow =
        backend_->send("POST", QStringLiteral("/rest/v1/mesh_uploads"), json(mesh), north_, nullptr, kRepresentation);
    ASSERT_EQ(meshRow.status, 201) << meshRow.body.constData();
    const QString meshId = arrayOf(meshRow).at(0).toObject().value("id").toString();

    const QJsonArray slices{QJsonObject{{"nominalMm", 40}, {"ap", 150.5}}};
    const QJsonObject snapshot{{"user_id", northId_},
                               {"mesh_filename", "head.ply"},
                               {"images", QJsonObject{{"front", "AAAA"}, {"left", "BBBB"}}},
                               {"manual_images", QJsonObject{{"extra", "CCCC"}}},
                               {"slice_metrics", slices},
                               {"is_smoothing_applied", true},
                               {"updated_at", "2026-01-01T00:00:00Z"}};
    const HttpAnswer created = backend_->send("POST", QStringLiteral("/rest/v1/cranial_snapshots"), json(snapshot),
                                              north_, nullptr, kRepresentation);
    ASSERT_EQ(created.status, 201) << created.body.constData();
    // Without an id the row takes the owner's newest upload of that file.
    EXPECT_EQ(arrayOf(created).at(0).toObject().value("mesh_upload_id").toString(), meshId);

    // Nobody attaches a snapshot to another user's mesh.
    QJsonObject foreign = snapshot;
    // Tried twice: first with south named as owner of the snapshot, then with no owner given.
    // Leaving the owner out must not open a way to north's mesh.
    foreign.insert("user_id", southId_);
    foreign.insert("mesh_upload_id", meshId);
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/cranial_snapshots"), json(foreign), south_).status, 403);
    foreign.remove("user_id");
    EXPECT_EQ(backend_->send("POST", QStringLiteral("/rest/v1/cranial_snapshots"), json(foreign), south_).status, 403);

    const QString meta = QStringLiteral("/rest/v1/rpc/cranial_snapshot_meta");
    const HttpAnswer mine =
        backend_->send("POST", meta, json({{"p_user_id", northId_}, {"p_mesh_upload_id", meshId}}), north_);
    ASSERT_EQ(mine.status, 200) << mine.body.constData();
    const QJsonObject answer = mine.json();
    QStringList keys;
    for (const QJsonValue& key : answer.value("image_keys").toArray()) {
        keys.append(key.toString());
    }
    // Sorted because the order of the names is not part of what is tested. The list joins both
    // sources: front and left from images, extra from manual_images.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"extra", "front", "left"}));
    EXPECT_TRUE(answer.value("is_smoothing_applied").toBool());
    EXPECT_EQ(answer.value("slice_metrics").toArray(), slices);

    // Without a user id the procedure answers a stranger with empty lists; naming another user's
    // id outright is refused with 403.
    const HttpAnswer theirs = backend_->send("POST", meta, json({{"p_mesh_upload_id", meshId}}), south_);
    EXPECT_TRUE(theirs.json().value("image_keys").toArray().isEmpty());
    EXPECT_TRUE(theirs.json().value("slice_metrics").toArray().isEmpty());
    EXPECT_EQ(
        backend_->send("POST", meta, json({{"p_user_id", northId_}, {"p_mesh_upload_id", meshId}}), south_).status,
        403);

    // Photos travel inside the snapshot: its writes take bodies past the general limit.
    const QByteArray photo(3 * 1024 * 1024, 'A');
    const HttpAnswer large =
        backend_->send("PATCH", QStringLiteral("/rest/v1/cranial_snapshots?mesh_upload_id=eq.") + meshId,
                       json({{"images", QJsonObject{{"front", QString::fromLatin1(photo)}}}, {"updated_at", "x"}}),
                       north_, nullptr, kRepresentation);
    ASSERT_EQ(large.status, 200) << large.body.left(200).constData();
    // The client sent "x" as the time of the update, and the row must not show it: the value sent
    // is not taken over.
    EXPECT_NE(arrayOf(large).at(0).toObject().value("updated_at").toString(), QStringLiteral("x"));
}

} // namespace

// This bucket has no owner folders: reading needs a sign-in but no particular clinic. Its files
// are written straight to disk here, since the API offers no way to put them there.
TEST_F(ObjectStorageTest, TourMediaIsReadByEverySignedInUserAndWrittenByNobodyThroughTheApi)
{
    const QString folder = QDir(backend_->dataDir()).filePath(QStringLiteral("storage/tutorial-media/clips"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The parent step resolves to the bucket's top folder, beside clips, so the test covers a file
    // at the top level and one in a subfolder.
    QFile manifest(QDir(folder).filePath(QStringLiteral("../manifest.json")));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"items": {}})");
    manifest.close();
    QFile clip(QDir(folder).filePath(QStringLiteral("curl.png")));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("clip bytes");
    // Closing flushes the bytes to disk, so the requests below read the complete file.
    clip.close();

    const QString base = QStringLiteral("/storage/v1/object/authenticated/tutorial-media/");
    for (const QString& token : {north_, south_}) {
        const HttpAnswer answer = backend_->send("GET", base + QStringLiteral("clips/curl.png"), {}, token);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, QByteArray("clip bytes"));
    }
    EXPECT_EQ(backend_->send("GET", base + QStringLiteral("manifest.json"), {}, north_).body,
              QByteArray(R"({"items": {}})"));
    EXPECT_EQ(backend_->send("GET", base + QStringLiteral("clips/curl.png")).status, 401) << "signed out";
    EXPECT_EQ(backend_->send("GET", base + QStringLiteral("missing.png"), {}, north_).status, 404);
    // These names are refused with 400, while a well-formed name of a missing file gives 404. The
    // first decodes to ../mesh-uploads/x.ply, which would lead from the shared bucket into the
    // private one.
    for (const char* escape : {"..%2Fmesh-uploads%2Fx.ply", "%2e%2e/%2e%2e/escaped", "clips/..%5Cx"})
        EXPECT_EQ(backend_->send("GET", base + QLatin1String(escape), {}, north_).status, 400) << escape;

    // Sent by a signed-in user and with the upsert header, so neither a missing sign-in nor the
    // existing file explains the refusal.
    const HttpAnswer upload = backend_->send("POST", QStringLiteral("/storage/v1/object/tutorial-media/clips/curl.png"),
                                             "replaced", north_, nullptr, kUpsert);
    EXPECT_EQ(upload.status, 400);
    // The file is opened anew and read from disk, which shows its content independently of what
    // the server would answer.
    QFile again(QDir(folder).filePath(QStringLiteral("curl.png")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("clip bytes"));
}
