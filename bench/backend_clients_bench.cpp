// Fifty clinicians at once against the local backend: each client, on a thread of its own with
// its own QNetworkAccessManager, signs in, runs one patient search and uploads a 10 MiB scan
// to the storage endpoint the desktop uses. The server runs on a thread of its own, as in its
// program. One iteration is one such round of all clients; the same work runs against each
// store: SQLite in the data folder, and PostgreSQL on a throw-away cluster started for the run
// (scripts/postgres-test-cluster.sh; skipped with the reason when its binaries are missing).
// Reports requests per second, the 95th percentile of each operation and the error count.
//   build/bench/backend_clients_bench

#include "BenchStatistics.h"
#include "TestAppBenchmarkMain.h"
#include "localbackend/ClinicTables.h"
#include "localbackend/LocalBackendServer.h"
#include "services/PatientsManagerImpl.h"
#include "services/StorageFormats.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;

namespace {

// Sizes the user list, the threads of a round and the result slots alike. A client index from 0 to
// kClients - 1 picks one user, one search term and one result slot.
constexpr int kClients = 50;
constexpr int kPatients = 10000;
constexpr qint64 kUploadBytes = 10 * 1024 * 1024;
const QString kPassword = QStringLiteral("bench password 1234");
const QString kClinic = QStringLiteral("Bench");

// Both prepare() and Client::round() build the address from the index, so client 7 signs in as the
// user whose id stands at userIds_[7].
QString clientEmail(int client)
{
    return QStringLiteral("client%1@klinik.test").arg(client);
}

// The first three fields are the load over 1, 5 and 15 minutes: "0.52 0.58 0.59 1/389 4242" gives
// "0.52 0.58 0.59".
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("unknown");
}

// A throw-away PostgreSQL cluster for the run, stopped by its process id when destroyed. The
// backend harness finds it through the same address file the backend tests use.
class PostgresCluster {
public:
    // Blocks until the script returns. A failure does not throw: started() stays false and
    // reason() says why, so the caller has to ask before using the cluster.
    PostgresCluster()
    {
        const QString script = fendral::test::sourceFile(QStringLiteral("scripts/postgres-test-cluster.sh"));
        QProcess start;
        // Merged so that what the script writes to stderr also ends up in reason_.
        start.setProcessChannelMode(QProcess::MergedChannels);
        start.start(QStringLiteral("bash"), {script, QStringLiteral("start"), state_.path()});
        start.waitForFinished(120000);
        const QString output = QString::fromLocal8Bit(start.readAll()).trimmed();
        if (start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0) {
            reason_ = output.isEmpty() ? QStringLiteral("the PostgreSQL cluster did not start") : output;
            return;
        }
        started_ = true;
        // Set only after a successful start, and needed before the harness starts, which is why
        // the benchmark builds the cluster ahead of the ServerThread.
        qputenv("FENDRAL_TEST_POSTGRES_ADDRESS_FILE", QDir(state_.path()).filePath(QStringLiteral("address")).toUtf8());
    }
    ~PostgresCluster()
    {
        qunsetenv("FENDRAL_TEST_POSTGRES_ADDRESS_FILE");
        if (started_) {
            // The script still finds its state directory here: state_ is a member, so the
            // directory is removed only after this destructor body has run.
            QProcess::execute(QStringLiteral("bash"),
                              {fendral::test::sourceFile(QStringLiteral("scripts/postgres-test-cluster.sh")),
                               QStringLiteral("stop"), state_.path()});
        }
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool started() const { return started_; }
    QString reason() const { return reason_; }

private:
    QTemporaryDir state_;
    bool started_ = false;
    QString reason_;
};

// The test harness's backend, created, used and destroyed on a thread of its own.
class ServerThread {
public:
    // Work invoked on context_ runs on the thread the object belongs to, so moving it to thread_
    // is what sends run() there. QThread's default run() supplies the event loop that takes the
    // calls.
    ServerThread()
    {
        context_.moveToThread(&thread_);
        thread_.start();
    }
    ~ServerThread()
    {
        // The harness has to go first: the blocking call needs the event loop that quit() ends.
        // After wait() no thread is left using the members about to be destroyed.
        run([&] { harness_.reset(); });
        thread_.quit();
        thread_.wait();
    }
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

