#include "BackendDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QUuid>

namespace localbackend {

BackendDatabase::~BackendDatabase()
{
    if (connectionName_.isEmpty()) {
        return;
    }
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool BackendDatabase::open(const QString& dataDir, QString* error)
{
    connectionName_ = QStringLiteral("fendral-localbackend-") + newRowId();
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    database_.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("backend.sqlite")));
    if (!database_.open()) {
        if (error) {
            *error = database_.lastError().text();
        }
        return false;
    }
    QFile::setPermissions(database_.databaseName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // WAL lets the command-line administration write while a server instance reads.
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA busy_timeout = 5000"}) {
        QSqlQuery query(database_);
        if (!query.exec(QLatin1String(pragma))) {
            if (error) {
                *error = query.lastError().text();
            }
            return false;
        }
    }
    return true;
}

bool BackendDatabase::applySchema(const QStringList& statements, QString* error)
{
    if (!database_.transaction()) {
        if (error) {
            *error = database_.lastError().text();
        }
        return false;
    }
    for (const QString& statement : statements) {
        QSqlQuery query(database_);
        if (!query.exec(statement)) {
            if (error) {
                *error = query.lastError().text();
            }
            database_.rollback();
            return false;
        }
    }
    return database_.commit();
}

QSqlQuery BackendDatabase::run(const QString& sql, const QVariantMap& bindings) const
{
    QSqlQuery query(database_);
    if (!query.prepare(sql)) {
        return query;
    }
    // Only names the statement uses: binding an absent placeholder fails the statement.
    for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
        const QRegularExpression placeholder(QStringLiteral(":%1\\b").arg(it.key()));
        if (sql.contains(placeholder)) {
            query.bindValue(QLatin1Char(':') + it.key(), it.value());
        }
    }
    query.exec();
    return query;
}

QString BackendDatabase::timestampNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString newRowId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace localbackend
