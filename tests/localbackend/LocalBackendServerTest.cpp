/*
 * Drives a running local backend server over loopback and checks its status codes, error bodies,
 * token and session rules, and handling of connections. The base fixture starts a server with one
 * registered user before each test; two derived fixtures change its options through a virtual
 * hook, one to control the clock and lifetimes, the other to shorten timeouts. Tests sign in to
 * get an access and a refresh token, spend or damage them, and look at what later requests get.
 * Ordinary requests go through the harness; raw sockets are used where the split of the bytes,
 * incomplete requests or the closing of the connection matter. Several tests run a table of cases
 * and then sign in once more to show that the server survived them.
 */
#include "localbackend/LocalBackendServer.h"

#include "localbackend/AccessTokens.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

const QString kServerTestPassword = QStringLiteral("correct horse battery");
const QString kTokenPath = QStringLiteral("/auth/v1/token?grant_type=password");
// Same endpoint as the sign-in: the grant_type in the query alone chooses between a password and a
// refresh token.
const QString kRefreshPath = QStringLiteral("/auth/v1/token?grant_type=refresh_token");
// Doubles as the probe for access tokens throughout: 200 means the token and its session are
// accepted, 401 that one of them is not.
const QString kMembershipPath = QStringLiteral("/rest/v1/ops_uyelikler?select=tenant_id,roller,ops_tenants(ad)");
// SetUp passes this to the server as its body limit. It is kept small so that the oversize test
// can exceed it with a few hundred KiB.
constexpr std::int64_t kMaxBody = 64 * 1024;

// Building the body through QJsonDocument escapes any quotes in the values. An empty e-mail still
// yields an "email" field, so it tests an empty value and not a missing one.
QByteArray credentials(const QString& email, const QString& password)
{
    return QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact);
}

QByteArray refreshBody(const QString& token)
{
    return QJsonDocument(QJsonObject{{"refresh_token", token}}).toJson(QJsonDocument::Compact);
}

// Sends raw bytes and returns everything the server answered before closing or going quiet.
QByteArray rawExchange(quint16 port, const QByteArray& request)
{
    // No blocking waitFor call is used on this socket: its state and data move on while waitUntil
    // runs.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A connection that does not come up gives an empty answer, which then fails the caller's
    // check of the status line.
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        return QByteArray();
    }
    socket.write(request);
    QByteArray answer;
    // The first closing brace ends the wait, which suits the short JSON errors. A longer answer
    // may come back cut off, so callers look at its start or at text of the error body. With no
    // brace and no close, the wait gives up after 10 seconds and returns what has arrived.
    waitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("}");
        },
        10000);
    // Takes whatever was buffered after the last poll.
    return answer + socket.readAll();
}

// Reads the claims from the middle of the three dot-separated parts without checking the
// signature. A token that does not decode to a JSON object gives an empty string, not an error.
QString sessionIdOf(const QString& accessToken)
{
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(accessToken.section('.', 1, 1).toLatin1(), QByteArray::Base64UrlEncoding))
        .object()
        .value("session_id")
        .toString();
}

// Connects, sends `request` and collects what the server answers until it closes the
// connection or `quietMs` pass.
struct RawExchange {
    QByteArray answer;
    // Stays false both when the quiet period runs out and when the connection was never made; in
    // the second case the answer is empty too.
    bool closedByServer = false;
};

// Unlike rawExchange, this does not stop at a closing brace, so it can count several answers on
// one connection and tell whether the server hangs up. An empty request sends nothing and so plays
// a client that connects and stays silent.
RawExchange exchangeUntilClosed(quint16 port, const QByteArray& request, int quietMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    RawExchange result;
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        return result;
    }
    socket.write(request);
    // The client does not close the socket itself while waiting, so reaching the unconnected state
    // within quietMs means that the connection was ended from outside this function.
    result.closedByServer = waitUntil(
        [&] {
            result.answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        quietMs);
    result.answer += socket.readAll();
    return result;
}

// GoogleTest builds a new fixture for each test, so each one has its own harness and starts with a
// single user, a member of one clinic with one role. Tests that count rows, hashes or sessions
// rely on that starting point.
class LocalBackendServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        // The virtual call reaches a derived fixture's override because SetUp runs after
        // construction; from the constructor it would have picked the base version. The body limit
        // is set afterwards, so it holds for the derived fixtures as well and replaces a value
        // they might set.
        LocalBackendHarness::Options options = harnessOptions();
        options.maxBodyBytes = kMaxBody;
        backend_ = std::make_unique<LocalBackendHarness>(options);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(backend_->start());
        ayseId_ = backend_->addUser(QStringLiteral("ayse@klinik.test"), kServerTestPassword,
                                    QStringLiteral("Kuzey Klinik"), {QStringLiteral("uzman")});
    }

    // The hook for derived fixtures. It is asked before the server exists, so what it returns can
    // shape the server's configuration from the start.
    virtual LocalBackendHarness::Options harnessOptions() { return {}; }

    // Each call opens a further session for the user; earlier ones stay valid up to the session
    // limit. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value, so after a failed sign-in the returned object simply lacks the tokens.
    QJsonObject signIn(const QString& email = QStringLiteral("ayse@klinik.test"))
    {
        const HttpAnswer answer = backend_->send("POST", kTokenPath, credentials(email, kServerTestPassword));
        EXPECT_EQ(answer.status, 200) << answer.body.constData();
        return answer.json();
    }

    // The server still answers a normal sign-in.
    void expectStillServing()
    {
        // A full sign-in is used because it needs the key check, the user lookup and the password
        // check to work. It also leaves one more session behind.
        const HttpAnswer answer =
            backend_->send("POST", kTokenPath, credentials(QStringLiteral("ayse@klinik.test"), kServerTestPassword));
        EXPECT_EQ(answer.status, 200) << "the server stopped serving";
    }

    // Reads the server's own key from its data folder, so that a test can sign claims of its
    // choice and have them refused for what they say and not for their signature. The file holds
    // base64url text; surrounding whitespace is trimmed before decoding. Call it after the server
    // has started, when the file exists.
    QByteArray signingKey() const
    {
        QFile file(QDir(backend_->dataDir()).filePath(QStringLiteral("jwt-secret")));
        file.open(QIODevice::ReadOnly);
        return QByteArray::fromBase64(file.readAll().trimmed(),
                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    }

    std::unique_ptr<LocalBackendHarness> backend_;
    QString ayseId_;
};