    // Returns only when work has finished, so callers may capture locals by reference. Called from
    // the server's own thread it would deadlock, waiting for itself.
    void run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    // Starts the server with one user per client, all in one clinic holding kPatients patients.
    bool prepare(QString* error)
    {
        // Becomes true only at the very end of the work, so every early return below reports
        // failure with *error filled in.
        bool ready = false;
        run([&] {
            harness_ = std::make_unique<test::LocalBackendHarness>();
            if (!harness_->start()) {
                *error = QStringLiteral("the local backend did not start");
                return;
            }
            for (int client = 0; client < kClients; ++client) {
                const QString id = harness_->addUser(clientEmail(client), kPassword, kClinic);
                if (id.isEmpty()) {
                    *error = QStringLiteral("adding a user failed");
                    return;
                }
                userIds_.push_back(id);
            }
            // The statement counts i from 1 to kPatients and derives each row from it: i = 1 gives
            // "Mehmet Rossi 1" with tc_no 10000007919, i = 10000 gives "Zeynep Yılmaz 10000" with
            // 10079190000. The seven first names and five surnames make 35 pairs. The space in "i
            // % 7" keeps it from being taken for one of the place markers %1 to %3. All patients
            // belong to the one clinic, with the first user as their doctor.
            const QString clinic = harness_->server().clinics().ensureClinic(kClinic, error);
            // Plain SQL both stores understand.
            const QString fill =
                QStringLiteral("INSERT INTO patients (id, tenant_id, name, tc_no, doctor_id, created_at, updated_at) "
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "SELECT 'p' || CAST(i AS TEXT), '%2', "
                               "(CASE i % 7 WHEN 0 THEN 'Ayşe' WHEN 1 THEN 'Mehmet' WHEN 2 THEN 'Giulia' WHEN 3 THEN "
                               "'Luca' WHEN 4 THEN 'Zeynep' WHEN 5 THEN 'Marco' ELSE 'Elif' END) || ' ' || "
                               "(CASE i % 5 WHEN 0 THEN 'Yılmaz' WHEN 1 THEN 'Rossi' WHEN 2 THEN 'Kaya' WHEN 3 THEN "
                               "'Bianchi' ELSE 'Demir' END) || ' ' || CAST(i AS TEXT), "
                               "CAST(10000000000 + i * 7919 AS TEXT), '%3', '2026-01-01', '2026-01-01' FROM n")
                    .arg(kPatients)
                    .arg(clinic, userIds_.front());
            // An empty clinic id stops the test before the SQL runs, so no patients are inserted
            // without a tenant.
            if (clinic.isEmpty() || !harness_->execSql(fill)) {
                *error = QStringLiteral("filling the patients failed");
                return;
            }
            // Copied out so the client threads read plain values and never reach into the harness
            // on the server thread. They are written before the first client starts and only read
            // afterwards.
            baseUrl_ = harness_->baseUrl();
            anonKey_ = harness_->anonKey().toUtf8();
            ready = true;
        });
        return ready;
    }

    const QString& baseUrl() const { return baseUrl_; }
    const QByteArray& anonKey() const { return anonKey_; }
    const QString& userId(int client) const { return userIds_.at(std::size_t(client)); }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<test::LocalBackendHarness> harness_;
    std::vector<QString> userIds_;
    QString baseUrl_;
    QByteArray anonKey_;
};

// The operations index Timings::ms and kOperationNames, so the order here must match the names.
// kOperations stays last because it serves as their count.
enum Operation { SignIn, Search, Upload, kOperations };
const char* const kOperationNames[kOperations] = {"sign_in", "search", "upload"};

// A failed request raises errors and requests but adds no time, so the percentiles cover
// successful requests only.
struct Timings {
    std::vector<double> ms[kOperations];
    int errors = 0;
    int requests = 0;
};

// One client's requests, in order, on the calling thread's own event loop.
class Client {
public:
    // Has to be constructed on the thread that calls round(), because network_ belongs to the
    // thread that creates it. The server is held by reference and must outlive the client.
    Client(const ServerThread& server, int index)
        : server_(server)
        , index_(index)
    { }

