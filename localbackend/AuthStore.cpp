#include "AuthStore.h"

#include "PasswordHash.h"
#include "SecretFiles.h"

#include <QSqlError>

#include <sodium.h>

#include <algorithm>

namespace fendral::localbackend {

namespace {

QString tokenDigest(const QString& token)
{
    const QByteArray bytes = token.toUtf8();
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       std::size_t(bytes.size()), nullptr, 0);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
}

} // namespace

AuthStore::AuthStore(BackendDatabase& database, const AccessTokens& tokens, SessionLimits limits)
    : database_(database)
    , tokens_(tokens)
    , limits_(limits)
{ }

QStringList AuthStore::schema()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_users ("
                       " id TEXT PRIMARY KEY,"
                       " email TEXT NOT NULL UNIQUE,"
                       " password_hash TEXT NOT NULL,"
                       " created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_sessions ("
                       " id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,"
                       " created_at TEXT NOT NULL,"
                       " ended INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_refresh_tokens ("
                       " token_digest TEXT PRIMARY KEY,"
                       " session_id TEXT NOT NULL REFERENCES auth_sessions(id) ON DELETE CASCADE,"
                       " created_at TEXT NOT NULL,"
                       " used INTEGER NOT NULL DEFAULT 0,"
                       " expires_at INTEGER)"),
    };
}

bool AuthStore::migrate(QString* error)
{
    if (!database_.hasColumn(QStringLiteral("auth_refresh_tokens"), QStringLiteral("expires_at"))) {
        const QSqlQuery add =
            database_.run(QStringLiteral("ALTER TABLE auth_refresh_tokens ADD COLUMN expires_at INTEGER"));
        if (add.lastError().isValid()) {
            *error = add.lastError().text();
            return false;
        }
    }
    const QSqlQuery backfill = database_.run(
        QStringLiteral("UPDATE auth_refresh_tokens SET expires_at = %1 + :lifetime WHERE expires_at IS NULL")
            .arg(database_.epochSecondsOf(QStringLiteral("created_at"))),
        {{QStringLiteral("lifetime"), qlonglong(limits_.refreshTokenLifetimeSeconds)}});
    if (backfill.lastError().isValid()) {
        *error = backfill.lastError().text();
        return false;
    }
    return true;
}

QString AuthStore::normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

QString AuthStore::addUser(const QString& email, const QString& password, QString* error)
{
    const QString normalized = normalizedEmail(email);
    if (normalized.isEmpty() || !normalized.contains(QLatin1Char('@'))) {
        *error = QStringLiteral("an e-mail address is required");
        return QString();
    }
    if (password.isEmpty()) {
        *error = QStringLiteral("a password is required");
        return QString();
    }
    if (findUserByEmail(normalized)) {
        *error = QStringLiteral("a user with the e-mail %1 exists already").arg(normalized);
        return QString();
    }
    const QByteArray hash = hashPassword(password);
    if (hash.isEmpty()) {
        *error = QStringLiteral("the password could not be hashed");
        return QString();
    }
    const QString id = newRowId();
    const QSqlQuery query = database_.run(
        QStringLiteral(
            "INSERT INTO auth_users (id, email, password_hash, created_at) VALUES (:id, :email, :hash, :at)"),
        {{QStringLiteral("id"), id},
         {QStringLiteral("email"), normalized},
         {QStringLiteral("hash"), QString::fromLatin1(hash)},
         {QStringLiteral("at"), BackendDatabase::timestampNow()}});
    if (query.lastError().isValid()) {
        *error = query.lastError().text();
        return QString();
    }
    return id;
}

std::optional<UserRecord> AuthStore::findUserByEmail(const QString& email) const
{
    QSqlQuery query = database_.run(QStringLiteral("SELECT id, email FROM auth_users WHERE email = :email"),
                                    {{QStringLiteral("email"), normalizedEmail(email)}});
    if (!query.next()) {
        return std::nullopt;
    }
    return UserRecord{query.value(0).toString(), query.value(1).toString()};
}

