/*
 * Turns log events into JSON rows and posts them in batches to a REST endpoint. log() builds a
 * row, queues it under the mutex and asks the owning thread to schedule a send; the timer or a
 * long queue then leads to flush(), and onReplyFinished() drops the batch, puts it back or
 * arranges the next one. The mutex guards the queue and the user id provider, while batch_,
 * inFlight_ and the timer belong to the owning thread. One request is open at a time, because
 * flush() returns while inFlight_ is set.
 */
#include "infrastructure/logging/ClientDiagnosticsLogger.h"

#include "core/logging/LogManager.h"
#include "infrastructure/logging/RemoteLogText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <utility>

namespace fendral::diagnostics {

namespace {

constexpr int kMaxKeyChars = 64;
constexpr int kMaxValueChars = 512;

} // namespace

ClientDiagnosticsLogger::ClientDiagnosticsLogger(Config config, QObject* parent, QNetworkAccessManager* network)
    : QObject(parent)
    , config_(std::move(config))
    , launchId_(QUuid::createUuid().toString(QUuid::WithoutBraces))
    , network_(network ? network : new QNetworkAccessManager(this))
    , sendTimer_(new QTimer(this))
{
    sendTimer_->setSingleShot(true);
    connect(sendTimer_, &QTimer::timeout, this, &ClientDiagnosticsLogger::flush);
}

ClientDiagnosticsLogger::~ClientDiagnosticsLogger()
{
    // Unregistered first, while the queue and mutex that log() uses still exist.
    core::logging::LogManager::instance().removeSink(this);
}

QString ClientDiagnosticsLogger::loadOrCreateDeviceId()
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    if (!machine.isEmpty())
        return QString::fromLatin1(machine.toHex());
    // Reached when the system reports no machine id. The random id is stored on the first call, so
    // later launches find the same one.
    QSettings settings;
    QString id = settings.value(QStringLiteral("diag/deviceId")).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(QStringLiteral("diag/deviceId"), id);
    }
    return id;
}

void ClientDiagnosticsLogger::setUserIdProvider(std::function<std::string()> provider)
{
    std::lock_guard<std::mutex> lock(mutex_);
    userIdProvider_ = std::move(provider);
}

std::size_t ClientDiagnosticsLogger::queuedRows() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

QJsonObject ClientDiagnosticsLogger::buildRow(const QString& event, const core::logging::LogFields& fields,
                                              std::int32_t level) const
{
    QJsonObject row{
        {QStringLiteral("device_id"), config_.deviceId},
        {QStringLiteral("launch_id"), launchId_},
        {QStringLiteral("app_version"), config_.appVersion},
        {QStringLiteral("platform"), config_.platform},
        {QStringLiteral("severity"), core::logging::severityName(level)},
        {QStringLiteral("event_type"), cutForLog(withoutFilePaths(event), kMaxKeyChars)},
        {QStringLiteral("client_ts"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    // The provider is copied under the lock but called outside it, since mutex_ is not recursive
    // and a provider that calls back into this object would deadlock.
    std::function<std::string()> provider;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        provider = userIdProvider_;
    }
    const QString userId = provider ? QString::fromStdString(provider()) : QString();
    if (!userId.isEmpty())
        row.insert(QStringLiteral("user_id"), cutForLog(userId, kMaxKeyChars));
    QJsonObject data;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.key() == QLatin1String("severity") || it.key() == QLatin1String("level"))
            continue;
        // Paths are replaced before the cut, because a shortened path might no longer be
        // recognised as one. Keys that become equal this way share one entry, and the later value
        // wins.
        data.insert(cutForLog(withoutFilePaths(it.key()), kMaxKeyChars),
                    cutForLog(withoutFilePaths(it.value()), kMaxValueChars));
    }
    if (!data.isEmpty())
        row.insert(QStringLiteral("data"), data);
    return row;
}

void ClientDiagnosticsLogger::log(const QString& event, const core::logging::LogFields& fields)
{
    if (disabled_.load())
        return;
    const std::int32_t level = core::logging::LogManager::severityFor(event, fields);
    if (level == core::logging::SeverityDebug)
        return;
    QJsonObject row = buildRow(event, fields, level);
    bool manyWaiting = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With 500 rows waiting the oldest one goes, so the length after the push is again 500.
        while (queue_.size() >= kMaxQueuedRows)
            queue_.pop_front();
        queue_.push_back(std::move(row));
        manyWaiting = queue_.size() >= kSendAtOnceRows;
    }
    // A QTimer has to be started from its own thread and log() may run on another, so the
    // scheduling is posted to the thread of this object.
    QMetaObject::invokeMethod(
        this, [this, manyWaiting]() { scheduleSend(manyWaiting); }, Qt::QueuedConnection);
}

void ClientDiagnosticsLogger::scheduleSend(bool manyWaiting)
{
    if (manyWaiting && !inFlight_) {
        flush();
        return;
    }
    // A running timer is left alone; restarting it for each event would let a steady stream push
    // the send back without end.
    if (!disabled_.load() && !inFlight_ && !sendTimer_->isActive())
        sendTimer_->start(config_.sendDelayMs);
}

void ClientDiagnosticsLogger::flush()
{
    if (disabled_.load() || inFlight_)
        return;
    QJsonArray rows;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty())
            return;
        // The rows are kept here as well as sent, so that a failed request can return them to the
        // queue. From 130 waiting rows 100 are taken and 30 stay.
        batch_.clear();
        while (!queue_.empty() && int(batch_.size()) < kBatchRows) {
            batch_.push_back(std::move(queue_.front()));
            queue_.pop_front();
            rows.append(batch_.back());
        }
    }
    QNetworkRequest request(QUrl(config_.apiBaseUrl + QStringLiteral("/rest/v1/client_logs")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", config_.anonKey);
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + config_.anonKey);
    request.setRawHeader("Prefer", "return=minimal");
    request.setTransferTimeout(config_.transferTimeoutMs);
    inFlight_ = true;
    QNetworkReply* reply = network_->post(request, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { onReplyFinished(reply); });
}

void ClientDiagnosticsLogger::onReplyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    inFlight_ = false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Refused rows are dropped, not retried. The count is reset by a success, while a network
    // error in between leaves it as it is.
    if (reply->error() != QNetworkReply::NoError && status >= 400 && status <= 499) {
        batch_.clear();
        if (++clientErrors_ >= kMaxClientErrors)
            disabled_.store(true);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Walking backwards while pushing to the front restores the original order. With 100
            // returned rows ahead of 450 waiting ones the queue holds 550, and the oldest 50 are
            // then dropped.
            for (auto it = batch_.rbegin(); it != batch_.rend(); ++it)
                queue_.push_front(std::move(*it));
            while (queue_.size() > kMaxQueuedRows)
                queue_.pop_front();
        }
        batch_.clear();
        if (!sendTimer_->isActive())
            sendTimer_->start(config_.retryDelayMs);
        return;
    }
    clientErrors_ = 0;
    batch_.clear();
    bool rowsLeft = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rowsLeft = !queue_.empty();
    }
    if (rowsLeft && !disabled_.load() && !sendTimer_->isActive())
        sendTimer_->start(config_.sendDelayMs);
}

} // namespace fendral::diagnostics
