#pragma once

#include "AccessTokens.h"
#include "BackendDatabase.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace localbackend {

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
    SessionEnded,
};

// Accounts, sign-in sessions and refresh tokens. Refresh tokens are random, stored only as
// BLAKE2b digests, single-use and rotated within their session; presenting a spent one
// ends the session (it may have been stolen). Access tokens of a signed-out session are
// refused as well. Uses the database's thread only.
class AuthStore {
public:
    AuthStore(BackendDatabase& database, const AccessTokens& tokens, std::int64_t accessTokenLifetimeSeconds);

    static QStringList schema();

    // E-mail addresses are compared trimmed and lower-cased.
    static QString normalizedEmail(const QString& email);

    // Fails (empty id, reason in *error) for an existing e-mail, an empty password or a
    // database error.
    QString addUser(const QString& email, const QString& password, QString* error);
    std::optional<UserRecord> findUserByEmail(const QString& email) const;

    // Empty when the e-mail or password is wrong; takes the same time either way.
    std::optional<IssuedSession> signInWithPassword(const QString& email, const QString& password,
                                                    std::int64_t nowSeconds);
    RefreshOutcome refresh(const QString& refreshToken, std::int64_t nowSeconds, IssuedSession* issued);
    void endSession(const QString& sessionId);
    bool isSessionLive(const AccessClaims& claims) const;

private:
    std::optional<IssuedSession> issueTokens(const UserRecord& user, const QString& sessionId, std::int64_t nowSeconds);

    BackendDatabase& database_;
    const AccessTokens& tokens_;
    std::int64_t accessTokenLifetimeSeconds_;
};

} // namespace localbackend
