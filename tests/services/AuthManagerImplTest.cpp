/*
 * Drives the sign-in service against a local backend, with a clock moved by hand, a token store in
 * memory and a log of the events on the bus. A test adds users and signs in, then moves the clock
 * or changes the server's tables by SQL, and looks at the events, the stored token and the next
 * due time. The backend and the managers read the same clock, and successive managers share one
 * token store, which is how a program restart is imitated. Replies come asynchronously, so
 * expected outcomes are waited for, and things that must not happen are checked after a short
 * pause.
 */
#include "services/AuthManagerImpl.h"

#include "AuthTestSupport.h"
#include "core/i18n/Lang.h"
#include "localbackend/ClinicTables.h"
#include "localbackend/LocalBackendServer.h"
#include "services/ApplicationVersion.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

using namespace fendral;
using namespace fendral::services;

namespace {

using authtest::EventLog;
using authtest::MemoryTokenStore;
using fendral::test::LocalBackendHarness;
using fendral::test::waitUntil;

// Due times in the tests are written as offsets in seconds from this number, so no expected value
// depends on the real time of day.
constexpr std::int64_t kStart = 1800000000;
const QString kPassword = QStringLiteral("correct horse battery");

// Lets pending replies and queued completions run for a while, for checks that something
// did NOT happen.
void settle(int ms = 300)
{
    // The condition never holds, so the wait always runs to its time limit.
    waitUntil([] { return false; }, ms);
}

// Every test gets its own clock, store, bus and backend. Managers are locals of the test body, so
// they are destroyed before the bus and the backend they were given.
class AuthManagerImplTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the backend and the managers, since Qt's
        // networking needs it for its event loop.
        fendral::test::coreApp();
        startBackend(3600);
    }

    // May be called again within a test to get another token lifetime. The new harness replaces
    // the old one, so managers made earlier still point at the old address and a new one is
    // needed. It returns void because ASSERT_TRUE leaves the function with a plain return.
    void startBackend(std::int64_t tokenLifetimeSeconds)
    {
        LocalBackendHarness::Options options;
        // Copies the shared pointer, not the number, so the backend sees each later change made
        // through clock_.
        options.clock = [clock = clock_]() { return *clock; };
        options.tokenLifetimeSeconds = tokenLifetimeSeconds;
        backend_ = std::make_unique<LocalBackendHarness>(options);
        ASSERT_TRUE(backend_->start());
    }

    // An empty baseUrl means the running backend; another address still takes the key from that
    // backend, so it must exist in either case. Each manager gets its own store object over the
    // same state, so a second manager finds the token that the first one saved.
    std::unique_ptr<AuthManagerImpl> makeManager(const QString& baseUrl = {})
    {
        AuthTiming timing;
        timing.nowSeconds = [clock = clock_]() { return *clock; };
        // The short tick, in real time, lets a manager notice a moved clock quickly. Zero jitter
        // makes the due times exact, so tests can compare them with EXPECT_EQ.
        timing.refreshTickMs = 5;
        timing.jitter = []() { return 0.0; };
        return std::make_unique<AuthManagerImpl>(
            &bus_, BackendConnection{baseUrl.isEmpty() ? backend_->baseUrl() : baseUrl, backend_->anonKey()}, nullptr,
            std::make_unique<MemoryTokenStore>(store_), timing);
    }

    // Waits for the outcome of one sign-in attempt; true when it signed in.
    bool signIn(AuthManagerImpl& auth, const QString& email, const QString& password)
    {
        // Counts are taken before login() because a refusal can be published before that call
        // returns. Comparing with them, rather than asking whether a list is empty, lets one test
        // sign in several times. If nothing arrives, the expectation below fails the test, so a
        // timeout is not mistaken for a refused sign-in.
        const std::size_t logins = events_.logins.size();
        const std::size_t failures = events_.failures.size();
        auth.login(email.toStdString(), password.toStdString());
        EXPECT_TRUE(waitUntil([&] { return events_.logins.size() > logins || events_.failures.size() > failures; }));
        return events_.logins.size() > logins;
    }

    // The refresh token the server issued last, as the store holds it.
    QString storedToken() const { return store_->token.value_or(QString()); }

    // Moves the clock to the next due refresh and waits until a refresh outcome shows.
    bool runDueRefresh(AuthManagerImpl& auth)
    {
        // A refresh must be scheduled when this is called, otherwise the wait below ends at once.
        // A true result says only that some outcome showed; the caller checks which.
        const std::size_t refreshes = events_.refreshes.size();
        const int failures = auth.refreshFailures();
        *clock_ = auth.nextRefreshAt();
        // Each kind of outcome leaves a different trace: a renewal adds an event, a temporary
        // failure changes the count, and a refusal by the server ends the schedule while leaving
        // both as they were.
        return waitUntil([&] {
            return events_.refreshes.size() > refreshes || auth.refreshFailures() != failures ||
                   !auth.isRefreshScheduled();
        });
    }

    std::shared_ptr<std::int64_t> clock_ = std::make_shared<std::int64_t>(kStart);
    std::shared_ptr<MemoryTokenStore::State> store_ = std::make_shared<MemoryTokenStore::State>();
    // Declared before events_, which is built on it, so the bus is constructed first and outlives
    // the log.
    core::EventBus bus_;
    EventLog events_{bus_};
    std::unique_ptr<LocalBackendHarness> backend_;
};

