// 100,000 events logged at once through the logging hub into the sealed event log, against
// appending the same JSON lines to a plain file. Both sides write from one thread (the
// hub's writer thread, the benchmark's own thread); the hub side also encrypts. Counters:
// events per second, records the hub dropped (its queue holds 4096), and threads.
#include "QtBenchmarkMain.h"
#include "core/logging/LogManager.h"
#include "infrastructure/logging/FileLogger.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <fstream>

using namespace fendral;

namespace {

constexpr int kEvents = 100000;

core::logging::LogFields fieldsOf(int i)
{
    return {{QStringLiteral("tool"), QStringLiteral("crop")}, {QStringLiteral("index"), QString::number(i)}};
}

diagnostics::LogKey benchKey()
{
    diagnostics::LogKey secret{};
    secret.fill(7);
    return diagnostics::logPublicKeyOf(secret);
}

void BM_HubIntoSealedLog(benchmark::State& state)
{
    QTemporaryDir dir;
    double dropped = 0;
    for (auto _ : state) {
        core::logging::LogManager hub(true);
        diagnostics::FileLogger writer(dir.filePath(QStringLiteral("fendral_events.log")), benchKey(), {});
        hub.addSink(&writer, false);
        for (int i = 0; i < kEvents; ++i)
            hub.log(QStringLiteral("tool_changed"), fieldsOf(i));
        hub.flush();
        dropped += double(hub.droppedCount());
        hub.removeSink(&writer);
    }
    state.counters["events_per_s"] =
        benchmark::Counter(double(kEvents) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["dropped"] = dropped / double(state.iterations());
    state.counters["threads"] = 1;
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
    state.counters["dropped"] = 0;
    state.counters["threads"] = 1;
}

} // namespace

BENCHMARK(BM_HubIntoSealedLog)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFileAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
