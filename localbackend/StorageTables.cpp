/*
 * Defines the tables for uploaded scans, their snapshots and operation histories, and serves them
 * over REST. schema() gives the SQL that must have run before a request arrives; addRoutes
 * describes each table to RestTables, with a read rule, a write rule and callbacks that complete
 * or check a row. Reading follows the scope of the patient or scan, while changing a row is left
 * to the user who owns it. An insert passes through completeInsert, which checks the body's values
 * and ends in takeOwner for the owner and id. One extra POST route summarizes the newest snapshot
 * of a scan and applies the snapshot read rule itself.
 */
#include "StorageTables.h"

#include "ApiRouter.h"
#include "BackendDatabase.h"
#include "ClinicScope.h"
#include "RestTables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

// The write rule of all three tables. It is narrower than their read rules: a user may see a row
// through its patient's clinic and still not be able to change it.
const QString kOwnerOnly = QStringLiteral("user_id = :uid");

// A scan row is its patient's clinic's (see ClinicScope.h).
QString meshScope()
{
    // The columns carry their table's name so that they stay unambiguous when the condition stands
    // in a query that involves other tables.
    return patientScope(QStringLiteral("mesh_uploads.patient_id"), QStringLiteral("mesh_uploads.user_id"));
}

// A snapshot goes with the scan it was taken of; one of no scan row follows its owner.
QString snapshotScope()
{
    // The scan is looked up under the alias `scan`, so its scope is built again with that name
    // instead of reusing meshScope(). Deleting a scan sets mesh_upload_id to NULL (see schema),
    // which moves its snapshots from the second branch to the first: from then on the snapshot's
    // own user_id decides who reads them. Both placeholders are filled by one arg() call, so a
    // percent sign in the first condition cannot be taken for the second placeholder.
    return QStringLiteral(
               "(CASE WHEN cranial_snapshots.mesh_upload_id IS NULL THEN %1"
               " ELSE EXISTS (SELECT 1 FROM mesh_uploads scan WHERE scan.id = cranial_snapshots.mesh_upload_id"
               " AND %2) END)")
        .arg(uploaderScope(QStringLiteral("cranial_snapshots.user_id")),
             patientScope(QStringLiteral("scan.patient_id"), QStringLiteral("scan.user_id")));
}

QHttpServerResponse rowRefused(const QString& message)
{
    return errorResponse(Status::Forbidden, QStringLiteral("42501"), message);
}

// The owner is the caller; a body may only repeat that.
bool takeOwner(const AccessClaims& caller, const QJsonObject& body, QVariantMap& row, QHttpServerResponse* refusal)
{
    // A body without user_id passes. An explicit null does not: it is not undefined, and
    // toString() makes it an empty string, which differs from the caller's id.
    const QJsonValue owner = body.value(QStringLiteral("user_id"));
    if (!owner.isUndefined() && owner.toString() != caller.userId) {
        *refusal = rowRefused(QStringLiteral("a row can only be created for the signed-in user"));
        return false;
    }
    // insert() replaces a value already in the row, so owner and id come from the server whatever
    // the row held before.
    row.insert(QStringLiteral("user_id"), caller.userId);
    row.insert(QStringLiteral("id"), newRowId());
    return true;
}

QJsonValue storedJson(const QVariant& text)
{
    // Columns of JSON type hold text. Text that is empty or does not parse gives a JSON null,
    // which toObject() turns into an empty object, so a caller that only walks the keys needs no
    // check of its own.
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    if (document.isArray()) {
        return document.array();
    }
    if (document.isObject()) {
        return document.object();
    }
    return QJsonValue::Null;
}

// A row names no patient, or one of a clinic the caller belongs to.
bool patientAllowed(const BackendDatabase& database, const AccessClaims& caller, const QVariantMap& values,
                    QHttpServerResponse* refusal)
{
    // An update that leaves patient_id out finds no value here, which counts as null and passes.
    // An empty string passes as well. Only a real id reaches mayNamePatient, which looks at the
    // caller's clinics and fills the refusal.
    const QVariant patient = values.value(QStringLiteral("patient_id"));
    return patient.isNull() || patient.toString().isEmpty() ||
           mayNamePatient(database, caller.userId, patient.toString(), refusal);
}

} // namespace

StorageTables::StorageTables(BackendDatabase& database)
    : database_(database)
{ }

