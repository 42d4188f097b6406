/*
 * Runs each keychain operation as a one-shot asynchronous job that reports through a callback when
 * it finishes. Reads start at once, while a write asked for during a deletion waits in a single
 * slot until the last running deletion completes, so that a late deletion cannot erase the newer
 * token.
 */
#include "services/SecureTokenStore.h"

#include "core/constants/WorkflowConstants.h"

#include <qt6keychain/keychain.h>

#include <utility>

namespace fendral::services {

SecureTokenStore::SecureTokenStore(QObject* parent)
    : QObject(parent)
{ }

// Connect the finished handler before calling this, since it starts the job. The job then deletes
// itself, so its pointer must not be kept.
void SecureTokenStore::prepareAndStart(QKeychain::Job* job)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(core::constants::kCredentialRefreshTokenKey);
    job->start();
}

void SecureTokenStore::storeRefreshToken(const QString& token, WriteDone done)
{
    if (deletionsRunning_ > 0) {
        // There is one slot: a later token replaces the waiting one, whose callback is then not
        // called.
        queuedToken_ = token;
        queuedDone_ = std::move(done);
        return;
    }
    writeNow(token, std::move(done));
}

void SecureTokenStore::writeNow(const QString& token, WriteDone done)
{
    auto* job = new QKeychain::WritePasswordJob(core::constants::kCredentialService, this);
    job->setTextData(token);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        if (done) {
            done(finished->error() == QKeychain::NoError);
        }
    });
    prepareAndStart(job);
}

void SecureTokenStore::readRefreshToken(ReadDone done)
{
    auto* job = new QKeychain::ReadPasswordJob(core::constants::kCredentialService, this);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* finished) {
        if (!done) {
            return;
        }
        if (finished->error() == QKeychain::NoError) {
            done(true, static_cast<QKeychain::ReadPasswordJob*>(finished)->textData());
        } else {
            done(false, QString());
        }
    });
    prepareAndStart(job);
}

void SecureTokenStore::clearRefreshToken(WriteDone done)
{
    // A waiting write is older than this deletion and must not bring its token back.
    queuedToken_.clear();
    queuedDone_ = nullptr;
    ++deletionsRunning_;
    auto* job = new QKeychain::DeletePasswordJob(core::constants::kCredentialService, this);
    connect(job, &QKeychain::Job::finished, this, [this, done = std::move(done)](QKeychain::Job* finished) {
        --deletionsRunning_;
        // With two deletions running, the first completion leaves the count at 1 and the token
        // waiting; the second reaches 0 and writes it.
        if (deletionsRunning_ == 0 && !queuedToken_.isEmpty()) {
            QString token = std::exchange(queuedToken_, QString());
            writeNow(token, std::exchange(queuedDone_, nullptr));
        }
        if (done) {
            const QKeychain::Error error = finished->error();
            // A missing entry counts as success because the wanted state already holds.
            done(error == QKeychain::NoError || error == QKeychain::EntryNotFound);
        }
    });
    prepareAndStart(job);
}

} // namespace fendral::services
