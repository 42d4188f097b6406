#include "LogUploadBudget.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace fendral::localbackend {

LogUploadBudget::LogUploadBudget(ClientLogLimits limits, std::function<std::int64_t()> nowSeconds,
                                 std::function<std::int64_t()> measureStored)
    : limits_(limits)
    , now_(std::move(nowSeconds))
    , measureStored_(std::move(measureStored))
    , stored_(measureStored_())
    , measuredAt_(now_())
{ }

QString LogUploadBudget::senderOf(const QHostAddress& peer)
{
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4) {
        return QHostAddress(v4).toString();
    }
    Q_IPV6ADDR network = peer.toIPv6Address();
    std::fill(network.c + 8, network.c + 16, quint8(0));
    return QHostAddress(network).toString() + QStringLiteral("/64");
}

void LogUploadBudget::forgetBefore(std::int64_t since)
{
    for (auto it = recent_.begin(); it != recent_.end();) {
        std::deque<Upload>& uploads = it.value();
        while (!uploads.empty() && uploads.front().at <= since) {
            uploads.pop_front();
        }
        it = uploads.empty() ? recent_.erase(it) : std::next(it);
    }
}

LogUploadBudget::Verdict LogUploadBudget::admit(const QHostAddress& peer, std::int64_t bytes)
{
    return reserve(peer, bytes, true);
}

LogUploadBudget::Verdict LogUploadBudget::grow(const QHostAddress& peer, std::int64_t bytes)
{
    return reserve(peer, bytes, false);
}

LogUploadBudget::Verdict LogUploadBudget::reserve(const QHostAddress& peer, std::int64_t bytes, bool newUpload)
{
    const std::int64_t now = now_();
    const std::int64_t since = now - limits_.windowSeconds;
    const QString sender = senderOf(peer);
    std::deque<Upload>& uploads = recent_[sender];
    while (!uploads.empty() && uploads.front().at <= since) {
        uploads.pop_front();
    }
    const std::int64_t sent =
        std::accumulate(uploads.begin(), uploads.end(), std::int64_t(0),
                        [](std::int64_t sum, const Upload& upload) { return sum + upload.bytes; });
    Verdict verdict;
    if ((newUpload && int(uploads.size()) >= limits_.uploadsPerAddress) || sent + bytes > limits_.bytesPerAddress) {
        // Room comes back as the oldest uploads leave the window; for the bytes, as many of
        // them as it takes.
        std::int64_t freed = limits_.bytesPerAddress - sent;
        std::int64_t until = uploads.empty() ? now + limits_.windowSeconds : uploads.front().at + limits_.windowSeconds;
        for (std::size_t i = 0; i < uploads.size() && freed < bytes; ++i) {
            freed += uploads[i].bytes;
            until = uploads[i].at + limits_.windowSeconds;
        }
        verdict.status = 429;
        verdict.code = QStringLiteral("too_many_log_uploads");
        verdict.retryAfterSeconds = int(std::max<std::int64_t>(1, until - now));
        verdict.message = QStringLiteral("This address sent %1 log files (%2 bytes) in the last %3 s, at most %4 files"
                                         " and %5 bytes are taken; try again in %6 s")
                              .arg(uploads.size())
                              .arg(sent)
                              .arg(limits_.windowSeconds)
                              .arg(limits_.uploadsPerAddress)
                              .arg(limits_.bytesPerAddress)
                              .arg(verdict.retryAfterSeconds);
        return refused(sender, verdict);
    }
    if (stored_ + reserved_ + bytes > limits_.quotaBytes && now - measuredAt_ >= kRemeasureSeconds) {
        stored_ = measureStored_();
        measuredAt_ = now;
    }
    if (stored_ + reserved_ + bytes > limits_.quotaBytes) {
        verdict.status = 507;
        verdict.code = QStringLiteral("log_storage_full");
        verdict.message = QStringLiteral("The server's storage for log files is full (%1 of %2 bytes taken);"
                                         " the file was not stored")
                              .arg(stored_ + reserved_)
                              .arg(limits_.quotaBytes);
        return refused(sender, verdict);
    }
    // A piece of an upload under way counts with the address's newest one (or anew, once the
    // window has let that go): what matters is the address's total in the window.
    if (newUpload || uploads.empty()) {
        uploads.push_back(Upload{now, bytes});
    } else {
        uploads.back().bytes += bytes;
    }
    reserved_ += bytes;
    if (recent_.size() > 4096) {
        forgetBefore(since);
    }
    return verdict;
}

LogUploadBudget::Verdict LogUploadBudget::refused(const QString& sender, Verdict verdict)
{
    const auto entry = recent_.find(sender);
    if (entry != recent_.end() && entry.value().empty()) {
        recent_.erase(entry);
    }
    return verdict;
}

void LogUploadBudget::release(std::int64_t reservedBytes, std::int64_t storedBytes)
{
    reserved_ -= reservedBytes;
    stored_ += storedBytes;
}

} // namespace fendral::localbackend
