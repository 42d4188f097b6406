#pragma once

#include "services/IRefreshTokenStore.h"

#include <QObject>
#include <QString>

namespace QKeychain {
class Job;
}

namespace fendral::services {

// The refresh token in the operating system's credential store (QtKeychain), under the
// service "fendral-labs-app" and the key "refresh_token". Never falls back to a plain-text
// file. Jobs are children of the store; a destroyed store receives no completions.
// GUI thread only; no locks.
class SecureTokenStore : public QObject, public IRefreshTokenStore {
    Q_OBJECT
public:
    explicit SecureTokenStore(QObject* parent = nullptr);

    void storeRefreshToken(const QString& token, WriteDone done) override;
    void readRefreshToken(ReadDone done) override;
    void clearRefreshToken(WriteDone done) override;

private:
    void writeNow(const QString& token, WriteDone done);
    void prepareAndStart(QKeychain::Job* job);

    // A write waits for every deletion started before it, not only the latest one.
    int deletionsRunning_ = 0;
    QString queuedToken_;
    WriteDone queuedDone_;
};

} // namespace fendral::services
