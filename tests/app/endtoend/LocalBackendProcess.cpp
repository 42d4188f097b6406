/*
 * Runs the backend program three times on one temporary folder: to add a user, to print the
 * anonymous key and to serve. start() keeps that order, and results come back through files in the
 * folder, the server's address among them. The object owns the folder and the server process, and
 * its destructor ends both. signedInGet() works apart from the class: given an address and a key,
 * it signs in for a token and reads one path with it.
 */
#include "LocalBackendProcess.h"

#include "ChildProcess.h"
#include "RegistryRoad.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

using namespace fendral;

namespace fendral::test {

namespace {

// A file that cannot be opened gives an empty string, which start() takes as "not ready yet" while
// it polls.
std::string readTrimmed(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
}

bool writeText(const std::string& path, const std::string& text)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

} // namespace

LocalBackendProcess::LocalBackendProcess()
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/fendral-backend-XXXXXX"));
    // The folder has to outlive this local object; the destructor removes it.
    dir.setAutoRemove(false);
    dir_ = dir.path().toStdString();
}

LocalBackendProcess::~LocalBackendProcess()
{
    // The server is stopped first, so it is not still writing to the folder being removed.
    killProgram(server_);
    QDir(QString::fromStdString(dir_)).removeRecursively();
}

bool LocalBackendProcess::start(const std::string& email, const std::string& password, const std::string& clinic,
                                std::string* why, const std::string& roles)
{
    const std::string program = buildProgramDir() + "/FendralLocalBackend";
    const std::string data = dir_ + "/data";
    const std::string passwordFile = dir_ + "/password";
    if (!writeText(passwordFile, password + "\n")) {
        *why = "cannot write the password file";
        return false;
    }
    std::vector<std::string> addUser{program, "add-user", "--data-dir", data, "--email", email, "--clinic", clinic};
    if (!roles.empty()) {
        addUser.push_back("--roles");
        addUser.push_back(roles);
    }
    const pid_t adding = startProgram(addUser, {}, passwordFile, dir_ + "/add-user.log");
    if (adding < 0 || waitForExit(adding, 30000) != 0) {
        *why = "add-user failed: " + readTrimmed(dir_ + "/add-user.log");
        return false;
    }
    // The output file is the result here: the key is read from it after exit code 0.
    const pid_t key = startProgram({program, "anon-key", "--data-dir", data}, {}, {}, dir_ + "/anon-key");
    if (key < 0 || waitForExit(key, 30000) != 0) {
        *why = "anon-key failed";
        return false;
    }
    anonKey_ = readTrimmed(dir_ + "/anon-key");

    const std::string ready = dir_ + "/ready";
    // Port 0 lets the system pick a free port, so the address is known only from the ready file.
    server_ = startProgram(
        {program, "serve", "--data-dir", data, "--listen", "127.0.0.1", "--port", "0", "--ready-file", ready}, {}, {},
        dir_ + "/serve.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        url_ = readTrimmed(ready);
        if (!url_.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *why = "the server did not start: " + readTrimmed(dir_ + "/serve.log");
    return false;
}

QByteArray signedInGet(const std::string& base, const std::string& anonKey, const std::string& email,
                       const std::string& password, const char* path)
{
    if (!QCoreApplication::instance())
        fendral::test::coreApp();
    QNetworkAccessManager network;
    // An empty body makes the request a GET, any other a POST. HTTP errors are not told apart: the
    // caller gets whatever body arrived.
    const auto exchange = [&](QNetworkRequest request, const QByteArray& body) {
        request.setRawHeader("apikey", QByteArray::fromStdString(anonKey));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = body.isEmpty() ? network.get(request) : network.post(request, body);
        waitUntil([reply] { return reply->isFinished(); }, 20000);
        const QByteArray answer = reply->readAll();
        delete reply;
        return answer;
    };
    // An answer that is not JSON or has no token ends as an empty string, because Qt's JSON
    // lookups return empty values instead of failing.
    const QByteArray token =
        QJsonDocument::fromJson(
            exchange(QNetworkRequest(QUrl(QString::fromStdString(base + "/auth/v1/token?grant_type=password"))),
                     QJsonDocument(QJsonObject{{"email", QString::fromStdString(email)},
                                               {"password", QString::fromStdString(password)}})
                         .toJson(QJsonDocument::Compact)))
            .object()
            .value("access_token")
            .toString()
            .toUtf8();
    if (token.isEmpty())
        return {};
    QNetworkRequest read(QUrl(QString::fromStdString(base) + QLatin1String(path)));
    read.setRawHeader("Authorization", "Bearer " + token);
    return exchange(read, {});
}

} // namespace fendral::test
