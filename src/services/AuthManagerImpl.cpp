/*
 * Signs users in with a password or a stored refresh token, keeps the session's tokens fresh and
 * signs out, reporting sign-in, restore and renewal outcomes as events. Replies from both network
 * managers, one using the default proxy handling and one bypassing proxies, arrive in a single
 * handler that tells them apart by properties set on the reply. An accepted token reply leads to a
 * membership query, and the login event goes out after that query has been answered or has failed.
 * A repeating timer then renews the token, and a session generation number lets late renewal
 * replies be recognised and dropped.
 */
#include "services/AuthManagerImpl.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "services/ApplicationVersion.h"
#include "services/BackendAddress.h"
#include "services/BackendFailureText.h"
#include "services/SecureTokenStore.h"
#include "services/ServiceEvents.h"
#include "services/SessionSchedule.h"
#include "services/TransferRetry.h"
#include "services/User.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSettings>
#include <QUrlQuery>

#include <string>
#include <utility>
#include <vector>

namespace fendral::services {

namespace {

// Dynamic property names that carry a request's context on its reply. The shared handler reads
// them to learn the kind and route, and a retry rebuilds the request from them.
const char kPropRequestKind[] = "fendral_request_kind";
const char kPropNoProxyAttempt[] = "fendral_no_proxy_attempt";
const char kPropLoginEmail[] = "fendral_login_email";
const char kPropLoginPassword[] = "fendral_login_password";
const char kPropRefreshToken[] = "fendral_refresh_token";
const char kPropAccessToken[] = "fendral_access_token";
const char kPropUserId[] = "fendral_user_id";
const char kPropUserEmail[] = "fendral_user_email";
const char kPropSessionGeneration[] = "fendral_session_generation";

// Holds the application version that stored the refresh token; restoreSession compares it with the
// running version before using that token.
const char kSessionAppVersionKey[] = "auth/sessionAppVersion";
const char kPasswordGrantPath[] = "/auth/v1/token?grant_type=password";
const char kRefreshGrantPath[] = "/auth/v1/token?grant_type=refresh_token";
const char kLogoutPath[] = "/auth/v1/logout";
const char kMembershipPath[] = "/rest/v1/ops_uyelikler";

// Seconds a token must have been held before an on-demand refresh is sent.
constexpr std::int64_t kStaleAfterSeconds = 60;

QByteArray jsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Prepares both network routes and the renewal timer but sends nothing. The timer starts when a
// login completes with a refresh token.
AuthManagerImpl::AuthManagerImpl(core::EventBus* bus, BackendConnection connection, QObject* parent,
                                 std::unique_ptr<IRefreshTokenStore> tokenStore, AuthTiming timing)
    : QObject(parent)
    , AuthManager(bus)
    , networkManager_(new QNetworkAccessManager(this))
    , noProxyNetworkManager_(new QNetworkAccessManager(this))
    , apiBaseUrl_(std::move(connection.apiBaseUrl))
    , anonKey_(std::move(connection.anonKey))
    , timing_(std::move(timing))
    , tokenStore_(std::move(tokenStore))
{
    // The request paths begin with a slash, so the base must not end with one. The loop removes
    // several, not just the last.
    while (apiBaseUrl_.endsWith(QLatin1Char('/'))) {
        apiBaseUrl_.chop(1);
    }
    // A non-empty problem blocks the network for the object's lifetime: postJson and
    // sendMembershipQuery return null, and login reports the text to the user.
    addressProblem_ = backendAddressProblem(apiBaseUrl_);
    if (!addressProblem_.isEmpty()) {
        qWarning("Backend address refused: %s", qPrintable(apiBaseUrl_));
    }
    // A null store is replaced by the default one, so the other methods use tokenStore_ without a
    // check.
    if (!tokenStore_) {
        tokenStore_ = std::make_unique<SecureTokenStore>();
    }
    networkManager_->setObjectName(QStringLiteral("networkManager"));
    noProxyNetworkManager_->setObjectName(QStringLiteral("noProxyNetworkManager"));
    noProxyNetworkManager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    connect(networkManager_, &QNetworkAccessManager::finished, this, &AuthManagerImpl::handleLoginReply);
    connect(noProxyNetworkManager_, &QNetworkAccessManager::finished, this, &AuthManagerImpl::handleLoginReply);
    // The timer repeats at a fixed tick and compares the clock with nextRefreshAt_, so a deadline
    // can be moved by a backoff without restarting it. A renewal can therefore start up to about
    // one tick after its deadline.
    refreshTimer_.setSingleShot(false);
    refreshTimer_.setInterval(timing_.refreshTickMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &AuthManagerImpl::onRefreshTick);
}

AuthManagerImpl::~AuthManagerImpl()
{
    // Replies aborted while the managers are torn down must not reach a half-destroyed service.
    networkManager_->disconnect(this);
    noProxyNetworkManager_->disconnect(this);
}

// Every deadline in this class is computed from this clock, so a clock supplied through timing_
// controls the whole renewal schedule.
std::int64_t AuthManagerImpl::now() const
{
    return timing_.nowSeconds ? timing_.nowSeconds() : QDateTime::currentSecsSinceEpoch();
}

QNetworkAccessManager& AuthManagerImpl::managerFor(bool noProxy)
{
    return noProxy ? *noProxyNetworkManager_ : *networkManager_;
}

// Returns null when the backend address was refused, in which case no finished signal will follow
// and the caller must end the operation itself. A transferTimeoutMs of 0 leaves the request's
// timeout setting untouched.
QNetworkReply* AuthManagerImpl::postJson(bool noProxy, const QString& path, const QString& bearer,
                                         const QByteArray& body, RequestKind kind, int transferTimeoutMs)
{
    if (!addressProblem_.isEmpty()) {
        return nullptr;
    }
    QNetworkRequest request = backend::jsonRequest(backend::endpointUrl(apiBaseUrl_, path), anonKey_, bearer);
    if (transferTimeoutMs > 0) {
        request.setTransferTimeout(transferTimeoutMs);
    }
    QNetworkReply* reply = managerFor(noProxy).post(request, body);
    if (reply) {
        // The kind and route must be on the reply before control returns to the event loop,
        // because handleLoginReply dispatches on them.
        reply->setProperty(kPropRequestKind, int(kind));
        reply->setProperty(kPropNoProxyAttempt, noProxy);
    }
    return reply;
}

QNetworkReply* AuthManagerImpl::sendPasswordSignIn(const QString& email, const QString& password, bool noProxy)
{
    const QByteArray body =
        jsonBody(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    QNetworkReply* reply = postJson(noProxy, kPasswordGrantPath, anonKey_, body, PasswordSignIn, 0);
    if (reply) {
        // Kept on the reply only until it is handled, so that a retry can send them again.
        reply->setProperty(kPropLoginEmail, email);
        reply->setProperty(kPropLoginPassword, password);
    }
    return reply;
}

QNetworkReply* AuthManagerImpl::sendRestoreRefresh(const QString& refreshToken, bool noProxy)
{
    const QByteArray body = jsonBody(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
    QNetworkReply* reply = postJson(noProxy, kRefreshGrantPath, anonKey_, body, RestoreRefresh, 0);
    if (reply) {
        reply->setProperty(kPropRefreshToken, refreshToken);
    }
    return reply;
}

// The bearer here is the user's access token, while the token grants send the anonymous key. The
// token is passed in because logout has already emptied accessToken_.
QNetworkReply* AuthManagerImpl::sendSignOut(const QString& accessToken, bool noProxy)
{
    QNetworkReply* reply = postJson(noProxy, kLogoutPath, accessToken, QByteArrayLiteral("{}"), SignOut, 0);
    if (reply) {
        reply->setProperty(kPropAccessToken, accessToken);
    }
    return reply;
}

// Asks for the user's active memberships, oldest first. User id, email and access token travel on
// the reply because completeLogin needs them and userId_ is not set until then.
QNetworkReply* AuthManagerImpl::sendMembershipQuery(const QString& accessToken, const QString& userId,
                                                    const QString& email, bool noProxy)
{
    if (!addressProblem_.isEmpty()) {
        return nullptr;
    }
    QUrl url = backend::endpointUrl(apiBaseUrl_, kMembershipPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), QStringLiteral("tenant_id,roller,created_at,ops_tenants(ad)"));
    // The filter values carry their operator: an id of 42 is sent as user_id=eq.42.
    query.addQueryItem(QStringLiteral("user_id"), QStringLiteral("eq.") + userId);
    query.addQueryItem(QStringLiteral("aktif"), QStringLiteral("is.true"));
    query.addQueryItem(QStringLiteral("order"), QStringLiteral("created_at.asc"));
    url.setQuery(query);

    QNetworkRequest request = backend::acceptJsonRequest(url, anonKey_, accessToken);
    request.setTransferTimeout(timing_.membershipTimeoutMs);
    QNetworkReply* reply = managerFor(noProxy).get(request);
    if (reply) {
        // This is a GET and bypasses postJson, so it has to set the kind and route properties
        // itself.
        reply->setProperty(kPropRequestKind, int(MembershipQuery));
        reply->setProperty(kPropNoProxyAttempt, noProxy);
        reply->setProperty(kPropAccessToken, accessToken);
        reply->setProperty(kPropUserId, userId);
        reply->setProperty(kPropUserEmail, email);
    }
    return reply;
}

// Renews the running session with refreshToken_. The reply is stamped with the current generation
// so that a logout or new login in the meantime makes it recognisably stale. The in-flight flag is
// set only when a request really went out; otherwise no reply would come to clear it.
void AuthManagerImpl::sendBackgroundRefresh(bool noProxy)
{
    const QByteArray body = jsonBody(QJsonObject{{QStringLiteral("refresh_token"), refreshToken_}});
    QNetworkReply* reply =
        postJson(noProxy, kRefreshGrantPath, anonKey_, body, BackgroundRefresh, timing_.backgroundRefreshTimeoutMs);
    if (reply) {
        reply->setProperty(kPropSessionGeneration, QVariant::fromValue<qulonglong>(sessionGeneration_));
        refreshInFlight_ = true;
    }
}

// Returns at once; the result arrives as UserLoggedInEvent or LoginFailedEvent. The first attempt
// uses the default route, whatever route an earlier session ended on.
void AuthManagerImpl::login(const std::string& email, const std::string& password)
{
    if (!addressProblem_.isEmpty()) {
        publishLoginFailed(addressProblem_);
        return;
    }
    sendPasswordSignIn(QString::fromStdString(email), QString::fromStdString(password), false);
}

// Ends the local session first and tells the server last, so signing out locally does not depend
// on the network. The access token is moved out beforehand because the request still needs it.
void AuthManagerImpl::logout()
{
    const QString accessToken = std::exchange(accessToken_, QString());
    // A background renewal still under way now carries an old generation, so its reply cannot put
    // tokens back into the cleared session.
    ++sessionGeneration_;
    refreshTimer_.stop();
    refreshInFlight_ = false;
    nextRefreshAt_ = 0;
    refreshFailures_ = 0;
    refreshToken_.clear();
    userId_.clear();
    QSettings settings;
    // With the key gone, the next restoreSession reads an empty version, which differs from the
    // running one, and takes the branch that clears the token instead of sending it.
    settings.remove(kSessionAppVersionKey);
    settings.sync();
    tokenStore_->clearRefreshToken(nullptr);
    if (!accessToken.isEmpty()) {
        sendSignOut(accessToken, false);
    }
}

// Tries to resume the stored session. Failure ends in SessionRestoreFinishedEvent, whereas success
// goes through the token and membership replies and ends in UserLoggedInEvent, with no restore
// event.
void AuthManagerImpl::restoreSession()
{
    const QString storedVersion = QSettings().value(kSessionAppVersionKey).toString();
    if (storedVersion != kApplicationVersion) {
        // The event is published from the store's callback whether or not clearing succeeded, so
        // those waiting for the restore are released either way.
        tokenStore_->clearRefreshToken([this](bool) { publishRestoreFinished(); });
        return;
    }
    tokenStore_->readRefreshToken([this](bool ok, const QString& token) {
        if (!ok || token.isEmpty()) {
            publishRestoreFinished();
            return;
        }
        // A null reply means no finished signal will come, so the restore has to be ended here.
        if (!sendRestoreRefresh(token, false)) {
            publishRestoreFinished();
        }
    });
}

// Renews on demand, ahead of the schedule, unless the token is recent. With lastRefreshAt_ at
// 1000, a call at 1059 does nothing and a call at 1060 sends a request.
void AuthManagerImpl::refreshIfStale()
{
    // An empty userId_ means no login has completed: acceptTokenReply fills refreshToken_ earlier,
    // while the membership query is still pending.
    if (refreshInFlight_ || refreshToken_.isEmpty() || userId_.isEmpty()) {
        return;
    }
    if (now() - lastRefreshAt_ >= kStaleAfterSeconds) {
        sendBackgroundRefresh(useNoProxy_);
    }
}

// The scheduled counterpart of refreshIfStale: it waits for nextRefreshAt_, which already includes
// any backoff after failures, instead of measuring the token's age.
void AuthManagerImpl::onRefreshTick()
{
    if (refreshInFlight_ || refreshToken_.isEmpty() || userId_.isEmpty()) {
        return;
    }
    if (now() >= nextRefreshAt_) {
        sendBackgroundRefresh(useNoProxy_);
    }
}

// Receives the finished signal of both managers and routes it by request kind. A successful
// sign-out matches no branch, since logout has already cleared the local state.
void AuthManagerImpl::handleLoginReply(QNetworkReply* reply)
{
    if (!reply) {
        publishLoginFailed(backend::unusableReply().text());
        return;
    }
    const auto kind = static_cast<RequestKind>(reply->property(kPropRequestKind).toInt());
    const bool noProxy = reply->property(kPropNoProxyAttempt).toBool();
    const QByteArray body = reply->readAll();

    // Background renewals are taken out before the general error check because they have their own
    // rules for retrying, backing off and giving up, and must not raise a login failure.
    if (kind == BackgroundRefresh) {
        handleBackgroundRefreshReply(reply, body, noProxy);
    } else if (reply->error() != QNetworkReply::NoError) {
        // Both a server's and a proxy's demand for credentials qualify for one more attempt
        // without a proxy. That attempt is marked noProxy, so a second demand goes to failRequest
        // and the retry cannot loop.
        const bool authDemanded = reply->error() == QNetworkReply::AuthenticationRequiredError ||
                                  reply->error() == QNetworkReply::ProxyAuthenticationRequiredError;
        if (authDemanded && !noProxy) {
            retryWithoutProxy(kind, reply, body);
        } else {
            failRequest(kind, reply, body);
        }
    } else if (kind == MembershipQuery) {
        completeLoginFromMembershipReply(reply, body);
    } else if (kind == PasswordSignIn || kind == RestoreRefresh) {
        if (!acceptTokenReply(body, noProxy)) {
            if (kind == RestoreRefresh) {
                failRestore();
            } else {
                publishLoginFailed(backend::unusableReply().text());
            }
        }
    }
    // Deletion comes last because the branches above still read the reply's error and properties.
    reply->deleteLater();
}

// Repeats a request on the proxy-free route from the values kept on its reply. If they are missing
// or nothing could be sent, the original reply is reported as the failure.
void AuthManagerImpl::retryWithoutProxy(RequestKind kind, QNetworkReply* reply, const QByteArray& body)
{
    const auto text = [reply](const char* name) { return reply->property(name).toString(); };
    QNetworkReply* retry = nullptr;
    switch (kind) {
    case PasswordSignIn:
        if (!text(kPropLoginEmail).isEmpty() && !text(kPropLoginPassword).isEmpty()) {
            retry = sendPasswordSignIn(text(kPropLoginEmail), text(kPropLoginPassword), true);
        }
        break;
    case RestoreRefresh:
        if (!text(kPropRefreshToken).isEmpty()) {
            retry = sendRestoreRefresh(text(kPropRefreshToken), true);
        }
        break;
    case SignOut:
        if (!text(kPropAccessToken).isEmpty()) {
            // The result is not checked, and the return skips failRequest: nobody waits for the
            // outcome of a sign-out.
            sendSignOut(text(kPropAccessToken), true);
        }
        return;
    case MembershipQuery:
        if (!text(kPropAccessToken).isEmpty() && !text(kPropUserId).isEmpty() && !text(kPropUserEmail).isEmpty()) {
            retry = sendMembershipQuery(text(kPropAccessToken), text(kPropUserId), text(kPropUserEmail), true);
        }
        break;
    case BackgroundRefresh:
        // Not reached from handleLoginReply, which hands background renewals to their own handler
        // first.
        return;
    }
    if (!retry) {
        failRequest(kind, reply, body);
    }
}

// Turns a final error into the outcome its kind calls for: a failed sign-in, a finished restore,
// or a login without a clinic.
void AuthManagerImpl::failRequest(RequestKind kind, QNetworkReply* reply, const QByteArray& body)
{
    switch (kind) {
    case PasswordSignIn:
        // The user reads why in the interface's language, with the server named when it
        // could not be reached, never the transport's or the server's English wording.
        publishLoginFailed(backend::signInFailure(reply->error(), httpStatusOf(reply), body, apiBaseUrl_).text());
        break;
    case RestoreRefresh:
        failRestore();
        break;
    case MembershipQuery:
        // The user did sign in; say that the clinic could not be loaded rather than
        // letting an empty clinic read as "no membership".
        completeLoginWithoutClinic(reply, core::Lang::s("sys_auth_clinic_membership_load_failed"));
        break;
    // Neither kind has anything to publish here: a sign-out is already complete locally, and
    // background renewals deal with their errors in handleBackgroundRefreshReply.
    case SignOut:
    case BackgroundRefresh:
        break;
    }
}

// Takes over the tokens of a password or restore reply and starts the membership query. False
// means the reply was unusable and no member has changed, so the caller reports the failure.
bool AuthManagerImpl::acceptTokenReply(const QByteArray& body, bool noProxy)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    const QString accessToken = object.value(QStringLiteral("access_token")).toString();
    const QString refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    const QJsonObject user = object.value(QStringLiteral("user")).toObject();
    const QString id = user.value(QStringLiteral("id")).toString();
    const QString email = user.value(QStringLiteral("email")).toString();
    // The refresh token is not required: without one the login still succeeds, but completeLogin
    // stops the timer and nothing is stored for a later restore.
    if (id.isEmpty() || email.isEmpty() || accessToken.isEmpty()) {
        return false;
    }
    accessToken_ = accessToken;
    refreshToken_ = refreshToken;
    // Kept in a member because completeLogin, which schedules the renewal, usually runs later,
    // from the membership reply.
    expiresInSeconds_ = tokenLifetimeSeconds(object);
    // Remembers the route that worked, so later renewals start on it.
    useNoProxy_ = noProxy;
    if (!refreshToken_.isEmpty()) {
        tokenStore_->storeRefreshToken(refreshToken_, nullptr);
        QSettings settings;
        // Must accompany the stored token: restoreSession discards a token whose recorded version
        // does not match.
        settings.setValue(kSessionAppVersionKey, kApplicationVersion);
        settings.sync();
    }
    // If the query cannot be sent, no reply will finish the login, so it is finished here without
    // a clinic. The result stays true because the tokens were accepted.
    if (!sendMembershipQuery(accessToken, id, email, noProxy)) {
        completeLogin(id, email, accessToken, ClinicMembership{},
                      core::Lang::s("sys_auth_clinic_membership_load_failed"));
    }
    return true;
}

// Every shape of reply completes the login; they differ in whether a clinic is attached and which
// notice the user gets.
void AuthManagerImpl::completeLoginFromMembershipReply(QNetworkReply* reply, const QByteArray& body)
{
    const MembershipReadout readout = readMembershipReply(body);
    switch (readout.shape) {
    case MembershipReplyShape::NotAnArray:
        // A reply that is not a list of memberships tells nothing about the clinic either.
        completeLoginWithoutClinic(reply, core::Lang::s("sys_auth_clinic_membership_load_failed"));
        break;
    case MembershipReplyShape::Empty:
        completeLoginWithoutClinic(reply, core::Lang::s("sys_auth_no_clinic_membership_restricted"));
        break;
    case MembershipReplyShape::NoUsableRow:
        // The empty notice means the login event carries no explanation for the absent clinic.
        completeLoginWithoutClinic(reply, QString());
        break;
    case MembershipReplyShape::Found:
        completeLogin(reply->property(kPropUserId).toString(), reply->property(kPropUserEmail).toString(),
                      reply->property(kPropAccessToken).toString(), readout.membership, QString());
        break;
    }
}

// Reads the identity back from the membership reply's properties, which sendMembershipQuery set
// for this purpose.
void AuthManagerImpl::completeLoginWithoutClinic(QNetworkReply* reply, const QString& notice)
{
    completeLogin(reply->property(kPropUserId).toString(), reply->property(kPropUserEmail).toString(),
                  reply->property(kPropAccessToken).toString(), ClinicMembership{}, notice);
}

// The common end of password sign-in and restore, with or without a clinic. It builds the User,
// opens a new session generation, schedules the renewal and then publishes the login.
void AuthManagerImpl::completeLogin(const QString& id, const QString& email, const QString& accessToken,
                                    const ClinicMembership& membership, const QString& notice)
{
    std::vector<std::string> roles;
    roles.reserve(std::size_t(membership.roles.size()));
    for (const QString& role : membership.roles) {
        roles.push_back(role.toStdString());
    }
    auto user = std::make_shared<User>(id.toStdString(), email.toStdString(), accessToken.toStdString(),
                                       membership.tenantId.toStdString(), membership.clinicName.toStdString(),
                                       std::move(roles), notice.toStdString());
    userId_ = id;
    // Renewal replies from an earlier session become stale, which is why the in-flight flag can be
    // reset although such a request may still be running.
    ++sessionGeneration_;
    refreshInFlight_ = false;
    refreshFailures_ = 0;
    lastRefreshAt_ = now();
    // A lifetime of zero or less is treated as 3600 seconds when working out the first renewal.
    nextRefreshAt_ = lastRefreshAt_ + refreshDelaySeconds(expiresInSeconds_ <= 0 ? 3600 : expiresInSeconds_);
    if (refreshToken_.isEmpty()) {
        refreshTimer_.stop();
    } else {
        refreshTimer_.start();
    }
    // Published after all session fields are set, so a subscriber that calls back into the service
    // finds the new session in place.
    if (eventBus()) {
        eventBus()->publish(UserLoggedInEvent{std::move(user)});
    }
}

// Applies or rejects a renewal without raising a login failure: the user stays signed in with the
// current access token while later attempts are scheduled or given up.
void AuthManagerImpl::handleBackgroundRefreshReply(QNetworkReply* reply, const QByteArray& body, bool noProxy)
{
    // This check precedes the flag reset because refreshInFlight_ may by now belong to a newer
    // session's request.
    if (reply->property(kPropSessionGeneration).toULongLong() != sessionGeneration_) {
        return;
    }
    refreshInFlight_ = false;

    if (reply->error() != QNetworkReply::NoError) {
        const int status = httpStatusOf(reply);
        // Unlike the other kinds, a renewal changes route only when the proxy asks for
        // credentials. A 401 from the server falls into the next branch and ends renewal.
        if (!noProxy && reply->error() == QNetworkReply::ProxyAuthenticationRequiredError) {
            // The new request carries the same generation and sets refreshInFlight_ again.
            sendBackgroundRefresh(true);
        } else if (status >= 400 && status <= 499 && status != 408 && status != 429) {
            // The server refused this refresh token for good: stop renewing until the next
            // sign-in. The stored token stays; a restore will find out for itself.
            refreshTimer_.stop();
            // Emptying the token also stops refreshIfStale, which does not depend on the timer.
            refreshToken_.clear();
        } else {
            // Other errors, such as 408, 429 or 503, are worth another try. The service's own
            // clock is passed along so that a Retry-After date is measured against the same time
            // as the deadlines.
            countTransientRefreshFailure(
                retryAfterSeconds(reply->rawHeader("Retry-After"), QDateTime::fromSecsSinceEpoch(now(), Qt::UTC)));
        }
        return;
    }

    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString accessToken = object.value(QStringLiteral("access_token")).toString();
    const QString refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    const QString id = object.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
    // A reply may leave out the user id, but an id that differs from userId_ is refused so that
    // another account's token cannot enter this session. The current tokens stay in use.
    if (accessToken.isEmpty() || (!id.isEmpty() && id != userId_)) {
        countTransientRefreshFailure();
        return;
    }
    accessToken_ = accessToken;
    // A reply without a refresh token keeps the previous one. A new one is also written to the
    // store, so a later restore uses the latest.
    if (!refreshToken.isEmpty()) {
        refreshToken_ = refreshToken;
        tokenStore_->storeRefreshToken(refreshToken_, nullptr);
    }
    useNoProxy_ = noProxy;
    refreshFailures_ = 0;
    lastRefreshAt_ = now();
    const std::int64_t lifetime = tokenLifetimeSeconds(object);
    // A negative lifetime becomes 0 here, not the 3600 used at login.
    nextRefreshAt_ = lastRefreshAt_ + refreshDelaySeconds(lifetime < 0 ? 0 : lifetime);
    if (eventBus()) {
        eventBus()->publish(AuthTokenRefreshedEvent{userId_.toStdString(), accessToken_.toStdString()});
    }
}

// Moves the next scheduled attempt back. The counter is raised first, so the first failure is
// passed as 1; a successful renewal, a completed login or a logout resets it to 0. lastRefreshAt_
// is unchanged, since no new token was obtained.
void AuthManagerImpl::countTransientRefreshFailure(std::optional<double> retryAfterSeconds)
{
    ++refreshFailures_;
    nextRefreshAt_ = now() + refreshBackoffSeconds(refreshFailures_, timing_.jitter ? timing_.jitter() : randomJitter(),
                                                   retryAfterSeconds);
}

// Publishes without waiting for the store to finish clearing, as no callback is passed.
void AuthManagerImpl::failRestore()
{
    tokenStore_->clearRefreshToken(nullptr);
    publishRestoreFinished();
}

// The false tells subscribers that no session was resumed.
void AuthManagerImpl::publishRestoreFinished()
{
    if (eventBus()) {
        eventBus()->publish(SessionRestoreFinishedEvent{false});
    }
}

void AuthManagerImpl::publishLoginFailed(const QString& message)
{
    if (eventBus()) {
        eventBus()->publish(LoginFailedEvent{message.toStdString()});
    }
}

} // namespace fendral::services
