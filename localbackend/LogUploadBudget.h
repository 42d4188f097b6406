#pragma once

#include "LocalBackendConfig.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>

namespace fendral::localbackend {

// Admits the sealed log files anyone with the anonymous key may upload, within
// ClientLogLimits: per client address (an IPv6 client by its /64 network, which one
// subscriber holds) a count and a byte total over a sliding window, beyond either 429; for
// all addresses together a quota of stored bytes, uploads under way included, beyond it 507.
// An admitted upload reserves its declared size until it ends; one of no declared size (a
// chunked one) reserves its bytes as they arrive, each piece counted against the address's
// bytes and the quota like a declared size. The stored total is measured
// once at the start and again, at most every kRemeasureSeconds, when an upload would pass the
// quota (files an administrator removed free their room then). Memory: one entry per upload
// in the window of each address seen in it. Lives on the server's thread.
class LogUploadBudget {
public:
    static constexpr std::int64_t kRemeasureSeconds = 10;

    struct Verdict {
        int status = 0; // 0: admitted
        QString code;
        QString message;
        int retryAfterSeconds = 0;
    };

    // measureStored gives the bytes the stored log files take now.
    LogUploadBudget(ClientLogLimits limits, std::function<std::int64_t()> nowSeconds,
                    std::function<std::int64_t()> measureStored);

    // Admits an upload of `bytes` from `peer` and reserves them, or refuses it.
    Verdict admit(const QHostAddress& peer, std::int64_t bytes);
    // `bytes` more of an admitted upload from `peer` arrived than it reserved: reserves them
    // too, or refuses them (429 past the address's bytes, 507 past the quota) and reserves
    // nothing.
    Verdict grow(const QHostAddress& peer, std::int64_t bytes);
    // An admitted upload of `reservedBytes` ended with `storedBytes` of it kept (0: none).
    void release(std::int64_t reservedBytes, std::int64_t storedBytes);

    std::int64_t storedBytes() const { return stored_; }
    std::int64_t reservedBytes() const { return reserved_; }

private:
    struct Upload {
        std::int64_t at = 0;
        std::int64_t bytes = 0;
    };
    static QString senderOf(const QHostAddress& peer);
    // Reserves `bytes` from `peer`, for a new upload or one under way, or refuses them.
    Verdict reserve(const QHostAddress& peer, std::int64_t bytes, bool newUpload);
    void forgetBefore(std::int64_t since);
    // Drops the sender's entry when it holds no upload (a refusal adds none).
    Verdict refused(const QString& sender, Verdict verdict);

    ClientLogLimits limits_;
    std::function<std::int64_t()> now_;
    std::function<std::int64_t()> measureStored_;
    std::int64_t stored_ = 0;
    std::int64_t reserved_ = 0;
    std::int64_t measuredAt_ = 0;
    QHash<QString, std::deque<Upload>> recent_; // oldest first
};

} // namespace fendral::localbackend
