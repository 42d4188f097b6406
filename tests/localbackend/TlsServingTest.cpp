// The server over https: a certificate and key from its configuration, refused when the key
// is open to others or a file is missing; clients reach it only when they trust its authority.

#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

using namespace fendral;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;
using fendral::test::TestServerCertificate;

// Runs the local backend over TLS with certificates generated for each test and checks both ends
// of the connection. Client tests change Qt's process-wide default TLS configuration through a
// guard that puts it back, then make requests against a server started by the harness. The key
// pair test builds servers directly, because it expects listening to fail with a particular
// message. The last test writes raw, partly incomplete requests to an encrypted socket and reads
// back the refusal.
const QString kTlsPassword = QStringLiteral("correct horse battery");

// Puts Qt's default TLS configuration back as it was.
class DefaultTlsConfiguration {
public:
    DefaultTlsConfiguration()
        : saved_(QSslConfiguration::defaultConfiguration())
    { }
    // Runs on every way out of a scope, including the early return of a failed ASSERT, so one
    // test's trust does not leak into the next.
    ~DefaultTlsConfiguration() { QSslConfiguration::setDefaultConfiguration(saved_); }
    void trust(const QString& authorityFile)
    {
        // Starts from the saved configuration and not the current one, so a second call replaces
        // the authority added by the first instead of adding to it.
        QSslConfiguration configuration = saved_;
        configuration.addCaCertificates(authorityFile, QSsl::Pem);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

private:
    QSslConfiguration saved_;
};

class TlsServingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        QString error;
        clinic_ = test::makeTestServerCertificate(files_.path(), QStringLiteral("clinic"), &error);
        ASSERT_TRUE(clinic_.ok()) << error.toStdString();
    }

    // Returns a harness that is configured but not started; the caller calls start(). The settings
    // are captured by copy, so the hook does not depend on the caller's temporary still existing.
    std::unique_ptr<LocalBackendHarness> serverWith(const localbackend::TlsSettings& tls)
    {
        LocalBackendHarness::Options options;
        options.configure = [tls](localbackend::LocalBackendConfig& config) { config.tls = tls; };
        return std::make_unique<LocalBackendHarness>(options);
    }

    // Status of a GET by a client of its own with the default TLS configuration; 0 and the
    // network error when no answer came.
    static std::pair<int, QNetworkReply::NetworkError> freshClientGet(const QString& url)
    {
        // A manager of its own means no connection kept open by an earlier request is reused, so
        // each call makes a new handshake under the default configuration of that moment.
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(url)};
        QNetworkReply* reply = network.get(request);
        EXPECT_TRUE(test::waitUntil([reply] { return reply->isFinished(); }, 20000));
        // Without an HTTP answer the attribute is an invalid QVariant, which toInt() turns into 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        // Status and error are copied out first, and the reply is deleted while its manager still
        // exists.
        delete reply;
        return {status, error};
    }

    QTemporaryDir files_;
    TestServerCertificate clinic_;
};

TEST_F(TlsServingTest, ClientsTrustingTheClinicAuthoritySignInOverHttps)
{
    // Declared before backend and so destroyed after it: the authority stays trusted for as long
    // as the server and its client are in use.
    DefaultTlsConfiguration tls;
    tls.trust(clinic_.authorityFile);
    auto backend = serverWith({clinic_.certificateFile, clinic_.keyFile});
    ASSERT_TRUE(backend->start());
    EXPECT_TRUE(backend->baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")))
        << backend->baseUrl().toStdString();
    backend->addUser(QStringLiteral("ayse@klinik.test"), kTlsPassword, QStringLiteral("Kuzey Klinik"));
    const HttpAnswer session =
        backend->send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                      QJsonDocument(QJsonObject{{"email", "ayse@klinik.test"}, {"password", kTlsPassword}}).toJson());
    ASSERT_EQ(session.status, 200) << session.body.constData();
    const QString token = session.json().value(QStringLiteral("access_token")).toString();
    // Compared byte for byte: exactly one row, holding only the selected column, for the clinic
    // the user was added to.
    EXPECT_EQ(backend->send("GET", QStringLiteral("/rest/v1/ops_tenants?select=ad"), {}, token).body,
              QByteArray(R"([{"ad":"Kuzey Klinik"}])"));

    // Plain http to the https port gets no answer.
    EXPECT_EQ(
        freshClientGet(QStringLiteral("http://127.0.0.1:%1/rest/v1/ops_tenants").arg(backend->server().port())).first,
        0);
}

