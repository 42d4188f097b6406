#include "LocalBackendServer.h"

#include "AccessTokens.h"
#include "ApiRouter.h"
#include "AuthRoutes.h"
#include "AuthStore.h"
#include "BackendDatabase.h"
#include "ClientLogAdministration.h"
#include "ClientLogTables.h"
#include "ClinicTables.h"
#include "DurableFile.h"
#include "GuardedTcpServer.h"
#include "ObjectStorage.h"
#include "PasswordCheckQueue.h"
#include "PatientTables.h"
#include "RestTables.h"
#include "SecretFiles.h"
#include "SignInThrottle.h"
#include "StorageTables.h"
#include "TutorialMediaSeed.h"
#include "UpdateTables.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QThread>

#include <sodium.h>

#include <sys/resource.h>

#include <algorithm>
#include <optional>

namespace fendral::localbackend {

namespace {

// Descriptors kept free for the database, secrets and the process itself.
constexpr int kReservedDescriptors = 64;

// The connection cap, lowered so that accepting never runs out of descriptors: a listener
// that cannot accept stops accepting altogether.
int connectionCapWithinDescriptorLimit(int wanted)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return wanted;
    }
    const auto available = std::int64_t(limit.rlim_cur) - kReservedDescriptors;
    return int(std::clamp<std::int64_t>(available, 1, wanted));
}