QString AuthStore::createdAtOf(const QString& userId) const
{
    QSqlQuery query = database_.run(QStringLiteral("SELECT created_at FROM auth_users WHERE id = :id"),
                                    {{QStringLiteral("id"), userId}});
    return query.next() ? query.value(0).toString() : QString();
}

std::optional<IssuedSession> AuthStore::signInWithPassword(const QString& email, const QString& password,
                                                           std::int64_t nowSeconds)
{
    const SignInCandidate candidate = signInCandidate(email);
    if (!passwordMatches(candidate, password)) {
        return std::nullopt;
    }
    return startSession(*candidate.user, nowSeconds);
}

SignInCandidate AuthStore::signInCandidate(const QString& email) const
{
    QSqlQuery query =
        database_.run(QStringLiteral("SELECT id, email, password_hash FROM auth_users WHERE email = :email"),
                      {{QStringLiteral("email"), normalizedEmail(email)}});
    if (!query.next()) {
        SignInCandidate unknown;
        unknown.storeFailed = query.lastError().isValid();
        return unknown;
    }
    return SignInCandidate{UserRecord{query.value(0).toString(), query.value(1).toString()},
                           query.value(2).toString().toLatin1()};
}

bool AuthStore::passwordMatches(const SignInCandidate& candidate, const QString& password)
{
    if (!candidate.user) {
        spendVerificationEffort(password);
        return false;
    }
    return verifyPassword(password, candidate.passwordHash);
}

std::optional<IssuedSession> AuthStore::startSession(const UserRecord& user, std::int64_t nowSeconds)
{
    // One transaction: one write to the journal instead of one per statement.
    if (!database_.transaction()) {
        return std::nullopt;
    }
    const QString sessionId = newRowId();
    const QSqlQuery insert =
        database_.run(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (:id, :user, :at)"),
                      {{QStringLiteral("id"), sessionId},
                       {QStringLiteral("user"), user.id},
                       {QStringLiteral("at"), BackendDatabase::timestampNow()}});
    std::optional<IssuedSession> issued;
    if (!insert.lastError().isValid()) {
        issued = issueTokens(user, sessionId, nowSeconds);
    }
    if (!issued || !endOldestSessionsBeyondLimit(user.id) || !database_.commit()) {
        database_.rollback();
        return std::nullopt;
    }
    return issued;
}

bool AuthStore::endOldestSessionsBeyondLimit(const QString& userId)
{
    QSqlQuery stale = database_.run(
        QStringLiteral("SELECT id FROM auth_sessions WHERE user_id = :user AND ended = 0"
                       " ORDER BY rowid DESC LIMIT -1 OFFSET :keep"),
        {{QStringLiteral("user"), userId}, {QStringLiteral("keep"), std::max(1, limits_.maxSessionsPerUser)}});
    if (stale.lastError().isValid()) {
        return false;
    }
    QStringList ended;
    while (stale.next()) {
        ended.append(stale.value(0).toString());
    }
    stale.finish();
    return std::all_of(ended.begin(), ended.end(), [this](const QString& sessionId) { return endSession(sessionId); });
}

std::optional<IssuedSession> AuthStore::issueTokens(const UserRecord& user, const QString& sessionId,
                                                    std::int64_t nowSeconds)
{
    IssuedSession issued;
    issued.user = user;
    issued.refreshToken = QString::fromLatin1(randomToken(32));
    issued.expiresIn = limits_.accessTokenLifetimeSeconds;
    issued.expiresAt = nowSeconds + limits_.accessTokenLifetimeSeconds;
    issued.accessToken = tokens_.issue(AccessClaims{user.id, user.email, sessionId, nowSeconds, issued.expiresAt});
    const QSqlQuery insert = database_.run(
        QStringLiteral("INSERT INTO auth_refresh_tokens (token_digest, session_id, created_at, expires_at)"
                       " VALUES (:digest, :session, :at, :expires)"),
        {{QStringLiteral("digest"), tokenDigest(issued.refreshToken)},
         {QStringLiteral("session"), sessionId},
         {QStringLiteral("at"), BackendDatabase::timestampNow()},
         {QStringLiteral("expires"), qlonglong(nowSeconds + limits_.refreshTokenLifetimeSeconds)}});
    if (insert.lastError().isValid()) {
        return std::nullopt;
    }
    return issued;
}

