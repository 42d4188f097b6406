/*
 * Downloads an update package, verifies it, unpacks it and hands the installation to a detached
 * shell script. The constructor checks the announced data and starts the transfer; its end leads
 * through onFinished and startInstall to installInBackground on a pool thread. That thread posts
 * state changes back to the object's own thread, where onInstallFinished closes the run.
 * Cancelling goes through flags read at fixed points, and handedOff_ decides whether this object
 * or the script owns the work directory.
 */
#include "Downloader.h"

#include "HandoffScripts.h"
#include "services/PackageSignature.h"
#include "SafeArchive.h"
#include "UpdaterTexts.h"
#include "services/UpdateRelease.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fendral::updater {

namespace {

// Whether the application holds its lock file right now.
bool applicationRunning(const QString& lockFile)
{
    // A lock file that cannot be opened, such as one that does not exist yet, counts as not
    // running. Close-on-exec keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Tries to take the lock without waiting: failing means another holder has it. A lock gained
    // by this probe is given back at once.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held) {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return held;
}

} // namespace

Downloader::Downloader(const UpdateInfo& info, const DownloadSettings& settings, QObject* parent)
    : QObject(parent)
    , info_(info)
    , settings_(settings)
{
    // The computed digest is lower-case hex and is compared as text, so the announced one is
    // brought to the same form first.
    info_.sha256 = info_.sha256.trimmed().toLower();
    if (!services::updates::isAcceptedPackageUrl(info_.downloadUrl)) {
        fail(uiText("upd_insecure_url_keep"));
        return;
    }
    if (!services::updates::isSha256Hex(info_.sha256)) {
        fail(uiText("upd_sha_missing_keep"));
        return;
    }
    // The signature covers the size and digest the download is checked against, so it is
    // checked before a byte is fetched and again before anything is unpacked.
    if (info_.size <= 0 || !verifySignature()) {
        fail(uiText("upd_signature_failed"));
        return;
    }
    const QString tempRoot = settings_.tempRoot.isEmpty() ? QDir::tempPath() : settings_.tempRoot;
    workDir_ = std::make_unique<QTemporaryDir>(tempRoot + QStringLiteral("/fendral-update-XXXXXX"));
    // Removed by this object, or by the installation script once it is handed over.
    workDir_->setAutoRemove(false);
    targetPath_ = workDir_->isValid() ? workDir_->filePath(QStringLiteral("FendralUpdate.tar.gz")) : QString();
    file_ = new QFile(targetPath_, this);
    // An invalid temporary directory leaves the path empty; the message then names the root folder
    // instead of the file.
    if (targetPath_.isEmpty() || !file_->open(QIODevice::WriteOnly)) {
        removeWorkDir();
        fail(uiText("upd_file_create_failed").arg(targetPath_.isEmpty() ? tempRoot : targetPath_));
        return;
    }
    setPhase(Connecting);
    setStatus(uiText("upd_connecting"));
    network_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(info_.downloadUrl)};
    // Follows redirects, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("FendralUpdater/1.0"));
    request.setTransferTimeout(settings_.transferTimeoutMs);
    reply_ = network_->get(request);
    progressClock_.start();
    // The reply delivers its signals through the event loop, so connecting after get misses none
    // of them.
    connect(reply_, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &Downloader::onDownloadProgress);
    connect(reply_, &QNetworkReply::finished, this, &Downloader::onFinished);
}

Downloader::~Downloader()
{
    if (reply_) {
        // Abort emits finished at once; disconnecting first keeps onFinished from running during
        // destruction.
        reply_->disconnect(this);
        reply_->abort();
    }
    if (file_) {
        file_->close();
    }
    // The background work uses members of this object, so destruction has to wait for it. Raising
    // the flag first keeps that wait short, and handedOff_ has its final value afterwards.
    cancelInstall_ = true;
    installFuture_.waitForFinished();
    if (!handedOff_) {
        removeWorkDir();
    }
}

QString Downloader::workDir() const
{
    return workDir_ && workDir_->isValid() ? workDir_->path() : QString();
}

