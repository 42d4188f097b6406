#include "BackendDatabase.h"

#include "SecretFiles.h"
#include "src/core/i18n/SearchKey.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

namespace fendral::localbackend {

namespace {

// fendral_fold(text): the text's search key (core::searchKey), so that a case-insensitive
// match works for every script and for both Turkish and Latin i (SQLite's own folding knows
// ASCII only).
void foldText(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const QByteArray folded = core::searchKey(QString::fromUtf8(text, sqlite3_value_bytes(arguments[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// COLLATE fendral_text: Unicode's root collation order (the order ICU's "und" locale gives),
// so that names sort by letter rather than by code point ("İsmail" before "Yüzde").
int compareText(void* collator, int leftBytes, const void* left, int rightBytes, const void* right)
{
    const QStringView a(static_cast<const char16_t*>(left), leftBytes / 2);
    const QStringView b(static_cast<const char16_t*>(right), rightBytes / 2);
    return static_cast<const QCollator*>(collator)->compare(a, b);
}

void destroyCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

bool addSqliteTextFunctions(const QSqlDatabase& database)
{
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return false;
    }
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection || sqlite3_create_function_v2(connection, "fendral_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, foldText, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return false;
    }
    // English has no tailoring of its own in CLDR: its collator is the root one.
    auto* collator = new QCollator(QLocale(QLocale::English, QLocale::UnitedStates));
    return sqlite3_create_collation_v2(connection, "fendral_text", SQLITE_UTF16, collator, compareText,
                                       destroyCollator) == SQLITE_OK;
}

bool fail(QString* error, const QString& reason)
{
    if (error) {
        *error = reason;
    }
    return false;
}

// The same search key and order on PostgreSQL. The key repeats core::searchKey's steps in
// SQL: NFC, I/İ/ı to i, a combining dot after i dropped, lower case by ICU's root locale
// (the database's own locale where the server lacks ICU), final sigma to sigma. The
// collation is ICU's root one ("und"); without ICU, code point order. A function written
// by an earlier version of this program is replaced.
bool addPostgreSqlTextFunctions(const QSqlDatabase& database, QString* error)
{
    QSqlQuery icu(database);
    const bool hasIcu =
        icu.exec(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = 'und-x-icu'")) && icu.next();
    QSqlQuery encoding(database);
    const bool utf8 = encoding.exec(QStringLiteral("SHOW server_encoding")) && encoding.next() &&
                      encoding.value(0).toString() == QLatin1String("UTF8");
    const QString lowered = hasIcu ? QStringLiteral("lower(%1 COLLATE \"und-x-icu\")") : QStringLiteral("lower(%1)");
    const QString body =
        utf8 ? QStringLiteral(" SELECT translate(%1, chr(962), chr(963)) ")
                   .arg(lowered.arg(QStringLiteral("replace(translate(normalize($1, NFC), 'I' || chr(304) || chr(305),"
                                                   " 'iii'), 'i' || chr(775), 'i')")))
             : QStringLiteral(" SELECT %1 ").arg(lowered.arg(QStringLiteral("$1")));

    QSqlQuery existing(database);
    const bool current = existing.exec(QStringLiteral("SELECT prosrc FROM pg_proc WHERE proname = 'fendral_fold'"
                                                      " AND pronamespace = CAST(current_schema() AS regnamespace)")) &&
                         existing.next() && existing.value(0).toString() == body;
    if (!current) {
        QSqlQuery create(database);
        if (!create.exec(QStringLiteral("CREATE OR REPLACE FUNCTION fendral_fold(text) RETURNS text"
                                        " LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $fold$%1$fold$")
                             .arg(body))) {
            return fail(error, create.lastError().text());
        }
    }
    QSqlQuery collation(database);
    const QString definition =
        hasIcu ? QStringLiteral("(provider = icu, locale = 'und')") : QStringLiteral("FROM \"C\"");
    if (!collation.exec(QStringLiteral("CREATE COLLATION IF NOT EXISTS fendral_text %1").arg(definition))) {
        // Another connection may have created it at the same moment.
        QSqlQuery created(database);
        if (!created.exec(QStringLiteral("SELECT 1 FROM pg_collation WHERE collname = 'fendral_text'"
                                         " AND collnamespace = CAST(current_schema() AS regnamespace)")) ||
            !created.next()) {
            return fail(error, collation.lastError().text());
        }
    }
    return true;
}

} // namespace

BackendDatabase::~BackendDatabase()
{
    if (connectionName_.isEmpty()) {
        return;
    }
    reconnectTimer_.reset();
    database_.close();
    database_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    const QString unreachable = connectionName_ + QStringLiteral("-unreachable");
    if (QSqlDatabase::contains(unreachable)) {
        QSqlDatabase::database(unreachable, false).close();
        QSqlDatabase::removeDatabase(unreachable);
    }
}

bool BackendDatabase::open(const DatabaseSettings& settings, const QString& dataDir, QString* error)
{
    engine_ = settings.engine;
    connectionName_ = QStringLiteral("fendral-localbackend-") + newRowId();
    return isPostgreSql() ? openPostgreSql(settings, error) : openSqlite(dataDir, error);
}

bool BackendDatabase::openSqlite(const QString& dataDir, QString* error)
{
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    database_.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("backend.sqlite")));
    if (!database_.open()) {
        return fail(error, database_.lastError().text());
    }
    QFile::setPermissions(database_.databaseName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!addSqliteTextFunctions(database_)) {
        return fail(error, QStringLiteral("the search key function or the text collation could not be registered"));
    }
    // WAL lets the command-line administration write while a server instance reads. LIKE
    // counts case, as PostgreSQL's does (ilike compares folded texts).
    for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA busy_timeout = 5000",
                               "PRAGMA case_sensitive_like = ON"}) {
        QSqlQuery query(database_);
        if (!query.exec(QLatin1String(pragma))) {
            return fail(error, query.lastError().text());
        }
    }
    return true;
}

bool BackendDatabase::openPostgreSql(const DatabaseSettings& settings, QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        return fail(error, QStringLiteral("Qt's PostgreSQL driver is not installed (Debian: libqt6sql6-psql)"));
    }
    if (settings.name.isEmpty()) {
        return fail(error, QStringLiteral("no PostgreSQL database named"));
    }
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!settings.schema.isEmpty() && !identifier.match(settings.schema).hasMatch()) {
        return fail(
            error,
            QStringLiteral("the schema name \"%1\" must be lower-case letters, digits and _").arg(settings.schema));
    }
    settings_ = settings;
    if (!settings.passwordFile.isEmpty()) {
        const QByteArray password = readOwnerOnlyFile(settings.passwordFile, error);
        if (password.isEmpty()) {
            return false;
        }
        password_ = QString::fromUtf8(password.split('\n').value(0).trimmed());
    }
    database_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
    return connectPostgreSql(10, error) && addPostgreSqlTextFunctions(database_, error);
}

