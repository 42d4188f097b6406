/*
 * Works out how long to wait before a failed transfer is sent again, or that it must not be. The
 * status is judged first; then a readable "Retry-After" sets the wait, otherwise the attempt
 * number does, and jitter and the cap apply to both.
 */
#include "services/TransferRetry.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace fendral::services {

std::optional<double> retryAfterSeconds(const QByteArray& value, const QDateTime& now)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    bool number = false;
    const qlonglong seconds = trimmed.toLongLong(&number);
    if (number) {
        return seconds >= 0 ? std::optional<double>(double(seconds)) : std::nullopt;
    }
    // HTTP dates name their zone "GMT", which Qt's RFC 2822 reading does not take.
    QString date = QString::fromLatin1(trimmed);
    if (date.endsWith(QLatin1String(" GMT"))) {
        date.replace(date.size() - 3, 3, QStringLiteral("+0000"));
    }
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid()) {
        return std::nullopt;
    }
    // A date already past gives 0, not a negative wait.
    return std::max(0.0, double(now.msecsTo(at)) / 1000.0);
}

std::optional<int> transferRetryDelayMs(int httpStatus, const QByteArray& retryAfter, int attempt, double jitter,
                                        const RetryTiming& timing, const QDateTime& now)
{
    if ((httpStatus >= 400 && httpStatus < 500 && httpStatus != 408 && httpStatus != 429) || httpStatus == 507) {
        return std::nullopt;
    }
    const double stretch = 1.0 + std::clamp(jitter, 0.0, 1.0) / 2.0;
    double waitMs = 0.0;
    if (const std::optional<double> asked = retryAfterSeconds(retryAfter, now)) {
        waitMs = *asked * timing.retryAfterSecondMs;
    } else {
        // With base 1000 and growth 2, attempt 3 gives 1000 * 2^2 = 4000; a jitter of 0.5 then
        // stretches it by 1.25 to 5000.
        waitMs = timing.baseMs * std::pow(double(std::max(1, timing.growth)), double(std::max(0, attempt - 1)));
    }
    // Capped after the stretch and while still a double, so a huge header value cannot overflow
    // the int.
    return int(std::min(waitMs * stretch, double(timing.maxWaitMs)));
}

double randomJitter()
{
    return QRandomGenerator::global()->generateDouble();
}

} // namespace fendral::services