void Downloader::fail(const QString& status)
{
    if (!settings_.stateFolder.isEmpty() && QDir().mkpath(settings_.stateFolder)) {
        appendUpdateLog(settings_.stateFolder + QStringLiteral("/fendral_update.log"),
                        QStringLiteral("package %1 refused: %2").arg(info_.version, status));
    }
    // Recorded before setFinished, because listeners to isFinishedChanged read hasError to tell
    // failure from success.
    recordError();
    setPhase(Failed);
    setStatus(status);
    setFinished(true);
}

void Downloader::onReadyRead()
{
    if (!reply_ || !file_ || !file_->isOpen()) {
        return;
    }
    const QByteArray chunk = reply_->readAll();
    // Counted before writing, so a chunk that passes the limit does not reach the file: with 900
    // of 1000 bytes written, a chunk of 200 gives 1100 and ends the transfer.
    written_ += chunk.size();
    if (written_ > info_.size) {
        // More than the signed size: no point in fetching the rest.
        oversize_ = true;
        reply_->abort();
        return;
    }
    if (file_->write(chunk) != chunk.size()) {
        reply_->abort();
    }
}

void Downloader::onDownloadProgress(qint64 received, qint64 total)
{
    if (phase_ <= Connecting) {
        setPhase(Downloading);
    }
    // Limits updates to one per 100 ms, but lets the last report through so that the display
    // reaches the full size.
    if (progressClock_.elapsed() < 100 && received != total) {
        return;
    }
    progressClock_.restart();
    // The server may not announce a length; then only the amount received can be shown.
    if (total <= 0) {
        setStatus(uiText("upd_downloading_mb").arg(formatMegabytes(double(received) / 1048576.0)));
        return;
    }
    // Multiplies before dividing, in 64 bits, and rounds down: 50 of 200 MB gives 25, and 100
    // appears only when everything has arrived.
    setProgress(int(received * 100 / total));
    setStatus(QStringLiteral("%1 MB / %2 MB")
                  .arg(formatMegabytes(double(received) / 1048576.0), formatMegabytes(double(total) / 1048576.0)));
}

void Downloader::onFinished()
{
    if (!reply_) {
        return;
    }
    // Closing flushes buffered data, so the verification reads the complete file.
    if (file_->isOpen()) {
        file_->close();
    }
    QNetworkReply* reply = reply_;
    // From here on cancel and the destructor no longer see a transfer. The reply itself stays
    // usable below, since deleteLater waits for the event loop.
    reply_ = nullptr;
    reply->deleteLater();
    // Checked before the reply's error, because the user's abort also ends as a cancelled
    // operation.
    if (userCancelled_) {
        removeWorkDir();
        emit done();
        return;
    }
    QString problem;
    // Comes before the test for a cancelled operation, since the size limit ends the transfer by
    // aborting it as well.
    if (oversize_) {
        problem = QStringLiteral("the package is larger than announced");
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Not the user's cancel: the transfer time-out ends a stalled transfer this way.
        problem = QStringLiteral("no data received for %1 s").arg(settings_.transferTimeoutMs / 1000);
    } else if (reply->error() != QNetworkReply::NoError) {
        problem = reply->errorString();
    } else if (written_ != info_.size) {
        problem = QStringLiteral("received %1 bytes, expected %2").arg(written_).arg(info_.size);
    }
    if (!problem.isEmpty()) {
        removeWorkDir();
        fail(uiText("upd_download_error").arg(problem));
        return;
    }
    setProgress(100);
    startInstall();
}

void Downloader::startInstall()
{
    // Set first: a cancel from a handler of the changes below must reach the background work.
    installRunning_ = true;
    setPhase(Extracting);
    setStatus(uiText("upd_extracting"));
    setProgress(0);
    auto* watcher = new QFutureWatcher<void>(this);
    // Connected before the future is set, so even work that ends at once is reported.
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher]() {
        watcher->deleteLater();
        onInstallFinished();
    });
    installFuture_ = QtConcurrent::run(QThreadPool::globalInstance(), [this]() { installInBackground(); });
    watcher->setFuture(installFuture_);
}