bool BackendDatabase::connectPostgreSql(int connectTimeoutSeconds, QString* error)
{
    database_.setHostName(settings_.host);
    database_.setPort(settings_.port);
    database_.setDatabaseName(settings_.name);
    database_.setUserName(settings_.user);
    if (!password_.isEmpty()) {
        database_.setPassword(password_);
    }
    database_.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds));
    if (!database_.open()) {
        return fail(error, database_.lastError().text());
    }
    QStringList setup{QStringLiteral("SET client_min_messages TO WARNING")};
    if (!settings_.schema.isEmpty()) {
        setup << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(settings_.schema)
              << QStringLiteral("SET search_path TO %1").arg(settings_.schema);
    }
    for (const QString& statement : setup) {
        QSqlQuery query(database_);
        if (!query.exec(statement)) {
            const QString reason = query.lastError().text();
            database_.close();
            return fail(error, reason);
        }
    }
    return true;
}

void BackendDatabase::noteFailure() const
{
    // The PostgreSQL driver reports the connection closed once libpq finds it broken; a
    // statement refused on a live connection (a constraint, bad input) leaves it open.
    if (!isPostgreSql() || !reachable_ || database_.isOpen()) {
        return;
    }
    reachable_ = false;
    ++connectionLosses_;
    reconnectDelayMs_ = kFirstReconnectDelayMs;
    scheduleReconnect();
}

QSqlQuery BackendDatabase::unreachableQuery() const
{
    // A statement on a closed connection fails without an error to report: callers check
    // lastError(), so the failure comes from an empty in-memory database instead.
    const QString name = connectionName_ + QStringLiteral("-unreachable");
    QSqlDatabase stand = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                      : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    if (!stand.isOpen()) {
        stand.setDatabaseName(QStringLiteral(":memory:"));
        stand.open();
    }
    QSqlQuery query(stand);
    query.exec(QStringLiteral("SELECT * FROM \"the database cannot be reached\""));
    return query;
}

void BackendDatabase::scheduleReconnect() const
{
    if (!reconnectTimer_) {
        reconnectTimer_ = std::make_unique<QTimer>();
        reconnectTimer_->setSingleShot(true);
        auto* self = const_cast<BackendDatabase*>(this);
        QObject::connect(reconnectTimer_.get(), &QTimer::timeout, [self]() {
            if (!self->reconnect()) {
                self->reconnectDelayMs_ = std::min(self->reconnectDelayMs_ * 2, kMaxReconnectDelayMs);
                self->scheduleReconnect();
            }
        });
    }
    sinceReconnectScheduled_.start();
    reconnectTimer_->start(reconnectDelayMs_);
}

