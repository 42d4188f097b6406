/*
 * Creates the clinic and membership tables, registers both with RestTables under row filters on
 * the caller's :uid, and adds clinics and memberships. The id that ensureClinic returns is what
 * addMembership takes as clinicId. Both writing methods fill *error only when they fail, so
 * callers go by the return value. The memberships written here are the rows that the conditions in
 * ClinicScope read.
 */
#include "ClinicTables.h"

#include "BackendDatabase.h"
#include "RestTables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

namespace fendral::localbackend {

ClinicTables::ClinicTables(BackendDatabase& database)
    : database_(database)
{ }

QStringList ClinicTables::schema()
{
    // IF NOT EXISTS leaves a table that is already there as it is, so a column changed here does
    // not reach an existing database. The UNIQUE pair of user and clinic is also what the ON
    // CONFLICT clause in addMembership relies on.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS ops_tenants ("
                       " id TEXT PRIMARY KEY,"
                       " ad TEXT NOT NULL UNIQUE,"
                       " created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ops_uyelikler ("
                       " id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL REFERENCES auth_users(id) ON DELETE CASCADE,"
                       " tenant_id TEXT NOT NULL REFERENCES ops_tenants(id) ON DELETE CASCADE,"
                       " roller TEXT NOT NULL DEFAULT '[]',"
                       " aktif INTEGER NOT NULL DEFAULT 1,"
                       " created_at TEXT NOT NULL,"
                       " UNIQUE (user_id, tenant_id))"),
    };
}

void ClinicTables::addRoutes(ApiRouter& router, RestTables& tables)
{
    // Deactivating a membership hides the clinic from that user at once, since the filter looks at
    // aktif on every query.
    tables.addTable(router, RestTableDefinition{
                                QStringLiteral("ops_tenants"),
                                {{QStringLiteral("id"), ColumnType::Text},
                                 {QStringLiteral("ad"), ColumnType::Text},
                                 {QStringLiteral("created_at"), ColumnType::Text}},
                                {},
                                QStringLiteral("id IN (SELECT tenant_id FROM ops_uyelikler"
                                               " WHERE user_id = :uid AND aktif = 1)"),
                                std::nullopt,
                            });
    // This filter does not look at aktif, so users still see their own inactive memberships,
    // though the clinic behind one is filtered out.
    tables.addTable(router, RestTableDefinition{
                                QStringLiteral("ops_uyelikler"),
                                {{QStringLiteral("id"), ColumnType::Text},
                                 {QStringLiteral("user_id"), ColumnType::Text},
                                 {QStringLiteral("tenant_id"), ColumnType::Text},
                                 {QStringLiteral("roller"), ColumnType::JsonArray},
                                 {QStringLiteral("aktif"), ColumnType::Boolean},
                                 {QStringLiteral("created_at"), ColumnType::Text}},
                                {{QStringLiteral("ops_tenants"), QStringLiteral("tenant_id"), QStringLiteral("id")}},
                                QStringLiteral("user_id = :uid"),
                                std::nullopt,
                            });
}

QString ClinicTables::ensureClinic(const QString& name, QString* error)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        *error = QStringLiteral("a clinic name is required");
        return QString();
    }
    // Names are compared after trimming, so " North " finds "North". If another insert of the same
    // name lands after this lookup, the UNIQUE constraint on ad makes the insert below fail, and
    // the caller gets the error instead of a second clinic.
    QSqlQuery existing =
        database_.run(QStringLiteral("SELECT id FROM ops_tenants WHERE ad = :ad"), {{QStringLiteral("ad"), trimmed}});
    if (existing.next()) {
        return existing.value(0).toString();
    }
    const QString id = newRowId();
    const QSqlQuery insert =
        database_.run(QStringLiteral("INSERT INTO ops_tenants (id, ad, created_at) VALUES (:id, :ad, :at)"),
                      {{QStringLiteral("id"), id},
                       {QStringLiteral("ad"), trimmed},
                       {QStringLiteral("at"), BackendDatabase::timestampNow()}});
    if (insert.lastError().isValid()) {
        *error = insert.lastError().text();
        return QString();
    }
    return id;
}

bool ClinicTables::addMembership(const QString& userId, const QString& clinicId, const QStringList& roles,
                                 QString* error)
{
    // Roles are stored as JSON text, for example ["a","b"]; an empty list becomes [], the same as
    // the column's default.
    const QString rolesJson =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(roles)).toJson(QJsonDocument::Compact));
    // On a conflict the new id and timestamp are dropped and the row keeps its own. Since
    // ClinicScope picks the oldest active membership, reactivation restores the old rank: a user
    // who joined A in January and B in March acts for A again once A is reactivated in June. Roles
    // are replaced, not merged.
    const QSqlQuery upsert = database_.run(
        QStringLiteral("INSERT INTO ops_uyelikler (id, user_id, tenant_id, roller, aktif, created_at)"
                       " VALUES (:id, :user, :tenant, :roles, 1, :at)"
                       " ON CONFLICT (user_id, tenant_id) DO UPDATE SET roller = excluded.roller, aktif = 1"),
        {{QStringLiteral("id"), newRowId()},
         {QStringLiteral("user"), userId},
         {QStringLiteral("tenant"), clinicId},
         {QStringLiteral("roles"), rolesJson},
         {QStringLiteral("at"), BackendDatabase::timestampNow()}});
    if (upsert.lastError().isValid()) {
        *error = upsert.lastError().text();
        return false;
    }
    return true;
}

} // namespace fendral::localbackend