TEST_F(AuthManagerImplTest, SignInPublishesTheUserWithClinicRolesAndKeepsTheRefreshToken)
{
    const QString userId =
        backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"),
                          {QStringLiteral("uzman"), QStringLiteral("yonetici")});
    QString error;
    // addUser has already been given this clinic name, so the call serves to obtain the id that
    // tenantId() must match.
    const QString clinicId = backend_->server().clinics().ensureClinic(QStringLiteral("Kuzey Klinik"), &error);
    auto auth = makeManager();

    // The address is typed with blanks around it and with capitals, yet it has to reach the
    // lower-case account added above.
    ASSERT_TRUE(signIn(*auth, QStringLiteral(" Ayse@Klinik.test "), kPassword));
    const User& user = *events_.logins.back();
    EXPECT_EQ(user.id(), userId.toStdString());
    EXPECT_EQ(user.email(), "ayse@klinik.test");
    EXPECT_FALSE(user.accessToken().empty());
    EXPECT_EQ(user.tenantId(), clinicId.toStdString());
    EXPECT_EQ(user.clinicName(), "Kuzey Klinik");
    EXPECT_EQ(user.roles(), (std::vector<std::string>{"uzman", "yonetici"}));
    EXPECT_TRUE(user.notice().empty());

    // The login event does not promise that the token has already reached the store, so that is
    // waited for separately.
    ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));
    EXPECT_FALSE(storedToken().isEmpty());
    EXPECT_EQ(QSettings().value(QStringLiteral("auth/sessionAppVersion")).toString(), kApplicationVersion);
    EXPECT_TRUE(auth->isRefreshScheduled());
    // A token that lives 3600 seconds is renewed 300 seconds before it expires: 3600 - 300 = 3300.
    EXPECT_EQ(auth->nextRefreshAt(), kStart + 3300);
}

TEST_F(AuthManagerImplTest, WrongPasswordPublishesTheTranslatedReason)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    // The same text is expected for a wrong password and for an unknown address, so the message
    // does not tell the two apart.
    const std::string wrongCredentials = core::Lang::s("login_err_invalid_credentials").toStdString();

    EXPECT_FALSE(signIn(*auth, QStringLiteral("ayse@klinik.test"), QStringLiteral("wrong")));
    EXPECT_EQ(events_.failures.back(), wrongCredentials);
    EXPECT_FALSE(signIn(*auth, QStringLiteral("nobody@klinik.test"), kPassword));
    EXPECT_EQ(events_.failures.back(), wrongCredentials);
    settle(100);
    EXPECT_FALSE(store_->token.has_value());
    EXPECT_FALSE(auth->isRefreshScheduled());
}

