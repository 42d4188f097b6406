/*
 * Checks the logging hub from severity rules to shutdown. Records go in through log(), pass the
 * level filter of each sink and arrive either on the caller's thread or on the hub's writer
 * thread. Test sinks remember what arrived and where, hold the writer still, or collect posted
 * tasks, so that queue order, dropping, removal and destruction can be tested without sleeping. In
 * an asynchronous hub, flush() comes before the sinks are read, since log() may return before
 * delivery. The last test runs in a child process because it limits the memory of the whole
 * process.
 */
#include "core/logging/LogManager.h"

#include "support/CapturedLog.h"

#include <gtest/gtest.h>

#include <QDir>

#include <sys/resource.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace fendral;
using namespace fendral::core;

using core::logging::ILogger;
using core::logging::LogFields;
using core::logging::LogManager;

namespace {

struct Received {
    QString event;
    LogFields fields;
    std::thread::id thread;
};

// Thread-safe sink that remembers every record and the thread it arrived on.
class RecordingSink : public ILogger {
public:
    void log(const QString& event, const LogFields& fields) override
    {
        // The writer thread may be in here while the test thread reads the records.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back({event, fields, std::this_thread::get_id()});
    }

    // Returns a copy taken under the lock, so a test can go through it while further records
    // arrive.
    std::vector<Received> received() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    QStringList events() const
    {
        QStringList names;
        // Goes through received() and takes no lock of its own; the mutex is not recursive, so
        // locking here as well would deadlock.
        for (const Received& r : received()) {
            names << r.event;
        }
        return names;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

// Holds the writer inside log() until released, so tests can fill the queue behind it.
class GateSink : public RecordingSink {
public:
    void log(const QString& event, const LogFields& fields) override
    {
        // The wait comes before the record is stored, so events() stays empty for an entry that is
        // still held at the gate.
        gate_.pass();
        RecordingSink::log(event, fields);
    }

    void waitUntilEntered() { gate_.waitUntilEntered(); }
    void open() { gate_.open(); }

private:
    // Closed at first: log() stops here until open() is called, and waitUntilEntered() tells the
    // test that the writer has arrived.
    fendral::test::LogGate gate_;
};

// A sink that is not thread-safe: it keeps the posted tasks for the test to run later
// and fails the test if the hub ever calls log() directly.
class PostOnlySink : public RecordingSink {
public:
    bool isThreadSafe() const override { return false; }

    // Only stores the task. Nothing reaches log() until the test calls runPostedTasks().
    void post(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(tasksMutex_);
        tasks_.push_back(std::move(task));
    }

    void log(const QString& event, const LogFields& fields) override
    {
        EXPECT_TRUE(runningTask_) << "log() called outside a posted task: " << event.toStdString();
        RecordingSink::log(event, fields);
    }

    void runPostedTasks()
    {
        std::vector<std::function<void()>> tasks;
        {
            // The tasks are moved out under the lock and run without it, so a task that posts
            // another one does not deadlock; the new one waits for the next call.
            std::lock_guard<std::mutex> lock(tasksMutex_);
            tasks.swap(tasks_);
        }
        runningTask_ = true;
        for (auto& task : tasks) {
            task();
        }
        runningTask_ = false;
    }

private:
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
    // True only while runPostedTasks() is working through its tasks; log() uses it to tell a
    // posted call from a direct one.
    bool runningTask_ = false;
};

// Linux lists each thread of the process as a directory under /proc/self/task, so the number of
// entries is the number of live threads.
int threadCount()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// ---------------------------------------------------------------- severity

struct SeverityCase {
    const char* event;
    LogFields fields;
    std::int32_t expected;
};

// A row gives an event name, its fields and the expected code from 0 (debug) to 3 (error). Names
// can match more than one rule, and the order of the rules decides: "warn_interaction" is 2
// although "mesh_interaction" is 0. When both fields are present, severity wins over level.
TEST(LogManagerSeverity, ClassifiesByFieldsFirstThenByName)
{
    const std::vector<SeverityCase> cases = {
        {"user_login_failed", {}, 3},
        {"vtk_error", {}, 3},
        {"crash_report_pending", {}, 3},
        {"unhandled_exception", {}, 3},
        {"vtk_warning", {}, 2},
        {"mesh_interaction", {}, 0},
        {"mesh_upload_progress", {}, 0},
        {"marker_added", {}, 0},
        {"app_launch", {}, 1},
        {"log_queue_dropped", {}, 1},
        // Lower-cased before matching, and "fail" outranks "marker_".
        {"MARKER_Place_FaIl", {}, 3},
        {"Marker_Added", {}, 0},
        {"warn_interaction", {}, 2},
        {"APP_WARNING", {}, 2},
        // Fields decide before the name.
        {"app_launch", {{"severity", "ERROR"}}, 3},
        {"app_launch", {{"severity", "critical"}}, 2},
        {"vtk_error", {{"level", "info"}}, 1},
        {"vtk_error", {{"severity", "debug"}, {"level", "error"}}, 0},
        // An empty severity is not replaced by the level: the name decides.
        {"vtk_error", {{"severity", ""}, {"level", "debug"}}, 3},
        {"app_launch", {{"level", ""}}, 1},
    };
    for (const SeverityCase& c : cases) {
        EXPECT_EQ(LogManager::severityFor(QString::fromLatin1(c.event), c.fields), c.expected)
            << c.event << " with " << c.fields.size() << " field(s)";
    }
}

// The word is neither trimmed nor matched by its beginning, so " info" and "errors" are unknown
// words. Unknown words, the empty one and "critical" all give 2.
TEST(LogManagerSeverity, ParsesWholeWordsCaseInsensitively)
{
    const std::vector<std::pair<const char*, std::int32_t>> cases = {
        {"debug", 0},   {"DEBUG", 0},    {"Info", 1}, {"error", 3},  {"ErRoR", 3}, {"warn", 2},
        {"warning", 2}, {"critical", 2}, {"", 2},     {"errors", 2}, {" info", 2}, {"fatal", 2},
    };
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(core::logging::parseSeverity(QString::fromLatin1(word)), expected) << '"' << word << '"';
    }
}

TEST(LogManagerSeverity, NamesEveryCodeAndFallsBackToWarn)
{
    EXPECT_EQ(core::logging::severityName(0), "debug");
    EXPECT_EQ(core::logging::severityName(1), "info");
    EXPECT_EQ(core::logging::severityName(2), "warn");
    EXPECT_EQ(core::logging::severityName(3), "error");
    EXPECT_EQ(core::logging::severityName(7), "warn");
    EXPECT_EQ(core::logging::severityName(-1), "warn");
}

// ---------------------------------------------------------------- mode

TEST(LogManagerMode, SynchronousOnlyWhenTheVariableStartsWithOne)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"1", true},     {"10", true}, {"1abc", true}, {"0", false},
        {"true", false}, {"", false},  {" 1", false},  {"01", false},
    };
    for (const auto& [value, synchronous] : cases) {
        // The last argument makes setenv replace the value left by the row before.
        ASSERT_EQ(setenv("FENDRAL_LOG_SYNC", value, 1), 0);
        EXPECT_EQ(LogManager::synchronousRequested(), synchronous) << '"' << value << '"';
    }
    unsetenv("FENDRAL_LOG_SYNC");
    EXPECT_FALSE(LogManager::synchronousRequested());
}