TEST_F(LocalBackendServerTest, BadSignInRequestsGetA4xxJsonErrorAndTheServerKeepsServing)
{
    const QString noKey;
    const QString wrongKey = QStringLiteral("not-the-key");
    struct Case {
        const char* what;
        QByteArray method;
        QString path;
        QByteArray body;
        // A pointer, so that a case can tell "use the harness's usual key" (null) from "use this
        // text as the key". The cases with null get past the key check, as their 400, 404 and 405
        // show.
        const QString* apiKey;
        int status;
    };
    // The two key cases carry correct credentials and still expect 401, so the key has to be
    // checked on its own. A wrong password is a 400 like a malformed body. A path that is not
    // known gives 404, while a known path with the wrong method gives 405.
    const Case cases[] = {
        {"malformed JSON", "POST", kTokenPath, "{\"email\":", nullptr, 400},
        {"array body", "POST", kTokenPath, "[]", nullptr, 400},
        {"missing password", "POST", kTokenPath, "{\"email\":\"ayse@klinik.test\"}", nullptr, 400},
        {"empty e-mail", "POST", kTokenPath, credentials("", kServerTestPassword), nullptr, 400},
        {"password not text", "POST", kTokenPath, "{\"email\":\"ayse@klinik.test\",\"password\":12}", nullptr, 400},
        {"wrong password", "POST", kTokenPath, credentials("ayse@klinik.test", "nope"), nullptr, 400},
        {"unknown grant", "POST", QStringLiteral("/auth/v1/token?grant_type=magic"),
         credentials("ayse@klinik.test", kServerTestPassword), nullptr, 400},
        {"no grant", "POST", QStringLiteral("/auth/v1/token"), credentials("ayse@klinik.test", kServerTestPassword),
         nullptr, 400},
        {"missing refresh token", "POST", kRefreshPath, "{}", nullptr, 400},
        {"unknown refresh token", "POST", kRefreshPath, refreshBody("made-up"), nullptr, 400},
        {"no api key", "POST", kTokenPath, credentials("ayse@klinik.test", kServerTestPassword), &noKey, 401},
        {"wrong api key", "POST", kTokenPath, credentials("ayse@klinik.test", kServerTestPassword), &wrongKey, 401},
        {"unknown endpoint", "GET", QStringLiteral("/rest/v1/no_such_table"), {}, nullptr, 404},
        {"wrong method", "GET", kTokenPath, {}, nullptr, 405},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send(c.method, c.path, c.body, {}, c.apiKey);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
        // Both texts must be filled in on every refusal, whichever of the two fields a client
        // reads.
        EXPECT_FALSE(answer.json().value("error_description").toString().isEmpty()) << c.what;
        EXPECT_FALSE(answer.json().value("message").toString().isEmpty()) << c.what;
    }
    expectStillServing();
}

TEST_F(LocalBackendServerTest, ExpiredForgedOrMalformedTokensAreRefusedOnEveryUserRoute)
{
    const QJsonObject session = signIn();
    const QString accessToken = session.value("access_token").toString();
    // The real session id goes into the hand-made claims, so that a refusal is due to the time or
    // the signature and not to an unknown session.
    const QString sessionId = QJsonDocument::fromJson(QByteArray::fromBase64(accessToken.section('.', 1, 1).toLatin1(),
                                                                             QByteArray::Base64UrlEncoding))
                                  .object()
                                  .value("session_id")
                                  .toString();
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // Issued two hours ago and expired one hour ago. The issue time still lies before the expiry,
    // since claims in the opposite order are refused as malformed instead. The casts to double
    // lose nothing: counts of seconds are far below 2^53.
    const QJsonObject expiredClaims{
        {"sub", ayseId_}, {"session_id", sessionId}, {"iat", double(now - 7200)}, {"exp", double(now - 3600)}};
    const QJsonObject freshClaims{
        {"sub", ayseId_}, {"session_id", sessionId}, {"iat", double(now)}, {"exp", double(now + 3600)}};
    // Keeps the header and the claims and ends with a dot, so the token still has three parts but
    // the third is empty. That counts as malformed, not as a failed signature.
    const QString unsignedToken = accessToken.section('.', 0, 1) + QLatin1Char('.');

    struct Case {
        const char* what;
        QString bearer;
        // Null where only the status matters.
        const char* message;
    };
    // Each token is wrong in one way. The expired one is signed with the server's own key, the
    // forged one has good claims under another 32-byte key, and the tampered one puts new claims
    // between the header and signature of a genuine token. The last two rows use the anonymous key
    // as a bearer and no bearer at all.
    const Case cases[] = {
        {"expired", localbackend::AccessTokens::sign(expiredClaims, signingKey()), "JWT expired"},
        {"forged", localbackend::AccessTokens::sign(freshClaims, QByteArray(32, 'k')),
         "JWT signature verification failed"},
        {"tampered claims",
         accessToken.section('.', 0, 0) + '.' +
             QString::fromLatin1(QJsonDocument(freshClaims)
                                     .toJson(QJsonDocument::Compact)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
             '.' + accessToken.section('.', 2, 2),
         "JWT signature verification failed"},
        {"no signature", unsignedToken, "JWT malformed"},
        {"not a token", QStringLiteral("abc"), "JWT malformed"},
        {"anonymous key", backend_->anonKey(), nullptr},
        {"none", QString(), nullptr},
    };
    for (const Case& c : cases) {
        // Seven tokens on two routes make 14 requests, so a route that skipped the token check
        // would show up here whether it reads or changes something.
        for (const auto& [method, path] : {std::pair<QByteArray, QString>{"GET", kMembershipPath},
                                           std::pair<QByteArray, QString>{"POST", QStringLiteral("/auth/v1/logout")}}) {
            const HttpAnswer answer = backend_->send(method, path, method == "POST" ? "{}" : "", c.bearer);
            EXPECT_EQ(answer.status, 401) << c.what << " " << path.toStdString();
            if (c.message) {
                EXPECT_EQ(answer.json().value("message").toString(), QLatin1String(c.message)) << c.what;
            }
        }
    }
    // Several of the refused tokens named this very session in their logout requests. The genuine
    // token still works, so a refused logout has ended nothing.
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, accessToken).status, 200);
}

