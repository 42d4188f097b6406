/*
 * Runs a backend server inside the test process and talks to it in two ways: over real HTTP
 * through send(), and straight to its database through the SQL helpers. The store is chosen once
 * at construction; start() builds a server from it and keeps the port, scheme and key that later
 * requests use. Those values outlive the server object, so stop() followed by start() comes back
 * on the same store and asks for the same port. Failures are printed to stderr and returned as
 * false or an empty value.
 */
#include "support/LocalBackendHarness.h"

#include "localbackend/Administration.h"
#include "localbackend/AuthStore.h"
#include "localbackend/BackendDatabase.h"
#include "localbackend/LocalBackendServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cstdio>

using namespace fendral;

namespace fendral::test {

localbackend::DatabaseSettings testDatabaseSettings()
{
    localbackend::DatabaseSettings settings;
    // testStoreName() tests the same variable, so both must change together or tests will name the
    // wrong store.
    const QString addressFile = qEnvironmentVariable("FENDRAL_TEST_POSTGRES_ADDRESS_FILE");
    if (addressFile.isEmpty()) {
        return settings;
    }
    QFile file(addressFile);
    const QString address = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    // Only reported: PostgreSQL stays selected with an empty host and port 0, so a broken cluster
    // setup does not pass for a run on the default store.
    if (address.isEmpty())
        std::fprintf(stderr, "No PostgreSQL test cluster: %s is missing or empty (postgres.StartCluster sets it up).\n",
                     qPrintable(addressFile));
    settings.engine = localbackend::DatabaseSettings::Engine::PostgreSql;
    // "localhost:5433" gives the host "localhost" and port 5433; without a colon the port is 0.
    // The host itself can't contain a colon.
    settings.host = address.section(QLatin1Char(':'), 0, 0);
    settings.port = address.section(QLatin1Char(':'), 1, 1).toInt();
    settings.name = QStringLiteral("postgres");
    settings.user = QStringLiteral("postgres");
    // Each call names a new schema, so harnesses sharing one cluster keep apart. Id128 writes bare
    // hex digits, with no braces or hyphens to quote in SQL.
    settings.schema = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
    return settings;
}

QString testStoreName()
{
    return qEnvironmentVariableIsEmpty("FENDRAL_TEST_POSTGRES_ADDRESS_FILE") ? QStringLiteral("sqlite")
                                                                             : QStringLiteral("postgresql");
}

QJsonObject HttpAnswer::json() const
{
    // A body that is not a JSON object, an array included, gives an empty object; arrays go
    // through arrayOf().
    return QJsonDocument::fromJson(body).object();
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray patternedBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // i * 7 alone repeats every 251 bytes; i / 4093 shifts the pattern by one per 4093-byte
        // block, so swapped or repeated blocks show up. With seed 1, byte 0 is 31, byte 1 is 38
        // and byte 4093 is 69 (68 without the shift). Seeds 251 apart give equal bytes.
        bytes[i] = char((i * 7 + i / 4093 + seed * 31) % 251);
    }
    return bytes;
}

QJsonArray arrayOf(const HttpAnswer& answer)
{
    return QJsonDocument::fromJson(answer.body).array();
}

LocalBackendHarness::LocalBackendHarness()
    : LocalBackendHarness(Options{})
{ }

// The settings are drawn once and kept, since a second call would name another schema and the SQL
// helpers would miss the server's tables.
LocalBackendHarness::LocalBackendHarness(Options options)
    : options_(std::move(options))
    , database_(std::make_unique<localbackend::DatabaseSettings>(testDatabaseSettings()))
{ }

LocalBackendHarness::~LocalBackendHarness() = default;

bool LocalBackendHarness::start()
{
    localbackend::LocalBackendConfig config;
    config.dataDir = dataDir_.filePath(QStringLiteral("backend"));
    config.database = *database_;
    config.maxBodyBytes = options_.maxBodyBytes;
    config.accessTokenLifetimeSeconds = options_.tokenLifetimeSeconds;
    config.nowSeconds = options_.clock;
    // Runs last, so it can override everything set above. The SQL helpers still use database_ and
    // dataDir(), so they don't follow a store changed here.
    if (options_.configure) {
        options_.configure(config);
    }
    auto server = std::make_unique<localbackend::LocalBackendServer>(config);
    QString error;
    if (!server->open(&error) || !server->listen(QHostAddress::LocalHost, port_, &error)) {
        std::fprintf(stderr, "local backend: %s\n", qPrintable(error));
        return false;
    }
    port_ = server->port();
    scheme_ = server->scheme();
    anonKey_ = server->anonKey();
    // Handed over only after open() and listen() succeeded; a failed start leaves server_ as it
    // was. A server already running lives until this line, still holding its port, so call stop()
    // before starting again.
    server_ = std::move(server);
    return true;
}

