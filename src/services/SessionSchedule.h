#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

// The timing rules of a signed-in session, as pure functions of seconds.

namespace fendral::services {

// Lifetime in seconds of the tokens in a token reply: "expires_in" truncated; when that is
// below 1, exp - iat of the access token's claims; 3600 when neither gives a usable value.
std::int64_t tokenLifetimeSeconds(const QJsonObject& tokenReply);

// Claims of a JWT ("header.claims.signature"), decoded without checking the signature;
// empty when the token has fewer than two parts or the claims are not a JSON object.
QJsonObject unverifiedJwtClaims(const QString& token);

// Seconds from obtaining a token of the given lifetime until its background refresh is due:
// the lifetime less a lead of a quarter of it (at most 300 s), never less than 30 s.
std::int64_t refreshDelaySeconds(std::int64_t lifetimeSeconds);

// Wait before the next background refresh after `failures` consecutive transient failures:
// what the server's "Retry-After" asked for (at most an hour), else 15 s doubling per failure
// up to 300 s (failures is clamped to 1..10); stretched by 1 + jitter / 2 (jitter in [0, 1))
// and rounded up, so that desktops turned away together do not all come back together.
std::int64_t refreshBackoffSeconds(int failures, double jitter = 0.0,
                                   std::optional<double> retryAfterSeconds = std::nullopt);

} // namespace fendral::services