// The process-wide hub picks its mode when it is first created, so the variable has to be set
// before the first call of instance() in this process. Unsetting it afterwards must neither change
// the mode nor create a second hub.
TEST(LogManagerMode, ProcessHubReadsTheVariableOnce)
{
    setenv("FENDRAL_LOG_SYNC", "1", 1);
    LogManager& hub = LogManager::instance();
    EXPECT_FALSE(hub.isAsynchronous());
    unsetenv("FENDRAL_LOG_SYNC");
    EXPECT_FALSE(LogManager::instance().isAsynchronous());
    EXPECT_EQ(&LogManager::instance(), &hub);
}

TEST(LogManagerMode, SynchronousHubRunsSinksOnTheCallersThreadWithoutAWriter)
{
    LogManager hub(false);
    RecordingSink sink;
    hub.addSink(&sink, false);
    // Counted after the hub exists and before the first record, so a writer started by either
    // log() or flush() would show as a difference.
    const int threadsBefore = threadCount();

    hub.log(QStringLiteral("app_launch"), {{"version", "1.0"}});
    hub.flush();

    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].event, "app_launch");
    EXPECT_EQ(received[0].thread, std::this_thread::get_id());
    EXPECT_EQ(threadCount(), threadsBefore);
    // The hub was given a bare pointer, and the sink, declared after the hub, is destroyed before
    // it. It has to be removed while both still exist; the other tests with this order do the
    // same.
    hub.removeSink(&sink);
}