QStringList StorageTables::schema()
{
    // The statements run in this order: cranial_snapshots refers to mesh_uploads, and each index
    // follows its table. IF NOT EXISTS lets them be repeated on every start, but it also means
    // that a column added here does not reach a table that already exists. Times are TEXT and are
    // sorted as text by the queries below, so their format must sort in time order. The UNIQUE on
    // storage_path is what allows it as a conflict column.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS mesh_uploads ("
                       " id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL,"
                       " patient_id TEXT,"
                       " file_name TEXT NOT NULL,"
                       " file_hash TEXT,"
                       " file_size INTEGER NOT NULL DEFAULT 0,"
                       " storage_path TEXT NOT NULL UNIQUE,"
                       " cloud_url TEXT,"
                       " scan_type TEXT,"
                       " scan_date TEXT,"
                       " notes TEXT,"
                       " is_processed INTEGER NOT NULL DEFAULT 0,"
                       " uploaded_at TEXT NOT NULL,"
                       " updated_at TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS mesh_uploads_by_user ON mesh_uploads (user_id, uploaded_at)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS cranial_snapshots ("
                       " id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL,"
                       " mesh_filename TEXT NOT NULL,"
                       " mesh_upload_id TEXT REFERENCES mesh_uploads(id) ON DELETE SET NULL,"
                       " images TEXT NOT NULL DEFAULT '{}',"
                       " manual_images TEXT NOT NULL DEFAULT '{}',"
                       " slice_metrics TEXT NOT NULL DEFAULT '[]',"
                       " is_smoothing_applied INTEGER NOT NULL DEFAULT 0,"
                       " created_at TEXT NOT NULL,"
                       " updated_at TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cranial_snapshots_by_mesh ON cranial_snapshots"
                       " (mesh_upload_id, updated_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS cranial_snapshots_by_file ON cranial_snapshots"
                       " (user_id, mesh_filename, updated_at)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS operation_histories ("
                       " id TEXT PRIMARY KEY,"
                       " user_id TEXT NOT NULL,"
                       " workspace TEXT NOT NULL,"
                       " mesh_uuid TEXT,"
                       " mesh_file_name TEXT,"
                       " patient_id TEXT,"
                       " operations TEXT NOT NULL DEFAULT '[]',"
                       " final_transform TEXT,"
                       " created_at TEXT NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS operation_histories_by_mesh ON operation_histories"
                       " (user_id, workspace, mesh_uuid, created_at)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS operation_histories_by_file ON operation_histories"
                       " (user_id, workspace, mesh_file_name, created_at)"),
    };
}