TEST_F(TlsServingTest, ClientsRefuseAServerTheirAuthoritiesDidNotSign)
{
    QString error;
    // A second certificate with an authority of its own, valid in itself but unrelated to the one
    // the server presents.
    const TestServerCertificate other = test::makeTestServerCertificate(files_.path(), QStringLiteral("other"), &error);
    ASSERT_TRUE(other.ok()) << error.toStdString();
    auto backend = serverWith({clinic_.certificateFile, clinic_.keyFile});
    ASSERT_TRUE(backend->start());
    const QString url = backend->baseUrl() + QStringLiteral("/rest/v1/ops_tenants");
    {
        // Each block has its own guard, whose destructor restores the default before the next
        // block begins, so the three trust settings do not add up.
        DefaultTlsConfiguration tls; // the system's store alone
        const auto [status, failure] = freshClientGet(url);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(failure, QNetworkReply::SslHandshakeFailedError);
    }
    {
        DefaultTlsConfiguration tls;
        // Trusting some extra authority is not enough; it has to be the one that signed the
        // server's certificate.
        tls.trust(other.authorityFile);
        const auto [status, failure] = freshClientGet(url);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(failure, QNetworkReply::SslHandshakeFailedError);
    }
    {
        DefaultTlsConfiguration tls;
        tls.trust(clinic_.authorityFile);
        // The control case: same server, same URL. The request carries no key, so any HTTP status
        // will do, even a refusal. It shows that the two failures above came from trust and not
        // from a server that was down.
        EXPECT_NE(freshClientGet(url).first, 0) << "the clinic's own authority is trusted";
    }
}

TEST_F(TlsServingTest, ServerRefusesToStartWithAnUnsafeOrIncompleteKeyPair)
{
    const QString openKey = files_.filePath(QStringLiteral("open.key"));
    // A copy of the working key, so the read permissions for group and others are the only thing
    // wrong with it.
    ASSERT_TRUE(QFile::copy(clinic_.keyFile, openKey));
    ASSERT_TRUE(QFile::setPermissions(openKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString notAKey = files_.filePath(QStringLiteral("not-a.key"));
    {
        QFile file(notAKey);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a key\n");
    }
    // Readable by its owner alone, so this file cannot be turned down for its permissions and the
    // refusal has to come from its content.
    QFile::setPermissions(notAKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Each row pairs settings with a fragment of the expected message, so a refusal for the wrong
    // reason fails too. The pair is tried with either half left empty, and the key file given as
    // the certificate is a file that can be read but has no certificate in it.
    const struct {
        localbackend::TlsSettings tls;
        const char* reason;
    } cases[] = {
        {{clinic_.certificateFile, openKey}, "may be read by others"},
        {{clinic_.certificateFile, QString()}, "both a certificate file and a key file"},
        {{QString(), clinic_.keyFile}, "both a certificate file and a key file"},
        {{files_.filePath(QStringLiteral("missing.pem")), clinic_.keyFile}, "cannot read the certificate"},
        {{clinic_.keyFile, clinic_.keyFile}, "holds no PEM certificate"},
        {{clinic_.certificateFile, notAKey}, "holds no unencrypted PEM private key"},
    };
    for (const auto& refused : cases) {
        // Declared before the server, so the directory is removed only after the server using it
        // is destroyed. Each case starts with an empty one.
        QTemporaryDir dir;
        localbackend::LocalBackendConfig config;
        config.dataDir = dir.filePath(QStringLiteral("backend"));
        config.database = test::testDatabaseSettings();
        config.tls = refused.tls;
        localbackend::LocalBackendServer server(config);
        QString error;
        // Opening succeeds even with bad TLS settings; the refusal is expected from listen().
        ASSERT_TRUE(server.open(&error)) << error.toStdString();
        // Port 0 asks for any free port, so a port already in use cannot be what makes listening
        // fail.
        EXPECT_FALSE(server.listen(QHostAddress::LocalHost, 0, &error)) << refused.reason;
        EXPECT_TRUE(error.contains(QLatin1String(refused.reason))) << error.toStdString();
        EXPECT_EQ(server.port(), 0);
    }
}

} // namespace

namespace {

// The answer the server sends over TLS to `request`, read up to its Content-Length (or
// what came within `waitMs`). Certificates are not checked: this client tests the answer,
// not the trust.
QByteArray tlsExchange(quint16 port, const QByteArray& request, int waitMs)
{
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!test::waitUntil([&] { return socket.isEncrypted(); }, 10000)) {
        // Returned as the answer, this text matches no expected status line, so the caller's check
        // fails and prints the socket's error.
        return "no TLS session: " + socket.errorString().toUtf8();
    }
    socket.write(request);
    QByteArray answer;
    // True once the blank line after the headers and the full declared body are in. With the blank
    // line at index 80 and a Content-Length of 20, that takes 80 + 4 + 20 = 104 bytes. An answer
    // without a length never counts as whole, and reading goes on until the connection closes or
    // time runs out.
    const auto whole = [&answer] {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("(?i)content-length: *(\\d+)")).match(QString::fromLatin1(answer));
        return end >= 0 && length.hasMatch() && answer.size() - end - 4 >= length.captured(1).toLongLong();
    };
    test::waitUntil(
        [&] {
            // Reads before looking at the state, so bytes that arrived just ahead of a close are
            // still collected.
            answer += socket.readAll();
            return whole() || socket.state() == QAbstractSocket::UnconnectedState;
        },
        waitMs);
    return answer;
}

} // namespace

