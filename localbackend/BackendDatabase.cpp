#include "BackendDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>

#include <sqlite3.h>

namespace fendral::localbackend {

namespace {

// fendral_fold(text): the text case-folded by Unicode rules, so that a case-insensitive
// match works for every script (SQLite's own folding knows ASCII only).
void foldText(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const QByteArray folded = QString::fromUtf8(text, sqlite3_value_bytes(arguments[0])).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

bool addFoldFunction(const QSqlDatabase& database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return false;
    }
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    return connection && sqlite3_create_function_v2(connection, "fendral_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                    nullptr, foldText, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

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
    if (!addFoldFunction(database_)) {
        if (error) {
            *error = QStringLiteral("the case-folding function could not be registered");
        }
        return false;
    }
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

} // namespace fendral::localbackend
