/*
 * Sends log events as JSON rows to a REST table and holds those the network could not deliver in a
 * bounded queue in memory. log drops debug events, send attaches the ids, postEvents makes the
 * request and onReplyFinished sorts the outcome into delivered, retry, queue or final failure.
 * While events wait or a queued batch is in flight, new events join the queue, which sendOffline
 * empties in batches, driven by a timer whose interval grows with failures. Outcomes are published
 * on the event bus.
 */
#include "infrastructure/logging/SupabaseLogger.h"

#include "core/events/EventBus.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/RemoteLogText.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace fendral::diagnostics {

namespace {

// Decides between trying again and giving up: 503 is transient, 404 is final, and a refused
// connection with status 0 is transient. A cancelled request is not repeated.
bool isTransient(QNetworkReply::NetworkError error, int status)
{
    if (status >= 500 && status <= 599)
        return true;
    if (status != 0)
        return false;
    // No HTTP answer at all: the backend or the network is away.
    return error != QNetworkReply::NoError && error != QNetworkReply::OperationCanceledError;
}

} // namespace

// A manager created here has no parent, so ownsNetwork_ tells the destructor to delete it; one
// passed in is left to its owner.
SupabaseLoggerImpl::SupabaseLoggerImpl(core::EventBus* bus, std::string userId, Config config, QObject* parent,
                                       QNetworkAccessManager* network)
    : QObject(parent)
    , SupabaseLogger(bus, std::move(userId))
    , config_(std::move(config))
    , network_(network ? network : new QNetworkAccessManager)
    , ownsNetwork_(network == nullptr)
    , offlineTimer_(new QTimer(this))
    , offlineRetryMs_(config_.offlineRetryMs)
{
    offlineTimer_->setSingleShot(true);
    connect(offlineTimer_, &QTimer::timeout, this, &SupabaseLoggerImpl::sendOffline);
}

SupabaseLoggerImpl::~SupabaseLoggerImpl()
{
    // Comes first, so that the log manager no longer holds this sink while its members are torn
    // down.
    core::logging::LogManager::instance().removeSink(this);
    offline_.clear();
    if (ownsNetwork_)
        delete network_;
}

void SupabaseLoggerImpl::setAccessTokenProvider(std::function<std::string()> provider)
{
    accessTokenProvider_ = std::move(provider);
}

void SupabaseLoggerImpl::setUserIdProvider(std::function<std::string()> provider)
{
    userIdProvider_ = std::move(provider);
}

void SupabaseLoggerImpl::setSessionIdProvider(std::function<std::string()> provider)
{
    sessionIdProvider_ = std::move(provider);
}

void SupabaseLoggerImpl::log(const QString& event, const core::logging::LogFields& fields)
{
    if (core::logging::LogManager::severityFor(event, fields) == core::logging::SeverityDebug)
        return;
    send(event, fields);
}

void SupabaseLoggerImpl::post(std::function<void()> task)
{
    // Calling an empty std::function throws, so it is not queued.
    if (!task)
        return;
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void SupabaseLoggerImpl::send(const QString& event, const core::logging::LogFields& fields)
{
    if (disabled_)
        return;
    const QString userId = QString::fromStdString(userIdProvider_ ? userIdProvider_() : userId_);
    const QString sessionId = QString::fromStdString(sessionIdProvider_ ? sessionIdProvider_() : std::string());
    // A row needs both ids; without a user or a session the event is dropped and no failure is
    // published.
    if (userId.isEmpty() || sessionId.isEmpty())
        return;
    // The ids are fixed here, so an event that waits keeps its user and session after a change of
    // sign-in, and each resend carries the same client_event_id.
    PendingEvent pending{event, fields, 0, QUuid::createUuid().toString(QUuid::WithoutBraces), userId, sessionId};
    if (offlineInFlight_ || !offline_.empty()) {
        // The backend was away a moment ago: keep the order and join the waiting events.
        keepOffline({pending}, false);
        return;
    }
    postEvents({pending}, false);
}

QJsonObject SupabaseLoggerImpl::buildRow(const PendingEvent& event) const
{
    QJsonObject data;
    // Keys are filtered as well as values. If two keys become equal that way, the later one
    // replaces the earlier.
    for (auto it = event.fields.cbegin(); it != event.fields.cend(); ++it)
        data.insert(withoutFilePaths(it.key()), withoutFilePaths(it.value()));
    return QJsonObject{
        {QStringLiteral("user_id"), event.userId},
        {QStringLiteral("session_id"), event.sessionId},
        {QStringLiteral("event_type"), withoutFilePaths(event.eventType)},
        {QStringLiteral("client_event_id"), event.clientEventId},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("data"), data},
    };
}

