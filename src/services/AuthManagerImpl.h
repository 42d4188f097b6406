#pragma once

#include "services/AuthManager.h"
#include "services/BackendRequests.h"
#include "services/ClinicMembership.h"
#include "services/IRefreshTokenStore.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace fendral::services {

// Clock and intervals of the session, given by the owner so that tests of long waits run
// at once. The defaults are the production values.
struct AuthTiming {
    // Seconds since the epoch; empty means the system clock.
    std::function<std::int64_t()> nowSeconds;
    int refreshTickMs = 30000;
    int backgroundRefreshTimeoutMs = 20000;
    int membershipTimeoutMs = 30000;
    // A jitter in [0, 1) for the refresh's back-off; empty means the system's random source.
    std::function<double()> jitter;
};

// The application's authentication service: password sign-in, the clinic-membership
// lookup, background renewal of the access token, resuming a stored session from the
// refresh token and sign-out, all against the backend's auth endpoints. Outcomes are
// published on the bus (UserLoggedInEvent, LoginFailedEvent, AuthTokenRefreshedEvent,
// SessionRestoreFinishedEvent); the service keeps no User after publishing it.
// A base address that is neither https nor loopback http is refused: nothing is sent there.
// GUI thread only: its network managers, timer and token store all deliver there.
class AuthManagerImpl : public QObject, public AuthManager {
    Q_OBJECT
public:
    // tokenStore defaults to the operating system's credential store.
    AuthManagerImpl(core::EventBus* bus, BackendConnection connection, QObject* parent = nullptr,
                    std::unique_ptr<IRefreshTokenStore> tokenStore = nullptr, AuthTiming timing = {});
    ~AuthManagerImpl() override;

    void login(const std::string& email, const std::string& password) override;
    void logout() override;
    void restoreSession() override;
    void refreshIfStale() override;

    // The refresh schedule, read-only (seconds since the epoch).
    std::int64_t nextRefreshAt() const { return nextRefreshAt_; }
    int refreshFailures() const { return refreshFailures_; }
    bool isRefreshScheduled() const { return refreshTimer_.isActive(); }

public slots:
    void handleLoginReply(QNetworkReply* reply);

private:
    enum RequestKind : int {
        PasswordSignIn = 0,
        RestoreRefresh = 1,
        SignOut = 2,
        MembershipQuery = 3,
        BackgroundRefresh = 4,
    };

    std::int64_t now() const;
    QNetworkAccessManager& managerFor(bool noProxy);
    QNetworkReply* postJson(bool noProxy, const QString& path, const QString& bearer, const QByteArray& body,
                            RequestKind kind, int transferTimeoutMs);

    QNetworkReply* sendPasswordSignIn(const QString& email, const QString& password, bool noProxy);
    QNetworkReply* sendRestoreRefresh(const QString& refreshToken, bool noProxy);
    QNetworkReply* sendSignOut(const QString& accessToken, bool noProxy);
    QNetworkReply* sendMembershipQuery(const QString& accessToken, const QString& userId, const QString& email,
                                       bool noProxy);
    void sendBackgroundRefresh(bool noProxy);

    void retryWithoutProxy(RequestKind kind, QNetworkReply* reply, const QByteArray& body);
    void failRequest(RequestKind kind, QNetworkReply* reply, const QByteArray& body);
    bool acceptTokenReply(const QByteArray& body, bool noProxy);
    void completeLoginFromMembershipReply(QNetworkReply* reply, const QByteArray& body);
    void completeLoginWithoutClinic(QNetworkReply* reply, const QString& notice);
    void completeLogin(const QString& id, const QString& email, const QString& accessToken,
                       const ClinicMembership& membership, const QString& notice);
    void handleBackgroundRefreshReply(QNetworkReply* reply, const QByteArray& body, bool noProxy);
    // retryAfterSeconds: the wait the server asked for, when it did.
    void countTransientRefreshFailure(std::optional<double> retryAfterSeconds = std::nullopt);
    void onRefreshTick();

    void failRestore();
    void publishRestoreFinished();
    void publishLoginFailed(const QString& message);

    QTimer refreshTimer_;
    QString refreshToken_;
    QString userId_;
    std::int64_t expiresInSeconds_ = 0;
    std::int64_t nextRefreshAt_ = 0;
    std::int64_t lastRefreshAt_ = 0;
    int refreshFailures_ = 0;
    bool refreshInFlight_ = false;
    bool useNoProxy_ = false;
    std::uint64_t sessionGeneration_ = 0;
    // Children named "networkManager" (default proxy settings) and "noProxyNetworkManager".
    QNetworkAccessManager* networkManager_;
    QNetworkAccessManager* noProxyNetworkManager_;
    QString accessToken_;
    QString apiBaseUrl_;
    QString anonKey_;
    // Empty when the base address may be used; otherwise why it is refused.
    QString addressProblem_;
    AuthTiming timing_;
    // Last, so it goes first: none of its completions can reach a half-destroyed service.
    std::unique_ptr<IRefreshTokenStore> tokenStore_;
};

} // namespace fendral::services
