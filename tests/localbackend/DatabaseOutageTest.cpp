// The database going away under a running server: PostgreSQL on a cluster of the test's own,
// stopped and started again while the server keeps running. An outage must read as "try
// again" (503 with Retry-After), never as a wrong password or a signed-out session, and the
// server must come back by itself once the database does.

#include "localbackend/LocalBackendConfig.h"
#include "localbackend/LocalBackendServer.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace fendral;

namespace {

using fendral::test::HttpAnswer;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

const QString kOutageEmail = QStringLiteral("ayse@klinik.test");
const QString kOutagePassword = QStringLiteral("correct horse battery");
const QString kSignIn = QStringLiteral("/auth/v1/token?grant_type=password");
const QString kRefresh = QStringLiteral("/auth/v1/token?grant_type=refresh_token");
const QString kClinics = QStringLiteral("/rest/v1/ops_tenants?select=ad");

QByteArray signInBody(const QString& password)
{
    return QJsonDocument(QJsonObject{{"email", kOutageEmail}, {"password", password}}).toJson(QJsonDocument::Compact);
}

// A PostgreSQL cluster of this test alone (the shared one serves other tests meanwhile),
// halted and resumed on the same port and data.
class OwnCluster {
public:
    OwnCluster() { ready_ = script(QStringLiteral("start")); }
    ~OwnCluster() { script(QStringLiteral("stop")); }
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

