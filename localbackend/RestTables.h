#pragma once

#include "ApiRouter.h"
#include "RestQuery.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>

namespace fendral::localbackend {

class BackendDatabase;

enum class ColumnType {
    Text,
    Integer,
    Real,
    Boolean,
    JsonArray, // stored as JSON text
    JsonObject, // stored as JSON text
};

struct RestColumn {
    QString name;
    ColumnType type = ColumnType::Text;
};

// A many-to-one relation a read may embed: this table's localColumn refers to
// foreignColumn of the registered table `name`.
struct RestEmbed {
    QString name;
    QString localColumn;
    QString foreignColumn;
};

// How clients may write a table. Inserts take the writable columns from the body; the
// server decides the others (ids, owner, clinic, times) in completeInsert from the caller's
// identity, refusing a body value it does not accept. Updates and deletes need at least one
// filter and reach only rows the read rule admits.
struct RestWriteRules {
    QStringList writableColumns;
    QStringList insertOnlyColumns; // writable on insert, never changed afterwards
    QStringList checkedColumns; // a body may name them on insert; completeInsert checks the value
    // A body may name them on any write; the server's value replaces what it says.
    QStringList serverDecidedColumns;
    // Columns a POST may name in "on_conflict" (each unique in the table). With "Prefer:
    // resolution=merge-duplicates", an insert meeting a row of the same value there updates
    // that row's writable columns instead, when the write rule admits it (else 409).
    QStringList conflictColumns;
    // SQL condition like the read rule that the rows an update, delete or merge reaches must
    // meet as well; empty: the read rule alone.
    QString writeRule;
    // May read `body` for columns outside writableColumns; fills `row`; false with the refusal.
    std::function<bool(const AccessClaims& caller, const QJsonObject& body, QVariantMap& row,
                       QHttpServerResponse* refusal)>
        completeInsert;
    // Checks the values an insert (after completeInsert) or an update writes, by column;
    // false with the refusal, and nothing is written.
    std::function<bool(const AccessClaims& caller, const QVariantMap& values, QHttpServerResponse* refusal)>
        checkValues;
    QString touchedOnUpdate; // set to the current time by every update; may be empty
    // Who may write at all (insert, update, delete); empty means every signed-in user.
    std::function<bool(const AccessClaims& caller)> mayWrite;
};

// A table served under "/rest/v1/<name>". readRule is an SQL condition over the table's
// columns in which ":uid" stands for the signed-in caller; only rows it admits are ever
// read, embedded rows included. It must be a boolean on every store ("TRUE", not "1").
struct RestTableDefinition {
    QString name;
    QList<RestColumn> columns;
    QList<RestEmbed> embeds;
    QString readRule;
    std::optional<RestWriteRules> writes; // none: read-only
    // Reads with the anonymous key alone need a read rule that does not use ":uid".
    Access readAccess = Access::SignedInUser;
};

// PostgREST-style reads over registered tables: the query is checked against the table's
// columns and relations (unknown names are a 400, never SQL), values are bound, and the
// caller's row rule is always part of the condition. Uses the database's thread only.
class RestTables {
public:
    explicit RestTables(BackendDatabase& database);

    // Registers the table and its GET (and HEAD) route, and with write rules its POST, PATCH
    // and DELETE routes (signed-in users only). "Prefer: return=representation" answers a
    // write with the rows written; otherwise it answers 201 or 204 without a body. A POST
    // takes one row object or an array of them (all written or none; "columns" names the
    // keys to take). Reads answer with "Content-Range" (first-last/total, the total with
    // "Prefer: count=exact", 206 when rows are left out). "Accept:
    // application/vnd.pgrst.object+json" answers with the one row as an object, 406 when the
    // rows are not exactly one (a write is then not made).
    void addTable(ApiRouter& router, RestTableDefinition definition);

    QHttpServerResponse read(const RestTableDefinition& table, const ApiRequest& request) const;
    QHttpServerResponse insert(const RestTableDefinition& table, const ApiRequest& request) const;
    QHttpServerResponse update(const RestTableDefinition& table, const ApiRequest& request) const;
    QHttpServerResponse remove(const RestTableDefinition& table, const ApiRequest& request) const;

private:
    // One row of an insert (merged into an existing one where asked); its rowid appended.
    bool insertRow(const RestTableDefinition& table, const ApiRequest& request, const QJsonObject& body,
                   QList<qlonglong>* insertedRowIds, QHttpServerResponse* problem) const;
    // Rows by rowid, every column, in the given order.
    QJsonArray rowsByRowId(const RestTableDefinition& table, const QList<qlonglong>& rowIds) const;
    // Rowids of the rows the query's filters and the read rule admit; false with the refusal.
    bool matchingRowIds(const RestTableDefinition& table, const ApiRequest& request, QList<qlonglong>* rowIds,
                        QHttpServerResponse* problem) const;
    // The insert's merge target: rowid of the row holding the same conflict value (0 when
    // none); false with the refusal when the request is not a valid merge or the row is
    // not the caller's to change.
    bool mergeTarget(const RestTableDefinition& table, const ApiRequest& request, const QVariantMap& row,
                     qlonglong* rowId, QHttpServerResponse* problem) const;
    const RestTableDefinition* find(const QString& name) const;
    // The 403 answer when the table's write rule refuses the caller.
    std::optional<QHttpServerResponse> writeRefusal(const RestTableDefinition& table, const ApiRequest& request) const;

    BackendDatabase& database_;
    std::map<QString, RestTableDefinition> tables_;
};

} // namespace fendral::localbackend
