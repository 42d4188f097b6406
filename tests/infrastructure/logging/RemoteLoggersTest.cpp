#include "FakeBackend.h"
#include "core/events/EventBus.h"
#include "infrastructure/logging/ClientDiagnosticsLogger.h"
#include "infrastructure/logging/RemoteLogText.h"
#include "infrastructure/logging/SupabaseLogger.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QSet>

using namespace fendral;
using namespace fendral::diagnostics;
using fendral::test::answer;
using fendral::test::FakeBackend;

namespace {

ClientDiagnosticsLogger::Config diagnosticsConfig(const QString& url)
{
    ClientDiagnosticsLogger::Config config;
    config.apiBaseUrl = url;
    config.anonKey = QByteArrayLiteral("anon");
    config.appVersion = QStringLiteral("1.5.1");
    config.platform = QStringLiteral("Debian 12 (x86_64)");
    config.deviceId = QStringLiteral("dev-1");
    config.sendDelayMs = 30;
    config.retryDelayMs = 60;
    return config;
}

SupabaseLoggerImpl::Config eventsConfig(const QString& url)
{
    SupabaseLoggerImpl::Config config;
    config.apiBaseUrl = url;
    config.anonKey = QByteArrayLiteral("anon");
    config.offlineRetryMs = 50;
    config.maxOfflineRetryMs = 200;
    return config;
}

void pause(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

} // namespace

TEST(RemoteLogText, CutsAtCharactersAndHidesFilePaths)
{
    EXPECT_EQ(cutForLog(QString(70, QLatin1Char('e')), 64), QString(64, QLatin1Char('e')) + QChar(0x2026));
    EXPECT_EQ(cutForLog(QStringLiteral("short"), 64), QStringLiteral("short"));
    // A character outside the basic plane is never split in half.
    const QString emoji = QString(63, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(cutForLog(emoji, 64), QString(63, QLatin1Char('a')) + QChar(0x2026));

    EXPECT_EQ(withoutFilePaths(QStringLiteral("cannot read /home/u/scans/Ayse Yilmaz.stl now")),
              QStringLiteral("cannot read <path> Yilmaz.stl now"));
    EXPECT_EQ(withoutFilePaths(QStringLiteral("File C:\\scans\\Mario.ply missing")),
              QStringLiteral("File <path> missing"));
    EXPECT_EQ(withoutFilePaths(QStringLiteral("ratio 3/4 ok")), QStringLiteral("ratio 3/4 ok"));
}

TEST(ClientDiagnosticsLogger, BuildsRowsWithoutDebugEventsOrFilePaths)
{
    test::coreApp();
    FakeBackend backend;
    ClientDiagnosticsLogger logger(diagnosticsConfig(backend.url()));
    logger.log(QStringLiteral("mesh_interaction"), {});
    logger.log(QString(70, QLatin1Char('n')), {});
    logger.log(QStringLiteral("vtk_warning"),
               {{QStringLiteral("text"), QStringLiteral("cannot open /home/u/x/Ali.stl")},
                {QStringLiteral("severity"), QStringLiteral("warn")},
                {QStringLiteral("level"), QStringLiteral("x")},
                {QStringLiteral("long"), QString(600, QLatin1Char('v'))}});
    logger.log(QStringLiteral("app_launch"), {{QStringLiteral("severity"), QStringLiteral("info")}});
    ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() == 1u; }));
    const QJsonArray rows = backend.requests[0].rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(backend.requests[0].path, QStringLiteral("/rest/v1/client_logs"));
    EXPECT_EQ(backend.requests[0].authorization, QByteArrayLiteral("Bearer anon"));
    const QJsonObject named = rows[0].toObject();
    EXPECT_EQ(named.value(QStringLiteral("event_type")).toString(), QString(64, QLatin1Char('n')) + QChar(0x2026));
    EXPECT_FALSE(named.contains(QStringLiteral("user_id")));
    EXPECT_FALSE(named.contains(QStringLiteral("data")));
    const QJsonObject warning = rows[1].toObject();
    EXPECT_EQ(warning.value(QStringLiteral("severity")).toString(), QStringLiteral("warn"));
    EXPECT_EQ(warning.value(QStringLiteral("device_id")).toString(), QStringLiteral("dev-1"));
    const QJsonObject data = warning.value(QStringLiteral("data")).toObject();
    EXPECT_EQ(data.keys(), (QStringList{QStringLiteral("long"), QStringLiteral("text")}));
    EXPECT_EQ(data.value(QStringLiteral("text")).toString(), QStringLiteral("cannot open <path>"));
    EXPECT_EQ(data.value(QStringLiteral("long")).toString().size(), 513);
    EXPECT_FALSE(rows[2].toObject().contains(QStringLiteral("data")));
}

