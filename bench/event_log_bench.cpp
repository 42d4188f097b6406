// 100,000 events logged through the logging hub into the sealed event log, against appending
// the same JSON lines to a plain file. Both sides write from one thread (the hub's writer
// thread, the benchmark's own thread); the hub side also encrypts.
//
// The hub's queue holds 4096 records and drops the oldest when a burst outruns its writer;
// the program reports each such record ("log_queue_dropped" with the count). So every event
// must end either in the sealed files, read back here with the recipient's key, or in the
// hub's dropped count: "lost" counts the events that are in neither and must be 0. Counters:
// events per second, records written, dropped and lost per iteration, and threads.
//
// BM_HubIntoSealedLog logs the 100,000 at once; BM_HubIntoSealedLogAtASteadyRate logs them at
// 50,000 a second (far above anything the program logs), which the writer keeps up with.
#include "QtBenchmarkMain.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/FileLogger.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string_view>
#include <thread>

using namespace fendral;

namespace {

constexpr int kEvents = 100000;

core::logging::LogFields fieldsOf(int i)
{
    return {{QStringLiteral("tool"), QStringLiteral("crop")}, {QStringLiteral("index"), QString::number(i)}};
}

diagnostics::LogKey benchSecretKey()
{
    diagnostics::LogKey secret{};
    secret.fill(7);
    return secret;
}

// Records (session start lines left out) in the sealed files of the folder, which are then
// removed; -1 when a file does not open with the key.
qint64 takeSealedRecords(const QString& folder)
{
    qint64 records = 0;
    QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.enc")}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        file.close();
        const diagnostics::SealedLogResult opened = diagnostics::openSealedLog(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), benchSecretKey());
        if (!opened.ok || opened.truncatedTail)
            return -1;
        std::size_t start = 0;
        while (start < opened.plaintext.size()) {
            std::size_t end = opened.plaintext.find('\n', start);
            if (end == std::string::npos)
                end = opened.plaintext.size();
            const std::string_view line(opened.plaintext.data() + start, end - start);
            if (!line.empty() && line.find("\"event\":\"session_start\"") == std::string_view::npos)
                ++records;
            start = end + 1;
        }
        dir.remove(name);
    }
    return records;
}

void runHubIntoSealedLog(benchmark::State& state, std::chrono::microseconds interval)
{
    QTemporaryDir dir;
    double written = 0;
    double dropped = 0;
    double lost = 0;
    for (auto _ : state) {
        std::uint64_t droppedHere = 0;
        {
            core::logging::LogManager hub(true);
            diagnostics::FileLogger writer(dir.filePath(QStringLiteral("fendral_events.log")),
                                           diagnostics::logPublicKeyOf(benchSecretKey()), {});
            hub.addSink(&writer, false);
            auto next = std::chrono::steady_clock::now();
            for (int i = 0; i < kEvents; ++i) {
                if (interval.count() > 0) {
                    next += interval;
                    std::this_thread::sleep_until(next);
                }
                hub.log(QStringLiteral("tool_changed"), fieldsOf(i));
            }
            hub.flush();
            droppedHere = hub.droppedCount();
            hub.removeSink(&writer);
        } // the writer seals its file
        state.PauseTiming();
        const qint64 inFiles = takeSealedRecords(dir.path());
        state.ResumeTiming();
        if (inFiles < 0) {
            state.SkipWithError("a sealed file did not open with the recipient's key");
            return;
        }
        written += double(inFiles);
        dropped += double(droppedHere);
        lost += double(kEvents) - double(inFiles) - double(droppedHere);
    }
    const double iterations = double(state.iterations());
    state.counters["events_per_s"] = benchmark::Counter(double(kEvents) * iterations, benchmark::Counter::kIsRate);
    state.counters["written"] = written / iterations;
    state.counters["dropped"] = dropped / iterations;
    state.counters["lost"] = lost / iterations;
    state.counters["threads"] = 1;
}

void BM_HubIntoSealedLog(benchmark::State& state)
{
    runHubIntoSealedLog(state, std::chrono::microseconds(0));
}

void BM_HubIntoSealedLogAtASteadyRate(benchmark::State& state)
{
    runHubIntoSealedLog(state, std::chrono::microseconds(20));
}

void BM_PlainFileAppend(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        std::ofstream out(dir.filePath(QStringLiteral("plain.log")).toStdString(), std::ios::binary | std::ios::trunc);
        for (int i = 0; i < kEvents; ++i) {
            std::string line = diagnostics::FileLogger::recordLine("2024-05-01T08:15:00.042Z",
                                                                   QStringLiteral("tool_changed"), fieldsOf(i));
            line += '\n';
            out.write(line.data(), std::streamsize(line.size()));
        }
    }
    state.counters["events_per_s"] =
        benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["written"] = kEvents;
    state.counters["dropped"] = 0;
    state.counters["lost"] = 0;
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_HubIntoSealedLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HubIntoSealedLogAtASteadyRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PlainFileAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