int BackendDatabase::retryAfterSeconds() const
{
    if (reachable_) {
        return 1;
    }
    const qint64 left =
        reconnectDelayMs_ - (sinceReconnectScheduled_.isValid() ? sinceReconnectScheduled_.elapsed() : 0);
    return int(std::max<qint64>(1, (left + 999) / 1000));
}

bool BackendDatabase::reconnect()
{
    if (reachable_) {
        return true;
    }
    database_.close();
    // A short timeout: the attempt holds the server's thread while it waits.
    if (!connectPostgreSql(2, nullptr)) {
        return false;
    }
    reachable_ = true;
    reconnectDelayMs_ = kFirstReconnectDelayMs;
    if (reconnectTimer_) {
        reconnectTimer_->stop();
    }
    return true;
}

bool BackendDatabase::applySchema(const QStringList& statements, QString* error)
{
    if (!database_.transaction()) {
        return fail(error, database_.lastError().text());
    }
    for (const QString& statement : statements) {
        QSqlQuery query(database_);
        if (!query.exec(translated(statement))) {
            database_.rollback();
            return fail(error, query.lastError().text());
        }
    }
    return database_.commit() || fail(error, database_.lastError().text());
}

int BackendDatabase::schemaVersion() const
{
    QSqlQuery query = run(QStringLiteral("SELECT MAX(version) FROM schema_migrations"));
    return query.next() ? query.value(0).toInt() : 0;
}

bool BackendDatabase::migrate(const QList<SchemaMigration>& migrations, QString* error)
{
    if (!applySchema({QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                     " version INTEGER PRIMARY KEY,"
                                     " applied_at TEXT NOT NULL)")},
                     error)) {
        return false;
    }
    QList<SchemaMigration> pending = migrations;
    std::sort(pending.begin(), pending.end(),
              [](const SchemaMigration& a, const SchemaMigration& b) { return a.version < b.version; });
    const int current = schemaVersion();
    for (const SchemaMigration& migration : pending) {
        if (migration.version <= current) {
            continue;
        }
        if (!database_.transaction()) {
            return fail(error, database_.lastError().text());
        }
        // A second server starting at the same moment records the version too: the loser's
        // insert fails and its transaction, with its copy of the step, is undone.
        const QSqlQuery recorded =
            run(QStringLiteral("INSERT INTO schema_migrations (version, applied_at) VALUES (:version, :at)"),
                {{QStringLiteral("version"), migration.version}, {QStringLiteral("at"), timestampNow()}});
        if (recorded.lastError().isValid() || !migration.apply(*this, error) || !database_.commit()) {
            if (error && error->isEmpty()) {
                *error = recorded.lastError().isValid() ? recorded.lastError().text() : database_.lastError().text();
            }
            database_.rollback();
            return false;
        }
    }
    return true;
}