// A backend outage loses nothing within the 500-row bound: the newest 500 of 600 rows wait
// and all of them arrive, in batches of at most 100, once the backend answers again.
TEST(ClientDiagnosticsLogger, KeepsTheNewest500RowsThroughAnOutage)
{
    test::coreApp();
    FakeBackend backend;
    bool down = true;
    int delivered = 0;
    QSet<QString> deliveredEvents;
    backend.respond = [&](const FakeBackend::Request& request) {
        if (down)
            return answer(503);
        delivered += int(request.rows().size());
        for (const QJsonValue& row : request.rows())
            deliveredEvents.insert(row.toObject().value(QStringLiteral("event_type")).toString());
        return answer(201);
    };
    ClientDiagnosticsLogger logger(diagnosticsConfig(backend.url()));
    logger.setUserIdProvider([]() { return std::string("user-7"); });
    for (int i = 0; i < 600; ++i)
        logger.log(QStringLiteral("event_%1").arg(i), {});
    ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() >= 2u; }));
    EXPECT_LE(logger.queuedRows(), ClientDiagnosticsLogger::kMaxQueuedRows);
    down = false;
    ASSERT_TRUE(test::waitUntil([&]() { return delivered == 500 && logger.queuedRows() == 0; }, 30000));
    for (const FakeBackend::Request& request : backend.requests)
        EXPECT_LE(request.rows().size(), 100);
    EXPECT_TRUE(deliveredEvents.contains(QStringLiteral("event_599")));
    EXPECT_TRUE(deliveredEvents.contains(QStringLiteral("event_100")));
    EXPECT_FALSE(deliveredEvents.contains(QStringLiteral("event_99")));
    EXPECT_EQ(backend.requests.back().rows()[0].toObject().value(QStringLiteral("user_id")).toString(),
              QStringLiteral("user-7"));
}

TEST(ClientDiagnosticsLogger, ThreeClientErrorsInARowSwitchItOff)
{
    test::coreApp();
    struct Case {
        std::vector<int> statuses;
        bool disabled;
    };
    const Case cases[] = {{{400, 400, 400}, true}, {{400, 201, 400, 400}, false}};
    for (const Case& item : cases) {
        FakeBackend backend;
        std::size_t next = 0;
        backend.respond = [&](const FakeBackend::Request&) { return answer(item.statuses[next++]); };
        ClientDiagnosticsLogger logger(diagnosticsConfig(backend.url()));
        for (std::size_t i = 0; i < item.statuses.size(); ++i) {
            logger.log(QStringLiteral("app_launch"), {});
            ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() == i + 1; }));
            pause(20);
        }
        EXPECT_EQ(logger.isDisabled(), item.disabled);
    }
}

TEST(SupabaseLogger, SendsNothingBeforeSignInAndOneRowAfter)
{
    test::coreApp();
    FakeBackend backend;
    core::EventBus bus;
    std::string userId;
    std::string sessionId;
    std::string token;
    SupabaseLoggerImpl logger(&bus, "", eventsConfig(backend.url()));
    logger.setUserIdProvider([&]() { return userId; });
    logger.setSessionIdProvider([&]() { return sessionId; });
    logger.setAccessTokenProvider([&]() { return token; });
    logger.log(QStringLiteral("tool_changed"), {{QStringLiteral("tool"), QStringLiteral("crop")}});
    pause(100);
    EXPECT_TRUE(backend.requests.empty());

    userId = "u-1";
    sessionId = "s-1";
    logger.log(QStringLiteral("mesh_upload_progress"), {}); // debug: never sent
    logger.log(QStringLiteral("tool_changed"), {{QStringLiteral("tool"), QStringLiteral("crop")}});
    ASSERT_TRUE(test::waitUntil([&]() { return backend.requests.size() == 1u; }));
    const QJsonArray rows = backend.requests[0].rows();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows[0].toObject();
    EXPECT_EQ(row.value(QStringLiteral("event_type")).toString(), QStringLiteral("tool_changed"));
    EXPECT_EQ(row.value(QStringLiteral("user_id")).toString(), QStringLiteral("u-1"));
    EXPECT_EQ(row.value(QStringLiteral("session_id")).toString(), QStringLiteral("s-1"));
    EXPECT_EQ(row.value(QStringLiteral("data")).toObject().value(QStringLiteral("tool")).toString(),
              QStringLiteral("crop"));
    EXPECT_EQ(backend.requests[0].authorization, QByteArrayLiteral("Bearer anon")); // empty token
    EXPECT_EQ(backend.requests[0].path, QStringLiteral("/rest/v1/user_events"));
}

