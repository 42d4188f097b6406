#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace fendral::localbackend {

// The server's SQLite database ("backend.sqlite" in the data folder), one connection per
// instance. Features create their tables with applySchema() at start-up. Use from the
// thread that opened it only.
class BackendDatabase {
public:
    BackendDatabase() = default;
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase&) = delete;
    BackendDatabase& operator=(const BackendDatabase&) = delete;

    bool open(const QString& dataDir, QString* error);
    // Runs idempotent DDL statements ("CREATE TABLE IF NOT EXISTS ...") in one transaction.
    bool applySchema(const QStringList& statements, QString* error);

    // Prepares and runs one statement with named bindings (":name" -> value). On failure the
    // query reports isActive() false and lastError().
    QSqlQuery run(const QString& sql, const QVariantMap& bindings = {}) const;

    QSqlDatabase& connection() { return database_; }

    // Text of a timestamp column: UTC, millisecond precision, sorts like time.
    static QString timestampNow();

private:
    QString connectionName_;
    QSqlDatabase database_;
};

// Random identifier in the canonical 8-4-4-4-12 form, like the row ids of the cloud backend.
QString newRowId();

} // namespace fendral::localbackend
