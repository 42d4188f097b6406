#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <memory>

namespace fendral::localbackend {
class LocalBackendServer;
struct LocalBackendConfig;
struct DatabaseSettings;
} // namespace fendral::localbackend

class QNetworkAccessManager;

namespace fendral::test {

// The store the backend tests run against: SQLite in the data folder unless
// FENDRAL_TEST_POSTGRES_ADDRESS_FILE names a file holding "host:port" of a throw-away
// PostgreSQL cluster (user and database "postgres", no password), where each call gives a
// fresh schema of its own.
localbackend::DatabaseSettings testDatabaseSettings();
// "postgresql" or "sqlite", for messages.
QString testStoreName();

// Status and body of one request made by a test; status 0 when no answer came.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QJsonObject json() const;
};

// The header asking a write to answer with the rows it changed.
inline const QList<QPair<QByteArray, QByteArray>> kRepresentation = {{"Prefer", "return=representation"}};
// A request body: the object as compact JSON.
QByteArray json(const QJsonObject& object);
// `size` bytes whose order shows: a piece stored twice, dropped or moved is seen.
QByteArray patternedBytes(int size, int seed);
// The answer's body as a JSON array (empty when it is none).
QJsonArray arrayOf(const HttpAnswer& answer);

// The local backend running inside the test process on a free loopback port, with its
// data in a private temporary folder. stop() and start() again keep the data and, when
// possible, the port. Needs the Qt application object (coreApp()).
class LocalBackendHarness {
public:
    struct Options {
        // Seconds since the epoch as the server sees them; empty means the system clock.
        std::function<std::int64_t()> clock;
        std::int64_t tokenLifetimeSeconds = 3600;
        std::int64_t maxBodyBytes = 1024 * 1024;
        // Adjusts any other setting of the server before it starts.
        std::function<void(localbackend::LocalBackendConfig&)> configure;
    };

    LocalBackendHarness();
    explicit LocalBackendHarness(Options options);
    ~LocalBackendHarness();

    bool start();
    void stop();
    bool isRunning() const;

    QString baseUrl() const;
    QString anonKey() const;
    QString dataDir() const;
    localbackend::LocalBackendServer& server();

    // A user, with a membership of the clinic when one is named; returns the user id.
    QString addUser(const QString& email, const QString& password, const QString& clinic = {},
                    const QStringList& roles = {});

    // A patient of the clinic the signed-in caller acts for, as the desktop creates one;
    // returns its id (empty, with the server's answer on stderr, when refused).
    QString addPatient(const QString& accessToken, const QString& name);

    // Sends one request and waits for the answer. The "apikey" header carries the anonymous
    // key unless apiKey is given ("" sends none); bearer, when not empty, goes into
    // "Authorization"; a body is sent as JSON unless `headers` name its Content-Type;
    // `headers` are added as they stand.
    HttpAnswer send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                    const QString& bearer = {}, const QString* apiKey = nullptr,
                    const QList<QPair<QByteArray, QByteArray>>& headers = {});

    // Runs SQL on the server's database through a connection of its own, for tests that
    // stage what a client must cope with. False when the statement fails.
    bool execSql(const QString& sql);
    // The first column of every row the query gives, as text, through a connection of its own.
    QStringList queryColumn(const QString& sql);
    const localbackend::DatabaseSettings& databaseSettings() const;

private:
    QTemporaryDir dataDir_;
    Options options_;
    std::unique_ptr<localbackend::DatabaseSettings> database_;
    quint16 port_ = 0;
    QString scheme_ = QStringLiteral("http");
    QString anonKey_;
    std::unique_ptr<localbackend::LocalBackendServer> server_;
    std::unique_ptr<QNetworkAccessManager> network_;
};

} // namespace fendral::test
