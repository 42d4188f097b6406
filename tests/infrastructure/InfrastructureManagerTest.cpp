/*
 * Runs an InfrastructureManager against temporary folders and checks what its start and its
 * destruction leave behind: log records, a session lock file and a sealed event log. Each manager
 * test sets the backend environment first, then creates the application object, and only then the
 * manager, whose initialize() does the start-up work. Shutdown is triggered by closing the scope
 * that holds the manager, so the checks after that brace see the result of its destructor. The log
 * hub is shared by the whole process, and a CapturedLog collects the records that the tests count
 * by name.
 */
#include "infrastructure/InfrastructureManager.h"

#include "core/events/EventBus.h"
#include "infrastructure/logging/SealedLog.h"
#include "support/CapturedLog.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::infrastructure;

namespace {

// The two keys belong together: the manager seals to kPublicHex and the test opens the file with
// kSecretHex. Replacing one alone makes openSealedLog fail.
constexpr char kSecretHex[] = "5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6";
constexpr char kPublicHex[] = "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f";

// The backend configuration is read once per process; every test case runs in its own.
void configure(const char* recipientKey)
{
    // The URL points back at the local machine, so a test needs no real backend.
    qputenv("FENDRAL_BACKEND_URL", "http://127.0.0.1:9");
    qputenv("FENDRAL_BACKEND_ANON_KEY", "anon");
    qputenv("FENDRAL_LOG_RECIPIENT_KEY", recipientKey);
}

// Both directories are deleted with this object, so declare it before the manager that writes into
// them.
struct Folders {
    QTemporaryDir data;
    QTemporaryDir program;

    // The callback keeps the raw counter pointer, so the counter must outlive the manager. With
    // null, subscribeEventLog stays unset.
    InfrastructureManager::Options options(int* subscriptions = nullptr) const
    {
        InfrastructureManager::Options options;
        options.dataFolder = data.path();
        options.programFolder = program.path();
        options.collectSystemInfo = false;
        if (subscriptions)
            options.subscribeEventLog = [subscriptions](core::EventBus*) { ++*subscriptions; };
        return options;
    }
};

// With several matches, fields holds those of the last one; with none it is left untouched.
int count(test::CapturedLog& log, const QString& name, core::logging::LogFields* fields = nullptr)
{
    int found = 0;
    for (const auto& record : log.records()) {
        if (record.first == name) {
            ++found;
            if (fields)
                *fields = record.second;
        }
    }
    return found;
}

} // namespace

TEST(InfrastructureManager, ReportsAnUncleanShutdownOnceAndTheCrashDumpsPresent)
{
    configure(kPublicHex);
    test::coreApp();
    Folders folders;
    // Opening the temporary QFile for writing creates an empty file, which is closed at the end of
    // the statement. A lock already there before start-up is what gets reported as an unclean
    // shutdown.
    QFile(folders.data.filePath(QStringLiteral("session.lock"))).open(QIODevice::WriteOnly);
    QDir(folders.program.path()).mkpath(QStringLiteral("feedback"));
    // Three files are created but the expected count is 2: notes.txt is no crash dump.
    for (const char* name : {"feedback/crash_1.dmp", "feedback/crash_2.dmp", "feedback/notes.txt"})
        QFile(folders.program.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);

    core::EventBus bus;
    int subscriptions = 0;
    {
        // Declared before the manager and so destroyed after it, which lets it also capture what
        // the manager logs while shutting down.
        test::CapturedLog log;
        InfrastructureManager manager(&bus, folders.options(&subscriptions));
        manager.initialize(nullptr);
        EXPECT_EQ(count(log, QStringLiteral("app_launch")), 1);
        EXPECT_EQ(count(log, QStringLiteral("gpu_info")), 1);
        EXPECT_EQ(count(log, QStringLiteral("unclean_shutdown")), 1);
        core::logging::LogFields dumps;
        EXPECT_EQ(count(log, QStringLiteral("crash_report_pending"), &dumps), 1);
        EXPECT_EQ(dumps.value(QStringLiteral("count")), QStringLiteral("2"));
        EXPECT_EQ(count(log, QStringLiteral("sealed_log_disabled")), 0);
        EXPECT_TRUE(QFile::exists(manager.sessionLockPath()));
        EXPECT_EQ(QFile(manager.sessionLockPath()).size(), 0);
        EXPECT_EQ(subscriptions, 1);
        // Binding calls subscribeEventLog a second time, even with null arguments, so the counter
        // goes from 1 to 2.
        manager.bindWorkspace(nullptr, nullptr);
        EXPECT_EQ(subscriptions, 2);
        manager.reportDroppedLogRecords(QStringLiteral("periodic"));
        EXPECT_EQ(count(log, QStringLiteral("log_queue_dropped")), 0);
    }
    // A normal shutdown removes the lock, which is why the second manager below, on the same
    // folders, reports nothing. The dumps stay in place.
    EXPECT_FALSE(QFile::exists(folders.data.filePath(QStringLiteral("session.lock"))));
    EXPECT_EQ(QFile::exists(folders.program.filePath(QStringLiteral("feedback/crash_1.dmp"))), true);

    test::CapturedLog log;
    InfrastructureManager again(&bus, folders.options());
    again.initialize(nullptr);
    EXPECT_EQ(count(log, QStringLiteral("unclean_shutdown")), 0);
}

