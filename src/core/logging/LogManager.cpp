/*
 * Carries log records from any calling thread to the registered sinks. log() classifies a record
 * and queues it, writerLoop() takes records off one at a time, and dispatch() offers each to the
 * sinks; in synchronous mode, or when no writer can take the record, log() calls dispatch()
 * itself. queueMutex_ guards the queue and the writer's flags, sinksMutex_ the sink list, and no
 * method holds both at once. flush(), removeSink() and shutdown() rely on idleSignal_ to learn
 * that the queue is empty and no record is still being delivered.
 */
#include "core/logging/LogManager.h"

#include <cstdlib>
#include <initializer_list>
#include <system_error>
#include <utility>

namespace fendral::core::logging {

namespace {

// Event names and severity words are ASCII; lower-casing only A-Z keeps the
// classification independent of the locale and of Unicode case mappings.
QString asciiLower(const QString& text)
{
    QString lowered = text;
    for (QChar& c : lowered) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            c = QChar(static_cast<char16_t>(u + (u'a' - u'A')));
        }
    }
    return lowered;
}

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles) {
        if (text.contains(QLatin1String(needle))) {
            return true;
        }
    }
    return false;
}

} // namespace

QString severityName(std::int32_t level)
{
    switch (level) {
    case SeverityDebug:
        return QStringLiteral("debug");
    case SeverityInfo:
        return QStringLiteral("info");
    case SeverityError:
        return QStringLiteral("error");
    default:
        return QStringLiteral("warn");
    }
}

std::int32_t parseSeverity(const QString& word)
{
    const QString lowered = asciiLower(word);
    if (lowered == QLatin1String("debug")) {
        return SeverityDebug;
    }
    if (lowered == QLatin1String("info")) {
        return SeverityInfo;
    }
    if (lowered == QLatin1String("error")) {
        return SeverityError;
    }
    return SeverityWarn;
}

LogManager& LogManager::instance()
{
    // The environment is read once, when the hub is first used; later changes to the variable have
    // no effect.
    static LogManager hub(!synchronousRequested());
    return hub;
}

bool LogManager::synchronousRequested()
{
    const char* value = std::getenv("FENDRAL_LOG_SYNC");
    // Only the first character counts: "1" and "10" switch it on, "true" does not.
    return value != nullptr && value[0] == '1';
}

LogManager::LogManager(bool asynchronous)
    : asynchronous_(asynchronous)
{ }

LogManager::~LogManager()
{
    shutdown();
}

std::int32_t LogManager::severityFor(const QString& event, const LogFields& fields)
{
    auto found = fields.constFind(QStringLiteral("severity"));
    if (found == fields.constEnd()) {
        found = fields.constFind(QStringLiteral("level"));
    }
    // An explicit word wins over the event's name, even an unknown one, which parses as a warning.
    // "level" is consulted only when "severity" is absent; an empty "severity" leads straight to
    // the name.
    if (found != fields.constEnd() && !found.value().isEmpty()) {
        return parseSeverity(found.value());
    }

    const QString name = asciiLower(event);
    // The order matters: "marker_error" is an error although "marker_" alone would make it a debug
    // record.
    if (containsAny(name, {"fail", "error", "crash", "exception"})) {
        return SeverityError;
    }
    if (name.contains(QLatin1String("warn"))) {
        return SeverityWarn;
    }
    if (containsAny(name, {"interaction", "_progress", "marker_"})) {
        return SeverityDebug;
    }
    return SeverityInfo;
}

void LogManager::log(const QString& event, const LogFields& fields)
{
    Entry entry{event, fields, SeverityInfo};
    entry.fields.remove(QString());
    entry.level = severityFor(entry.event, entry.fields);

    if (!asynchronous_) {
        dispatch(entry);
        return;
    }

    // When the platform refuses the writer thread (out of threads or memory), this record
    // goes out synchronously and the writer is not counted as started, so nothing waits
    // on a thread that does not exist; a later call tries to start it again.
    bool writerAvailable = true;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Checked under the lock, so that two simultaneous first calls start one thread between
        // them.
        if (!writerStarted_ && !stopping_) {
            try {
                writer_ = std::thread(&LogManager::writerLoop, this);
                writerStarted_ = true;
            } catch (const std::system_error&) {
                writerAvailable = false;
            }
        }
    }
    if (!writerAvailable) {
        dispatch(entry);
        return;
    }

    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // The lock was released in between, so shutdown() may have run meanwhile. The entry is
        // moved only inside this branch and is still whole for the dispatch at the end.
        if (!stopping_) {
            if (queue_.size() >= kQueueCapacity) {
                queue_.pop_front();
                ++dropped_;
            }
            queue_.push_back(std::move(entry));
            workSignal_.notify_one();
            return;
        }
    }
    dispatch(entry);
}