TEST_F(AuthManagerImplTest, UserWithoutActiveMembershipIsSignedInWithTheRestrictedNotice)
{
    // Two ways to end up without a clinic: the first account never gets one, and the second loses
    // its membership through the update below, which switches off every row.
    backend_->addUser(QStringLiteral("solo@klinik.test"), kPassword);
    backend_->addUser(QStringLiteral("former@klinik.test"), kPassword, QStringLiteral("Eski Klinik"),
                      {QStringLiteral("uzman")});
    ASSERT_TRUE(backend_->execSql(QStringLiteral("UPDATE ops_uyelikler SET aktif = 0")));
    auto auth = makeManager();

    for (const char* email : {"solo@klinik.test", "former@klinik.test"}) {
        ASSERT_TRUE(signIn(*auth, QString::fromLatin1(email), kPassword)) << email;
        const User& user = *events_.logins.back();
        EXPECT_TRUE(user.tenantId().empty()) << email;
        EXPECT_TRUE(user.clinicName().empty()) << email;
        EXPECT_TRUE(user.roles().empty()) << email;
        EXPECT_EQ(user.notice(), core::Lang::s("sys_auth_no_clinic_membership_restricted").toStdString()) << email;
    }
}

// The membership query failing must not read as "you belong to no clinic".
TEST_F(AuthManagerImplTest, FailedMembershipQueryStillSignsInAndSaysTheClinicCouldNotBeLoaded)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    // Without the table the membership query fails, while the sign-in itself still succeeds. That
    // separates a failed lookup from an empty result.
    ASSERT_TRUE(backend_->execSql(QStringLiteral("DROP TABLE ops_uyelikler")));
    auto auth = makeManager();

    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    const User& user = *events_.logins.back();
    EXPECT_FALSE(user.id().empty());
    EXPECT_FALSE(user.accessToken().empty());
    EXPECT_TRUE(user.tenantId().empty());
    EXPECT_EQ(user.notice(), core::Lang::s("sys_auth_clinic_membership_load_failed").toStdString());
    // Fails if both keys ever resolve to the same text, which the equality check above would not
    // notice.
    EXPECT_NE(user.notice(), core::Lang::s("sys_auth_no_clinic_membership_restricted").toStdString());
    EXPECT_TRUE(auth->isRefreshScheduled());
}

TEST_F(AuthManagerImplTest, RefreshIsDueALeadBeforeExpiryFollowingTheTokenLifetime)
{
    // Pairs of token lifetime and expected delay. The lead is 300 seconds for 3600 and a quarter
    // of the lifetime for 100, which leaves 75. For 20 seconds the delay is 30, longer than the
    // token lives, so very short lifetimes do not cause a rush of requests.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{3600, 3300}, {100, 75}, {20, 30}};
    for (const auto& [lifetime, delay] : cases) {
        startBackend(lifetime);
        backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
        auto auth = makeManager();
        *clock_ = kStart;
        ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
        EXPECT_EQ(auth->nextRefreshAt(), kStart + delay) << "lifetime " << lifetime;
    }
}

TEST_F(AuthManagerImplTest, BackgroundRefreshRenewsTheTokenOnlyOnceItIsDue)
{
    const QString userId =
        backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));
    const QString firstRefreshToken = storedToken();
    const std::string firstAccessToken = events_.logins.back()->accessToken();

    *clock_ = kStart + 3299;
    // One second short of the due time nothing may be sent. With a tick of 5 ms, this pause leaves
    // room for about twenty checks of the clock.
    settle(100);
    EXPECT_TRUE(events_.refreshes.empty());

    *clock_ = kStart + 3300;
    ASSERT_TRUE(waitUntil([&] { return !events_.refreshes.empty(); }));
    EXPECT_EQ(events_.refreshes.back().userId, userId.toStdString());
    EXPECT_NE(events_.refreshes.back().accessToken, firstAccessToken);
    // The next delay counts from the moment of renewal and not from sign-in: 3300 + 3300 puts it
    // 6600 seconds after the start.
    EXPECT_EQ(auth->nextRefreshAt(), kStart + 3300 + 3300);
    EXPECT_EQ(auth->refreshFailures(), 0);
    // A renewal also brings a new refresh token, which must replace the one kept since sign-in.
    ASSERT_TRUE(waitUntil([&] { return storedToken() != firstRefreshToken; }));
    // The clock still stands at the old due time, so a schedule that had not moved on would send
    // again during this pause.
    settle(100);
    EXPECT_EQ(events_.refreshes.size(), 1u);
}

