/*
 * Turns a token reply into a lifetime, a lifetime into a refresh delay, and a failure count into a
 * retry wait. The functions keep no state and read no clock; the caller supplies the jitter.
 */
#include "services/SessionSchedule.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace fendral::services {

namespace {

// A JSON number truncated to whole seconds; 0 for anything else or an absurd magnitude.
std::int64_t wholeSeconds(const QJsonValue& value)
{
    const double number = value.toDouble();
    // The range check comes before the cast because converting a double that does not fit the
    // integer type is undefined behaviour.
    if (!std::isfinite(number) || std::fabs(number) > 1e15) {
        return 0;
    }
    return static_cast<std::int64_t>(number);
}

} // namespace

QJsonObject unverifiedJwtClaims(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2) {
        return QJsonObject();
    }
    const QByteArray json =
        QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(json).object();
}

std::int64_t tokenLifetimeSeconds(const QJsonObject& tokenReply)
{
    const auto expiresIn = wholeSeconds(tokenReply.value(QStringLiteral("expires_in")));
    if (expiresIn >= 1) {
        return expiresIn;
    }
    const QJsonObject claims = unverifiedJwtClaims(tokenReply.value(QStringLiteral("access_token")).toString());
    const auto exp = wholeSeconds(claims.value(QStringLiteral("exp")));
    const auto iat = wholeSeconds(claims.value(QStringLiteral("iat")));
    // Both times come from the same token, so the local clock plays no part: iat 1000 and exp 4600
    // give 3600.
    if (exp > 0 && iat > 0 && iat < exp) {
        return exp - iat;
    }
    return 3600;
}

std::int64_t refreshDelaySeconds(std::int64_t lifetimeSeconds)
{
    // A lifetime of 3600 gives a lead of 300 and a delay of 3300; 600 gives 150 and 450; 20 gives
    // 15, raised to 30.
    const std::int64_t lead = std::min<std::int64_t>(lifetimeSeconds / 4, 300);
    const std::int64_t delay = lifetimeSeconds - lead;
    return delay > 30 ? delay : 30;
}

std::int64_t refreshBackoffSeconds(int failures, double jitter, std::optional<double> retryAfterSeconds)
{
    const int n = std::clamp(failures, 1, 10);
    // Three failures give 15 << 2 = 60, and jitter 0.5 stretches that to 75. The cap of 300
    // applies before the stretch, so a wait can reach 450.
    const double wait = retryAfterSeconds ? std::clamp(*retryAfterSeconds, 0.0, 3600.0)
                                          : double(std::min<std::int64_t>(std::int64_t{15} << (n - 1), 300));
    return std::int64_t(std::ceil(wait * (1.0 + std::clamp(jitter, 0.0, 1.0) / 2.0)));
}

} // namespace fendral::services