TEST(LogManagerMode, AsynchronousHubStartsItsWriterOnFirstLog)
{
    LogManager hub(true);
    RecordingSink sink;
    hub.addSink(&sink, false);
    hub.flush(); // nothing logged yet: returns at once

    hub.log(QStringLiteral("app_launch"));
    hub.flush();

    const auto received = sink.received();
    ASSERT_EQ(received.size(), 1u);
    // A different thread id shows that the record was delivered by the writer and not by the
    // caller.
    EXPECT_NE(received[0].thread, std::this_thread::get_id());
    hub.removeSink(&sink);
}

// ---------------------------------------------------------------- records and sinks

TEST(LogManagerRecords, EmptyKeyIsStrippedForSinksButKeptForTheCaller)
{
    LogManager hub(true);
    RecordingSink sink;
    hub.addSink(&sink, false);
    const LogFields fields{{"", "stray"}, {"path", "/tmp/a.stl"}, {"severity", "error"}};

    hub.log(QStringLiteral("mesh_load_failed"), fields);
    hub.flush();

    ASSERT_EQ(sink.received().size(), 1u);
    EXPECT_EQ(sink.received()[0].fields, (LogFields{{"path", "/tmp/a.stl"}, {"severity", "error"}}));
    // The null QString equals the empty key, so this finds the "stray" entry: the hub must have
    // stripped a copy and not the caller's own map.
    EXPECT_TRUE(fields.contains(QString()));
    EXPECT_EQ(fields.size(), 3);
    hub.removeSink(&sink);
}

// The first call asks for filtering, the second does not. At the default level of 2, app_launch
// (1) is held back and vtk_error (3) passes. A replaced flag would let app_launch through, and a
// second registration would deliver vtk_error twice. Null pointers are ignored by both addSink and
// removeSink.
TEST(LogManagerSinks, DuplicateAddKeepsOneRecordWithTheFirstFlag)
{
    LogManager hub(false);
    RecordingSink sink;
    hub.addSink(&sink, true);
    hub.addSink(&sink, false);
    hub.addSink(nullptr, false);

    hub.log(QStringLiteral("app_launch"));
    hub.log(QStringLiteral("vtk_error"));

    EXPECT_EQ(sink.events(), QStringList{"vtk_error"});
    hub.removeSink(nullptr);
    hub.removeSink(&sink);
}

TEST(LogManagerSinks, FilteredSinksFollowTheMinimumLevelUnfilteredSeeEverything)
{
    LogManager hub(true);
    RecordingSink filtered;
    RecordingSink unfiltered;
    hub.addSink(&filtered, true);
    hub.addSink(&unfiltered, false);
    // One event for each severity, in the order 0, 1, 2, 3.
    const QStringList oneOfEach{"mesh_interaction", "app_launch", "vtk_warning", "vtk_error"};

    EXPECT_EQ(hub.minimumLevel(), 2);
    for (const QString& event : oneOfEach) {
        hub.log(event);
    }
    // Everything logged so far is delivered before the level changes below, so the two rounds
    // cannot mix.
    hub.flush();
    EXPECT_EQ(filtered.events(), (QStringList{"vtk_warning", "vtk_error"}));
    EXPECT_EQ(unfiltered.events(), oneOfEach);

    hub.setMinimumLevel(0);
    for (const QString& event : oneOfEach) {
        hub.log(event);
    }
    hub.flush();
    // The recorded events add up over both rounds: two from the first, then all four at level 0.
    EXPECT_EQ(filtered.events(), (QStringList{"vtk_warning", "vtk_error"} + oneOfEach));
    EXPECT_EQ(unfiltered.events(), oneOfEach + oneOfEach);

    hub.removeSink(&filtered);
    hub.removeSink(&unfiltered);
}