TEST_F(AuthManagerImplTest, TransientFailuresBackOffFrom15SecondsTo300AndASuccessResetsThem)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));

    backend_->stop(); // every refresh now meets a refused connection
    // The wait doubles from 15 with each failure. After the fifth, at 240, doubling would give
    // 480, so the limit of 300 takes over and stays.
    const std::int64_t waits[] = {15, 30, 60, 120, 240, 300, 300, 300};
    for (std::int64_t wait : waits) {
        ASSERT_TRUE(runDueRefresh(*auth));
        // The clock stands still while runDueRefresh waits, so *clock_ is also the moment of the
        // failure from which the wait is counted.
        EXPECT_EQ(auth->nextRefreshAt(), *clock_ + wait) << "after " << auth->refreshFailures() << " failures";
        EXPECT_TRUE(auth->isRefreshScheduled());
    }
    EXPECT_EQ(auth->refreshFailures(), 8);
    EXPECT_TRUE(events_.refreshes.empty());

    // The manager keeps the base URL it was made with, so the renewal below can succeed only if
    // the backend comes back at the same address and still knows the session.
    ASSERT_TRUE(backend_->start());
    ASSERT_TRUE(runDueRefresh(*auth));
    ASSERT_EQ(events_.refreshes.size(), 1u);
    EXPECT_EQ(auth->refreshFailures(), 0);
    EXPECT_EQ(auth->nextRefreshAt(), *clock_ + 3300);
}

// A server that is busy says how long to wait; the desktop's next refresh waits that long
// instead of its own doubling.
TEST_F(AuthManagerImplTest, ARefreshTurnedAwayWithRetryAfterWaitsWhatTheServerAsked)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    // The port is noted before the backend stops and is then taken over by the busy server, so the
    // manager's unchanged base URL now leads there.
    const quint16 port = quint16(QUrl(backend_->baseUrl()).port());
    backend_->stop();
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, port));
    QObject::connect(&busy, &QTcpServer::newConnection, &busy, [&busy]() {
        // Several connections may be waiting when the signal arrives, so they are taken until none
        // is left.
        while (QTcpSocket* socket = busy.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
                socket->readAll();
                socket->write("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 42\r\nContent-Type: application/json"
                              "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                socket->disconnectFromHost();
            });
        }
    });
    // The same wait twice shows that the server's figure is used each time; the manager's own
    // steps would have been 15 and then 30.
    const std::int64_t waits[] = {42, 42};
    for (std::int64_t wait : waits) {
        ASSERT_TRUE(runDueRefresh(*auth));
        EXPECT_EQ(auth->nextRefreshAt(), *clock_ + wait) << "after " << auth->refreshFailures() << " failures";
    }
    EXPECT_TRUE(auth->isRefreshScheduled());
    EXPECT_TRUE(events_.refreshes.empty());
}