TEST_F(LocalBackendServerTest, RefreshTokensAreSingleUseAndReuseEndsTheWholeSession)
{
    const QJsonObject first = signIn();
    const QString firstRefresh = first.value("refresh_token").toString();

    const HttpAnswer rotated = backend_->send("POST", kRefreshPath, refreshBody(firstRefresh));
    // Fatal, because the steps below need the tokens from this answer.
    ASSERT_EQ(rotated.status, 200);
    const QString secondRefresh = rotated.json().value("refresh_token").toString();
    const QString secondAccess = rotated.json().value("access_token").toString();
    EXPECT_NE(secondRefresh, firstRefresh);
    EXPECT_EQ(rotated.json().value("user").toObject().value("id").toString(), ayseId_);
    // Shows that the new access token worked before the replay, so its 401 further down can only
    // come from the replay.
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, secondAccess).status, 200);

    // The first refresh token was spent by the exchange above. Presenting it again is taken as a
    // sign that two parties hold it, and the server cannot tell which one is genuine.
    const HttpAnswer reused = backend_->send("POST", kRefreshPath, refreshBody(firstRefresh));
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json().value("error").toString(), QStringLiteral("invalid_grant"));
    // The stolen-token case: the legitimate holder's newer tokens die with the session.
    EXPECT_EQ(backend_->send("POST", kRefreshPath, refreshBody(secondRefresh)).status, 400);
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, secondAccess).status, 401);
    // Only the session is lost, not the account: the user can sign in again at once.
    expectStillServing();
}

TEST_F(LocalBackendServerTest, SignOutEndsTheSessionOfThatTokenOnly)
{
    // Two sessions of the same user at the same time. Checking both afterwards tells a sign-out of
    // one session from a sign-out of the user.
    const QJsonObject office = signIn();
    const QJsonObject home = signIn();
    const QString officeAccess = office.value("access_token").toString();

    EXPECT_EQ(backend_->send("POST", QStringLiteral("/auth/v1/logout"), "{}", officeAccess).status, 204);
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, officeAccess).status, 401);
    // The refresh token has to die with the session as well, or the signed-out client could fetch
    // itself a new access token.
    EXPECT_EQ(backend_->send("POST", kRefreshPath, refreshBody(office.value("refresh_token").toString())).status, 400);
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, home.value("access_token").toString()).status, 200);
    EXPECT_EQ(backend_->send("POST", kRefreshPath, refreshBody(home.value("refresh_token").toString())).status, 200);
}

TEST_F(LocalBackendServerTest, OversizedRequestsAre413WithoutBeingReadWhole)
{
    // Four times the limit, 256 KiB.
    const QByteArray big(int(kMaxBody) * 4, 'a');
    const quint16 port = QUrl(backend_->baseUrl()).port();
    // Ends after a header line without the closing blank line, so each part below can add its own
    // headers.
    const QByteArray head = "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                            backend_->anonKey().toLatin1() + "\r\nContent-Type: application/json\r\n";

    const HttpAnswer declared = backend_->send("POST", kTokenPath, big);
    EXPECT_EQ(declared.status, 413);
    EXPECT_EQ(declared.json().value("error").toString(), QStringLiteral("request_too_large"));

    // A chunked body declares no total length, so the server has to count as it reads.
    QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 8; ++i) {
        // The size line is hexadecimal, "10000" for 65,536 bytes. One chunk just equals the limit
        // and eight make 512 KiB, so it is the sum that goes over. No zero-length chunk follows,
        // so the body never ends and the 413 has to come before its end.
        chunked += QByteArray::number(int(kMaxBody), 16) + "\r\n" + QByteArray(int(kMaxBody), 'a') + "\r\n";
    }
    const QByteArray chunkedAnswer = rawExchange(port, chunked);
    EXPECT_TRUE(chunkedAnswer.startsWith("HTTP/1.1 413")) << chunkedAnswer.left(80).constData();
    EXPECT_TRUE(chunkedAnswer.contains("\"request_too_large\""));

    // The 400 fillers come to about 30 KB, and the blank line that would end the headers is left
    // out. The server therefore has to refuse them while they are still incomplete.
    QByteArray hugeHeaders = head;
    for (int i = 0; i < 400; ++i) {
        hugeHeaders += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(60, 'x') + "\r\n";
    }
    const QByteArray headerAnswer = rawExchange(port, hugeHeaders);
    EXPECT_TRUE(headerAnswer.startsWith("HTTP/1.1 431")) << headerAnswer.left(80).constData();

    expectStillServing();
}