TEST(LogManagerSinks, SinkThatIsNotThreadSafeGetsCopiesThroughPost)
{
    // Declared outside the block so that it outlives the hub and can run its tasks after the hub
    // is destroyed.
    PostOnlySink sink;
    {
        LogManager hub(true);
        hub.addSink(&sink, false);
        hub.log(QStringLiteral("upload_started"), {{"file", "scan.ply"}});
        hub.log(QStringLiteral("upload_done"), {{"bytes", "42"}});
        hub.flush();
        // flush() returns once the tasks have been posted; it does not wait for them to run, so
        // the sink is still empty.
        EXPECT_TRUE(sink.received().empty());
        hub.removeSink(&sink);
    }

    // The hub and its entries are gone; the tasks still carry their own copies.
    sink.runPostedTasks();
    const auto received = sink.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].event, "upload_started");
    EXPECT_EQ(received[0].fields, (LogFields{{"file", "scan.ply"}}));
    EXPECT_EQ(received[1].event, "upload_done");
    EXPECT_EQ(received[1].fields, (LogFields{{"bytes", "42"}}));
}

TEST(LogManagerSinks, RemoveSinkDeliversWhatWasQueuedBeforeIt)
{
    LogManager hub(true);
    GateSink sink;
    hub.addSink(&sink, false);

    hub.log(QStringLiteral("first"));
    // From here on the writer is held inside the delivery of "first", so the next two records must
    // stay in the queue.
    sink.waitUntilEntered();
    hub.log(QStringLiteral("second"));
    hub.log(QStringLiteral("third"));

    // Removal has to wait for the held writer, so it runs on another thread while this one opens
    // the gate. Called directly, it would block before open() could be reached. The result is the
    // same whether the gate opens before or after the removal begins.
    auto removal = std::async(std::launch::async, [&] { hub.removeSink(&sink); });
    sink.open();
    removal.get();
    EXPECT_EQ(sink.events(), (QStringList{"first", "second", "third"}));

    hub.log(QStringLiteral("after_removal"));
    hub.flush();
    EXPECT_EQ(sink.events().size(), 3);
}

// ---------------------------------------------------------------- queue

TEST(LogManagerQueue, FullQueueDropsTheOldestWaitingEntry)
{
    LogManager hub(true);
    GateSink sink;
    hub.addSink(&sink, false);

    hub.log(QStringLiteral("blocker"));
    // The writer has taken the blocker out of the queue, so the queue is empty and exactly
    // kQueueCapacity entries fit without a drop.
    sink.waitUntilEntered();
    for (std::size_t i = 0; i < LogManager::kQueueCapacity; ++i) {
        hub.log(QStringLiteral("queued_%1").arg(i));
    }
    EXPECT_EQ(hub.droppedCount(), 0u);

    // One entry too many: queued_0, the oldest still waiting, makes room for it. The blocker is
    // not affected because it is already being delivered.
    hub.log(QStringLiteral("newest"));
    EXPECT_EQ(hub.droppedCount(), 1u);

    sink.open();
    hub.flush();
    const QStringList events = sink.events();
    // The blocker, the kQueueCapacity - 1 queued entries that were kept, and the newest one.
    ASSERT_EQ(static_cast<std::size_t>(events.size()), 1 + LogManager::kQueueCapacity);
    EXPECT_EQ(events.front(), "blocker");
    EXPECT_FALSE(events.contains("queued_0"));
    EXPECT_EQ(events[1], "queued_1");
    EXPECT_EQ(events.back(), "newest");
    EXPECT_EQ(hub.droppedCount(), 1u);
    hub.removeSink(&sink);
}

