// Loading and searching client logs in the log viewer, against grep on the same file.
//
// Both sides read the same 1,000,000-line JSON-lines file from disk and count the lines that
// hold the word "crop". The viewer side parses every line, builds sessions, titles and the
// search texts, then filters the record list by the word; grep -c only scans bytes. Both run
// on one thread. Memory: resident set growth of the viewer after the load.

#include "QtBenchmarkMain.h"
#include "infrastructure/logging/viewer/LogViewerController.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

using namespace fendral;

namespace {

constexpr int kLines = 1000000;

QString logFile()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("client.jsonl"));
    if (!QFile::exists(path)) {
        static const char* const kTools[] = {"crop", "sculpt", "ring", "marker", "volume"};
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const qint64 start = QDateTime(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        QByteArray chunk;
        for (int i = 0; i < kLines; ++i) {
            const QByteArray ts = QDateTime::fromMSecsSinceEpoch(start + qint64(i) * 750, QTimeZone::utc())
                                      .toString(Qt::ISODateWithMs)
                                      .toLatin1();
            chunk += "{\"ts\":\"" + ts + "\",";
            if (i % 500 == 0)
                chunk += "\"event\":\"session_start\",\"version\":\"1.4.2\"}\n";
            else if (i % 3 == 0)
                chunk += "\"event\":\"tool_changed\",\"tool\":\"" + QByteArray(kTools[(i / 3) % 5]) + "\"}\n";
            else
                chunk +=
                    "\"event\":\"mesh_interaction\",\"tool\":\"marker\",\"type\":\"click\",\"x\":1,\"y\":2,\"z\":3}\n";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }
    return path;
}

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

void BM_ViewerLoadAndFilter(benchmark::State& state)
{
    const QString path = logFile();
    int matches = 0;
    long growthKb = 0;
    for (auto _ : state) {
        const long before = residentKb();
        diagnostics::viewer::LogViewerController controller(nullptr, {});
        controller.setShowNoise(true);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        controller.ingest({{path, file.readAll()}});
        growthKb = std::max(growthKb, residentKb() - before);
        controller.setSearchText(QStringLiteral("crop"));
        matches = controller.recordsModel().count();
    }
    state.counters["matches"] = matches;
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
    state.counters["threads"] = 1;
}

void BM_GrepCount(benchmark::State& state)
{
    const std::string command = "grep -c crop '" + logFile().toStdString() + "'";
    int matches = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe || std::fscanf(pipe, "%d", &matches) != 1)
            state.SkipWithError("grep failed");
        if (pipe)
            pclose(pipe);
    }
    state.counters["matches"] = matches;
    state.counters["threads"] = 1;
}

BENCHMARK(BM_ViewerLoadAndFilter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GrepCount)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksInQtApplication(argc, argv);
}