    // Milliseconds of one request, or -1 when it failed.
    double call(const QByteArray& method, const QString& path, const QByteArray& body, const QByteArray& contentType,
                QList<QPair<QByteArray, QByteArray>> headers, QByteArray* answer)
    {
        QNetworkRequest request(QUrl(server_.baseUrl() + path));
        request.setRawHeader("apikey", server_.anonKey());
        // Empty only for the sign-in, which therefore carries the apikey header alone.
        if (!token_.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token_);
        }
        for (const auto& [name, value] : headers) {
            request.setRawHeader(name, value);
        }
        if (!contentType.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        }
        // A stalled transfer is aborted after two minutes and then finishes with an error, so the
        // event loop below does not wait for ever.
        request.setTransferTimeout(120000);
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = network_.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished would not emit the signal again, and the loop would
        // never end.
        if (!reply->isFinished()) {
            loop.exec();
        }
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // Without an HTTP answer the attribute is missing and reads as 0, which the range check
        // below counts as a failure.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (!ok) {
            std::fprintf(stderr, "client %d: %s %s: HTTP %d %s\n", index_, method.constData(),
                         qPrintable(path.left(60)), status, qPrintable(reply->errorString()));
        }
        // Filled for a failed request too; round() then finds no token in it.
        if (answer) {
            *answer = reply->readAll();
        }
        delete reply;
        return ok ? ms : -1;
    }

    // The order matters: search and upload use the token from the sign-in. Each round counts three
    // requests per client, whatever fails.
    void round(int roundIndex, const QByteArray& scan, Timings* timings)
    {
        const auto note = [&](Operation operation, double ms) {
            ++timings->requests;
            if (ms < 0) {
                ++timings->errors;
            } else {
                timings->ms[operation].push_back(ms);
            }
        };
        token_.clear();
        QByteArray answer;
        const QByteArray credentials =
            QJsonDocument(QJsonObject{{"email", clientEmail(index_)}, {"password", kPassword}})
                .toJson(QJsonDocument::Compact);
        note(SignIn, call("POST", QStringLiteral("/auth/v1/token?grant_type=password"), credentials, "application/json",
                          {}, &answer));
        // An answer that is not JSON, or has no such field, gives an empty token through Qt's
        // empty defaults, without a separate check.
        token_ = QJsonDocument::fromJson(answer).object().value("access_token").toString().toUtf8();
        if (token_.isEmpty()) {
            // Without a session the other two would only measure refusals.
            timings->errors += 2;
            timings->requests += 2;
            return;
        }
        // Clients share the seven terms in turn: client 9 takes number 2, "1000". With 50 clients
        // the first term is searched by eight of them, the others by seven each.
        const std::string query = kSearches[std::size_t(index_) % std::size(kSearches)];
        note(Search, call("GET",
                          QStringLiteral("/rest/v1/patients?or=") +
                              QString::fromLatin1(
                                  QUrl::toPercentEncoding(services::PatientsManagerImpl::searchCondition(query))) +
                              QStringLiteral("&order=name.asc&limit=51"),
                          {}, {}, {}, nullptr));
        // The path holds the user's own id and the round, so no two uploads of a run write the
        // same object.
        const QString object = services::storage::encodedObjectPath(
            QStringList{QString::fromLatin1(services::storage::kMeshBucket), server_.userId(index_),
                        QStringLiteral("scan-%1.stl").arg(roundIndex)});
        note(Upload, call("POST", QStringLiteral("/storage/v1/object/") + object, scan, "application/octet-stream",
                          {{"x-upsert", "true"}}, nullptr));
    }

private:
    // A mix of full names, digits, a first name with the start of a surname, and "zz", which
    // occurs in none of the generated names.
    static constexpr const char* kSearches[] = {"ayşe", "rossi", "1000", "giulia b", "kay", "mehmet y", "zz"};

    const ServerThread& server_;
    int index_;
    QNetworkAccessManager network_;
    QByteArray token_;
};