TEST_F(AuthManagerImplTest, RefreshReplyNamingAnotherUserIsATransientFailure)
{
    const QString ayse =
        backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    // Both ids go into the update below, where %1 becomes this user and %2 the signed-in one, so
    // the session row changes hands while its refresh token stays the same.
    const QString mehmet =
        backend_->addUser(QStringLiteral("mehmet@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));

    // The server now answers this session's refresh for someone else.
    ASSERT_TRUE(backend_->execSql(
        QStringLiteral("UPDATE auth_sessions SET user_id = '%1' WHERE user_id = '%2'").arg(mehmet, ayse)));
    ASSERT_TRUE(runDueRefresh(*auth));
    // A token issued to somebody else must not be published for the signed-in user. The reply
    // counts as a first failure instead, which gives the usual 15 second wait.
    EXPECT_TRUE(events_.refreshes.empty());
    EXPECT_EQ(auth->refreshFailures(), 1);
    EXPECT_EQ(auth->nextRefreshAt(), *clock_ + 15);
    EXPECT_TRUE(auth->isRefreshScheduled());
}

TEST_F(AuthManagerImplTest, RefreshRefusedByTheServerStopsRenewingButKeepsTheUserSignedIn)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));

    ASSERT_TRUE(backend_->execSql(QStringLiteral("UPDATE auth_sessions SET ended = 1")));
    ASSERT_TRUE(runDueRefresh(*auth));
    EXPECT_FALSE(auth->isRefreshScheduled());
    // A refusal is final and not a temporary failure, so it does not raise the count and no
    // further attempt is planned.
    EXPECT_EQ(auth->refreshFailures(), 0);
    EXPECT_TRUE(events_.refreshes.empty());
    EXPECT_TRUE(store_->token.has_value()) << "the stored token is left for the next start to find out";

    *clock_ += 3600;
    // An hour is far beyond the sixty seconds after which refreshIfStale normally sends, so the
    // silence here comes from the refusal and not from the token's age.
    auth->refreshIfStale();
    settle(100);
    EXPECT_TRUE(events_.refreshes.empty());
}

TEST_F(AuthManagerImplTest, RefreshIfStaleSendsOneRequestOnlyAfterSixtySeconds)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));

    *clock_ = kStart + 30;
    // At 30 and at 59 seconds the token still counts as fresh. The request expected below at
    // exactly 60 shows that the limit itself is included.
    auth->refreshIfStale();
    *clock_ = kStart + 59;
    auth->refreshIfStale();
    settle(150);
    EXPECT_TRUE(events_.refreshes.empty());

    *clock_ = kStart + 60;
    auth->refreshIfStale();
    auth->refreshIfStale(); // in flight: must not spend the same refresh token twice
    ASSERT_TRUE(waitUntil([&] { return !events_.refreshes.empty(); }));
    settle(150);
    EXPECT_EQ(events_.refreshes.size(), 1u);
    EXPECT_TRUE(auth->isRefreshScheduled()) << "a second use of the token would have ended the session";
}

TEST_F(AuthManagerImplTest, RestoreResumesTheStoredSessionWithItsClinic)
{
    const QString userId =
        backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    {
        // The block destroys the first manager without a logout, as closing the program would, so
        // the stored token and the version entry remain for the next one.
        auto first = makeManager();
        ASSERT_TRUE(signIn(*first, QStringLiteral("ayse@klinik.test"), kPassword));
        ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));
    }
    const QString signInToken = storedToken();

    auto restored = makeManager();
    restored->restoreSession();
    // A restore ends either with a login event or with restoresFinished. Waiting for both lets a
    // failed restore show at once instead of after the time limit.
    ASSERT_TRUE(waitUntil([&] { return events_.logins.size() == 2 || events_.restoresFinished > 0; }));
    ASSERT_EQ(events_.logins.size(), 2u);
    EXPECT_EQ(events_.restoresFinished, 0);
    EXPECT_EQ(events_.logins.back()->id(), userId.toStdString());
    EXPECT_EQ(events_.logins.back()->clinicName(), "Kuzey Klinik");
    // Restoring uses up the stored token, so the one issued in its place has to be saved or the
    // next start would present a spent token.
    ASSERT_TRUE(waitUntil([&] { return storedToken() != signInToken; }));
    EXPECT_TRUE(restored->isRefreshScheduled());
}

