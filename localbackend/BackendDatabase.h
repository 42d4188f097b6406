#pragma once

#include "LocalBackendConfig.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>

namespace fendral::localbackend {

class BackendDatabase;

// One step of the schema's history, run once per database in a transaction of its own and
// recorded in "schema_migrations" with its version. A step meets databases created before
// it as well as new ones (whose CREATE statements may already hold its change).
struct SchemaMigration {
    int version = 0;
    std::function<bool(BackendDatabase& database, QString* error)> apply;
};

// The server's store, one connection per instance: SQLite ("backend.sqlite" in the data
// folder, the default) or PostgreSQL, as the settings choose. Features write their schema
// and queries once, in SQLite's words; on PostgreSQL every statement is translated where
// the two differ:
//   - every table created by applySchema() gets a "rowid" column (SQLite's implicit one),
//     numbered in insertion order, so "rowid" works in queries on both;
//   - INTEGER columns are 64-bit (BIGINT), "INTEGER PRIMARY KEY AUTOINCREMENT" an identity
//     column, BLOB is BYTEA;
//   - "INSERT OR IGNORE INTO ..." skips rows that meet a unique constraint (ON CONFLICT DO
//     NOTHING), "LIMIT -1" is no limit, PRAGMA statements do nothing;
//   - fendral_fold(text) gives a text's search key (core::searchKey: case and the Turkish
//     and Latin i letters folded) on both, and "COLLATE fendral_text" orders text by
//     Unicode's root collation on both.
// "INSERT ... ON CONFLICT (...) DO UPDATE SET c = excluded.c", transactions, subqueries,
// joins and CAST work the same on both. What differs otherwise goes through the methods
// below (insertReturningRowId, epochSecondsOf, hasColumn). Use from the thread that opened it.
//
// A lost PostgreSQL connection (the database server restarted or went away) makes the store
// unreachable: from then on statements fail at once without a round trip, and the connection
// is opened again on a timer of the opening thread, after 0.25 s, then twice as long each
// time up to kMaxReconnectDelayMs, until it works. Callers tell an outage from a refusal by
// reachable() and connectionLosses(). A read (a SELECT outside a transaction), and the start
// of a transaction, that find the connection gone open it again at once and run again, so
// that a database restarted while the server was idle costs no request anything (a token
// refresh, one transaction, included). SQLite is always reachable.
class BackendDatabase {
public:
    BackendDatabase() = default;
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase&) = delete;
    BackendDatabase& operator=(const BackendDatabase&) = delete;

    static constexpr int kFirstReconnectDelayMs = 250;
    static constexpr int kMaxReconnectDelayMs = 8000;

    bool open(const DatabaseSettings& settings, const QString& dataDir, QString* error);
    bool isPostgreSql() const { return engine_ == DatabaseSettings::Engine::PostgreSql; }

    // False from a lost connection until it is open again.
    bool reachable() const { return reachable_; }
    // How many times a statement found the connection gone; grows by one per outage.
    std::uint64_t connectionLosses() const { return connectionLosses_; }
    // Whole seconds (at least 1) until the next attempt to open the connection again.
    int retryAfterSeconds() const;
    // Tries to open the lost connection now; true when the store is reachable afterwards.
    bool reconnect();

    // Runs idempotent DDL statements ("CREATE TABLE IF NOT EXISTS ...") in one transaction.
    bool applySchema(const QStringList& statements, QString* error);
    // Runs the migrations this database has not run yet, lowest version first.
    bool migrate(const QList<SchemaMigration>& migrations, QString* error);
    // The highest migration recorded; 0 when none.
    int schemaVersion() const;

    // Prepares and runs one statement with named bindings (":name" -> value). On failure the
    // query reports isActive() false and lastError().
    QSqlQuery run(const QString& sql, const QVariantMap& bindings = {}) const;
    // Runs an INSERT of one row and gives that row's rowid; the query as run() returns it.
    QSqlQuery insertReturningRowId(const QString& sql, const QVariantMap& bindings, qlonglong* rowId) const;

    // SQL giving the seconds since the epoch of a text timestamp column (ISO 8601, UTC).
    QString epochSecondsOf(const QString& column) const;
    bool hasColumn(const QString& table, const QString& column) const;
    // Whether the failed statement met a unique constraint, or a foreign key or NOT NULL one.
    static bool violatesUniqueness(const QSqlQuery& failed);
    static bool violatesReference(const QSqlQuery& failed);

    // A transaction on the connection. While one is open a lost connection is never opened
    // again behind the caller's back (its statements would run outside it): they fail, and
    // the connection is opened again when the transaction ends. commit() fails while the
    // store is unreachable.
    bool transaction();
    bool commit();
    void rollback();

    // The statement as this store runs it.
    QString translated(const QString& sql) const;

    // Text of a timestamp column: UTC, millisecond precision, sorts like time.
    static QString timestampNow();

private:
    bool openSqlite(const QString& dataDir, QString* error);
    bool openPostgreSql(const DatabaseSettings& settings, QString* error);
    // Opens the PostgreSQL connection with the stored settings and prepares the session.
    bool connectPostgreSql(int connectTimeoutSeconds, QString* error);
    // After a failed statement: whether the connection is gone, noting the outage if so.
    void noteFailure() const;
    void scheduleReconnect() const;
    // After a failed statement outside a transaction: whether the connection was lost and is
    // open again now (nothing noted).
    bool reopenedAfterLoss() const;
    // A failed query, with an error, for statements run while the store is unreachable.
    QSqlQuery unreachableQuery() const;

    DatabaseSettings::Engine engine_ = DatabaseSettings::Engine::Sqlite;
    DatabaseSettings settings_;
    QString password_;
    QString connectionName_;
    QSqlDatabase database_;
    // Outage bookkeeping; changed from const statements, hence mutable.
    mutable bool reachable_ = true;
    mutable std::uint64_t connectionLosses_ = 0;
    mutable int reconnectDelayMs_ = kFirstReconnectDelayMs;
    mutable QElapsedTimer sinceReconnectScheduled_;
    mutable std::unique_ptr<QTimer> reconnectTimer_;
    bool inTransaction_ = false;
};

// Random identifier in the canonical 8-4-4-4-12 form, like the row ids of the cloud backend.
QString newRowId();

} // namespace fendral::localbackend
