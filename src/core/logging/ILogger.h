#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace fendral::core::logging {

using LogFields = QMap<QString, QString>;

// A destination of log records (remote tables, the sealed local file).
// Sinks must not throw out of any of these calls, and must be removed from the hub
// (LogManager::removeSink) before they are destroyed.
class ILogger {
public:
    virtual ~ILogger() = default;

    virtual void log(const QString& event, const LogFields& fields) = 0;

    // True when log() may run on the hub's writer thread (or on the caller's thread in
    // synchronous mode). A sink answering false receives its records through post().
    virtual bool isThreadSafe() const { return true; }

    // Runs the task; a sink that is not thread-safe overrides this to run it on its own thread.
    virtual void post(std::function<void()> task)
    {
        if (task) {
            task();
        }
    }
};

} // namespace fendral::core::logging
