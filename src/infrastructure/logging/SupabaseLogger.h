#pragma once

#include "core/logging/ILogger.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::diagnostics {

// Final outcome of one usage event sent to the backend.
struct LogDispatchSucceededEvent {
    std::string eventType;
    int attempt = 0;
};
struct LogDispatchFailedEvent {
    std::string eventType;
    int attempt = 0;
    int statusCode = 0;
    std::string errorMessage;
};

// The abstract face of the remote event logger, registered with the logging hub.
class SupabaseLogger : public core::logging::ILogger {
public:
    SupabaseLogger(core::EventBus* bus, std::string userId)
        : bus_(bus)
        , userId_(std::move(userId))
    { }

    void log(const QString& event, const core::logging::LogFields& fields) override { send(event, fields); }
    virtual void send(const QString& event, const core::logging::LogFields& fields) = 0;

protected:
    core::EventBus* bus_;
    std::string userId_;
};

// Stores the signed-in user's non-debug events in the backend table "user_events", one row
// each with the user id, the login session id and a client event id that every retry of
// the event repeats. Nothing is sent while nobody is signed in.
//
// A transient failure (network error, time-out, 5xx) is retried at once up to three
// attempts; after that the event waits in an offline queue (the newest 500 kept) that is
// sent in batches of up to 100 rows with a growing pause (30 s doubling to 5 min) until the
// backend answers again, so an outage loses nothing within the queue's bound. Waiting
// events keep the user and session they were logged under and go out only while that user
// is signed in. Client errors (4xx) end the event at once with LogDispatchFailedEvent; after
// three in a row the logger stops for the run. File paths in names and values are replaced
// before a row is built. Lives on its owner's thread; the hub reaches it through post().
class SupabaseLoggerImpl : public QObject, public SupabaseLogger {
public:
    struct Config {
        QString apiBaseUrl;
        QByteArray anonKey;
        QString eventsTable = QStringLiteral("user_events");
        int offlineRetryMs = 30000;
        int maxOfflineRetryMs = 300000;
    };

    static constexpr std::size_t kMaxOfflineEvents = 500;
    static constexpr int kBatchRows = 100;
    static constexpr int kAttempts = 3;
    static constexpr int kMaxClientErrors = 3;

    SupabaseLoggerImpl(core::EventBus* bus, std::string userId, Config config, QObject* parent = nullptr,
                       QNetworkAccessManager* network = nullptr);
    ~SupabaseLoggerImpl() override;

    void setAccessTokenProvider(std::function<std::string()> provider);
    void setUserIdProvider(std::function<std::string()> provider);
    void setSessionIdProvider(std::function<std::string()> provider);

    void log(const QString& event, const core::logging::LogFields& fields) override;
    bool isThreadSafe() const override { return false; }
    void post(std::function<void()> task) override;
    void send(const QString& event, const core::logging::LogFields& fields) override;

    std::size_t offlineEvents() const { return offline_.size(); }
    bool isDisabled() const { return disabled_; }

private:
    struct PendingEvent {
        QString eventType;
        core::logging::LogFields fields;
        int attempt = 0;
        QString clientEventId;
        QString userId;
        QString sessionId;
    };

    QJsonObject buildRow(const PendingEvent& event) const;
    void postEvents(QList<PendingEvent> events, bool offlineBatch);
    void onReplyFinished(QNetworkReply* reply, QList<PendingEvent> events, bool offlineBatch);
    void keepOffline(const QList<PendingEvent>& events, bool sentBefore);
    void sendOffline();
    void reportFailure(const PendingEvent& event, int status, const QString& message);
    void reportSuccess(const PendingEvent& event);

    Config config_;
    QNetworkAccessManager* network_;
    bool ownsNetwork_;
    QTimer* offlineTimer_;
    std::function<std::string()> accessTokenProvider_;
    std::function<std::string()> userIdProvider_;
    std::function<std::string()> sessionIdProvider_;
    std::deque<PendingEvent> offline_;
    bool offlineInFlight_ = false;
    int offlineRetryMs_;
    int clientErrors_ = 0;
    bool disabled_ = false;
};

} // namespace fendral::diagnostics