// The owner wires the sealed event log: what is logged after start-up ends up, sealed to
// the configured key, in the data folder once the owner is gone.
TEST(InfrastructureManager, SealsTheSessionsEventsToTheConfiguredKey)
{
    configure(kPublicHex);
    test::coreApp();
    Folders folders;
    core::EventBus bus;
    {
        InfrastructureManager manager(&bus, folders.options());
        manager.initialize(nullptr);
        ASSERT_NE(manager.eventLogWriter(), nullptr);
        core::logging::LogManager::instance().log(QStringLiteral("tool_changed"),
                                                  {{QStringLiteral("tool"), QStringLiteral("crop")}});
    }
    // The file is read only after the manager's scope has closed, because its end completes the
    // log.
    const QStringList sealed = QDir(folders.data.path()).entryList({QStringLiteral("fendral_events_*.enc")});
    ASSERT_EQ(sealed.size(), 1);
    QFile file(folders.data.filePath(sealed.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    diagnostics::LogKey secret{};
    ASSERT_TRUE(diagnostics::decodeHexKey32(kSecretHex, 64, secret.data()));
    const diagnostics::SealedLogResult read = diagnostics::openSealedLog(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), secret);
    ASSERT_TRUE(read.ok) << read.error;
    const QStringList lines = QString::fromStdString(read.plaintext).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly two lines: the app_launch and gpu_info records logged during initialize() do not
    // reach the sealed file.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"event\":\"session_start\",\"version\":\"1.5.1\"")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"event\":\"tool_changed\",\"tool\":\"crop\"")));
}

TEST(InfrastructureManagerKey, AcceptsOnlyA64DigitKeyThatCanSeal)
{
    struct Case {
        std::string key;
        const char* reason;
    };
    // Length and digits are checked before usability. 64 + 1 digits is too long, and 63 letters
    // plus "x" has the right length but a character that is not hexadecimal. "01" plus 62 zeros is
    // 64 valid digits, so it decodes and is refused only as unusable.
    const Case cases[] = {{"", "key_missing"},
                          {"de9edb7d", "key_malformed"},
                          {std::string(kPublicHex) + "0", "key_malformed"},
                          {std::string(63, 'a') + "x", "key_malformed"},
                          {std::string(64, '0'), "key_unusable"},
                          {"01" + std::string(62, '0'), "key_unusable"},
                          {kPublicHex, ""}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.key);
        QString reason;
        const std::optional<diagnostics::LogKey> key = logRecipientKey(item.key, &reason);
        // An empty expected reason marks the case that must yield a key.
        EXPECT_EQ(key.has_value(), std::string(item.reason).empty());
        EXPECT_EQ(reason, QString::fromLatin1(item.reason));
    }
}