// The header cap holds however the headers are split: two pieces of 12 KiB each, the
// second arriving after the server has looked at the first.
TEST_F(LocalBackendServerTest, HeadersOverTheCapAre431WhenTheyArriveInPieces)
{
    // Whole lines are added until the piece reaches 12,288 bytes, which happens at 164 lines and
    // 12,354 bytes. It ends on a line break, so two pieces can follow one another and still form
    // valid headers.
    QByteArray piece;
    for (int i = 0; piece.size() < 12 * 1024; ++i) {
        piece += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(60, 'x') + "\r\n";
    }
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, QUrl(backend_->baseUrl()).port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // The blank line is held back, so the server sees an unfinished request and has to wait for
    // more.
    socket.write("GET /rest/v1/ops_tenants HTTP/1.1\r\nHost: 127.0.0.1\r\n" + piece);
    // A condition that is never true turns the wait into a 200 ms pause. Without it the two writes
    // could arrive as one block, and the case of split headers would not be tested.
    waitUntil([] { return false; }, 200);
    // The blank line completes the headers, which now hold both pieces.
    socket.write(piece + "\r\n");
    QByteArray answer;
    waitUntil(
        [&] {
            answer += socket.readAll();
            return answer.contains("}");
        },
        5000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 431")) << answer.left(80).constData();
    expectStillServing();
}

// The HTTP layer keeps at most 100 header lines and drops them all (the key with them) for
// one more: such a request is 431, not a missing key. Headers cut anywhere, before the
// server has decided on them, reach the handler whole, and the connection serves on.
TEST_F(LocalBackendServerTest, OverAHundredHeaderLinesAre431AndHeadersInPiecesArriveWhole)
{
    const quint16 port = QUrl(backend_->baseUrl()).port();
    const QByteArray body = credentials(QStringLiteral("ayse@klinik.test"), kServerTestPassword);
    // Builds a correct sign-in with four headers of its own, so a refusal can only be due to the
    // number of fillers.
    const auto signInWith = [&](int fillerLines) {
        // Host, apikey, Content-Type and Content-Length, then the fillers.
        QByteArray request = "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                             backend_->anonKey().toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n";
        for (int i = 0; i < fillerLines; ++i) {
            request += "X-Filler-" + QByteArray::number(i) + ": x\r\n";
        }
        return request + "\r\n" + body;
    };
    // Either side of the limit: 4 + 96 = 100 lines are served, 4 + 97 = 101 are refused.
    const QByteArray hundred = rawExchange(port, signInWith(96));
    EXPECT_TRUE(hundred.startsWith("HTTP/1.1 200")) << hundred.left(200).constData();
    const QByteArray hundredAndOne = rawExchange(port, signInWith(97));
    EXPECT_TRUE(hundredAndOne.startsWith("HTTP/1.1 431")) << hundredAndOne.left(200).constData();

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray request = signInWith(3);
    // The cuts fall after "POST /", one character into the key's value ("apikey: " is 8 long),
    // before the last line feed of the blank line, and 5 bytes before the end of the body. They
    // must stay in ascending order, because each piece starts where the one before it ended.
    const int cuts[] = {6, int(request.indexOf("apikey")) + 9, int(request.indexOf("\r\n\r\n")) + 3,
                        int(request.size()) - 5};
    // The second round uses the same connection, so it fails if anything of the first request is
    // left over or the server has closed.
    for (int round = 0; round < 2; ++round) {
        int from = 0;
        for (const int cut : cuts) {
            socket.write(request.mid(from, cut - from));
            // Flushing and then pausing for 80 ms keeps the pieces apart, so that the server meets
            // each cut as a separate arrival.
            socket.flush();
            waitUntil([] { return false; }, 80);
            from = cut;
        }
        socket.write(request.mid(from));
        QByteArray answer;
        // The answer ends with the nested "user" object, hence the two braces. It has to be read
        // to its end here, or the rest would be taken for the start of the next round's answer.
        waitUntil(
            [&] {
                answer += socket.readAll();
                return answer.contains("\"user\"") && answer.endsWith("}}");
            },
            10000);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << "round " << round << ": " << answer.left(200).constData();
        EXPECT_TRUE(answer.contains("access_token")) << "round " << round;
    }
}

// An upload's key, token and session are checked on its headers: a refused one is answered
// before the client has sent a byte of its 100 MiB body, which is then never kept.
TEST_F(LocalBackendServerTest, UploadsAreRefusedOnTheirHeadersBeforeAnyBodyIsSent)
{
    const QJsonObject session = signIn();
    // A genuine, unexpired token whose session is ended by the logout below. The token alone looks
    // fine, so refusing it takes a look at the session.
    const QByteArray signedOut = session.value("access_token").toString().toLatin1();
    ASSERT_EQ(backend_->send("POST", QStringLiteral("/auth/v1/logout"), "{}", QString::fromLatin1(signedOut)).status,
              204);
    const QByteArray key = backend_->anonKey().toLatin1();
    // The expiry lies decades ahead, so time is no reason to refuse it; the key it is signed with
    // is not the server's.
    const QByteArray forged =
        AccessTokens::sign(QJsonObject{{"sub", ayseId_}, {"session_id", "x"}, {"iat", 1.0}, {"exp", 4e9}},
                           QByteArray(32, 'k'))
            .toLatin1();
    struct Case {
        const char* what;
        QByteArray headers;
        const char* statusLine;
    };
    const Case cases[] = {
        {"no key", "", "HTTP/1.1 401"},
        {"wrong key", "apikey: nope\r\nAuthorization: Bearer " + signedOut + "\r\n", "HTTP/1.1 401"},
        {"key without a token", "apikey: " + key + "\r\n", "HTTP/1.1 401"},
        {"forged token", "apikey: " + key + "\r\nAuthorization: Bearer " + forged + "\r\n", "HTTP/1.1 401"},
        {"signed-out session", "apikey: " + key + "\r\nAuthorization: Bearer " + signedOut + "\r\n", "HTTP/1.1 401"},
    };
    for (const Case& c : cases) {
        // Promises 104,857,600 bytes (100 x 1024 x 1024) and sends none. A server that waited for
        // the body would answer nothing within rawExchange's 10 seconds, and the empty result
        // would fail the check. The path names the user's own folder, so the folder gives no
        // ground for refusal.
        const QByteArray answer = rawExchange(
            QUrl(backend_->baseUrl()).port(),
            "POST /storage/v1/object/mesh-uploads/" + ayseId_.toLatin1() + "/scan.stl HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                c.headers + "Content-Type: application/octet-stream\r\nContent-Length: 104857600\r\n\r\n");
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << c.what << ": " << answer.left(80).constData();
    }
    expectStillServing();
}

TEST_F(LocalBackendServerTest, TableQueriesOutsideTheGrammarOrColumnsAre400)
{
    // With a valid token, a 400 comes from the query itself and not from a missing sign-in.
    const QString accessToken = signIn().value("access_token").toString();
    // In turn: a column and a table that are not offered, an embed left open, text outside the
    // select grammar, an unknown operator, an operator without a value, two values that are no
    // booleans, an unknown sort direction, an unknown sort column and a negative limit.
    const char* queries[] = {
        "select=tenant_id,password_hash",
        "select=tenant_id,auth_users(email)",
        "select=tenant_id,ops_tenants(ad",
        "select=tenant_id;drop table ops_uyelikler",
        "user_id=fts.x",
        "user_id=eq",
        "aktif=is.maybe",
        "aktif=eq.perhaps",
        "order=created_at.sideways",
        "order=nope.asc",
        "limit=-1",
    };
    for (const char* query : queries) {
        const HttpAnswer answer =
            backend_->send("GET", QStringLiteral("/rest/v1/ops_uyelikler?") + QLatin1String(query), {}, accessToken);
        EXPECT_EQ(answer.status, 400) << query << ": " << answer.body.constData();
        EXPECT_FALSE(answer.json().value("message").toString().isEmpty()) << query;
    }
    // Reads the table named in the "drop table" query, so it also shows that the table is still
    // there.
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, accessToken).status, 200);
}