// Runs on a pool thread and therefore changes the visible state only through postState. Digest and
// signature are checked before unpacking, and each failure posts its error and returns, leaving
// the clean-up of the directory to onInstallFinished.
void Downloader::installInBackground()
{
    postState(uiText("upd_verifying"), kKeepPhase, false);
    const QString logFile = settings_.stateFolder + QStringLiteral("/fendral_update.log");
    QDir().mkpath(settings_.stateFolder);
    if (!verifySha256()) {
        appendUpdateLog(logFile, QStringLiteral("package %1 rejected: SHA-256 differs").arg(info_.version));
        QFile::remove(targetPath_);
        postState(uiText("upd_verify_failed"), Failed, true);
        return;
    }
    if (!verifySignature()) {
        appendUpdateLog(logFile, QStringLiteral("package %1 rejected: signature").arg(info_.version));
        QFile::remove(targetPath_);
        postState(uiText("upd_signature_failed"), Failed, true);
        return;
    }
    if (cancelInstall_) {
        return;
    }
    const QString extractDir = workDir_->filePath(QStringLiteral("extract"));
    const ExtractOutcome extracted = extractArchive(targetPath_, extractDir, &cancelInstall_);
    // The archive is not needed after this point, whether unpacking worked or not.
    QFile::remove(targetPath_);
    // Tested before the outcome, so a cancelled extraction is not logged or shown as a damaged
    // package.
    if (extracted.cancelled || cancelInstall_) {
        return;
    }
    if (!extracted.ok) {
        appendUpdateLog(logFile, QStringLiteral("package %1 not unpacked: %2").arg(info_.version, extracted.detail));
        postState(extracted.detail.trimmed().isEmpty()
                      ? uiText("upd_zip_failed")
                      : uiText("upd_zip_failed_detail").arg(extracted.detail.trimmed()),
                  Failed, true);
        return;
    }
    postState(uiText("upd_preparing"), Installing, false);
    // Only the status text changes here; the hand-over goes on while the application is running,
    // and the script receives the path of the lock file.
    if (!autoMode_ && applicationRunning(settings_.appLockFile)) {
        postState(uiText("upd_close_app_to_finish"), kKeepPhase, false);
    }
    if (cancelInstall_) {
        return;
    }
    handOff(findPayloadDir(extractDir));
}

// Writes the installation script into the work directory and starts it detached, so it can outlive
// this process. Failures are posted as errors here, which is why the caller can ignore the result.
bool Downloader::handOff(const QString& payloadDir)
{
    HandoffParameters parameters;
    parameters.payloadDir = payloadDir;
    parameters.installDir = settings_.installDir;
    parameters.statusFile = settings_.stateFolder + QStringLiteral("/fendral_update.status");
    parameters.logFile = settings_.stateFolder + QStringLiteral("/fendral_update.log");
    parameters.workDir = workDir_->path();
    parameters.appLockFile = settings_.appLockFile;
    parameters.version = info_.version;
    parameters.updaterPid = QCoreApplication::applicationPid();
    parameters.autoMode = autoMode_;
    // Removes the status of an earlier run, so it cannot be taken for the result of this one.
    QFile::remove(parameters.statusFile);
    const QString script = workDir_->filePath(QStringLiteral("fendral_apply_update.sh"));
    if (!writeScriptFile(script, shellUpdateScript(parameters).toUtf8(), true)) {
        postState(uiText("upd_script_create_failed"), Failed, true);
        return false;
    }
    // Last point at which a cancel keeps the installation as it is.
    if (cancelInstall_) {
        return false;
    }
    // Set before the start, because the script uses the directory from its first moment. A failed
    // start takes it back, so that the directory is removed as usual.
    handedOff_ = true;
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), {script}, workDir_->path())) {
        handedOff_ = false;
        postState(uiText("upd_script_start_failed"), Failed, true);
        return false;
    }
    appendUpdateLog(parameters.logFile, QStringLiteral("handed %1 to %2").arg(info_.version, script));
    // Both posts are queued in this order, so the final status is visible before done is emitted.
    postState(uiText("upd_applying_quit"), kKeepPhase, false);
    postDone();
    return true;
}