TEST(LogManagerQueue, EachSinkSeesEveryThreadsRecordsInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1000; // together below the queue capacity: nothing is dropped
    LogManager hub(true);
    RecordingSink sink;
    hub.addSink(&sink, false);

    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&hub, t] {
            for (int i = 0; i < kPerThread; ++i) {
                hub.log(QStringLiteral("producer_tick"), {{"thread", QString::number(t)}, {"seq", QString::number(i)}});
            }
        });
    }
    for (auto& producer : producers) {
        producer.join();
    }
    hub.flush();

    const auto received = sink.received();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Holds the next sequence number expected from each producer. Records of different producers
    // may interleave freely, but within one producer a lost, repeated or swapped record breaks the
    // count.
    std::vector<int> next(kThreads, 0);
    for (const Received& r : received) {
        const int t = r.fields.value("thread").toInt();
        ASSERT_EQ(r.fields.value("seq").toInt(), next[t]) << "producer " << t;
        ++next[t];
    }
    EXPECT_EQ(hub.droppedCount(), 0u);
    hub.removeSink(&sink);
}

// The sink is declared before the hub because the hub still delivers to it while being destroyed.
// There is no flush or removeSink here, so "second" can only arrive through the destructor.
TEST(LogManagerQueue, DestructionDrainsTheQueue)
{
    GateSink sink;
    {
        LogManager hub(true);
        hub.addSink(&sink, false);
        hub.log(QStringLiteral("first"));
        sink.waitUntilEntered();
        hub.log(QStringLiteral("second"));
        // Opened before the block ends; otherwise the destructor would wait for a writer that is
        // still held at the gate.
        sink.open();
    }
    EXPECT_EQ(sink.events(), (QStringList{"first", "second"}));
}

// ---------------------------------------------------------------- writer start failure

long virtualMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stol(line.substr(7)) * 1024;
        }
    }
    return -1;
}

// Runs in a child process: squeezes the address space so no thread stack fits, logs,
// then lifts the limit and logs again. Exit code 0 when the hub behaved.
int logWhileThreadsCannotStart()
{
    LogManager hub(true);
    RecordingSink sink;
    hub.addSink(&sink, false);

    rlimit original{};
    getrlimit(RLIMIT_AS, &original);
    const long used = virtualMemoryBytes();
    if (used <= 0) {
        return 10;
    }
    rlimit squeezed = original;
    // Leaves 512 KiB above what is mapped now, enough for small allocations but not for a usual
    // thread stack of several MiB. Only the soft limit is lowered, since a process without
    // privileges may raise that again but not the hard one.
    squeezed.rlim_cur = static_cast<rlim_t>(used + 512 * 1024);
    setrlimit(RLIMIT_AS, &squeezed);
    const int threadsBefore = threadCount();
    hub.log(QStringLiteral("app_launch"));
    const bool threadStarted = threadCount() != threadsBefore;
    // Lifted before anything else is checked, so that the steps below do not run short of memory
    // themselves.
    setrlimit(RLIMIT_AS, &original);
    if (threadStarted) {
        return 11; // the squeeze did not stop the thread: the fixture proves nothing
    }

    hub.flush(); // must not wait for a writer that does not exist
    auto received = sink.received();
    // Without a writer the record must still arrive, delivered by the calling thread.
    if (received.size() != 1 || received[0].thread != std::this_thread::get_id()) {
        return 12;
    }

    // With the limit gone, the next record has to start the writer after all; one failed start
    // must not leave the hub synchronous for good.
    hub.log(QStringLiteral("app_ready"));
    hub.flush();
    received = sink.received();
    if (received.size() != 2 || received[1].thread == std::this_thread::get_id()) {
        return 13;
    }
    hub.removeSink(&sink);
    return 0;
}

TEST(LogManagerDeathTest, WriterThatCannotStartLeavesTheHubUsable)
{
    // In this style the child starts the test binary afresh and runs only this test, instead of
    // carrying on from a fork of a process that may already have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit ends the child with the returned code at once, without running exit handlers or static
    // destructors that could change the outcome.
    EXPECT_EXIT(std::_Exit(logWhileThreadsCannotStart()), ::testing::ExitedWithCode(0), "");
}

} // namespace