TEST_F(LocalBackendServerTest, UsersReadOnlyTheirOwnMembershipsAndTheirClinics)
{
    // A member of a different clinic, so that the tables now hold rows which the first user must
    // not see.
    const QString mehmetId = backend_->addUser(QStringLiteral("mehmet@klinik.test"), kServerTestPassword,
                                               QStringLiteral("Guney Klinik"), {QStringLiteral("yonetici")});
    const QString ayseToken = signIn().value("access_token").toString();
    // The %1 takes a user id, so the same query can be sent for the user herself and for somebody
    // else.
    const QString membershipQuery = QStringLiteral("/rest/v1/"
                                                   "ops_uyelikler?select=tenant_id,roller,created_at,ops_tenants(ad)&"
                                                   "user_id=eq.%1&aktif=is.true&order=created_at.asc");

    const HttpAnswer own = backend_->send("GET", membershipQuery.arg(ayseId_), {}, ayseToken);
    ASSERT_EQ(own.status, 200);
    const QJsonArray rows = QJsonDocument::fromJson(own.body).array();
    // Fatal, since the checks below read row 0.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value("ops_tenants").toObject().value("ad").toString(),
              QStringLiteral("Kuzey Klinik"));
    EXPECT_EQ(rows.at(0).toObject().value("roller").toArray(), QJsonArray{QStringLiteral("uzman")});

    // Naming someone else in the filter does not make their rows visible.
    const HttpAnswer other = backend_->send("GET", membershipQuery.arg(mehmetId), {}, ayseToken);
    // A successful answer with no rows, not an error: the reply does not tell whether that user
    // exists.
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(other.body).array().size(), 0);
    // Without any filter there is still one row of the two stored, so the restriction comes from
    // the token and not from the query.
    const HttpAnswer all = backend_->send("GET", QStringLiteral("/rest/v1/ops_uyelikler"), {}, ayseToken);
    EXPECT_EQ(QJsonDocument::fromJson(all.body).array().size(), 1);
    const HttpAnswer clinics = backend_->send("GET", QStringLiteral("/rest/v1/ops_tenants?select=ad"), {}, ayseToken);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping and
    // would split the macro's arguments at the comma inside them.
    EXPECT_EQ(QJsonDocument::fromJson(clinics.body).array(), (QJsonArray{QJsonObject{{"ad", "Kuzey Klinik"}}}));
}

TEST_F(LocalBackendServerTest, SecretsAreGeneratedPerDataFolderAndKeptPrivate)
{
    const QString dir = backend_->dataDir();
    // In Qt's permission flags each hexadecimal digit is one class of user, and the last two are
    // the group and all others. The mask 0x0077 therefore covers their read, write and execute
    // bits, and none may be set.
    EXPECT_EQ(QFileInfo(dir).permissions() & 0x0077, 0) << "data folder open to others";
    QStringList privateFiles{QStringLiteral("jwt-secret"), QStringLiteral("anon-key")};
    // The database is a file in the data folder only with this store, so only then is there a file
    // to check.
    if (fendral::test::testStoreName() == QLatin1String("sqlite")) {
        privateFiles.append(QStringLiteral("backend.sqlite"));
    }
    for (const QString& name : privateFiles) {
        const QFileInfo file(QDir(dir).filePath(name));
        ASSERT_TRUE(file.exists()) << name.toStdString();
        EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                        QFileDevice::WriteOther),
                  0)
            << name.toStdString();
    }

    // A restart keeps the keys: issued tokens stay valid.
    const QString anonKey = backend_->anonKey();
    const QString accessToken = signIn().value("access_token").toString();
    // The harness comes back with the same data folder. The old token passes only if both the
    // signing key and the session were kept on disk.
    backend_->stop();
    ASSERT_TRUE(backend_->start());
    EXPECT_EQ(backend_->anonKey(), anonKey);
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, accessToken).status, 200);

    // Another data folder has keys of its own: nothing is built in.
    LocalBackendHarness other;
    ASSERT_TRUE(other.start());
    EXPECT_NE(other.anonKey(), anonKey);
    // The other server gets its own key from its own harness, so the 401 is about the token, which
    // was signed with the first folder's key.
    EXPECT_EQ(other.send("GET", kMembershipPath, {}, accessToken).status, 401);

    // Passwords are kept only as salted memory-hard hashes.
    const QStringList hashes = backend_->queryColumn(QStringLiteral("SELECT password_hash FROM auth_users"));
    ASSERT_EQ(hashes.size(), 1);
    const QString hash = hashes.first();
    // The prefix belongs to the standard text form of an Argon2id hash, which carries its
    // parameters and salt along with the hash.
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
    EXPECT_FALSE(hash.contains(kServerTestPassword));
}

