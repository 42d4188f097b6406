#include "AuthStore.h"

#include "PasswordHash.h"
#include "SecretFiles.h"

#include <QSqlError>

#include <sodium.h>

namespace localbackend {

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

AuthStore::AuthStore(BackendDatabase& database, const AccessTokens& tokens, std::int64_t accessTokenLifetimeSeconds)
    : database_(database)
    , tokens_(tokens)
    , accessTokenLifetimeSeconds_(accessTokenLifetimeSeconds)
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
                       " used INTEGER NOT NULL DEFAULT 0)"),
    };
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

std::optional<IssuedSession> AuthStore::signInWithPassword(const QString& email, const QString& password,
                                                           std::int64_t nowSeconds)
{
    QSqlQuery query =
        database_.run(QStringLiteral("SELECT id, email, password_hash FROM auth_users WHERE email = :email"),
                      {{QStringLiteral("email"), normalizedEmail(email)}});
    if (!query.next()) {
        spendVerificationEffort(password);
        return std::nullopt;
    }
    const UserRecord user{query.value(0).toString(), query.value(1).toString()};
    if (!verifyPassword(password, query.value(2).toString().toLatin1())) {
        return std::nullopt;
    }
    const QString sessionId = newRowId();
    const QSqlQuery insert =
        database_.run(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (:id, :user, :at)"),
                      {{QStringLiteral("id"), sessionId},
                       {QStringLiteral("user"), user.id},
                       {QStringLiteral("at"), BackendDatabase::timestampNow()}});
    if (insert.lastError().isValid()) {
        return std::nullopt;
    }
    return issueTokens(user, sessionId, nowSeconds);
}

std::optional<IssuedSession> AuthStore::issueTokens(const UserRecord& user, const QString& sessionId,
                                                    std::int64_t nowSeconds)
{
    IssuedSession issued;
    issued.user = user;
    issued.refreshToken = QString::fromLatin1(randomToken(32));
    issued.expiresIn = accessTokenLifetimeSeconds_;
    issued.expiresAt = nowSeconds + accessTokenLifetimeSeconds_;
    issued.accessToken = tokens_.issue(AccessClaims{user.id, user.email, sessionId, nowSeconds, issued.expiresAt});
    const QSqlQuery insert =
        database_.run(QStringLiteral("INSERT INTO auth_refresh_tokens (token_digest, session_id, created_at)"
                                     " VALUES (:digest, :session, :at)"),
                      {{QStringLiteral("digest"), tokenDigest(issued.refreshToken)},
                       {QStringLiteral("session"), sessionId},
                       {QStringLiteral("at"), BackendDatabase::timestampNow()}});
    if (insert.lastError().isValid()) {
        return std::nullopt;
    }
    return issued;
}

RefreshOutcome AuthStore::refresh(const QString& refreshToken, std::int64_t nowSeconds, IssuedSession* issued)
{
    QSqlDatabase& db = database_.connection();
    db.transaction();
    QSqlQuery query =
        database_.run(QStringLiteral("SELECT t.used, s.id, s.ended, u.id, u.email FROM auth_refresh_tokens t"
                                     " JOIN auth_sessions s ON s.id = t.session_id"
                                     " JOIN auth_users u ON u.id = s.user_id"
                                     " WHERE t.token_digest = :digest"),
                      {{QStringLiteral("digest"), tokenDigest(refreshToken)}});
    if (!query.next()) {
        db.rollback();
        return RefreshOutcome::NotFound;
    }
    const bool used = query.value(0).toBool();
    const QString sessionId = query.value(1).toString();
    const bool ended = query.value(2).toBool();
    const UserRecord user{query.value(3).toString(), query.value(4).toString()};
    query.finish();
    if (ended) {
        db.rollback();
        return RefreshOutcome::SessionEnded;
    }
    if (used) {
        db.commit();
        endSession(sessionId);
        return RefreshOutcome::AlreadyUsed;
    }
    const QSqlQuery spend = database_.run(
        QStringLiteral("UPDATE auth_refresh_tokens SET used = 1 WHERE token_digest = :digest AND used = 0"),
        {{QStringLiteral("digest"), tokenDigest(refreshToken)}});
    if (spend.lastError().isValid() || spend.numRowsAffected() != 1) {
        db.rollback();
        return RefreshOutcome::AlreadyUsed;
    }
    const std::optional<IssuedSession> fresh = issueTokens(user, sessionId, nowSeconds);
    if (!fresh) {
        db.rollback();
        return RefreshOutcome::SessionEnded;
    }
    db.commit();
    *issued = *fresh;
    return RefreshOutcome::Issued;
}

void AuthStore::endSession(const QString& sessionId)
{
    database_.run(QStringLiteral("UPDATE auth_sessions SET ended = 1 WHERE id = :id"),
                  {{QStringLiteral("id"), sessionId}});
    database_.run(QStringLiteral("UPDATE auth_refresh_tokens SET used = 1 WHERE session_id = :id"),
                  {{QStringLiteral("id"), sessionId}});
}

bool AuthStore::isSessionLive(const AccessClaims& claims) const
{
    QSqlQuery query =
        database_.run(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = :id AND user_id = :user AND ended = 0"),
                      {{QStringLiteral("id"), claims.sessionId}, {QStringLiteral("user"), claims.userId}});
    return query.next();
}

} // namespace localbackend