// The server's side of TLS from its certificate chain and key files; empty with the reason
// when a file is missing, unreadable, readable by others (the key) or not PEM.
std::optional<QSslConfiguration> loadTlsConfiguration(const TlsSettings& settings, QString* error)
{
    if (!QSslSocket::supportsSsl()) {
        *error = QStringLiteral("this system's TLS library could not be loaded");
        return std::nullopt;
    }
    if (settings.certificateFile.isEmpty() || settings.keyFile.isEmpty()) {
        *error = QStringLiteral("https needs both a certificate file and a key file");
        return std::nullopt;
    }
    QFile certificateFile(settings.certificateFile);
    if (!certificateFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate %1").arg(settings.certificateFile);
        return std::nullopt;
    }
    const QList<QSslCertificate> chain = QSslCertificate::fromData(certificateFile.readAll(), QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = QStringLiteral("%1 holds no PEM certificate").arg(settings.certificateFile);
        return std::nullopt;
    }
    QByteArray pem = readOwnerOnlyFile(settings.keyFile, error);
    if (pem.isEmpty()) {
        return std::nullopt;
    }
    QSslKey key;
    for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) {
            break;
        }
    }
    sodium_memzero(pem.data(), std::size_t(pem.size()));
    if (key.isNull()) {
        *error = QStringLiteral("%1 holds no unencrypted PEM private key").arg(settings.keyFile);
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients sign in with passwords
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace

LocalBackendServer::LocalBackendServer(LocalBackendConfig config, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
{ }

LocalBackendServer::~LocalBackendServer()
{
    // The HTTP server's handlers point into the router and stores: stop serving first, then
    // wait for running password checks, whose answers point there as well.
    http_.reset();
    passwordChecks_.reset();
}

std::int64_t LocalBackendServer::now() const
{
    return config_.nowSeconds ? config_.nowSeconds() : QDateTime::currentSecsSinceEpoch();
}

bool LocalBackendServer::open(QString* error)
{
    if (sodium_init() < 0) {
        *error = QStringLiteral("libsodium could not be initialised");
        return false;
    }
    if (config_.dataDir.isEmpty() || !ensurePrivateFolder(config_.dataDir, error)) {
        if (config_.dataDir.isEmpty()) {
            *error = QStringLiteral("no data folder given");
        }
        return false;
    }
    const QDir dir(config_.dataDir);
    const QByteArray signingKey = loadOrCreateSecret(dir.filePath(QStringLiteral("jwt-secret")), 32, error);
    const QByteArray anonSecret = loadOrCreateSecret(dir.filePath(QStringLiteral("anon-key")), 32, error);
    const QByteArray storageUrlKey = loadOrCreateSecret(dir.filePath(QStringLiteral("storage-url-key")), 32, error);
    const QString objectFolder = dir.filePath(QStringLiteral("storage"));
    if (signingKey.isEmpty() || anonSecret.isEmpty() || storageUrlKey.isEmpty() ||
        !ensurePrivateFolder(objectFolder, error)) {
        return false;
    }
    // Uploads cut off by a killed process left their temporary files: none is ever finished.
    DurableFile::removeLeftovers(objectFolder);
    // A server that cannot write its training samples still serves everything else.
    QString seedError;
    if (!seedTutorialMedia(QDir(objectFolder).filePath(QStringLiteral("tutorial-media")), &seedError)) {
        qWarning("training samples not seeded: %s", qPrintable(seedError));
    }
    anonKey_ = anonSecret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QByteArray logSecret = loadOrCreateSecret(dir.filePath(QStringLiteral("log-key")), 32, error);
    if (logSecret.size() != crypto_scalarmult_curve25519_SCALARBYTES) {
        return false;
    }
    unsigned char logPublic[crypto_scalarmult_curve25519_BYTES];
    crypto_scalarmult_curve25519_base(logPublic, reinterpret_cast<const unsigned char*>(logSecret.constData()));
    sodium_memzero(logSecret.data(), std::size_t(logSecret.size()));
    logPublicKeyHex_ =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(logPublic), sizeof logPublic).toHex());
    // Public: the application reads it when it uses this backend without other configuration.
    QSaveFile publicKeyFile(dir.filePath(QStringLiteral("log-public-key")));
    if (!publicKeyFile.open(QIODevice::WriteOnly) || publicKeyFile.write(logPublicKeyHex_.toLatin1() + '\n') < 0 ||
        !publicKeyFile.commit()) {
        *error = QStringLiteral("cannot write %1").arg(publicKeyFile.fileName());
        return false;
    }

    database_ = std::make_unique<BackendDatabase>();
    if (!database_->open(config_.database, config_.dataDir, error) ||
        !database_->applySchema(AuthStore::schema() + ClinicTables::schema() + PatientTables::schema() +
                                    ClientLogTables::schema() + UpdateTables::schema() + StorageTables::schema(),
                                error)) {
        return false;
    }
    tokens_ = std::make_unique<AccessTokens>(signingKey);
    auth_ = std::make_unique<AuthStore>(*database_, *tokens_,
                                        SessionLimits{config_.accessTokenLifetimeSeconds,
                                                      config_.refreshTokenLifetimeSeconds, config_.maxSessionsPerUser});
    // Changes to tables that databases of earlier versions already hold, in version order.
    AuthStore* authStore = auth_.get();
    const QList<SchemaMigration> migrations{
        {1, [authStore](BackendDatabase&, QString* why) { return authStore->migrate(why); }},
        {2, [](BackendDatabase& database, QString* why) { return PatientTables::migrate(database, why); }},
    };
    if (!database_->migrate(migrations, error)) {
        return false;
    }
    clinics_ = std::make_unique<ClinicTables>(*database_);
    restTables_ = std::make_unique<RestTables>(*database_);

    AuthStore* auth = auth_.get();
    router_ = std::make_unique<ApiRouter>(
        anonKey_, tokens_.get(), [this]() { return now(); },
        [auth](const AccessClaims& claims) { return auth->sessionState(claims); }, config_.maxBodyBytes,
        database_.get());
    throttle_ = std::make_unique<SignInThrottle>(config_.signIns);
    const int running = config_.maxRunningPasswordChecks > 0 ? config_.maxRunningPasswordChecks
                                                             : std::clamp(QThread::idealThreadCount(), 1, 4);
    passwordChecks_ = std::make_unique<PasswordCheckQueue>(running, config_.maxWaitingPasswordChecks);
    addAuthRoutes(*router_,
                  SignInServices{*auth_, *throttle_, *passwordChecks_, [this]() { return now(); }, *database_});
    clinics_->addRoutes(*router_, *restTables_);
    patients_ = std::make_unique<PatientTables>(*database_);
    if (!patients_->seedDiseaseTypes(error)) {
        return false;
    }
    patients_->addRoutes(*router_, *restTables_);
    clientLogs_ = std::make_unique<ClientLogTables>(*database_, storageFolder(), config_.maxObjectBytes,
                                                    config_.clientLogs, [this]() { return now(); });
    clientLogs_->addRoutes(*router_);
    updates_ = std::make_unique<UpdateTables>(*database_, dir.filePath(QStringLiteral("updates")));
    updates_->addRoutes(*router_, *restTables_);
    UpdateTables* updates = updates_.get();
    clientLogAdministration_ = std::make_unique<ClientLogAdministration>(
        storageFolder(), dir.filePath(QStringLiteral("log-key")),
        [updates](const QString& userId) { return updates->isPlatformAdmin(userId); });
    clientLogAdministration_->addRoutes(*router_);
    storageTables_ = std::make_unique<StorageTables>(*database_);
    storageTables_->addRoutes(*router_, *restTables_);
    objects_ = std::make_unique<ObjectStorage>(*database_, objectFolder, storageUrlKey, [this]() { return now(); });
    objects_->addRoutes(*router_);
    return true;
}