TEST(InfrastructureManager, WritesNoSealedLogWithAMalformedKeyAndSaysWhy)
{
    configure("de9edb7d7b7dc1b4");
    test::coreApp();
    Folders folders;
    core::EventBus bus;
    test::CapturedLog log;
    {
        InfrastructureManager manager(&bus, folders.options());
        manager.initialize(nullptr);
        EXPECT_EQ(manager.eventLogWriter(), nullptr);
        // Without a writer there is no uploader either.
        EXPECT_EQ(manager.logUploader(), nullptr);
        core::logging::LogManager::instance().log(QStringLiteral("tool_changed"), {});
    }
    core::logging::LogFields fields;
    EXPECT_EQ(count(log, QStringLiteral("sealed_log_disabled"), &fields), 1);
    EXPECT_EQ(fields.value(QStringLiteral("reason")), QStringLiteral("key_malformed"));
    EXPECT_TRUE(QDir(folders.data.path()).entryList({QStringLiteral("fendral_events_*")}).isEmpty());
}

namespace {

// A sink that holds the hub's writer thread inside log() until opened.
class BlockingSink : public core::logging::ILogger {
public:
    void log(const QString&, const core::logging::LogFields&) override { gate.pass(); }
    test::LogGate gate;
};

// Makes the process-wide hub drop exactly `count` records.
void dropRecords(std::size_t count)
{
    // The drop count is exact only if the held record has left the queue. With a capacity of N,
    // the writer is stuck on hold_the_writer, the first N fillers take every slot and the
    // remaining count are dropped.
    core::logging::LogManager& hub = core::logging::LogManager::instance();
    hub.flush(); // the queue starts empty
    BlockingSink blocker;
    hub.addSink(&blocker, false);
    hub.log(QStringLiteral("hold_the_writer"));
    // Without this wait the held record could still occupy a slot and one filler more would be
    // dropped.
    blocker.gate.waitUntilEntered();
    for (std::size_t i = 0; i < core::logging::LogManager::kQueueCapacity + count; ++i)
        hub.log(QStringLiteral("filler"));
    blocker.gate.open();
    // The sink is a local object, so it must be unregistered before the function returns.
    hub.removeSink(&blocker);
}

} // namespace

TEST(InfrastructureManager, ReportsTheRecordsTheHubDroppedSinceTheLastReport)
{
    configure(kPublicHex);
    test::coreApp();
    // dropRecords needs a separate writer thread to hold while this thread fills the queue.
    ASSERT_TRUE(core::logging::LogManager::instance().isAsynchronous());
    Folders folders;
    core::EventBus bus;
    test::CapturedLog log;
    {
        InfrastructureManager manager(&bus, folders.options());
        manager.initialize(nullptr);
        dropRecords(5);
        manager.reportDroppedLogRecords(QStringLiteral("periodic"));
        manager.reportDroppedLogRecords(QStringLiteral("periodic")); // nothing new
        // These are left unreported on purpose, so that the destructor reports them with scope
        // "shutdown". The count is then 3, not 8, since the first 5 were already reported.
        dropRecords(3);
    }
    std::vector<core::logging::LogFields> reports;
    for (const auto& record : log.records()) {
        if (record.first == QLatin1String("log_queue_dropped"))
            reports.push_back(record.second);
    }
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].value(QStringLiteral("count")), QStringLiteral("5"));
    EXPECT_EQ(reports[0].value(QStringLiteral("scope")), QStringLiteral("periodic"));
    EXPECT_EQ(reports[1].value(QStringLiteral("count")), QStringLiteral("3"));
    EXPECT_EQ(reports[1].value(QStringLiteral("scope")), QStringLiteral("shutdown"));
}
