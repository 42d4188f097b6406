#pragma once

#include "AccessTokens.h"
#include "BackendDatabase.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace fendral::localbackend {

struct UserRecord {
    QString id;
    QString email;
};

// A fresh pair of tokens for one session.
struct IssuedSession {
    UserRecord user;
    QString accessToken;
    QString refreshToken;
    std::int64_t expiresIn = 0;
    std::int64_t expiresAt = 0;
};

enum class RefreshOutcome {
    Issued,
    NotFound,
    AlreadyUsed, // reuse of a spent token: the whole session is revoked
    Expired, // the token outlived its lifetime: the session ends
    SessionEnded,
    NotStored, // the store failed (full, unreachable): nothing changed, the token stays as it was
};

// What a password sign-in needs to check off the server's thread: the account (empty for an
// unknown e-mail) and its stored hash.
struct SignInCandidate {
    std::optional<UserRecord> user;
    QByteArray passwordHash;
    bool storeFailed = false; // the lookup itself failed: nothing is known about the account
};

struct SessionLimits {
    std::int64_t accessTokenLifetimeSeconds = 3600;
    std::int64_t refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    // Live sessions one user may hold; a new sign-in beyond it ends the oldest.
    int maxSessionsPerUser = 10;
};

// Accounts, sign-in sessions and refresh tokens. Refresh tokens are random, stored only as
// BLAKE2b digests, single-use, rotated within their session and valid for the refresh
// lifetime from their issue; presenting a spent one ends the session (it may have been
// stolen). A user holds at most maxSessionsPerUser live sessions. Access tokens of an ended
// session are refused as well. Uses the database's thread only.
class AuthStore {
public:
    AuthStore(BackendDatabase& database, const AccessTokens& tokens, SessionLimits limits);

    static QStringList schema();
    // Brings a database made by an earlier version up to schema(): refresh tokens stored
    // without an expiry get one counted from their creation.
    bool migrate(QString* error);

    // E-mail addresses are compared trimmed and lower-cased.
    static QString normalizedEmail(const QString& email);

    // Fails (empty id, reason in *error) for an existing e-mail, an empty password or a
    // database error.
    QString addUser(const QString& email, const QString& password, QString* error);
    std::optional<UserRecord> findUserByEmail(const QString& email) const;
    // The account's creation time (ISO 8601, UTC); empty for an unknown id.
    QString createdAtOf(const QString& userId) const;

    // Empty when the e-mail or password is wrong; takes the same time either way. Checks the
    // password on the calling thread: the server splits this into the three steps below.
    std::optional<IssuedSession> signInWithPassword(const QString& email, const QString& password,
                                                    std::int64_t nowSeconds);
    SignInCandidate signInCandidate(const QString& email) const;
    // Thread-safe: touches no state. False for an unknown user, after the same effort.
    static bool passwordMatches(const SignInCandidate& candidate, const QString& password);
    std::optional<IssuedSession> startSession(const UserRecord& user, std::int64_t nowSeconds);
    // Every outcome but NotStored is stored before it is returned.
    RefreshOutcome refresh(const QString& refreshToken, std::int64_t nowSeconds, IssuedSession* issued);
    // False when the store failed.
    bool endSession(const QString& sessionId);
    SessionState sessionState(const AccessClaims& claims) const;

private:
    std::optional<IssuedSession> issueTokens(const UserRecord& user, const QString& sessionId, std::int64_t nowSeconds);
    bool endOldestSessionsBeyondLimit(const QString& userId);

    BackendDatabase& database_;
    const AccessTokens& tokens_;
    SessionLimits limits_;
};

} // namespace fendral::localbackend