TEST_F(AuthManagerImplTest, RestoreOfASessionFromAnotherVersionDeletesTheTokenWithoutAnyRequest)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    // Covers a different version and a missing entry; both must be treated as a foreign session.
    const std::optional<QString> storedVersions[] = {QStringLiteral("1.4.0"), std::nullopt};
    for (const auto& storedVersion : storedVersions) {
        {
            auto first = makeManager();
            ASSERT_TRUE(signIn(*first, QStringLiteral("ayse@klinik.test"), kPassword));
            ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));
        }
        const QString token = storedToken();
        QSettings settings;
        // This has to come after the sign-in, which writes the current version to the same entry.
        if (storedVersion) {
            settings.setValue(QStringLiteral("auth/sessionAppVersion"), *storedVersion);
        } else {
            settings.remove(QStringLiteral("auth/sessionAppVersion"));
        }
        settings.sync();
        // Events pile up over both rounds of the loop, so each round compares with its own
        // starting counts.
        const std::size_t logins = events_.logins.size();
        const int finished = events_.restoresFinished;

        auto restored = makeManager();
        restored->restoreSession();
        ASSERT_TRUE(waitUntil([&] { return events_.restoresFinished > finished; }));
        EXPECT_FALSE(store_->token.has_value());
        settle(100);
        EXPECT_EQ(events_.logins.size(), logins);
        // The token was never presented to the server: it still works there.
        EXPECT_EQ(backend_
                      ->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                             QStringLiteral("{\"refresh_token\":\"%1\"}").arg(token).toUtf8())
                      .status,
                  200);
    }
}

TEST_F(AuthManagerImplTest, RestoreWithoutTokenOrWithARevokedOneEndsSignedOut)
{
    auto empty = makeManager();
    // With a matching version in place the restore gets past the version check, so the missing
    // token is what ends it.
    QSettings().setValue(QStringLiteral("auth/sessionAppVersion"), kApplicationVersion);
    empty->restoreSession();
    ASSERT_TRUE(waitUntil([&] { return events_.restoresFinished == 1; }));

    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    ASSERT_TRUE(signIn(*empty, QStringLiteral("ayse@klinik.test"), kPassword));
    ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));
    ASSERT_TRUE(backend_->execSql(QStringLiteral("UPDATE auth_sessions SET ended = 1")));

    auto restored = makeManager();
    restored->restoreSession();
    ASSERT_TRUE(waitUntil([&] { return events_.restoresFinished == 2; }));
    // A token refused during a restore is deleted, whereas a refusal in a running session leaves
    // it in the store.
    ASSERT_TRUE(waitUntil([&] { return !store_->token.has_value(); }));
    // The one login is the sign-in above; neither restore may add another.
    EXPECT_EQ(events_.logins.size(), 1u);
}

TEST_F(AuthManagerImplTest, SignOutRevokesTheSessionOnTheServerAndForgetsItLocally)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    auto auth = makeManager();
    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    ASSERT_TRUE(waitUntil([&] { return store_->token.has_value(); }));
    // Both tokens are copied before the logout, because the store is emptied and the test still
    // needs them to question the server.
    const QString refreshToken = storedToken();
    const QString accessToken = QString::fromStdString(events_.logins.back()->accessToken());

    auth->logout();
    // The schedule and the version entry must be gone as soon as logout() returns. Clearing the
    // store and ending the session on the server may take longer, so those are waited for.
    EXPECT_FALSE(auth->isRefreshScheduled());
    EXPECT_FALSE(QSettings().contains(QStringLiteral("auth/sessionAppVersion")));
    ASSERT_TRUE(waitUntil([&] { return !store_->token.has_value(); }));

    const QByteArray refreshBody = QStringLiteral("{\"refresh_token\":\"%1\"}").arg(refreshToken).toUtf8();
    EXPECT_TRUE(waitUntil([&] {
        return backend_->send("POST", QStringLiteral("/auth/v1/token?grant_type=refresh_token"), refreshBody).status ==
               400;
    }));
    // The clock has not moved, so the access token has not expired; the 401 has to come from the
    // ended session.
    EXPECT_EQ(backend_->send("GET", QStringLiteral("/rest/v1/ops_uyelikler?select=tenant_id"), {}, accessToken).status,
              401);
}

