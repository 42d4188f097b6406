#include "AccessTokens.h"

#include <QJsonDocument>
#include <QList>

#include <sodium.h>

#include <cmath>

namespace fendral::localbackend {

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message)
{
    QByteArray mac(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.constData()),
                                std::size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.constData()),
                                  std::size_t(message.size()));
    crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
    sodium_memzero(&state, sizeof state);
    return mac;
}

bool decodePart(const QByteArray& part, QJsonObject* object)
{
    const auto decoded = QByteArray::fromBase64Encoding(part, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(decoded.decoded);
    if (!document.isObject()) {
        return false;
    }
    *object = document.object();
    return true;
}

// A whole number of seconds, or -1 when the claim is missing or not a sane integer.
std::int64_t secondsClaim(const QJsonObject& claims, const char* name)
{
    const QJsonValue value = claims.value(QLatin1String(name));
    if (!value.isDouble()) {
        return -1;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > 1e12 || std::floor(number) != number) {
        return -1;
    }
    return static_cast<std::int64_t>(number);
}

} // namespace

AccessTokens::AccessTokens(QByteArray signingKey)
    : signingKey_(std::move(signingKey))
{ }

QString AccessTokens::sign(const QJsonObject& claims, const QByteArray& key)
{
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QByteArray signingInput = QJsonDocument(header).toJson(QJsonDocument::Compact).toBase64(kBase64Url) + '.' +
                                    QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    return QString::fromLatin1(signingInput + '.' + hmacSha256(key, signingInput).toBase64(kBase64Url));
}

QString AccessTokens::issue(const AccessClaims& claims) const
{
    const QJsonObject payload{
        {QStringLiteral("sub"), claims.userId},
        {QStringLiteral("email"), claims.email},
        {QStringLiteral("session_id"), claims.sessionId},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("iat"), double(claims.issuedAt)},
        {QStringLiteral("exp"), double(claims.expiresAt)},
    };
    return sign(payload, signingKey_);
}

TokenCheck AccessTokens::verify(const QString& token, std::int64_t nowSeconds, AccessClaims* claims) const
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty()) {
        return TokenCheck::Malformed;
    }
    QJsonObject header;
    QJsonObject payload;
    if (!decodePart(parts.at(0), &header) || !decodePart(parts.at(1), &payload)) {
        return TokenCheck::Malformed;
    }
    if (header.value(QStringLiteral("alg")).toString() != QLatin1String("HS256")) {
        return TokenCheck::BadSignature;
    }
    // The signature part must be exactly the canonical unpadded base64url text of the MAC:
    // decoding first would accept several spellings of one signature.
    const QByteArray expected = hmacSha256(signingKey_, parts.at(0) + '.' + parts.at(1)).toBase64(kBase64Url);
    const QByteArray& presented = parts.at(2);
    if (presented.size() != expected.size() ||
        sodium_memcmp(presented.constData(), expected.constData(), std::size_t(expected.size())) != 0) {
        return TokenCheck::BadSignature;
    }
    AccessClaims read;
    read.userId = payload.value(QStringLiteral("sub")).toString();
    read.email = payload.value(QStringLiteral("email")).toString();
    read.sessionId = payload.value(QStringLiteral("session_id")).toString();
    read.issuedAt = secondsClaim(payload, "iat");
    read.expiresAt = secondsClaim(payload, "exp");
    if (read.userId.isEmpty() || read.sessionId.isEmpty() || read.issuedAt < 0 || read.expiresAt < 0) {
        return TokenCheck::Malformed;
    }
    if (read.expiresAt <= read.issuedAt) {
        return TokenCheck::Malformed;
    }
    if (read.issuedAt > nowSeconds + kAllowedClockSkewSeconds) {
        return TokenCheck::IssuedInFuture;
    }
    if (nowSeconds >= read.expiresAt) {
        return TokenCheck::Expired;
    }
    if (claims) {
        *claims = read;
    }
    return TokenCheck::Valid;
}

} // namespace fendral::localbackend