void BM_FiftyClientsSignInSearchUpload(benchmark::State& state)
{
    // The application object must exist before the QProcess of the cluster and the event loops of
    // the threads are used.
    fendral::test::coreApp();
    const bool postgres = state.range(0) == 1;
    // Declared before the server so that it is destroyed after it: the database outlives the
    // backend connected to it on every way out.
    std::unique_ptr<PostgresCluster> cluster;
    if (postgres) {
        cluster = std::make_unique<PostgresCluster>();
        if (!cluster->started()) {
            const std::string reason = "PostgreSQL skipped: " + cluster->reason().toStdString();
            std::printf("%s\n", reason.c_str());
            state.SkipWithError(reason.c_str());
            return;
        }
    }
    const QString loadBefore = loadAverage();
    QString error;
    auto server = std::make_unique<ServerThread>();
    if (!server->prepare(&error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    state.SetLabel(postgres ? "postgresql" : "sqlite");
    QByteArray scan(kUploadBytes, '\0');
    char* bytes = scan.data();
    // Fills the scan with varied bytes that are the same in every run: byte 1 is 158, byte 2 is 60
    // (316 cut to eight bits). The 64-bit product cannot overflow at this size.
    for (qint64 i = 0; i < kUploadBytes; ++i) {
        bytes[i] = char((quint64(i) * 2654435761u) >> 24);
    }

    Timings total;
    double totalSeconds = 0;
    int roundIndex = 0;
    for (auto _ : state) {
        // One slot per client, allocated before any thread starts, so the threads write their
        // results without a lock.
        std::vector<Timings> perClient(kClients);
        // QThreads, not bare threads: each client's sockets need the thread's event dispatcher.
        std::vector<std::unique_ptr<QThread>> threads;
        QElapsedTimer clock;
        clock.start();
        for (int client = 0; client < kClients; ++client) {
            // The index is captured by value because the loop goes on changing it; the rest is
            // captured by reference and stays alive until the waits below. The Client is built and
            // destroyed inside the thread, as its network manager requires.
            threads.emplace_back(QThread::create(
                [&, client] { Client(*server, client).round(roundIndex, scan, &perClient[std::size_t(client)]); }));
            threads.back()->start();
        }
        // All threads must have ended before their slots are read, roundIndex changes and the
        // QThread objects are destroyed; destroying a running QThread aborts the program.
        for (const auto& thread : threads) {
            thread->wait();
        }
        // Wall time from before the first thread starts until the slowest client is done, not the
        // sum over the clients.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        ++roundIndex;
        for (const Timings& timings : perClient) {
            for (int operation = 0; operation < kOperations; ++operation) {
                total.ms[operation].insert(total.ms[operation].end(), timings.ms[operation].begin(),
                                           timings.ms[operation].end());
            }
            total.errors += timings.errors;
            total.requests += timings.requests;
        }
    }
    // Stops the server, and with it its use of the database, before the cluster goes at the end of
    // the function.
    server.reset();

    // Failed and skipped requests count here too, so the rate is to be read beside the errors
    // counter.
    state.counters["requests_per_s"] = double(total.requests) / totalSeconds;
    // Counts successful uploads only, but divides by the whole time of the rounds, sign-in and
    // search included: 150 uploads in 30 s give 50 MiB/s.
    state.counters["upload_MiB_per_s"] =
        double(total.ms[Upload].size()) * double(kUploadBytes) / (1024.0 * 1024.0) / totalSeconds;
    // Taken over the single times of all rounds, not averaged per round. With 150 successes the
    // index is 0.95 * 149 + 0.5, cut to 142: the 143rd fastest. An operation that never succeeded
    // reports 0.
    for (int operation = 0; operation < kOperations; ++operation) {
        state.counters[std::string(kOperationNames[operation]) + "_p95_ms"] =
            bench::percentile(total.ms[operation], 0.95);
    }
    state.counters["errors"] = total.errors;
    state.counters["requests"] = total.requests;
    state.counters["client_threads"] = kClients;
    // The server answers on one thread; password checks run on a pool beside it.
    state.counters["server_threads"] = 1;
    state.counters["patients"] = kPatients;
    std::printf("%s: load average before %s, after %s; %d client threads, 1 server thread\n",
                postgres ? "postgresql" : "sqlite", qPrintable(loadBefore), qPrintable(loadAverage()), kClients);
}
// Manual time makes the reported time the one set per round, so building the threads' result slots
// and merging them stays out of it. Argument 0 is SQLite, 1 is PostgreSQL.
BENCHMARK(BM_FiftyClientsSignInSearchUpload)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

// The exit code is 0 even when a store was skipped; the reason shows only in the output.
int main(int argc, char** argv)
{
    return bench::runBenchmarksWithTestApplication(argc, argv);
}