// A proxy that demands credentials for everything, and counts what it was asked.
class DemandingProxy {
public:
    DemandingProxy()
    {
        // Port 0 lets the system choose a free port, which port() then reports.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this]() {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    buffer_ += socket->readAll();
                    // A request counts once the blank line after its headers has arrived, so one
                    // that is split over several reads is still counted once.
                    while (buffer_.contains("\r\n\r\n")) {
                        buffer_ = buffer_.mid(buffer_.indexOf("\r\n\r\n") + 4);
                        ++requests;
                        socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                      "Proxy-Authenticate: Basic realm=\"office\"\r\n"
                                      "Content-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    int requests = 0;

private:
    QTcpServer server_;
    QByteArray buffer_;
};

TEST_F(AuthManagerImplTest, SignInRejectedByAProxyIsRetriedOnceWithoutProxy)
{
    backend_->addUser(QStringLiteral("ayse@klinik.test"), kPassword, QStringLiteral("Kuzey Klinik"));
    DemandingProxy proxy;
    auto auth = makeManager();
    // Qt never sends loopback traffic through the application-wide proxy, so the office
    // proxy is put on the service's default manager itself.
    auto* manager = auth->findChild<QNetworkAccessManager*>(QStringLiteral("networkManager"));
    ASSERT_NE(manager, nullptr);
    manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));

    ASSERT_TRUE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    // The first attempt meets the 407 and the retry goes direct. Had the membership query used the
    // proxy as well, the count would be 2.
    EXPECT_EQ(proxy.requests, 1);
    EXPECT_EQ(events_.logins.back()->clinicName(), "Kuzey Klinik") << "the membership query follows without proxy";

    // Refused again on the direct line: one failure, and no third attempt.
    EXPECT_FALSE(signIn(*auth, QStringLiteral("ayse@klinik.test"), QStringLiteral("wrong")));
    EXPECT_EQ(events_.failures.back(), core::Lang::s("login_err_invalid_credentials").toStdString());
    settle(200);
    // The second sign-in begins with the proxy again, raising the count from 1 to 2, so the direct
    // route is not remembered between attempts.
    EXPECT_EQ(proxy.requests, 2);
    EXPECT_EQ(events_.failures.size(), 1u);
}

TEST_F(AuthManagerImplTest, PlainHttpToAnotherComputerIsRefusedBeforeAnythingIsSent)
{
    DemandingProxy listener; // stands for a host that must never be contacted
    auto auth = makeManager(QStringLiteral("http://backend.example.org:%1").arg(listener.port()));

    auth->login("ayse@klinik.test", kPassword.toStdString());
    // Checked without waiting: the refusal has to be published before login() returns.
    ASSERT_EQ(events_.failures.size(), 1u);
    EXPECT_EQ(events_.failures.back(), core::Lang::s("sys_backend_address_refused").toStdString());

    QSettings().setValue(QStringLiteral("auth/sessionAppVersion"), kApplicationVersion);
    // With a token and a matching version present, the address is the only reason left for the
    // restore to end.
    store_->token = QStringLiteral("kept-token");
    auth->restoreSession();
    ASSERT_TRUE(waitUntil([&] { return events_.restoresFinished == 1; }));
    // A refused address says nothing about the token, so it must stay for a later start with a
    // usable address.
    EXPECT_EQ(store_->token, std::optional<QString>(QStringLiteral("kept-token")));
    auth->logout();
    settle(100);
    EXPECT_EQ(listener.requests, 0);

    // A null reply must end in a failure event with the bad-reply text, without being
    // dereferenced.
    auth->handleLoginReply(nullptr);
    EXPECT_EQ(events_.failures.back(), core::Lang::s("net_err_bad_reply").toStdString());
}

// A server that is not running is named in the reason, so the user knows which one the
// program tried to reach.
TEST_F(AuthManagerImplTest, ASignInToAServerThatIsNotRunningNamesItsAddress)
{
    // Listening briefly yields a port number that was free a moment ago. Once closed, nobody
    // answers there and the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    auto auth = makeManager(QStringLiteral("http://127.0.0.1:%1").arg(port));

    EXPECT_FALSE(signIn(*auth, QStringLiteral("ayse@klinik.test"), kPassword));
    const QString expected = core::Lang::s("net_err_server_unreachable").arg(QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(events_.failures.back(), expected.toStdString());
    // If the translated text lost its placeholder, the equality above would still hold, since both
    // sides would lack the address; this check would catch it.
    EXPECT_NE(events_.failures.back().find(QStringLiteral("127.0.0.1:%1").arg(port).toStdString()), std::string::npos);
}

} // namespace
