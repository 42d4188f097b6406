#pragma once

#include "LocalBackendConfig.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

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
//   - fendral_fold(text) folds case by Unicode rules on both.
// "INSERT ... ON CONFLICT (...) DO UPDATE SET c = excluded.c", transactions, subqueries,
// joins and CAST work the same on both. What differs otherwise goes through the methods
// below (insertReturningRowId, epochSecondsOf, hasColumn). Use from the thread that opened it.
class BackendDatabase {
public:
    BackendDatabase() = default;
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase&) = delete;
    BackendDatabase& operator=(const BackendDatabase&) = delete;

    bool open(const DatabaseSettings& settings, const QString& dataDir, QString* error);
    bool isPostgreSql() const { return engine_ == DatabaseSettings::Engine::PostgreSql; }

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

    QSqlDatabase& connection() { return database_; }

    // The statement as this store runs it.
    QString translated(const QString& sql) const;

    // Text of a timestamp column: UTC, millisecond precision, sorts like time.
    static QString timestampNow();

private:
    bool openSqlite(const QString& dataDir, QString* error);
    bool openPostgreSql(const DatabaseSettings& settings, QString* error);

    DatabaseSettings::Engine engine_ = DatabaseSettings::Engine::Sqlite;
    QString connectionName_;
    QSqlDatabase database_;
};

// Random identifier in the canonical 8-4-4-4-12 form, like the row ids of the cloud backend.
QString newRowId();

} // namespace fendral::localbackend