bool LocalBackendServer::listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (!router_) {
        *error = QStringLiteral("the server was not opened");
        return false;
    }
    if (!address.isLoopback() && !config_.tls.enabled()) {
        *error = QStringLiteral("%1 is not a loopback address: serving other computers needs https, give the"
                                " server a certificate and its key")
                     .arg(address.toString());
        return false;
    }
    std::optional<QSslConfiguration> tls;
    if (config_.tls.enabled()) {
        tls = loadTlsConfiguration(config_.tls, error);
        if (!tls) {
            return false;
        }
    }
    // While serving, the writes are sessions and refresh tokens. Committing them without
    // waiting for the disk keeps sign-ins from stalling the server on a busy disk; the
    // database stays consistent, and a power cut may only undo the last few, whose clients
    // then sign in again.
    database_->run(QStringLiteral("PRAGMA synchronous = NORMAL"));
    http_ = std::make_unique<QHttpServer>();
    router_->attachTo(*http_);
    ConnectionLimits limits = config_.connections;
    limits.maxConnections = connectionCapWithinDescriptorLimit(limits.maxConnections);
    listener_ = new GuardedTcpServer(config_.maxBodyBytes, limits);
    ApiRouter* router = router_.get();
    listener_->setHeadCheck([router](const RequestHead& head) { return router->checkHead(head); });
    // Room for a burst of connections while the server is busy, instead of dropped SYNs.
    listener_->setListenBacklogSize(1024);
    if (tls) {
        listener_->setTls(*tls);
    }
    if (!listener_->listen(address, port)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(listener_->errorString());
        delete listener_;
        listener_ = nullptr;
        return false;
    }
    http_->bind(listener_); // takes ownership
    return true;
}

QString LocalBackendServer::scheme() const
{
    return config_.tls.enabled() ? QStringLiteral("https") : QStringLiteral("http");
}

quint16 LocalBackendServer::port() const
{
    return listener_ ? listener_->serverPort() : 0;
}

int LocalBackendServer::connectionCount() const
{
    return listener_ ? listener_->connectionCount() : 0;
}

int LocalBackendServer::handlingCount() const
{
    return listener_ ? listener_->handlingCount() : 0;
}

QString LocalBackendServer::storageFolder() const
{
    return QDir(config_.dataDir).filePath(QStringLiteral("storage/client-logs"));
}

QString LocalBackendServer::anonKey() const
{
    return QString::fromLatin1(anonKey_);
}

AuthStore& LocalBackendServer::auth()
{
    return *auth_;
}

ClinicTables& LocalBackendServer::clinics()
{
    return *clinics_;
}

} // namespace fendral::localbackend
