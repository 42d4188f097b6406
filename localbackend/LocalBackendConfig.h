#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace fendral::localbackend {

// Bounds on the connections one server keeps open.
struct ConnectionLimits {
    int maxConnections = 1024; // lowered to what the process's descriptor limit allows
    // The most one client address may hold while the server is empty; its share shrinks as
    // the server fills.
    int maxConnectionsPerPeer = 256;
    // A connection that moves no byte either way for this long is closed: an idle one, one
    // whose client stopped reading its response, and a request whose body stopped arriving
    // (answered 408). One still moving bytes, however slowly, is never cut.
    int idleTimeoutMs = 15000;
    // A request's headers must arrive whole within this long of its first byte (else 408).
    int requestTimeoutMs = 30000;
    // Request bodies that are read whole before their handler runs (table rows, snapshots,
    // sign-ins; uploads go to disk as they arrive), counted at their declared length or, for
    // a chunked one, at their route's limit: beyond this many bytes at once, 503 with
    // Retry-After.
    std::int64_t maxHeldBodyBytes = 96LL * 1024 * 1024;
};

// Free failed sign-ins per client address and per account before growing delays start.
struct SignInLimits {
    int freeFailuresPerAccount = 5;
    int freeFailuresPerAddress = 20;
    std::int64_t maxDelaySeconds = 300;
    std::int64_t forgetAfterSeconds = 900;
};

// Bounds on the sealed log files that anyone holding the (public) anonymous key may upload.
struct ClientLogLimits {
    // Uploads and bytes one client address may send per window; beyond either, 429 with
    // Retry-After. Counted when an upload is admitted, whatever becomes of it.
    int uploadsPerAddress = 120;
    std::int64_t bytesPerAddress = 256LL * 1024 * 1024;
    std::int64_t windowSeconds = 3600;
    // All stored log files together, uploads under way included; beyond it 507.
    std::int64_t quotaBytes = 2LL * 1024 * 1024 * 1024;
};

// Where the server keeps its rows. SQLite needs nothing more than the data folder; a clinic
// server names its PostgreSQL database. An empty host connects through the local socket.
struct DatabaseSettings {
    enum class Engine { Sqlite, PostgreSql };
    Engine engine = Engine::Sqlite;
    QString host;
    int port = 5432;
    QString name;
    QString user;
    // First line: the password; the file must be readable by its owner only. Empty: none
    // (peer or certificate sign-in, or libpq's own password file).
    QString passwordFile;
    // Schema holding the tables (created when missing); empty: the user's default.
    QString schema;
};

// The certificate (chain, PEM) and private key (PEM) the server presents over https. The key
// file must be readable by its owner only.
struct TlsSettings {
    QString certificateFile;
    QString keyFile;
    bool enabled() const { return !certificateFile.isEmpty() || !keyFile.isEmpty(); }
};

// Settings of one server instance. The data folder holds the database and the generated
// secrets (signing key, anonymous key), readable by the owner only.
struct LocalBackendConfig {
    QString dataDir;
    DatabaseSettings database;
    // Needed to serve any address other than this computer's loopback.
    TlsSettings tls;
    std::int64_t accessTokenLifetimeSeconds = 3600;
    std::int64_t refreshTokenLifetimeSeconds = 30 * 24 * 3600;
    int maxSessionsPerUser = 10;
    // Largest request body accepted; larger requests get 413 before they are read whole.
    std::int64_t maxBodyBytes = 1024 * 1024;
    // Largest stored object (a sealed log file); only object uploads may be this large.
    std::int64_t maxObjectBytes = 16 * 1024 * 1024;
    // Password checks running at once (each takes 64 MiB), and waiting behind them; a
    // sign-in beyond both gets 503. 0 running: as many as the processor has cores, at most 4.
    int maxRunningPasswordChecks = 0;
    int maxWaitingPasswordChecks = 1000;
    ConnectionLimits connections;
    SignInLimits signIns;
    ClientLogLimits clientLogs;
    // Seconds since the epoch; empty means the system clock.
    std::function<std::int64_t()> nowSeconds;
};

} // namespace fendral::localbackend