// Runs on the object's thread after the states posted by the worker, which were queued earlier, so
// hasError_ is settled here.
void Downloader::onInstallFinished()
{
    installRunning_ = false;
    if (cancelInstall_) {
        if (!handedOff_) {
            removeWorkDir();
        }
        // A cancelled run emits done without becoming finished, so it counts neither as a success
        // nor as a failure.
        emit done();
        return;
    }
    if (!hasError_) {
        setPhase(Done);
        setStatus(uiText("upd_install_done"));
        setProgress(100);
    } else if (!handedOff_) {
        removeWorkDir();
    }
    setFinished(true);
}

bool Downloader::verifySha256() const
{
    if (!services::updates::isSha256Hex(info_.sha256)) {
        return false;
    }
    QFile file(targetPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Feeds the hash from the open file, so the package is not loaded into memory as a whole.
    if (!hash.addData(&file)) {
        return false;
    }
    // Size and digest must both match the signed values.
    return file.size() == info_.size && QString::fromLatin1(hash.result().toHex()) == info_.sha256;
}

bool Downloader::verifySignature() const
{
    namespace updates = services::updates;
    // The text is rebuilt from platform, version, size and digest, so a change to one of them no
    // longer matches the signature.
    const QByteArray text = updates::canonicalPackageText(settings_.platform, info_.version, info_.size, info_.sha256);
    // Any result other than Valid counts as a failure.
    return updates::verifyPackageSignature(settings_.publicKeys, text, info_.signature) ==
           updates::SignatureCheck::Valid;
}

// Acts by stage: a running transfer is aborted, running background work is asked to stop, and
// otherwise done is emitted directly.
void Downloader::cancel()
{
    if (reply_) {
        // Must be set before abort, which runs onFinished before it returns.
        userCancelled_ = true;
        reply_->abort();
        return;
    }
    if (installRunning_) {
        // The background work stops at its next step and the watcher's end emits done.
        cancelInstall_ = true;
        return;
    }
    if (!handedOff_) {
        removeWorkDir();
    }
    emit done();
}

void Downloader::openInstallDir()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(settings_.installDir));
}

void Downloader::openInstalledApp()
{
    const QString app = findAppExe(settings_.installDir);
    // An empty path means that no program was found, and nothing is started.
    if (!app.isEmpty()) {
        QProcess::startDetached(app, {}, settings_.installDir);
    }
}

void Downloader::close()
{
    emit done();
}

void Downloader::setProgress(int progress)
{
    // Emits only on a real change and stores the value first, so handlers read the new one; the
    // three setters below work the same way.
    if (progress_ != progress) {
        progress_ = progress;
        emit progressChanged();
    }
}

void Downloader::setStatus(const QString& status)
{
    if (status_ != status) {
        status_ = status;
        emit statusChanged();
    }
}

void Downloader::setPhase(int phase)
{
    if (phase_ != phase) {
        phase_ = phase;
        emit phaseChanged();
    }
}

void Downloader::setFinished(bool finished)
{
    if (isFinished_ != finished) {
        isFinished_ = finished;
        emit isFinishedChanged();
    }
}

void Downloader::recordError()
{
    hasError_ = true;
    emit hasErrorChanged();
}

// Can be called from the pool thread: the change is queued to this object's thread and applied
// there as error, phase, status. With kKeepPhase the phase stays as it is, and an empty status
// keeps the current text.
void Downloader::postState(const QString& status, int phase, bool error)
{
    QMetaObject::invokeMethod(
        this,
        [this, status, phase, error]() {
            if (error) {
                recordError();
            }
            if (phase != kKeepPhase) {
                setPhase(phase);
            }
            if (!status.isEmpty()) {
                setStatus(status);
            }
        },
        Qt::QueuedConnection);
}

// Queued like postState, so done is emitted on the object's thread and after the states posted
// before it.
void Downloader::postDone()
{
    QMetaObject::invokeMethod(
        this, [this]() { emit done(); }, Qt::QueuedConnection);
}

void Downloader::removeWorkDir()
{
    // Automatic removal is switched off in the constructor, so the directory stays on disk unless
    // this runs or the script removes it.
    if (workDir_ && workDir_->isValid()) {
        workDir_->remove();
    }
}

} // namespace fendral::updater