// Needs at least one event, because first() is read below.
void SupabaseLoggerImpl::postEvents(QList<PendingEvent> events, bool offlineBatch)
{
    QJsonArray rows;
    for (const PendingEvent& event : events)
        rows.append(buildRow(event));
    QNetworkRequest request(QUrl(config_.apiBaseUrl + QStringLiteral("/rest/v1/") + config_.eventsTable));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", config_.anonKey);
    request.setRawHeader("Prefer", "return=minimal");
    // Asked for on each request, so a retry uses the token valid at that moment. Without a token
    // the anonymous key stands in.
    const std::string token = accessTokenProvider_ ? accessTokenProvider_() : std::string();
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") +
                                              (token.empty() ? config_.anonKey : QByteArray::fromStdString(token)));
    QNetworkReply* reply = network_->post(request, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    if (!reply) {
        // No finished signal will come to clear the flag, and sendOffline would stay blocked if it
        // remained set.
        if (offlineBatch)
            offlineInFlight_ = false;
        for (const PendingEvent& event : events)
            reportFailure(event, 0, QStringLiteral("Unable to allocate network reply"));
        return;
    }
    // Both properties are read before the connect below moves the list into its lambda.
    reply->setProperty("fendral_event_type", events.first().eventType);
    reply->setProperty("fendral_attempt", events.first().attempt);
    connect(reply, &QNetworkReply::finished, this, [this, reply, offlineBatch, events = std::move(events)]() {
        onReplyFinished(reply, events, offlineBatch);
    });
}

void SupabaseLoggerImpl::onReplyFinished(QNetworkReply* reply, QList<PendingEvent> events, bool batch)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Cleared ahead of the branches, because keepOffline and sendOffline both test it.
    if (batch)
        offlineInFlight_ = false;

    if (reply->error() == QNetworkReply::NoError) {
        clientErrors_ = 0;
        for (const PendingEvent& event : events)
            reportSuccess(event);
        if (batch) {
            // The backend answers again, so the wait returns to its base value and the next batch
            // goes out without a delay.
            offlineRetryMs_ = config_.offlineRetryMs;
            if (!offline_.empty())
                sendOffline();
        }
        return;
    }
    if (isTransient(reply->error(), status)) {
        // A single event is sent again at once until its attempts are used up. A batch skips this
        // and goes back to the queue.
        if (!batch && events.first().attempt + 1 < kAttempts) {
            ++events.first().attempt;
            postEvents(events, false);
            return;
        }
        // The timer is started in here with the present interval, so the doubling affects the wait
        // after it. With a base of 1000 and a cap of 3000, failed batches are followed by waits of
        // 1000, 2000 and 3000 ms.
        keepOffline(events, true);
        if (batch)
            offlineRetryMs_ = std::min(offlineRetryMs_ * 2, config_.maxOfflineRetryMs);
        return;
    }
    for (const PendingEvent& event : events)
        reportFailure(event, status, reply->errorString());
    // Counts refused requests, not events: a batch of many rows adds one. A delivered request sets
    // the count back to 0.
    if (status >= 400 && status <= 499 && ++clientErrors_ >= kMaxClientErrors) {
        disabled_ = true;
        offline_.clear();
        offlineTimer_->stop();
    }
    if (batch && !offline_.empty() && !disabled_)
        offlineTimer_->start(offlineRetryMs_);
}

void SupabaseLoggerImpl::keepOffline(const QList<PendingEvent>& events, bool sentBefore)
{
    // Events that were sent before are older than every waiting one: they go in front.
    if (sentBefore) {
        // Walking backwards keeps the order: a and b returned to a queue holding c are pushed as
        // b, then a, which gives a, b, c.
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            offline_.push_front(*it);
    } else {
        for (const PendingEvent& event : events)
            offline_.push_back(event);
    }
    // Over the limit, the oldest event at the front goes first, even if it was put back a moment
    // ago.
    while (offline_.size() > kMaxOfflineEvents) {
        reportFailure(offline_.front(), 0, QStringLiteral("offline queue full"));
        offline_.pop_front();
    }
    // A running timer is left alone, since restarting it for each new event could postpone the
    // send without end. With a batch in flight, its reply decides what comes next.
    if (!offlineInFlight_ && !offlineTimer_->isActive())
        offlineTimer_->start(offlineRetryMs_);
}

void SupabaseLoggerImpl::sendOffline()
{
    if (disabled_ || offlineInFlight_ || offline_.empty())
        return;
    const QString userId = QString::fromStdString(userIdProvider_ ? userIdProvider_() : userId_);
    QList<PendingEvent> batch;
    std::deque<PendingEvent> others;
    // Takes the signed-in user's events up to the batch limit and keeps the rest in order. For a
    // queue of u1, u2, u1 with u1 signed in, both u1 events go and u2 stays.
    while (!offline_.empty()) {
        PendingEvent event = std::move(offline_.front());
        offline_.pop_front();
        if (event.userId == userId && batch.size() < kBatchRows)
            batch.append(std::move(event));
        else
            others.push_back(std::move(event));
    }
    offline_ = std::move(others);
    if (batch.isEmpty()) {
        // Their user is not signed in now; look again later.
        offlineTimer_->start(offlineRetryMs_);
        return;
    }
    // Must be set before the call, because postEvents clears it again when no reply could be
    // created.
    offlineInFlight_ = true;
    postEvents(batch, true);
}

// The attempt number counts from 0. Without a bus the failure goes unreported.
void SupabaseLoggerImpl::reportFailure(const PendingEvent& event, int status, const QString& message)
{
    if (bus_)
        bus_->publish(
            LogDispatchFailedEvent{event.eventType.toStdString(), event.attempt, status, message.toStdString()});
}

void SupabaseLoggerImpl::reportSuccess(const PendingEvent& event)
{
    if (bus_)
        bus_->publish(LogDispatchSucceededEvent{event.eventType.toStdString(), event.attempt});
}

} // namespace fendral::diagnostics