TEST_F(LocalBackendServerTest, OnlyCanonicalSignaturesAndPastIssueTimesAreAccepted)
{
    const QString accessToken = signIn().value("access_token").toString();
    const QString sessionId = sessionIdOf(accessToken);
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // User, session and key are all genuine here, so the two times are the only thing that can get
    // such a token refused.
    const auto signedClaims = [&](std::int64_t issuedAt, std::int64_t expiresAt) {
        return localbackend::AccessTokens::sign(
            QJsonObject{
                {"sub", ayseId_}, {"session_id", sessionId}, {"iat", double(issuedAt)}, {"exp", double(expiresAt)}},
            signingKey());
    };
    // A 32-byte MAC leaves two unused bits in the last base64url character: flipping one
    // spells the same bytes differently.
    const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_");
    // A position in the alphabet is the character's 6-bit value, and XOR with 1 flips its lowest
    // bit. The signature takes 43 characters, 258 bits for 256 bits of MAC, so that bit is a spare
    // one. A final "E" (4) becomes "F" (5), for example.
    QString otherSpelling = accessToken;
    const int lastIndex = alphabet.indexOf(accessToken.back().toLatin1());
    otherSpelling.back() = QLatin1Char(alphabet.at(lastIndex ^ 1));
    // Proves that both spellings decode to the same bytes. A server that compared decoded
    // signatures would accept the second one, so its refusal below shows that the spelling counts
    // as well.
    ASSERT_EQ(QByteArray::fromBase64(otherSpelling.section('.', 2, 2).toLatin1(), QByteArray::Base64UrlEncoding),
              QByteArray::fromBase64(accessToken.section('.', 2, 2).toLatin1(), QByteArray::Base64UrlEncoding));

    struct Case {
        const char* what;
        QString bearer;
        int status;
        const char* message;
    };
    // The tolerance for clocks that run ahead covers 20 seconds but not an hour. In the last row
    // the expiry is in the past too, yet the message is "JWT malformed" and not "JWT expired", so
    // the order of the two times is checked first.
    const Case cases[] = {
        {"as issued", accessToken, 200, nullptr},
        {"last signature character spelled differently", otherSpelling, 401, "JWT signature verification failed"},
        {"padded signature", accessToken + QStringLiteral("="), 401, "JWT signature verification failed"},
        {"issued an hour ahead", signedClaims(now + 3600, now + 7200), 401, "JWT issued at future"},
        {"issued within the clock skew", signedClaims(now + 20, now + 3600), 200, nullptr},
        {"expires before it is issued", signedClaims(now - 10, now - 20), 401, "JWT malformed"},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = backend_->send("GET", kMembershipPath, {}, c.bearer);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.constData();
        if (c.message) {
            EXPECT_EQ(answer.json().value("message").toString(), QLatin1String(c.message)) << c.what;
        }
    }
}

TEST_F(LocalBackendServerTest, OversizedSelectsAre400AndStarWithAnEmbedKeepsTheRowsOwnColumns)
{
    const QString accessToken = signIn().value("access_token").toString();
    // Joins copies of one term: "ad", 3 and "," give "ad,ad,ad".
    const auto repeated = [](const char* term, int count, const char* separator) {
        QStringList terms;
        for (int i = 0; i < count; ++i) {
            terms.append(QLatin1String(term));
        }
        return terms.join(QLatin1String(separator));
    };
    // The columns that a star stands for; the embedded table is not among them and has to be asked
    // for by name.
    const QStringList allColumns{"id", "user_id", "tenant_id", "roller", "aktif", "created_at"};
    struct Case {
        const char* what;
        QString query;
        int status;
        QStringList keys; // of the first row, sorted
    };
    // The limit of 100 applies to the terms as written, before duplicates are merged: 101 copies
    // of "id" are refused, although they would give a single key, while 100 copies pass and give
    // just "id". Filters and the columns of an embed are held to 100 as well. A star must give the
    // same keys whether it stands before or after the embed.
    const Case cases[] = {
        {"2,001 selected columns", "select=" + repeated("id", 2001, ","), 400, {}},
        {"101 selected columns", "select=" + repeated("id", 101, ","), 400, {}},
        {"100 selected columns, one name", "select=" + repeated("id", 100, ","), 200, {"id"}},
        {"2,001 order terms", "order=" + repeated("id", 2001, ","), 400, {}},
        {"101 filters", repeated("aktif=is.true", 101, "&"), 400, {}},
        {"101 columns of an embed", "select=id,ops_tenants(" + repeated("ad", 101, ",") + ")", 400, {}},
        {"star", "select=*", 200, allColumns},
        {"star with an embed", "select=*,ops_tenants(ad)", 200, allColumns + QStringList{"ops_tenants"}},
        {"embed before star", "select=ops_tenants(ad),*", 200, allColumns + QStringList{"ops_tenants"}},
        {"a column twice", "select=tenant_id,tenant_id", 200, {"tenant_id"}},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer =
            backend_->send("GET", QStringLiteral("/rest/v1/ops_uyelikler?") + c.query, {}, accessToken);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body.left(200).constData();
        if (c.status != 200) {
            EXPECT_FALSE(answer.json().value("message").toString().isEmpty()) << c.what;
            // An error body is an object and not an array, so the checks on rows do not apply to
            // it.
            continue;
        }
        const QJsonArray rows = QJsonDocument::fromJson(answer.body).array();
        ASSERT_EQ(rows.size(), 1) << c.what;
        QStringList keys = rows.at(0).toObject().keys();
        QStringList expected = c.keys;
        // Both lists are sorted because only the set of keys matters; "ops_tenants" was appended
        // at the end of the expected ones.
        keys.sort();
        expected.sort();
        EXPECT_EQ(keys, expected) << c.what;
        if (expected.contains("ops_tenants")) {
            EXPECT_EQ(rows.at(0).toObject().value("ops_tenants").toObject().value("ad").toString(),
                      QStringLiteral("Kuzey Klinik"));
            // The embed must add to the row and not replace it: the outer user_id still has its
            // own value.
            EXPECT_EQ(rows.at(0).toObject().value("user_id").toString(), ayseId_);
        }
    }
}

// Puts time in the hands of the test. Refresh tokens live 1,000 seconds and a user may have three
// sessions, so both limits can be crossed in a few steps without waiting.
class LocalBackendServerClockTest : public LocalBackendServerTest {
protected:
    LocalBackendHarness::Options harnessOptions() override
    {
        LocalBackendHarness::Options options;
        // Captures the fixture and not the value, so that a later change of now_ is seen at the
        // next reading of the clock.
        options.clock = [this]() { return now_; };
        // A hundred times the refresh lifetime. When a test moves past the end of a refresh token,
        // the access token has not expired, so a 401 then means that the session is over.
        options.tokenLifetimeSeconds = 100000;
        options.configure = [](localbackend::LocalBackendConfig& config) {
            config.refreshTokenLifetimeSeconds = 1000;
            config.maxSessionsPerUser = 3;
        };
        return options;
    }

