// Patient search as the registry screen runs it: one keystroke's query sent through the
// patient registry client to the local backend (in this process, on its loopback port) over
// 10,000 patients of one clinic, until the parsed list is in hand. Reports the median and
// 95th percentile of those round trips. Client and server share the one GUI thread here.
// Run twice over the same keystrokes: every match (limit 0), and the screen's request (the
// first QmlPatientService::kResultLimit matches plus one, which tells that more matched).

#include "BenchStatistics.h"
#include "TestAppBenchmarkMain.h"
#include "core/events/EventBus.h"
#include "localbackend/ClinicTables.h"
#include "localbackend/LocalBackendServer.h"
#include "services/PatientsManagerImpl.h"
#include "services/ServiceEvents.h"
#include "services/UserManager.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"
#include "ui/QmlPatientService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <vector>

using namespace fendral;

namespace {

constexpr int kPatients = 10000;
const QString kPassword = QStringLiteral("bench password 1234");

struct SearchSetup {
    fendral::test::LocalBackendHarness backend;
    core::EventBus bus;
    services::UserManager users{&bus};
    std::unique_ptr<services::PatientsManagerImpl> patients;

    bool start()
    {
        if (!backend.start()) {
            return false;
        }
        const QString userId = backend.addUser(QStringLiteral("bench@klinik.test"), kPassword, QStringLiteral("Bench"));
        QString error;
        const QString clinic = backend.server().clinics().ensureClinic(QStringLiteral("Bench"), &error);
        const QString fill =
            QStringLiteral("INSERT INTO patients (id, tenant_id, name, tc_no, doctor_id, created_at, updated_at) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT 'p' || i, '%2', "
                           "(CASE i % 7 WHEN 0 THEN 'Ayşe' WHEN 1 THEN 'Mehmet' WHEN 2 THEN 'Giulia' WHEN 3 THEN "
                           "'Luca' WHEN 4 THEN 'Zeynep' WHEN 5 THEN 'Marco' ELSE 'Elif' END) || ' ' || "
                           "(CASE i % 5 WHEN 0 THEN 'Yılmaz' WHEN 1 THEN 'Rossi' WHEN 2 THEN 'Kaya' WHEN 3 THEN "
                           "'Bianchi' ELSE 'Demir' END) || ' ' || i, "
                           "printf('%011d', 10000000000 + i * 7919), '%3', '2026-01-01', '2026-01-01' FROM n")
                .arg(kPatients)
                .arg(clinic, userId);
        if (!backend.execSql(fill)) {
            return false;
        }
        const fendral::test::HttpAnswer answer =
            backend.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                         QJsonDocument(QJsonObject{{"email", "bench@klinik.test"}, {"password", kPassword}})
                             .toJson(QJsonDocument::Compact));
        const std::string token = answer.json().value("access_token").toString().toStdString();
        if (token.empty()) {
            return false;
        }
        bus.publish(services::UserLoggedInEvent{
            std::make_shared<services::User>(userId.toStdString(), "bench@klinik.test", token, clinic.toStdString(),
                                             "Bench", std::vector<std::string>{})});
        patients = std::make_unique<services::PatientsManagerImpl>(
            &bus, &users, services::BackendConnection{backend.baseUrl(), backend.anonKey()});
        return true;
    }

    // Milliseconds from sending the query to holding the list; -1 on a time-out.
    double searchOnce(const std::string& query, int limit, std::size_t* found)
    {
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        patients->searchPatientsLimited(query, limit, [&](const std::vector<services::Patient>& list) {
            *found = list.size();
            done = true;
        });
        if (!fendral::test::waitUntil([&] { return done; }, 20000)) {
            return -1;
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

// Typing a name letter by letter, then an identity number: each keystroke is one search.
void BM_PatientSearchKeystrokeToList(benchmark::State& state)
{
    fendral::test::coreApp();
    SearchSetup setup;
    if (!setup.start()) {
        state.SkipWithError("the local backend could not be prepared");
        return;
    }
    const std::vector<std::string> keystrokes = {"a",        "ay", "ayş", "ayşe",     "ayşe ", "ayşe y", "ayşe yı",
                                                 "r",        "ro", "ros", "ross",     "rossi", "1000",   "100000",
                                                 "10000079", "k",  "kay", "giulia b", "5%",    "zz"};
    const int limit = int(state.range(0));
    std::vector<double> latencies;
    std::vector<double> rowCounts;
    std::size_t step = 0;
    for (auto _ : state) {
        std::size_t rows = 0;
        const double ms = setup.searchOnce(keystrokes[step++ % keystrokes.size()], limit, &rows);
        if (ms < 0) {
            state.SkipWithError("a search timed out");
            return;
        }
        latencies.push_back(ms);
        rowCounts.push_back(double(rows));
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["median_ms"] = bench::percentile(latencies, 0.5);
    state.counters["p95_ms"] = bench::percentile(latencies, 0.95);
    state.counters["rows_median"] = bench::percentile(rowCounts, 0.5);
    state.counters["rows_max"] = bench::percentile(rowCounts, 1.0);
    state.counters["limit"] = limit;
    state.counters["patients"] = kPatients;
    state.counters["threads"] = 1;
}
BENCHMARK(BM_PatientSearchKeystrokeToList)
    ->Arg(0)
    ->Arg(ui::QmlPatientService::kResultLimit + 1)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarksWithTestApplication(argc, argv);
}
