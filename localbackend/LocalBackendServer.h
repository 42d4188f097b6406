#pragma once

#include "LocalBackendConfig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class QHttpServer;

namespace fendral::localbackend {

class AccessTokens;
class ApiRouter;
class AuthStore;
class BackendDatabase;
class ClientLogAdministration;
class ClientLogTables;
class ClinicTables;
class GuardedTcpServer;
class ObjectStorage;
class PasswordCheckQueue;
class PatientTables;
class RestTables;
class SignInThrottle;
class UpdateTables;
class StorageTables;

// The project's own stand-in for the cloud backend: the sign-in endpoints, the REST tables
// and the object storage the client uses, over SQLite in a private data folder or a clinic's
// PostgreSQL database. open() prepares the data folder, secrets, database and routes;
// listen() starts serving: plain http on loopback only, any address with a certificate. A new feature adds its schema
// and routes in open(). Runs on the thread that created it.
class LocalBackendServer : public QObject {
    Q_OBJECT
public:
    explicit LocalBackendServer(LocalBackendConfig config, QObject* parent = nullptr);
    ~LocalBackendServer() override;

    bool open(QString* error);
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;
    // "https" when the configuration gives a certificate, else "http" (loopback only).
    QString scheme() const;
    // Open connections, and those whose request a handler holds (for tests and diagnostics).
    int connectionCount() const;
    int handlingCount() const;

    // The key every request must carry in "apikey"; generated on first run.
    QString anonKey() const;
    // The log administrators' X25519 public key (64 hex digits) to which clients seal their
    // logs; its secret key is kept in "log-key" in the data folder, owner-only.
    QString logPublicKeyHex() const { return logPublicKeyHex_; }
    QString storageFolder() const;

    AuthStore& auth();
    ClinicTables& clinics();

    std::int64_t now() const;

private:
    LocalBackendConfig config_;
    QByteArray anonKey_;
    QString logPublicKeyHex_;
    std::unique_ptr<BackendDatabase> database_;
    std::unique_ptr<AccessTokens> tokens_;
    std::unique_ptr<AuthStore> auth_;
    std::unique_ptr<ClinicTables> clinics_;
    std::unique_ptr<PatientTables> patients_;
    std::unique_ptr<ClientLogTables> clientLogs_;
    std::unique_ptr<ClientLogAdministration> clientLogAdministration_;
    std::unique_ptr<UpdateTables> updates_;
    std::unique_ptr<StorageTables> storageTables_;
    std::unique_ptr<ObjectStorage> objects_;
    std::unique_ptr<SignInThrottle> throttle_;
    std::unique_ptr<PasswordCheckQueue> passwordChecks_;
    std::unique_ptr<RestTables> restTables_;
    std::unique_ptr<ApiRouter> router_;
    std::unique_ptr<QHttpServer> http_;
    GuardedTcpServer* listener_ = nullptr;
};

} // namespace fendral::localbackend