void LocalBackendHarness::stop()
{
    server_.reset();
}

bool LocalBackendHarness::isRunning() const
{
    return server_ != nullptr;
}

QString LocalBackendHarness::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(scheme_).arg(port_);
}

QString LocalBackendHarness::anonKey() const
{
    return anonKey_;
}

QString LocalBackendHarness::dataDir() const
{
    return dataDir_.filePath(QStringLiteral("backend"));
}

localbackend::LocalBackendServer& LocalBackendHarness::server()
{
    // Valid only while isRunning().
    return *server_;
}

QString LocalBackendHarness::addUser(const QString& email, const QString& password, const QString& clinic,
                                     const QStringList& roles)
{
    QString error;
    // Acts on the server object rather than over HTTP, so start() must have succeeded first.
    if (!localbackend::addUserWithMembership(*server_, email, password, clinic, roles, &error)) {
        std::fprintf(stderr, "local backend: %s\n", qPrintable(error));
        return QString();
    }
    return server_->auth().findUserByEmail(email)->id;
}

QString LocalBackendHarness::addPatient(const QString& accessToken, const QString& name)
{
    const HttpAnswer created = send("POST", QStringLiteral("/rest/v1/patients"),
                                    QJsonDocument(QJsonObject{{QStringLiteral("name"), name}}).toJson(), accessToken,
                                    nullptr, kRepresentation);
    if (created.status != 201) {
        std::fprintf(stderr, "local backend: patient not created: %s\n", created.body.constData());
        return QString();
    }
    // Reads the created row from the answer's array, which is why the request passes
    // kRepresentation.
    return arrayOf(created).at(0).toObject().value(QStringLiteral("id")).toString();
}

HttpAnswer LocalBackendHarness::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                     const QString& bearer, const QString* apiKey,
                                     const QList<QPair<QByteArray, QByteArray>>& headers)
{
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(QUrl(baseUrl() + pathAndQuery));
    // Null means the server's own key; a pointer to an empty string sends no apikey header at all.
    const QString key = apiKey ? *apiKey : anonKey_;
    if (!key.isEmpty()) {
        request.setRawHeader("apikey", key.toUtf8());
    }
    if (!bearer.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    }
    bool typeGiven = false;
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
        // Header names are case-insensitive, so a caller's "Content-Type" in any spelling keeps
        // the JSON default from replacing it.
        typeGiven = typeGiven || name.toLower() == "content-type";
    }
    if (!body.isEmpty() && !typeGiven) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }
    QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
    HttpAnswer answer;
    // A refused connection also finishes, with status 0; an HTTP error keeps its status and body.
    // After 20 s without an end the answer stays as constructed.
    if (waitUntil([reply] { return reply->isFinished(); }, 20000)) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            // Keys are stored in lower case, so look them up that way.
            answer.headers.insert(name.toLower(), value);
        }
    }
    reply->deleteLater();
    return answer;
}

bool LocalBackendHarness::execSql(const QString& sql)
{
    // A connection of its own to the harness's store, bypassing the server and its HTTP rules.
    localbackend::BackendDatabase database;
    QString error;
    if (!database.open(*database_, dataDir(), &error)) {
        std::fprintf(stderr, "harness SQL failed: %s\n", qPrintable(error));
        return false;
    }
    const QSqlQuery query = database.run(sql);
    if (query.lastError().isValid()) {
        std::fprintf(stderr, "harness SQL failed: %s\n", qPrintable(query.lastError().text()));
        return false;
    }
    return true;
}

QStringList LocalBackendHarness::queryColumn(const QString& sql)
{
    localbackend::BackendDatabase database;
    QString error;
    QStringList values;
    if (!database.open(*database_, dataDir(), &error)) {
        std::fprintf(stderr, "harness SQL failed: %s\n", qPrintable(error));
        return values;
    }
    QSqlQuery query = database.run(sql);
    while (query.next()) {
        values.append(query.value(0).toString());
    }
    // Checked after the loop because fetching can fail too. Rows read before that are still
    // returned, so an empty list can mean no rows or a failure.
    if (query.lastError().isValid()) {
        std::fprintf(stderr, "harness SQL failed: %s\n", qPrintable(query.lastError().text()));
    }
    return values;
}

const localbackend::DatabaseSettings& LocalBackendHarness::databaseSettings() const
{
    return *database_;
}

} // namespace fendral::test
