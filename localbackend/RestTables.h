#pragma once

#include "ApiRouter.h"
#include "RestQuery.h"

#include <QList>
#include <QString>

#include <map>

namespace localbackend {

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

// A table served under "/rest/v1/<name>". readRule is an SQL condition over the table's
// columns in which ":uid" stands for the signed-in caller; only rows it admits are ever
// read, embedded rows included.
struct RestTableDefinition {
    QString name;
    QList<RestColumn> columns;
    QList<RestEmbed> embeds;
    QString readRule;
};

// PostgREST-style reads over registered tables: the query is checked against the table's
// columns and relations (unknown names are a 400, never SQL), values are bound, and the
// caller's row rule is always part of the condition. Uses the database's thread only.
class RestTables {
public:
    explicit RestTables(BackendDatabase& database);

    // Registers the table and its GET route (signed-in users only).
    void addTable(ApiRouter& router, RestTableDefinition definition);

    QHttpServerResponse read(const RestTableDefinition& table, const ApiRequest& request) const;

private:
    const RestTableDefinition* find(const QString& name) const;

    BackendDatabase& database_;
    std::map<QString, RestTableDefinition> tables_;
};

} // namespace localbackend