    bool ready() const { return ready_; }
    QString output() const { return output_; }
    QString addressFile() const { return QDir(state_.path()).filePath(QStringLiteral("address")); }
    bool halt() { return script(QStringLiteral("halt")); }
    bool resume() { return script(QStringLiteral("resume")); }

private:
    bool script(const QString& command)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // The server runs as its own user where the tests run as root: its folder must lie
        // where that user may go, not in the test's private temporary folder.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        process.setProcessEnvironment(environment);
        process.start(
            QStringLiteral("bash"),
            {fendral::test::sourceFile(QStringLiteral("scripts/postgres-test-cluster.sh")), command, state_.path()});
        const bool finished = process.waitForFinished(120000);
        output_ = QString::fromLocal8Bit(process.readAll());
        return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QTemporaryDir state_;
    bool ready_ = false;
    QString output_;
};

// The harness against the given cluster: its settings come from the address file named in
// the environment when it is made.
std::unique_ptr<LocalBackendHarness> harnessOn(const OwnCluster& cluster)
{
    const QByteArray saved = qgetenv("FENDRAL_TEST_POSTGRES_ADDRESS_FILE");
    qputenv("FENDRAL_TEST_POSTGRES_ADDRESS_FILE", cluster.addressFile().toUtf8());
    auto harness = std::make_unique<LocalBackendHarness>();
    qputenv("FENDRAL_TEST_POSTGRES_ADDRESS_FILE", saved);
    return harness;
}

// A server on the cluster with a user signed in: her first session in *session.
::testing::AssertionResult startSignedIn(const OwnCluster& cluster, std::unique_ptr<LocalBackendHarness>* backend,
                                         HttpAnswer* session)
{
    if (!cluster.ready()) {
        return ::testing::AssertionFailure() << cluster.output().toStdString();
    }
    *backend = harnessOn(cluster);
    if (!(*backend)->start() ||
        (*backend)->addUser(kOutageEmail, kOutagePassword, QStringLiteral("Kuzey Klinik")).isEmpty()) {
        return ::testing::AssertionFailure() << "the server did not start";
    }
    *session = (*backend)->send("POST", kSignIn, signInBody(kOutagePassword));
    if (session->status != 200) {
        return ::testing::AssertionFailure() << session->body.constData();
    }
    return ::testing::AssertionSuccess();
}

TEST(DatabaseOutage, AStoppedDatabaseGives503UntilItIsBackAndTheSameTokensWorkAfter)
{
    fendral::test::coreApp();
    if (test::testStoreName() != QLatin1String("postgresql")) {
        GTEST_SKIP() << "stops a PostgreSQL cluster; runs with the postgres label";
    }
    OwnCluster cluster;
    std::unique_ptr<LocalBackendHarness> backend;
    HttpAnswer session;
    ASSERT_TRUE(startSignedIn(cluster, &backend, &session));
    const QString accessToken = session.json().value("access_token").toString();
    const QString refreshToken = session.json().value("refresh_token").toString();
    ASSERT_EQ(backend->send("GET", kClinics, {}, accessToken).status, 200);

    ASSERT_TRUE(cluster.halt()) << cluster.output().toStdString();
    struct Call {
        const char* what;
        QByteArray method;
        QString path;
        QByteArray body;
        bool withToken;
    };
    const QByteArray refreshBody =
        QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson(QJsonDocument::Compact);
    const Call duringOutage[] = {
        {"read with the token", "GET", kClinics, {}, true},
        {"the right password", "POST", kSignIn, signInBody(kOutagePassword), false},
        {"refresh", "POST", kRefresh, refreshBody, false},
        {"the current user", "GET", QStringLiteral("/auth/v1/user"), {}, true},
    };
    for (const Call& call : duringOutage) {
        const HttpAnswer answer =
            backend->send(call.method, call.path, call.body, call.withToken ? accessToken : QString());
        EXPECT_EQ(answer.status, 503) << call.what << ": " << answer.body.constData();
        EXPECT_GE(answer.headers.value("retry-after").toInt(), 1) << call.what;
    }
    // More wrong passwords than the free failures: none of them may count.
    for (int attempt = 0; attempt < localbackend::SignInLimits{}.freeFailuresPerAccount + 3; ++attempt) {
        const HttpAnswer answer = backend->send("POST", kSignIn, signInBody(QStringLiteral("a guess")));
        EXPECT_EQ(answer.status, 503) << "wrong password " << attempt << ": " << answer.body.constData();
    }

    ASSERT_TRUE(cluster.resume()) << cluster.output().toStdString();
    // Back by itself: the same token reads again once the connection is open again.
    HttpAnswer read;
    EXPECT_TRUE(waitUntil(
        [&] {
            read = backend->send("GET", kClinics, {}, accessToken);
            return read.status == 200;
        },
        30000))
        << read.status << " " << read.body.constData();
    EXPECT_EQ(read.body, QByteArray(R"([{"ad":"Kuzey Klinik"}])"));
    const HttpAnswer refreshed = backend->send("POST", kRefresh, refreshBody);
    EXPECT_EQ(refreshed.status, 200) << "the refresh token was not spent by the outage: " << refreshed.body.constData();
    // No failure was counted: the account is not blocked, the right password signs in.
    const HttpAnswer again = backend->send("POST", kSignIn, signInBody(kOutagePassword));
    EXPECT_EQ(again.status, 200) << again.body.constData();
    backend->stop();
}

// A database restarted while the server had nothing to do: the server finds its connection
// gone at the next request and opens it again there, so no request is turned away.
TEST(DatabaseOutage, ARestartWhileTheServerIsIdleTurnsNoRequestAway)
{
    fendral::test::coreApp();
    if (test::testStoreName() != QLatin1String("postgresql")) {
        GTEST_SKIP() << "restarts a PostgreSQL cluster; runs with the postgres label";
    }
    OwnCluster cluster;
    std::unique_ptr<LocalBackendHarness> backend;
    HttpAnswer session;
    ASSERT_TRUE(startSignedIn(cluster, &backend, &session));
    const QString accessToken = session.json().value("access_token").toString();
    QString refreshToken = session.json().value("refresh_token").toString();
    const auto request = [&](const std::string& kind) {
        if (kind == "a read") {
            return backend->send("GET", kClinics, {}, accessToken);
        }
        if (kind == "a sign-in") {
            return backend->send("POST", kSignIn, signInBody(kOutagePassword));
        }
        const HttpAnswer refreshed =
            backend->send("POST", kRefresh, QJsonDocument(QJsonObject{{"refresh_token", refreshToken}}).toJson());
        if (refreshed.status == 200) {
            refreshToken = refreshed.json().value("refresh_token").toString();
        }
        return refreshed;
    };

    const std::vector<std::string> kinds{"a read", "a sign-in", "a refresh"};
    for (std::size_t first = 0; first < kinds.size(); ++first) {
        ASSERT_TRUE(cluster.halt()) << cluster.output().toStdString();
        ASSERT_TRUE(cluster.resume()) << cluster.output().toStdString();
        for (std::size_t i = 0; i < kinds.size() + 1; ++i) {
            const std::string& kind = kinds[(first + i) % kinds.size()];
            const HttpAnswer answer = request(kind);
            EXPECT_EQ(answer.status, 200) << kinds[first] << " first, then " << kind << " (request " << i
                                          << "): " << answer.body.constData();
        }
    }
    backend->stop();
}

} // namespace
