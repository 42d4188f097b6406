#include "AuthRoutes.h"

#include "ApiRouter.h"
#include "AuthStore.h"
#include "BackendDatabase.h"
#include "PasswordCheckQueue.h"
#include "SignInThrottle.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

// The user object of the auth endpoints.
QJsonObject userObject(const QString& id, const QString& email, const QString& createdAt)
{
    QJsonObject user{
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), email},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                     {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
        {QStringLiteral("user_metadata"), QJsonObject()},
        {QStringLiteral("identities"), QJsonArray()},
    };
    if (!createdAt.isEmpty()) {
        user.insert(QStringLiteral("created_at"), createdAt);
        user.insert(QStringLiteral("updated_at"), createdAt);
    }
    return user;
}

QHttpServerResponse tokenReply(const IssuedSession& session)
{
    const QJsonObject user = userObject(session.user.id, session.user.email, QString());
    const QJsonObject body{
        {QStringLiteral("access_token"), session.accessToken},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), double(session.expiresIn)},
        {QStringLiteral("expires_at"), double(session.expiresAt)},
        {QStringLiteral("refresh_token"), session.refreshToken},
        {QStringLiteral("user"), user},
    };
    return QHttpServerResponse(body, Status::Ok);
}

// A required, non-empty text member of the body; false with a 400 reply otherwise.
bool requiredText(const QJsonObject& body, const char* name, QString* value, QHttpServerResponse* problem)
{
    const QJsonValue member = body.value(QLatin1String(name));
    if (!member.isString() || member.toString().isEmpty()) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("invalid_request"),
                                 QStringLiteral("Missing or empty \"%1\"").arg(QLatin1String(name)));
        return false;
    }
    *value = member.toString();
    return true;
}

QHttpServerResponse tryAgainLater(Status status, const QString& code, const QString& message, std::int64_t seconds)
{
    QHttpServerResponse response = errorResponse(status, code, message);
    response.setHeader("Retry-After", QByteArray::number(qlonglong(seconds)));
    return response;
}

QHttpServerResponse tooManyFailures(std::int64_t seconds)
{
    return tryAgainLater(Status::TooManyRequests, QStringLiteral("over_request_rate_limit"),
                         QStringLiteral("Too many failed sign-ins; try again in %1 seconds").arg(seconds), seconds);
}

// The answer to a write the store did not take: 503 while it is out of reach, else 500.
QHttpServerResponse notStored(const BackendDatabase& database)
{
    if (!database.reachable()) {
        return storeUnavailable(database.retryAfterSeconds());
    }
    return errorResponse(Status::InternalServerError, QStringLiteral("server_error"),
                         QStringLiteral("The session could not be stored"));
}

// Checks the password on the queue and answers from there. The throttle is asked when the
// request arrives and again when its check is about to start, so that guesses queued
// before a block do not get checked after it.
void passwordGrant(const ApiRequest& request, const Reply& reply, const SignInServices& services)
{
    QJsonObject body;
    QHttpServerResponse problem(Status::BadRequest);
    QString email;
    QString password;
    if (!jsonObjectBody(request, &body, &problem) || !requiredText(body, "email", &email, &problem) ||
        !requiredText(body, "password", &password, &problem)) {
        reply(std::move(problem));
        return;
    }
    const QString address = request.http.remoteAddress().toString();
    const QString account = AuthStore::normalizedEmail(email);
    SignInThrottle* throttle = &services.throttle;
    AuthStore* store = &services.store;
    const auto now = services.nowSeconds;
    if (const std::int64_t wait = throttle->secondsUntilAllowed(address, account, now()); wait > 0) {
        reply(tooManyFailures(wait));
        return;
    }
    const BackendDatabase* database = &services.database;
    const SignInCandidate candidate = store->signInCandidate(account);
    if (candidate.storeFailed) {
        reply(storeUnavailable(database->retryAfterSeconds()));
        return;
    }
    auto matched = std::make_shared<bool>(false);
    PasswordCheckQueue::Job job;
    job.wanted = [reply]() { return !reply.clientGone(); };
    job.start = [throttle, address, account, now, reply]() {
        if (const std::int64_t wait = throttle->secondsUntilAllowed(address, account, now()); wait > 0) {
            reply(tooManyFailures(wait));
            return false;
        }
        return true;
    };
    job.work = [candidate, password, matched]() { *matched = AuthStore::passwordMatches(candidate, password); };
    job.finish = [throttle, store, database, address, account, now, candidate, matched, reply]() {
        if (!*matched) {
            throttle->recordFailure(address, account, now());
            reply(errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                                QStringLiteral("Invalid login credentials")));
            return;
        }
        throttle->recordSuccess(account);
        const std::uint64_t lossesBefore = database->connectionLosses();
        const std::optional<IssuedSession> session = store->startSession(*candidate.user, now());
        if (!session && (!database->reachable() || database->connectionLosses() != lossesBefore)) {
            reply(storeUnavailable(database->retryAfterSeconds()));
            return;
        }
        if (!session) {
            reply(notStored(*database));
            return;
        }
        reply(tokenReply(*session));
    };
    if (!services.passwordChecks.submit(std::move(job))) {
        reply(tryAgainLater(Status::ServiceUnavailable, QStringLiteral("server_busy"),
                            QStringLiteral("Too many sign-ins at once; try again shortly"), 1));
    }
}