QString BackendDatabase::translated(const QString& sql) const
{
    if (!isPostgreSql()) {
        return sql;
    }
    const QString trimmed = sql.trimmed();
    if (trimmed.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive)) {
        return QStringLiteral("SELECT 1 WHERE FALSE");
    }
    QString out = sql;
    static const QRegularExpression createTable(
        QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(IF\s+NOT\s+EXISTS\s+)?\w+\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression alterTable(QStringLiteral(R"(^\s*ALTER\s+TABLE\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch table = createTable.match(out);
    if (table.hasMatch() || alterTable.match(out).hasMatch()) {
        static const QRegularExpression autoIncrement(QStringLiteral(R"(\bINTEGER\s+PRIMARY\s+KEY\s+AUTOINCREMENT\b)"),
                                                      QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression integer(QStringLiteral(R"(\bINTEGER\b)"));
        static const QRegularExpression blob(QStringLiteral(R"(\bBLOB\b)"));
        out.replace(autoIncrement, QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
        out.replace(integer, QStringLiteral("BIGINT"));
        out.replace(blob, QStringLiteral("BYTEA"));
        if (table.hasMatch() && !out.contains(QRegularExpression(QStringLiteral(R"(\browid\b)")))) {
            out.insert(table.capturedEnd(), QStringLiteral("rowid BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE, "));
        }
        return out;
    }
    static const QRegularExpression insertOrIgnore(QStringLiteral(R"(^\s*INSERT\s+OR\s+IGNORE\s+INTO\b)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    if (out.contains(insertOrIgnore)) {
        out.replace(insertOrIgnore, QStringLiteral("INSERT INTO"));
        out += QStringLiteral(" ON CONFLICT DO NOTHING");
    }
    static const QRegularExpression noLimit(QStringLiteral(R"(\bLIMIT\s+-1\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    out.replace(noLimit, QStringLiteral("LIMIT ALL"));
    return out;
}

QSqlQuery BackendDatabase::run(const QString& sql, const QVariantMap& bindings) const
{
    const QString statement = translated(sql);
    if (!reachable_) {
        return unreachableQuery();
    }
    // Only a read is run again: a write that found the connection gone may have been done.
    const bool mayRunAgain =
        !inTransaction_ && statement.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive);
    for (int round = 0;; ++round) {
        QSqlQuery query(database_);
        bool done = false;
        // PostgreSQL prepares data statements only: the rest runs as it stands.
        // A statement that finds the connection gone may fail without an error to report.
        if (bindings.isEmpty()) {
            done = query.exec(statement);
        } else if (query.prepare(statement)) {
            // Only names the statement uses: binding an absent placeholder fails the statement.
            for (auto it = bindings.cbegin(); it != bindings.cend(); ++it) {
                const QRegularExpression placeholder(QStringLiteral(":%1\\b").arg(it.key()));
                if (statement.contains(placeholder)) {
                    query.bindValue(QLatin1Char(':') + it.key(), it.value());
                }
            }
            done = query.exec();
        }
        if (!done) {
            if (round == 0 && mayRunAgain && reopenedAfterLoss()) {
                continue;
            }
            noteFailure();
        }
        // QSqlQuery is moved, not copied: returned by name, never through a conditional.
        if (!reachable_) {
            return unreachableQuery();
        }
        return query;
    }
}

bool BackendDatabase::reopenedAfterLoss() const
{
    if (!isPostgreSql() || !reachable_ || database_.isOpen()) {
        return false;
    }
    // A short timeout: the attempt holds the server's thread while it waits.
    auto* self = const_cast<BackendDatabase*>(this);
    self->database_.close();
    return self->connectPostgreSql(2, nullptr);
}

bool BackendDatabase::transaction()
{
    // Nothing of the transaction has run when its start finds the connection gone (the
    // database restarted while the server was idle), so it begins again on a new one.
    if (!reachable_ || (!database_.transaction() && !(reopenedAfterLoss() && database_.transaction()))) {
        noteFailure();
        return false;
    }
    inTransaction_ = true;
    return true;
}

bool BackendDatabase::commit()
{
    if (!reachable_) {
        return false;
    }
    if (!database_.commit()) {
        noteFailure();
        return false;
    }
    inTransaction_ = false;
    return true;
}

void BackendDatabase::rollback()
{
    if (reachable_) {
        database_.rollback();
    }
    inTransaction_ = false;
    // The transaction that found the connection gone is over: open it again for the next.
    if (!reachable_) {
        reconnect();
    }
}

QSqlQuery BackendDatabase::insertReturningRowId(const QString& sql, const QVariantMap& bindings, qlonglong* rowId) const
{
    *rowId = 0;
    if (!isPostgreSql()) {
        QSqlQuery query = run(sql, bindings);
        if (!query.lastError().isValid()) {
            *rowId = query.lastInsertId().toLongLong();
        }
        return query;
    }
    QSqlQuery query = run(sql + QStringLiteral(" RETURNING rowid"), bindings);
    if (query.next()) {
        *rowId = query.value(0).toLongLong();
    }
    return query;
}

QString BackendDatabase::epochSecondsOf(const QString& column) const
{
    return isPostgreSql()
               ? QStringLiteral("CAST(FLOOR(EXTRACT(EPOCH FROM CAST(%1 AS TIMESTAMPTZ))) AS BIGINT)").arg(column)
               : QStringLiteral("CAST(strftime('%s', %1) AS INTEGER)").arg(column);
}

bool BackendDatabase::hasColumn(const QString& table, const QString& column) const
{
    return database_.record(table).contains(column);
}

bool BackendDatabase::violatesUniqueness(const QSqlQuery& failed)
{
    const QSqlError error = failed.lastError();
    return error.nativeErrorCode() == QLatin1String("23505") ||
           error.text().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive);
}

bool BackendDatabase::violatesReference(const QSqlQuery& failed)
{
    const QSqlError error = failed.lastError();
    return error.nativeErrorCode() == QLatin1String("23503") || error.nativeErrorCode() == QLatin1String("23502") ||
           error.text().contains(QLatin1String("FOREIGN KEY"), Qt::CaseInsensitive) ||
           error.text().contains(QLatin1String("NOT NULL"), Qt::CaseInsensitive);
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
