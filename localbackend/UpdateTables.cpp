/*
 * Keeps the list of published app versions in one table and serves their package files from a
 * folder on disk. The schema, the column list given to the REST layer and the write rules must
 * agree on the same per-platform columns. Rows are read with the anonymous key and written by
 * platform admins, while package downloads are public and never consult the table.
 */
#include "UpdateTables.h"

#include "BackendDatabase.h"
#include "RestTables.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

const QString kPackagesPrefix = QStringLiteral("/storage/v1/object/public/updates/");

QList<RestColumn> versionColumns()
{
    QList<RestColumn> columns{{QStringLiteral("id"), ColumnType::Text},
                              {QStringLiteral("version_number"), ColumnType::Text},
                              {QStringLiteral("release_notes"), ColumnType::Text},
                              {QStringLiteral("is_mandatory"), ColumnType::Boolean},
                              {QStringLiteral("created_at"), ColumnType::Text}};
    // Each platform adds four columns to the five shared ones, 17 in all. These names must match
    // the ones schema() builds from its own platform list.
    for (const char* platform : {"linux", "windows", "windows_setup"}) {
        const QString suffix = QString::fromLatin1(platform);
        columns.append({QStringLiteral("download_url_") + suffix, ColumnType::Text});
        columns.append({QStringLiteral("sha256_") + suffix, ColumnType::Text});
        columns.append({QStringLiteral("size_") + suffix, ColumnType::Integer});
        columns.append({QStringLiteral("signature_") + suffix, ColumnType::Text});
    }
    return columns;
}

} // namespace

bool isPackageFileName(const QString& name)
{
    // The first character may not be a dot and no slash is allowed, so "app-1.2.zip" passes while
    // "..", ".hidden", "a/b" and an empty name fail. One character plus up to 199 more gives a
    // limit of 200.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,199}$"));
    return allowed.match(name).hasMatch();
}

UpdateTables::UpdateTables(BackendDatabase& database, QString packagesDir)
    : database_(database)
    , packagesDir_(std::move(packagesDir))
{ }

QStringList UpdateTables::schema()
{
    // The fragment ends in a comma, so created_at must follow it in the statement. An existing
    // table is left as it is: a platform added here reaches new databases only.
    QString columns;
    for (const char* platform : {"linux", "windows", "windows_setup"}) {
        columns += QStringLiteral(" download_url_%1 TEXT, sha256_%1 TEXT, size_%1 INTEGER, signature_%1 TEXT,")
                       .arg(QString::fromLatin1(platform));
    }
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS app_versions ("
                       " id TEXT PRIMARY KEY,"
                       " version_number TEXT NOT NULL,"
                       " release_notes TEXT NOT NULL DEFAULT '',"
                       " is_mandatory INTEGER NOT NULL DEFAULT 0,") +
            columns + QStringLiteral(" created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS app_versions_by_time ON app_versions (created_at)"),
    };
}

bool UpdateTables::isPlatformAdmin(const QString& userId) const
{
    if (userId.isEmpty()) {
        return false;
    }
    // Memberships are queried on every call, so a changed role counts from the next write. Text
    // that is not a JSON array parses to an empty one and grants nothing.
    QSqlQuery memberships =
        database_.run(QStringLiteral("SELECT roller FROM ops_uyelikler WHERE user_id = :uid AND aktif = 1"),
                      {{QStringLiteral("uid"), userId}});
    while (memberships.next()) {
        const QJsonArray roles = QJsonDocument::fromJson(memberships.value(0).toString().toUtf8()).array();
        if (roles.contains(QJsonValue(QStringLiteral("platform_admin")))) {
            return true;
        }
    }
    return false;
}

void UpdateTables::addRoutes(ApiRouter& router, RestTables& tables)
{
    RestWriteRules writes;
    // The id and created_at columns stay out of the writable list because completeInsert sets them
    // on the server.
    for (const RestColumn& column : versionColumns()) {
        if (column.name != QLatin1String("id") && column.name != QLatin1String("created_at")) {
            writes.writableColumns.append(column.name);
        }
    }
    // The lambda holds this, so the object must outlive the routes that use it.
    writes.mayWrite = [this](const AccessClaims& caller) { return isPlatformAdmin(caller.userId); };
    writes.completeInsert = [](const AccessClaims&, const QJsonObject&, QVariantMap& row,
                               QHttpServerResponse* refusal) {
        if (row.value(QStringLiteral("version_number")).toString().trimmed().isEmpty()) {
            *refusal = errorResponse(Status::BadRequest, QStringLiteral("23502"),
                                     QStringLiteral("a version_number is required"));
            return false;
        }
        row.insert(QStringLiteral("id"), newRowId());
        row.insert(QStringLiteral("created_at"), BackendDatabase::timestampNow());
        return true;
    };
    // The definition copies the write rules, so both callbacks must be set before this point.
    RestTableDefinition versions{QStringLiteral("app_versions"), versionColumns(), {}, QStringLiteral("TRUE"), writes};
    versions.readAccess = Access::AnonymousKey;
    tables.addTable(router, std::move(versions));

    const QString packagesDir = packagesDir_;
    router.addPrefix(
        QHttpServerRequest::Method::Get, kPackagesPrefix, Access::Public, 0, [packagesDir](const ApiRequest& request) {
            const QString name = request.http.url().path().mid(kPackagesPrefix.size());
            const QString path = packagesDir + QLatin1Char('/') + name;
            QFile file(path);
            // The name is tested first, so a refused one never reaches the disk. All three
            // failures give the same 404.
            if (!isPackageFileName(name) || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
                return errorResponse(Status::NotFound, QStringLiteral("not_found"), QStringLiteral("No such package"));
            }
            return QHttpServerResponse(QByteArrayLiteral("application/octet-stream"), file.readAll());
        });
}

} // namespace fendral::localbackend