QHttpServerResponse refreshGrant(const ApiRequest& request, AuthStore& store, const BackendDatabase& database,
                                 std::int64_t now)
{
    QJsonObject body;
    QHttpServerResponse problem(Status::BadRequest);
    QString refreshToken;
    if (!jsonObjectBody(request, &body, &problem) || !requiredText(body, "refresh_token", &refreshToken, &problem)) {
        return problem;
    }
    IssuedSession session;
    switch (store.refresh(refreshToken, now, &session)) {
    case RefreshOutcome::Issued:
        return tokenReply(session);
    case RefreshOutcome::NotFound:
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                             QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    case RefreshOutcome::AlreadyUsed:
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                             QStringLiteral("Invalid Refresh Token: Already Used"));
    case RefreshOutcome::Expired:
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                             QStringLiteral("Invalid Refresh Token: Refresh Token Expired"));
    case RefreshOutcome::NotStored:
        return notStored(database);
    case RefreshOutcome::SessionEnded:
        break;
    }
    return errorResponse(Status::BadRequest, QStringLiteral("invalid_grant"),
                         QStringLiteral("Invalid Refresh Token: Session Ended"));
}

} // namespace

void addAuthRoutes(ApiRouter& router, SignInServices services)
{
    AuthStore* store = &services.store;
    router.addDeferred(
        QHttpServerRequest::Method::Post, QStringLiteral("/auth/v1/token"), Access::AnonymousKey,
        [services](const ApiRequest& request, const Reply& reply) {
            const QString grant = requestQuery(request.http).queryItemValue(QStringLiteral("grant_type"));
            if (grant == QLatin1String("password")) {
                passwordGrant(request, reply, services);
            } else if (grant == QLatin1String("refresh_token")) {
                reply(refreshGrant(request, services.store, services.database, services.nowSeconds()));
            } else {
                reply(errorResponse(Status::BadRequest, QStringLiteral("unsupported_grant_type"),
                                    QStringLiteral("grant_type must be \"password\" or \"refresh_token\"")));
            }
        });
    router.add(QHttpServerRequest::Method::Get, QStringLiteral("/auth/v1/user"), Access::SignedInUser,
               [store](const ApiRequest& request) {
                   return QHttpServerResponse(
                       userObject(request.user.userId, request.user.email, store->createdAtOf(request.user.userId)),
                       Status::Ok);
               });
    const BackendDatabase* database = &services.database;
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/auth/v1/logout"), Access::SignedInUser,
               [store, database](const ApiRequest& request) {
                   if (!store->endSession(request.user.sessionId)) {
                       return notStored(*database);
                   }
                   return QHttpServerResponse(Status::NoContent);
               });
}

} // namespace fendral::localbackend
