#include "support/LocalBackendHarness.h"

#include "localbackend/Administration.h"
#include "localbackend/AuthStore.h"
#include "localbackend/LocalBackendServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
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

QJsonObject HttpAnswer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

LocalBackendHarness::LocalBackendHarness()
    : LocalBackendHarness(Options{})
{ }

LocalBackendHarness::LocalBackendHarness(Options options)
    : options_(std::move(options))
{ }

LocalBackendHarness::~LocalBackendHarness() = default;

bool LocalBackendHarness::start()
{
    localbackend::LocalBackendConfig config;
    config.dataDir = dataDir_.filePath(QStringLiteral("backend"));
    config.maxBodyBytes = options_.maxBodyBytes;
    config.accessTokenLifetimeSeconds = options_.tokenLifetimeSeconds;
    config.nowSeconds = options_.clock;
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
    anonKey_ = server->anonKey();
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
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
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
    return *server_;
}

QString LocalBackendHarness::addUser(const QString& email, const QString& password, const QString& clinic,
                                     const QStringList& roles)
{
    QString error;
    if (!localbackend::addUserWithMembership(*server_, email, password, clinic, roles, &error)) {
        std::fprintf(stderr, "local backend: %s\n", qPrintable(error));
        return QString();
    }
    return server_->auth().findUserByEmail(email)->id;
}

HttpAnswer LocalBackendHarness::send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                     const QString& bearer, const QString* apiKey,
                                     const QList<QPair<QByteArray, QByteArray>>& headers)
{
    if (!network_) {
        network_ = std::make_unique<QNetworkAccessManager>();
    }
    QNetworkRequest request(QUrl(baseUrl() + pathAndQuery));
    const QString key = apiKey ? *apiKey : anonKey_;
    if (!key.isEmpty()) {
        request.setRawHeader("apikey", key.toUtf8());
    }
    if (!bearer.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    }
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    }
    QNetworkReply* reply = network_->sendCustomRequest(request, method, body);
    HttpAnswer answer;
    if (waitUntil([reply] { return reply->isFinished(); }, 20000)) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            answer.headers.insert(name.toLower(), value);
        }
    }
    reply->deleteLater();
    return answer;
}

bool LocalBackendHarness::execSql(const QString& sql)
{
    const QString name = QStringLiteral("harness-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(dataDir()).filePath(QStringLiteral("backend.sqlite")));
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(sql);
            if (!ok) {
                std::fprintf(stderr, "harness SQL failed: %s\n", qPrintable(query.lastError().text()));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace fendral::test