    // Starts at the real time and stands still until a test moves it.
    std::int64_t now_ = QDateTime::currentSecsSinceEpoch();
};

TEST_F(LocalBackendServerClockTest, RepeatedWrongPasswordsGet429WithRetryAfterEvenForTheRightOne)
{
    QList<int> statuses;
    HttpAnswer last;
    for (int attempt = 1; attempt <= 20; ++attempt) {
        // The attempts go on after the block has begun, to show that the later ones are turned
        // away as well.
        last = backend_->send("POST", kTokenPath, credentials(QStringLiteral("ayse@klinik.test"), "guess"));
        statuses.append(last.status);
    }
    // Five free failures, then the account waits. The clock stands still, so a slow machine
    // cannot let a block run out between two guesses.
    EXPECT_EQ(statuses.mid(0, 5), QList<int>(5, 400));
    EXPECT_EQ(statuses.mid(5), QList<int>(15, 429));
    EXPECT_EQ(last.json().value("error").toString(), QStringLiteral("over_request_rate_limit"));
    // The client must be told to wait at least one second; zero would invite it to try again at
    // once.
    EXPECT_GE(last.headers.value("retry-after").toInt(), 1);
    const HttpAnswer right =
        backend_->send("POST", kTokenPath, credentials(QStringLiteral("ayse@klinik.test"), kServerTestPassword));
    EXPECT_EQ(right.status, 429) << "a blocked account must not reveal a correct guess";

    // Another account from the same address is still served until the address's own limit.
    const QString other = QStringLiteral("mehmet@klinik.test");
    // The user has no roles, which does not matter for signing in. The 200 shows that the block
    // counts against the account, and that the 20 guesses from this address have not used up the
    // address's allowance.
    backend_->addUser(other, kServerTestPassword, QStringLiteral("Guney Klinik"), {});
    EXPECT_EQ(backend_->send("POST", kTokenPath, credentials(other, kServerTestPassword)).status, 200);
}

TEST_F(LocalBackendServerClockTest, RefreshTokensExpireAndAUserKeepsAtMostTheSessionLimit)
{
    QList<QJsonObject> sessions;
    // One more than the limit of three. The clock does not move in between, so "oldest" here means
    // the one that signed in first.
    for (int i = 0; i < 4; ++i) {
        sessions.append(signIn());
    }
    // The fourth sign-in ended the oldest session.
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, sessions.at(0).value("access_token").toString()).status, 401);
    EXPECT_EQ(
        backend_->send("POST", kRefreshPath, refreshBody(sessions.at(0).value("refresh_token").toString())).status,
        400);
    // The three newer sessions are untouched, so the limit removes one session and not all of
    // them.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, sessions.at(i).value("access_token").toString()).status,
                  200)
            << i;
    }

    // One second short of the 1,000-second lifetime.
    now_ += 999;
    const HttpAnswer rotated =
        backend_->send("POST", kRefreshPath, refreshBody(sessions.at(1).value("refresh_token").toString()));
    ASSERT_EQ(rotated.status, 200) << "a refresh token is valid for its whole lifetime";
    // Now 1,001 seconds after the sign-ins, so the unused token of session 2 is just past its end.
    now_ += 2;
    const HttpAnswer expired =
        backend_->send("POST", kRefreshPath, refreshBody(sessions.at(2).value("refresh_token").toString()));
    EXPECT_EQ(expired.status, 400);
    EXPECT_EQ(expired.json().value("error_description").toString(),
              QStringLiteral("Invalid Refresh Token: Refresh Token Expired"));
    EXPECT_EQ(backend_->send("GET", kMembershipPath, {}, sessions.at(2).value("access_token").toString()).status, 401)
        << "an expired refresh token ends its session";
    // The rotated token counts from its own issue.
    EXPECT_EQ(
        backend_->send("POST", kRefreshPath, refreshBody(rotated.json().value("refresh_token").toString())).status,
        200);
}

TEST_F(LocalBackendServerClockTest, RefreshTokensStoredWithoutAnExpiryGetOneOnUpgrade)
{
    now_ = QDateTime::currentSecsSinceEpoch();
    // The order of these two sign-ins matters: the update below picks the second stored token by
    // its row number, and that has to be the one called old.
    const QString recent = signIn().value("refresh_token").toString();
    const QString old = signIn().value("refresh_token").toString();
    // The tables are changed while the server is down, so that it meets the older layout when it
    // starts.
    backend_->stop();
    // The table as the previous version stored it: no expiry column.
    ASSERT_TRUE(backend_->execSql(QStringLiteral("ALTER TABLE auth_refresh_tokens DROP COLUMN expires_at")));
    // Moves this token's creation years back. With the column gone, the creation time is what an
    // expiry can be worked out from.
    ASSERT_TRUE(backend_->execSql(
        QStringLiteral("UPDATE auth_refresh_tokens SET created_at = '2020-01-01T00:00:00.000Z' WHERE rowid = 2")));
    // Without the record of applied migrations, the next start has to upgrade the tables again.
    ASSERT_TRUE(backend_->execSql(QStringLiteral("DROP TABLE schema_migrations")));
    ASSERT_TRUE(backend_->start());
    // Tells an expiry counted from each token's creation from one counted from the upgrade: the
    // recent token still works, while the old one is already past its 1,000 seconds. Giving both a
    // full lifetime at the upgrade would let the old one through.
    EXPECT_EQ(backend_->send("POST", kRefreshPath, refreshBody(recent)).status, 200);
    const HttpAnswer outlived = backend_->send("POST", kRefreshPath, refreshBody(old));
    EXPECT_EQ(outlived.status, 400);
    EXPECT_EQ(outlived.json().value("error_description").toString(),
              QStringLiteral("Invalid Refresh Token: Refresh Token Expired"));
}

// Shortens the idle and request timeouts to 600 ms, so that waiting for the server to hang up
// takes less than a second or so.
class LocalBackendServerConnectionTest : public LocalBackendServerTest {
protected:
    LocalBackendHarness::Options harnessOptions() override
    {
        LocalBackendHarness::Options options;
        options.configure = [](localbackend::LocalBackendConfig& config) {
            config.connections.idleTimeoutMs = 600;
            config.connections.requestTimeoutMs = 600;
        };
        return options;
    }

