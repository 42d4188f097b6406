#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace fendral::localbackend {

// Claims the server puts into an access token and reads back from one.
struct AccessClaims {
    QString userId; // "sub"
    QString email;
    QString sessionId; // "session_id"
    std::int64_t issuedAt = 0; // "iat"
    std::int64_t expiresAt = 0; // "exp"
};

// Whether a token's session may still be used; Unknown while the store cannot be asked.
enum class SessionState {
    Live,
    Ended,
    Unknown,
};

enum class TokenCheck {
    Valid,
    Malformed,
    BadSignature,
    Expired,
    IssuedInFuture,
};

// HS256 JSON Web Tokens signed with the server's secret. Verification accepts only the
// "HS256" algorithm and only the canonical encoding of the signature (compared in constant
// time), requires "sub", "iat", "exp" and "session_id", and refuses a token issued more
// than kAllowedClockSkewSeconds in the future. Thread-safe (no state besides the key).
class AccessTokens {
public:
    static constexpr std::int64_t kAllowedClockSkewSeconds = 60;

    explicit AccessTokens(QByteArray signingKey);

    QString issue(const AccessClaims& claims) const;
    TokenCheck verify(const QString& token, std::int64_t nowSeconds, AccessClaims* claims) const;

    // HS256 token over any claims with any key; what the server issues is issue()'s output.
    static QString sign(const QJsonObject& claims, const QByteArray& key);

private:
    QByteArray signingKey_;
};

} // namespace fendral::localbackend