RefreshOutcome AuthStore::refresh(const QString& refreshToken, std::int64_t nowSeconds, IssuedSession* issued)
{
    if (!database_.transaction()) {
        return RefreshOutcome::NotStored;
    }
    QSqlQuery query = database_.run(
        QStringLiteral("SELECT t.used, s.id, s.ended, u.id, u.email, t.expires_at FROM auth_refresh_tokens t"
                       " JOIN auth_sessions s ON s.id = t.session_id"
                       " JOIN auth_users u ON u.id = s.user_id"
                       " WHERE t.token_digest = :digest"),
        {{QStringLiteral("digest"), tokenDigest(refreshToken)}});
    if (!query.next()) {
        const bool failed = query.lastError().isValid();
        database_.rollback();
        return failed ? RefreshOutcome::NotStored : RefreshOutcome::NotFound;
    }
    const bool used = query.value(0).toBool();
    const QString sessionId = query.value(1).toString();
    const bool ended = query.value(2).toBool();
    const UserRecord user{query.value(3).toString(), query.value(4).toString()};
    const QVariant expiresAt = query.value(5);
    query.finish();
    if (ended) {
        database_.rollback();
        return RefreshOutcome::SessionEnded;
    }
    // An expired or spent token ends its session; the answer says so only once that is stored.
    const auto endingSession = [&](RefreshOutcome outcome) {
        if (!endSession(sessionId) || !database_.commit()) {
            database_.rollback();
            return RefreshOutcome::NotStored;
        }
        return outcome;
    };
    if (expiresAt.isNull() || nowSeconds >= expiresAt.toLongLong()) {
        return endingSession(RefreshOutcome::Expired);
    }
    if (used) {
        return endingSession(RefreshOutcome::AlreadyUsed);
    }
    const QSqlQuery spend = database_.run(
        QStringLiteral("UPDATE auth_refresh_tokens SET used = 1 WHERE token_digest = :digest AND used = 0"),
        {{QStringLiteral("digest"), tokenDigest(refreshToken)}});
    if (spend.lastError().isValid() || spend.numRowsAffected() != 1) {
        database_.rollback();
        return spend.lastError().isValid() ? RefreshOutcome::NotStored : RefreshOutcome::AlreadyUsed;
    }
    const std::optional<IssuedSession> fresh = issueTokens(user, sessionId, nowSeconds);
    // The new token is handed out only once it and the spending of the old one are stored:
    // else the client would keep a token the server never knew, and the old one would stay valid.
    if (!fresh || !database_.commit()) {
        database_.rollback();
        return RefreshOutcome::NotStored;
    }
    *issued = *fresh;
    return RefreshOutcome::Issued;
}

bool AuthStore::endSession(const QString& sessionId)
{
    const QSqlQuery session = database_.run(QStringLiteral("UPDATE auth_sessions SET ended = 1 WHERE id = :id"),
                                            {{QStringLiteral("id"), sessionId}});
    if (session.lastError().isValid()) {
        return false;
    }
    const QSqlQuery tokens =
        database_.run(QStringLiteral("UPDATE auth_refresh_tokens SET used = 1 WHERE session_id = :id"),
                      {{QStringLiteral("id"), sessionId}});
    return !tokens.lastError().isValid();
}

SessionState AuthStore::sessionState(const AccessClaims& claims) const
{
    QSqlQuery query =
        database_.run(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = :id AND user_id = :user AND ended = 0"),
                      {{QStringLiteral("id"), claims.sessionId}, {QStringLiteral("user"), claims.userId}});
    if (query.next()) {
        return SessionState::Live;
    }
    return query.lastError().isValid() ? SessionState::Unknown : SessionState::Ended;
}

} // namespace fendral::localbackend