// Three attempts at once for a transient failure; then the event waits offline and goes out
// with the same client event id when the backend is back. A 401 ends an event at once.
TEST(SupabaseLogger, RetriesKeepsEventsOfflineAndReportsOutcomes)
{
    test::coreApp();
    FakeBackend backend;
    core::EventBus bus;
    std::vector<LogDispatchFailedEvent> failed;
    std::vector<LogDispatchSucceededEvent> succeeded;
    bus.subscribe<LogDispatchFailedEvent>([&](LogDispatchFailedEvent& event) { failed.push_back(event); },
                                          core::SubscriptionLifetime::Application);
    bus.subscribe<LogDispatchSucceededEvent>([&](LogDispatchSucceededEvent& event) { succeeded.push_back(event); },
                                             core::SubscriptionLifetime::Application);
    int status = 503;
    backend.respond = [&status](const FakeBackend::Request&) { return answer(status); };
    SupabaseLoggerImpl logger(&bus, "u-1", eventsConfig(backend.url()));
    logger.setSessionIdProvider([]() { return std::string("s-1"); });
    logger.setAccessTokenProvider([]() { return std::string("token-1"); });

    logger.log(QStringLiteral("workspace_selected"), {});
    ASSERT_TRUE(test::waitUntil([&]() { return logger.offlineEvents() == 1u; }));
    ASSERT_GE(backend.requests.size(), 3u);
    const QString eventId =
        backend.requests[0].rows()[0].toObject().value(QStringLiteral("client_event_id")).toString();
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_EQ(backend.requests[i].rows()[0].toObject().value(QStringLiteral("client_event_id")).toString(),
                  eventId);
    EXPECT_EQ(backend.requests[0].authorization, QByteArrayLiteral("Bearer token-1"));
    EXPECT_TRUE(failed.empty());

    status = 201;
    ASSERT_TRUE(test::waitUntil([&]() { return succeeded.size() == 1u; }));
    EXPECT_EQ(logger.offlineEvents(), 0u);
    EXPECT_EQ(backend.requests.back().rows()[0].toObject().value(QStringLiteral("client_event_id")).toString(),
              eventId);

    status = 401;
    const std::size_t before = backend.requests.size();
    logger.log(QStringLiteral("tool_changed"), {});
    ASSERT_TRUE(test::waitUntil([&]() { return failed.size() == 1u; }));
    EXPECT_EQ(failed[0].attempt, 0);
    EXPECT_EQ(failed[0].statusCode, 401);
    EXPECT_EQ(backend.requests.size(), before + 1);
}

TEST(SupabaseLogger, KeepsTheNewest500EventsThroughAnOutage)
{
    test::coreApp();
    FakeBackend backend;
    core::EventBus bus;
    bool down = true;
    QSet<QString> delivered;
    backend.respond = [&](const FakeBackend::Request& request) {
        if (down)
            return answer(503);
        for (const QJsonValue& row : request.rows())
            delivered.insert(row.toObject().value(QStringLiteral("event_type")).toString());
        return answer(201);
    };
    SupabaseLoggerImpl logger(&bus, "u-1", eventsConfig(backend.url()));
    logger.setSessionIdProvider([]() { return std::string("s-1"); });
    logger.log(QStringLiteral("first"), {});
    ASSERT_TRUE(test::waitUntil([&]() { return logger.offlineEvents() == 1u; }));
    for (int i = 0; i < 600; ++i)
        logger.log(QStringLiteral("event_%1").arg(i), {});
    EXPECT_EQ(logger.offlineEvents(), SupabaseLoggerImpl::kMaxOfflineEvents);
    down = false;
    ASSERT_TRUE(test::waitUntil([&]() { return delivered.size() == 500 && logger.offlineEvents() == 0u; }, 30000));
    EXPECT_TRUE(delivered.contains(QStringLiteral("event_599")));
    EXPECT_TRUE(delivered.contains(QStringLiteral("event_100")));
    EXPECT_FALSE(delivered.contains(QStringLiteral("event_99")));
    for (const FakeBackend::Request& request : backend.requests)
        EXPECT_LE(request.rows().size(), 100);
}