// Refusals made before a request is read whole (too large, no key, too slow) reach an https
// client as whole answers, not as a bare close of the connection.
TEST_F(TlsServingTest, RefusalsBeforeTheBodyIsReadArriveAsHttpAnswers)
{
    LocalBackendHarness::Options options;
    const localbackend::TlsSettings settings{clinic_.certificateFile, clinic_.keyFile};
    options.configure = [settings](localbackend::LocalBackendConfig& config) {
        config.tls = settings;
        // One second each, well inside the five seconds tlsExchange waits below, so the unfinished
        // request is refused while the client is still reading.
        config.connections.idleTimeoutMs = 1000;
        config.connections.requestTimeoutMs = 1000;
    };
    LocalBackendHarness backend(options);
    ASSERT_TRUE(backend.start());
    const quint16 port = backend.server().port();
    const QByteArray key = backend.anonKey().toLatin1();
    struct Case {
        const char* what;
        QByteArray request;
        const char* statusLine;
    };
    // No request sends the body it declares. The first two announce 5,000,000 and 50,000,000 bytes
    // but send 65,536, so the refusal must come from the headers or the part received. The third
    // announces 10 and sends 2, leaving the server to wait for 8 that never come.
    const Case cases[] = {
        {"declared body over the limit",
         "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\napikey: " + key +
             "\r\nContent-Type: application/json\r\nContent-Length: 5000000\r\n\r\n" + QByteArray(64 * 1024, 'x'),
         "HTTP/1.1 413"},
        {"upload without a key",
         "POST /storage/v1/object/mesh-uploads/u/f.stl HTTP/1.1\r\nHost: x\r\nContent-Length: 50000000\r\n\r\n" +
             QByteArray(64 * 1024, 'x'),
         "HTTP/1.1 401"},
        {"request that never ends",
         "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\napikey: " + key +
             "\r\nContent-Length: 10\r\n\r\nab",
         "HTTP/1.1 408"},
    };
    for (const Case& c : cases) {
        // Each case gets a new connection, so a refusal that closes one does not affect the next.
        const QByteArray answer = tlsExchange(port, c.request, 5000);
        EXPECT_TRUE(answer.startsWith(c.statusLine)) << c.what << ": \"" << answer.left(60).constData() << "\"";
        EXPECT_TRUE(answer.endsWith("}")) << c.what << ": the JSON body arrives whole";
    }
}