    // Asks for a table that does not exist, which gives a quick 404 with the key alone and no
    // sign-in. Each extra header must bring its own line break, since the blank line that ends the
    // request follows directly.
    QByteArray plainRequest(const QByteArray& version, const QByteArray& extraHeaders) const
    {
        return "GET /rest/v1/no_such_table " + version +
               "\r\nHost: 127.0.0.1\r\napikey: " + backend_->anonKey().toLatin1() + "\r\n" + extraHeaders + "\r\n";
    }

    quint16 port() const { return QUrl(backend_->baseUrl()).port(); }
};

TEST_F(LocalBackendServerConnectionTest, ConnectionCloseIsHonouredAndQuietConnectionsAreClosed)
{
    struct Case {
        const char* what;
        QByteArray request;
        const char* statusLine;
        bool closesAtOnce; // well before the idle timeout
    };
    // HTTP/1.1 keeps a connection open unless told otherwise, and HTTP/1.0 closes it unless asked
    // to keep it. The table has each version with its default and with the header that reverses
    // it.
    const Case cases[] = {
        {"Connection: close", plainRequest("HTTP/1.1", "Connection: close\r\n"), "HTTP/1.1 404", true},
        {"HTTP/1.0", plainRequest("HTTP/1.0", ""), "HTTP/1.1 404", true},
        {"keep-alive", plainRequest("HTTP/1.1", ""), "HTTP/1.1 404", false},
        {"HTTP/1.0 keep-alive", plainRequest("HTTP/1.0", "Connection: keep-alive\r\n"), "HTTP/1.1 404", false},
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        // Half of the 600 ms idle timeout: a close within this time comes from the request, and a
        // connection meant to stay open must not have been closed yet.
        const RawExchange quick = exchangeUntilClosed(port(), c.request, 300);
        EXPECT_TRUE(quick.answer.startsWith(c.statusLine)) << c.what << ": " << quick.answer.left(60).constData();
        EXPECT_EQ(quick.closedByServer, c.closesAtOnce) << c.what;
        // The answer has to announce what the server then does, so that a client knows whether it
        // may reuse the connection. Header names ignore case, hence the lowering.
        EXPECT_EQ(quick.answer.toLower().contains("connection: close"), c.closesAtOnce) << c.what;
    }
    // Kept-alive connections close once idle for the timeout; a request that never
    // completes gets 408.
    const RawExchange idle = exchangeUntilClosed(port(), plainRequest("HTTP/1.1", ""), 3000);
    EXPECT_TRUE(idle.closedByServer);
    // The blank line is missing, so the request stays unfinished. The client is told why before
    // the connection closes.
    const RawExchange partial = exchangeUntilClosed(port(), "GET /rest/v1/ops_tenants HTTP/1.1\r\nHost: x\r\n", 3000);
    EXPECT_TRUE(partial.answer.startsWith("HTTP/1.1 408")) << partial.answer.left(60).constData();
    EXPECT_TRUE(partial.closedByServer);
    // Nothing was asked, so nothing is answered: this connection closes without the 408.
    const RawExchange silent = exchangeUntilClosed(port(), QByteArray(), 3000);
    EXPECT_TRUE(silent.closedByServer);
    EXPECT_TRUE(silent.answer.isEmpty());
    // The server may notice the closed sockets a little later, so the count gets time to fall. The
    // result of the wait is ignored because the next check reports the number that remains.
    waitUntil([&] { return backend_->server().connectionCount() == 0; }, 30000);
    EXPECT_EQ(backend_->server().connectionCount(), 0);
    expectStillServing();
}

TEST_F(LocalBackendServerConnectionTest, ARequestSentBeforeTheAnswerToASignInIsNotAnsweredOutOfOrder)
{
    const QByteArray body = credentials(QStringLiteral("ayse@klinik.test"), kServerTestPassword);
    // Both requests go out in a single write, so the second is already there while the sign-in is
    // being worked on. Answers carry no mark of their request and are matched by order alone, so
    // an early 404 would be taken for the answer to the sign-in.
    const QByteArray signInThenRead =
        "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
        backend_->anonKey().toLatin1() +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body +
        plainRequest("HTTP/1.1", "");
    // Reads until the server closes and not up to the first brace, because a second answer would
    // show only later in the stream.
    const RawExchange pipelined = exchangeUntilClosed(port(), signInThenRead, 10000);
    EXPECT_TRUE(pipelined.answer.startsWith("HTTP/1.1 200")) << pipelined.answer.left(60).constData();
    EXPECT_EQ(pipelined.answer.count("HTTP/1.1 "), 1) << "only the sign-in is answered, then the connection closes";
    // The close tells the client that its second request was not served and has to be sent again.
    EXPECT_TRUE(pipelined.closedByServer);
    expectStillServing();
}

// Works on a server object directly, without the fixture, because the subject is whether listening
// is allowed at all. No certificate is configured.
TEST(LocalBackendListening, OtherThanLoopbackOnlyWithACertificate)
{
    fendral::test::coreApp();
    // Declared before the server, so it is destroyed after it and the folder outlives the server
    // that uses it.
    QTemporaryDir dir;
    localbackend::LocalBackendConfig config;
    config.dataDir = dir.filePath(QStringLiteral("backend"));
    config.database = fendral::test::testDatabaseSettings();
    localbackend::LocalBackendServer server(config);
    QString error;
    ASSERT_TRUE(server.open(&error)) << error.toStdString();
    // Port 0 lets the system choose a free port, so a port already in use cannot be the cause of
    // the refusal.
    EXPECT_FALSE(server.listen(QHostAddress::AnyIPv4, 0, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("certificate"))) << error.toStdString();
    // The refusal must leave nothing listening.
    EXPECT_EQ(server.port(), 0);
    // Removes the earlier message, which contains the very word that is looked for below.
    error.clear();
    // Listening may fail here on a machine without IPv6, and that is accepted. What must not
    // happen is a refusal for lack of a certificate.
    if (!server.listen(QHostAddress::LocalHostIPv6, 0, &error)) {
        EXPECT_FALSE(error.contains(QStringLiteral("certificate"))) << "::1 is this computer";
    }
}

} // namespace