void StorageTables::addRoutes(ApiRouter& router, RestTables& tables)
{
    // The callbacks and the route handler keep this pointer after addRoutes has returned, so the
    // database must outlive the router and the tables that hold them.
    BackendDatabase* database = &database_;

    RestWriteRules meshWrites;
    // A new column of the table needs an entry in schema() and in the definition below, and one
    // here too if clients are to set it.
    meshWrites.writableColumns = {
        QStringLiteral("patient_id"), QStringLiteral("file_name"), QStringLiteral("file_hash"),
        QStringLiteral("file_size"),  QStringLiteral("cloud_url"), QStringLiteral("scan_type"),
        QStringLiteral("scan_date"),  QStringLiteral("notes"),     QStringLiteral("is_processed")};
    // The path is fixed once the row exists. Its folder is checked only in completeInsert, so
    // making it writable would let an update move a row to another user's folder unchecked.
    meshWrites.insertOnlyColumns = {QStringLiteral("storage_path")};
    meshWrites.checkedColumns = {QStringLiteral("user_id")};
    // Posting the same storage_path again with merging asked for refreshes the existing row
    // instead of failing on the UNIQUE constraint. The write rule still applies, so this works
    // only on the caller's own row.
    meshWrites.conflictColumns = {QStringLiteral("storage_path")};
    meshWrites.touchedOnUpdate = QStringLiteral("updated_at");
    meshWrites.writeRule = kOwnerOnly;
    // Runs on updates as well as inserts, so assigning an existing scan to another patient is
    // checked like naming one at first.
    meshWrites.checkValues = [database](const AccessClaims& caller, const QVariantMap& values,
                                        QHttpServerResponse* refusal) {
        return patientAllowed(*database, caller, values, refusal);
    };
    meshWrites.completeInsert = [](const AccessClaims& caller, const QJsonObject& body, QVariantMap& row,
                                   QHttpServerResponse* refusal) {
        // For a caller with id "u1", "u1/scan.stl" passes. "u10/scan.stl" fails because the slash
        // belongs to the prefix, and "u1/../u2/scan.stl" and "u1/.." fail because they climb out
        // of the folder. A missing path is an empty string and fails on the prefix too.
        const QString path = row.value(QStringLiteral("storage_path")).toString();
        if (!path.startsWith(caller.userId + QLatin1Char('/')) || path.contains(QLatin1String("/../")) ||
            path.endsWith(QLatin1String("/.."))) {
            *refusal = rowRefused(QStringLiteral("storage_path must lie in the signed-in user's own folder"));
            return false;
        }
        // NOT NULL in the schema would let an empty string through; this refuses both a missing
        // and an empty name, with a 400.
        if (row.value(QStringLiteral("file_name")).toString().isEmpty()) {
            *refusal =
                errorResponse(Status::BadRequest, QStringLiteral("23502"), QStringLiteral("a file_name is required"));
            return false;
        }
        // Taken once, so a row that was never updated has equal times; later updates move only
        // updated_at.
        const QString now = BackendDatabase::timestampNow();
        row.insert(QStringLiteral("uploaded_at"), now);
        row.insert(QStringLiteral("updated_at"), now);
        return takeOwner(caller, body, row, refusal);
    };
    // The fields are given by position: name, columns, embeds (none), read rule, write rules.
    // Access is left at its default, signed-in users, which the read rule needs because it depends
    // on the caller. The write rules are copied in, so meshWrites can still be used afterwards.
    tables.addTable(router, RestTableDefinition{
                                QStringLiteral("mesh_uploads"),
                                {{QStringLiteral("id"), ColumnType::Text},
                                 {QStringLiteral("user_id"), ColumnType::Text},
                                 {QStringLiteral("patient_id"), ColumnType::Text},
                                 {QStringLiteral("file_name"), ColumnType::Text},
                                 {QStringLiteral("file_hash"), ColumnType::Text},
                                 {QStringLiteral("file_size"), ColumnType::Integer},
                                 {QStringLiteral("storage_path"), ColumnType::Text},
                                 {QStringLiteral("cloud_url"), ColumnType::Text},
                                 {QStringLiteral("scan_type"), ColumnType::Text},
                                 {QStringLiteral("scan_date"), ColumnType::Text},
                                 {QStringLiteral("notes"), ColumnType::Text},
                                 {QStringLiteral("is_processed"), ColumnType::Boolean},
                                 {QStringLiteral("uploaded_at"), ColumnType::Text},
                                 {QStringLiteral("updated_at"), ColumnType::Text}},
                                {},
                                meshScope(),
                                meshWrites,
                            });

    RestWriteRules snapshotWrites;
    snapshotWrites.writableColumns = {QStringLiteral("images"), QStringLiteral("manual_images"),
                                      QStringLiteral("slice_metrics"), QStringLiteral("is_smoothing_applied")};
    // The link to a scan cannot change after the insert. That is why completeInsert alone checks
    // it and these rules have no checkValues.
    snapshotWrites.insertOnlyColumns = {QStringLiteral("mesh_filename"), QStringLiteral("mesh_upload_id")};
    snapshotWrites.checkedColumns = {QStringLiteral("user_id")};
    // A client may send updated_at without being refused, but the server's own time is stored.
    snapshotWrites.serverDecidedColumns = {QStringLiteral("updated_at")};
    snapshotWrites.touchedOnUpdate = QStringLiteral("updated_at");
    snapshotWrites.writeRule = kOwnerOnly;
    snapshotWrites.completeInsert = [database](const AccessClaims& caller, const QJsonObject& body, QVariantMap& row,
                                               QHttpServerResponse* refusal) {
        const QString fileName = row.value(QStringLiteral("mesh_filename")).toString();
        if (fileName.isEmpty()) {
            *refusal = errorResponse(Status::BadRequest, QStringLiteral("23502"),
                                     QStringLiteral("a mesh_filename is required"));
            return false;
        }
        // A missing id, a null and an empty string all become an empty string here and take the
        // branch that searches by file name.
        const QString meshId = row.value(QStringLiteral("mesh_upload_id")).toString();
        if (!meshId.isEmpty()) {
            // Asks for ownership, not for the wider read scope: a scan seen only through a shared
            // clinic cannot be given a snapshot by this caller. An unknown id and another user's
            // scan get the same answer, so the refusal does not tell which it was.
            QSqlQuery own =
                database->run(QStringLiteral("SELECT 1 FROM mesh_uploads WHERE id = :id AND user_id = :uid"),
                              {{QStringLiteral("id"), meshId}, {QStringLiteral("uid"), caller.userId}});
            if (!own.next()) {
                *refusal = rowRefused(QStringLiteral("no such mesh upload of the signed-in user"));
                return false;
            }
        } else {
            // Without an id, the caller's newest upload of that file, when there is one.
            QSqlQuery newest =
                database->run(QStringLiteral("SELECT id FROM mesh_uploads WHERE user_id = :uid AND file_name = :name"
                                             " ORDER BY uploaded_at DESC LIMIT 1"),
                              {{QStringLiteral("uid"), caller.userId}, {QStringLiteral("name"), fileName}});
            // When no upload has that name, an explicit NULL is stored and the snapshot follows
            // its owner in snapshotScope(). This also replaces an empty string sent by the client,
            // which would be neither NULL nor the id of a scan.
            row.insert(QStringLiteral("mesh_upload_id"), newest.next() ? newest.value(0) : QVariant());
        }
        const QString now = BackendDatabase::timestampNow();
        row.insert(QStringLiteral("created_at"), now);
        row.insert(QStringLiteral("updated_at"), now);
        return takeOwner(caller, body, row, refusal);
    };
    tables.addTable(router, RestTableDefinition{
                                QStringLiteral("cranial_snapshots"),
                                {{QStringLiteral("id"), ColumnType::Text},
                                 {QStringLiteral("user_id"), ColumnType::Text},
                                 {QStringLiteral("mesh_filename"), ColumnType::Text},
                                 {QStringLiteral("mesh_upload_id"), ColumnType::Text},
                                 {QStringLiteral("images"), ColumnType::JsonObject},
                                 {QStringLiteral("manual_images"), ColumnType::JsonObject},
                                 {QStringLiteral("slice_metrics"), ColumnType::JsonArray},
                                 {QStringLiteral("is_smoothing_applied"), ColumnType::Boolean},
                                 {QStringLiteral("created_at"), ColumnType::Text},
                                 {QStringLiteral("updated_at"), ColumnType::Text}},
                                {},
                                snapshotScope(),
                                snapshotWrites,
                            });
    // Snapshots carry their images inside the JSON body, so this table gets a body limit of its
    // own. The path must stay the one that addTable serves for the table name above.
    router.allowLargeBodies("/rest/v1/cranial_snapshots", kMaxSnapshotBodyBytes);

    // Histories are only ever added: a newer row supersedes an older one on reading.
    RestWriteRules historyWrites;
    // Everything a client may send is insert-only, and writableColumns stays empty, so an update
    // has no column to set. There is no touchedOnUpdate either, as the table has no updated_at.
    historyWrites.insertOnlyColumns = {QStringLiteral("workspace"),      QStringLiteral("mesh_uuid"),
                                       QStringLiteral("mesh_file_name"), QStringLiteral("patient_id"),
                                       QStringLiteral("operations"),     QStringLiteral("final_transform")};
    historyWrites.checkedColumns = {QStringLiteral("user_id")};
    historyWrites.writeRule = kOwnerOnly;
    // The check looks only at patient_id, which this table has under the same name.
    historyWrites.checkValues = meshWrites.checkValues;
    historyWrites.completeInsert = [](const AccessClaims& caller, const QJsonObject& body, QVariantMap& row,
                                      QHttpServerResponse* refusal) {
        if (row.value(QStringLiteral("workspace")).toString().isEmpty()) {
            *refusal =
                errorResponse(Status::BadRequest, QStringLiteral("23502"), QStringLiteral("a workspace is required"));
            return false;
        }
        // Only absence is refused; an empty list is a valid history. Without this check the
        // column's default '[]' would stand in, and a forgotten field would look like a history
        // without operations.
        if (!row.contains(QStringLiteral("operations"))) {
            *refusal =
                errorResponse(Status::BadRequest, QStringLiteral("23502"), QStringLiteral("operations are required"));
            return false;
        }
        row.insert(QStringLiteral("created_at"), BackendDatabase::timestampNow());
        return takeOwner(caller, body, row, refusal);
    };
    // A history has its own patient_id, so its scope is built directly from its columns and does
    // not go through a scan as a snapshot's does.
    tables.addTable(router, RestTableDefinition{
                                QStringLiteral("operation_histories"),
                                {{QStringLiteral("id"), ColumnType::Text},
                                 {QStringLiteral("user_id"), ColumnType::Text},
                                 {QStringLiteral("workspace"), ColumnType::Text},
                                 {QStringLiteral("mesh_uuid"), ColumnType::Text},
                                 {QStringLiteral("mesh_file_name"), ColumnType::Text},
                                 {QStringLiteral("patient_id"), ColumnType::Text},
                                 {QStringLiteral("operations"), ColumnType::JsonArray},
                                 {QStringLiteral("final_transform"), ColumnType::JsonArray},
                                 {QStringLiteral("created_at"), ColumnType::Text}},
                                {},
                                patientScope(QStringLiteral("operation_histories.patient_id"),
                                             QStringLiteral("operation_histories.user_id")),
                                historyWrites,
                            });

    // Returns the names of the stored images but not the images themselves, so a client can learn
    // what a snapshot contains without downloading it.
    router.add(QHttpServerRequest::Method::Post, QStringLiteral("/rest/v1/rpc/cranial_snapshot_meta"),
               Access::SignedInUser, [database](const ApiRequest& request) {
                   QJsonObject body;
                   QHttpServerResponse problem(Status::Ok);
                   if (!jsonObjectBody(request, &body, &problem)) {
                       return problem;
                   }
                   const QJsonValue askedUser = body.value(QStringLiteral("p_user_id"));
                   // A missing or null p_user_id means the caller. Any other value must equal the
                   // caller's id; a number, for example, becomes an empty string and is refused.
                   if (!askedUser.isUndefined() && !askedUser.isNull() && askedUser.toString() != request.user.userId) {
                       return rowRefused(QStringLiteral("p_user_id must be the signed-in user"));
                   }
                   // This route does not go through RestTables, so the read rule has to be added
                   // by hand, and the :uid inside it is bound here. The newest snapshot may
                   // therefore be one that another user took of a scan the caller can read. Among
                   // equal updated_at values the higher rowid wins. A missing p_mesh_upload_id is
                   // bound as an empty string.
                   QSqlQuery newest = database->run(
                       QStringLiteral("SELECT images, manual_images, slice_metrics, is_smoothing_applied"
                                      " FROM cranial_snapshots WHERE mesh_upload_id = :mesh AND %1"
                                      " ORDER BY updated_at DESC, rowid DESC LIMIT 1")
                           .arg(snapshotScope()),
                       {{QStringLiteral("mesh"), body.value(QStringLiteral("p_mesh_upload_id")).toString()},
                        {QStringLiteral("uid"), request.user.userId}});
                   // These starting values are the answer when no snapshot is found or the caller
                   // may not read it: no keys, no metrics, not smoothed, and still a 200.
                   QJsonArray imageKeys;
                   QJsonValue sliceMetrics = QJsonArray();
                   bool smoothed = false;
                   if (newest.next()) {
                       // Columns 0 and 1 are images and manual_images, in the order of the SELECT.
                       // A key found in both is listed once: {"front", "top"} and {"left", "top"}
                       // give front, top, left.
                       for (int column = 0; column < 2; ++column) {
                           for (const QString& key : storedJson(newest.value(column)).toObject().keys()) {
                               if (!imageKeys.contains(key)) {
                                   imageKeys.append(key);
                               }
                           }
                       }
                       sliceMetrics = storedJson(newest.value(2));
                       // SQLite has no boolean type of its own; the flag is an integer, and any
                       // value other than 0 counts as true.
                       smoothed = newest.value(3).toLongLong() != 0;
                   }
                   return QHttpServerResponse(QJsonObject{{QStringLiteral("image_keys"), imageKeys},
                                                          {QStringLiteral("is_smoothing_applied"), smoothed},
                                                          {QStringLiteral("slice_metrics"), sliceMetrics}},
                                              Status::Ok);
               });
}

} // namespace fendral::localbackend