void LogManager::dispatch(const Entry& entry)
{
    const std::int32_t minimum = minimumLevel_.load();
    // Held while the sinks run, so removeSink() cannot finish in the middle of a delivery. The
    // mutex is not recursive: a sink must not add or remove sinks from within log().
    std::lock_guard<std::mutex> lock(sinksMutex_);
    for (const SinkRecord& record : sinks_) {
        ILogger* sink = record.sink;
        if (sink == nullptr || (record.filtered && entry.level < minimum)) {
            continue;
        }
        if (sink->isThreadSafe()) {
            sink->log(entry.event, entry.fields);
        } else {
            // The task may run after entry is gone, so it carries its own copies of event and
            // fields. The sink is captured as a bare pointer and has to outlive the task.
            sink->post([sink, event = entry.event, fields = entry.fields]() { sink->log(event, fields); });
        }
    }
}

void LogManager::writerLoop()
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        workSignal_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Waking with an empty queue means stopping_ is set. Testing the queue rather than the
        // flag lets records still waiting go out before the thread ends.
        if (queue_.empty()) {
            idleSignal_.notify_all();
            return;
        }
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is released: the queue may now be empty while its last record is
        // still on the way, and flush() must not return yet.
        busy_ = true;
        // Sinks run without queueMutex_, so a slow one does not hold up threads that are queueing
        // records.
        lock.unlock();

        dispatch(entry);

        lock.lock();
        busy_ = false;
        if (queue_.empty()) {
            idleSignal_.notify_all();
        }
    }
}

// The caller must hold queueMutex_ through lock. Without a started writer nothing is queued, so
// there is nothing to wait for. A sink must not get here from log() on the writer thread: busy_
// would stay true and the wait would not end.
void LogManager::waitUntilDrained(std::unique_lock<std::mutex>& lock)
{
    if (!writerStarted_) {
        return;
    }
    idleSignal_.wait(lock, [this] { return stopping_ || (queue_.empty() && !busy_); });
}

void LogManager::flush()
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    waitUntilDrained(lock);
}

void LogManager::addSink(ILogger* sink, bool filtered)
{
    if (sink == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(sinksMutex_);
    // Adding a sink again changes nothing; its first filtered setting stays.
    for (const SinkRecord& record : sinks_) {
        if (record.sink == sink) {
            return;
        }
    }
    sinks_.push_back(SinkRecord{sink, filtered});
}

void LogManager::removeSink(ILogger* sink)
{
    if (sink == nullptr) {
        return;
    }
    {
        // The queue is drained and its mutex released before sinksMutex_ is taken, since the
        // writer needs both in turn to deliver what is waiting.
        std::unique_lock<std::mutex> lock(queueMutex_);
        waitUntilDrained(lock);
    }
    std::lock_guard<std::mutex> lock(sinksMutex_);
    std::vector<SinkRecord> kept;
    kept.reserve(sinks_.size());
    for (const SinkRecord& record : sinks_) {
        if (record.sink != sink) {
            kept.push_back(record);
        }
    }
    sinks_.swap(kept);
}

void LogManager::setMinimumLevel(std::int32_t level)
{
    minimumLevel_.store(level);
}

std::uint64_t LogManager::droppedCount()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return dropped_;
}

void LogManager::shutdown()
{
    std::thread writer;
    {
        std::unique_lock<std::mutex> lock(queueMutex_);
        if (writerStarted_) {
            // stopping_ is set only after the queue has drained, so earlier records still go
            // through the writer. Records logged afterwards are dispatched on their caller's
            // thread.
            idleSignal_.wait(lock, [this] { return queue_.empty() && !busy_; });
            stopping_ = true;
            workSignal_.notify_all();
            // Moved into a local so that the join happens without queueMutex_, which the writer
            // must take again to leave its loop. A second call finds no started writer and joins
            // nothing.
            writer = std::move(writer_);
            writerStarted_ = false;
        } else {
            stopping_ = true;
        }
    }
    if (writer.joinable()) {
        writer.join();
    }
}

} // namespace fendral::core::logging
