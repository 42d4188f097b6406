/*
 * Turns REST requests on registered tables into SQL on the backend database and the results back
 * into JSON. Each request is parsed into a RestQuery, its names are checked against the table
 * definition, and its values travel as bindings next to the table's row rule. Updates and deletes
 * first collect the row ids that the write rule admits, then change those rows one by one. Inserts
 * may turn into an update of an existing row when the client asks for merging. Helpers report a
 * refusal by filling a response pointer and returning false, and the caller sends that response
 * unchanged.
 */
#include "RestTables.h"

#include "BackendDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>

#include <algorithm>
#include <optional>

namespace fendral::localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

// Besides giving the type, this lookup is the gate for names: SQL can't bind an identifier, so a
// column name from a request has to be found here before it is spliced into a statement. The
// comparison is exact, case included. The pointer leads into table.columns and holds as long as
// the definition stays unchanged.
const RestColumn* columnOf(const RestTableDefinition& table, const QString& name)
{
    for (const RestColumn& column : table.columns) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

// The two-argument arg() fills both markers in one pass, so a percent sign in a client's column
// name is not taken for another marker.
QHttpServerResponse unknownColumn(const RestTableDefinition& table, const QString& name)
{
    return errorResponse(Status::BadRequest, QStringLiteral("42703"),
                         QStringLiteral("column %1.%2 does not exist").arg(table.name, name));
}

// The way out of the store, the counterpart of bodyValue. Null is tested before the type, because
// the conversions below would turn it into 0, false or an empty text. Integers leave as double,
// which is exact up to 2^53. JSON columns are kept as text and parsed here; text that doesn't
// parse to the expected kind yields an empty array or object.
QJsonValue jsonOf(const QVariant& value, ColumnType type)
{
    if (value.isNull()) {
        return QJsonValue::Null;
    }
    switch (type) {
    case ColumnType::Text:
        return value.toString();
    case ColumnType::Integer:
        return double(value.toLongLong());
    case ColumnType::Real:
        return value.toDouble();
    case ColumnType::Boolean:
        return value.toLongLong() != 0;
    case ColumnType::JsonArray:
        return QJsonDocument::fromJson(value.toString().toUtf8()).array();
    case ColumnType::JsonObject:
        return QJsonDocument::fromJson(value.toString().toUtf8()).object();
    }
    return QJsonValue::Null;
}

// The operand of a filter as the column stores it; empty when it does not fit the type.
std::optional<QVariant> storedValue(const QString& operand, ColumnType type)
{
    // Booleans are stored as 1 and 0, so only the words "true" and "false" fit, in lower case.
    // Numbers must parse as a whole: "12" becomes 12, while "12a", an empty operand or an integer
    // beyond 64 bits leaves ok false and gives an empty result. Text and JSON columns take the
    // operand as it stands.
    bool ok = true;
    switch (type) {
    case ColumnType::Boolean:
        if (operand == QLatin1String("true")) {
            return QVariant(1);
        }
        if (operand == QLatin1String("false")) {
            return QVariant(0);
        }
        return std::nullopt;
    case ColumnType::Integer: {
        const qlonglong number = operand.toLongLong(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    case ColumnType::Real: {
        const double number = operand.toDouble(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    default:
        return QVariant(operand);
    }
}

// Expects one of the six comparison operators: whatever isn't matched above the last line comes
// out as "<=". filterSql therefore deals with "in", "is", "like" and "ilike" before it gets here,
// and a new operator in the grammar needs its own branch.
QString sqlOperator(const QString& op)
{
    if (op == QLatin1String("eq"))
        return QStringLiteral("=");
    if (op == QLatin1String("neq"))
        return QStringLiteral("<>");
    if (op == QLatin1String("gt"))
        return QStringLiteral(">");
    if (op == QLatin1String("gte"))
        return QStringLiteral(">=");
    if (op == QLatin1String("lt"))
        return QStringLiteral("<");
    return QStringLiteral("<=");
}

// Keeps the order of table.columns. rowsByRowId relies on that when it pairs the result column at
// position c with table.columns.at(c).
QStringList columnNames(const RestTableDefinition& table)
{
    QStringList names;
    for (const RestColumn& column : table.columns) {
        names.append(column.name);
    }
    return names;
}

// Whether every backslash of a LIKE pattern has a character after it to escape.
bool likePatternComplete(const QString& pattern)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern.at(i) == QLatin1Char('\\') && ++i == pattern.size()) {
            return false;
        }
    }
    return true;
}

// The SQL of one filter with its values bound under names beginning with `prefix`; false
// with the refusal when the column or value does not fit the table.
bool filterSql(const RestTableDefinition& table, const RestFilter& filter, const QString& prefix, QString* sql,
               QVariantMap* bindings, QHttpServerResponse* problem)
{
    const RestColumn* column = columnOf(table, filter.column);
    if (!column) {
        *problem = unknownColumn(table, filter.column);
        return false;
    }
    // Returns false so that a caller can fill in the refusal and leave filterSql in one statement.
    const auto badValue = [&](const QString& value) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("22P02"),
                                 QStringLiteral("invalid input for %1: \"%2\"").arg(filter.column, value));
        return false;
    };
    // Each list value gets its own placeholder: prefix f0 with three values gives f0_0, f0_1 and
    // f0_2. A single value that doesn't fit the type refuses the whole filter. An empty list
    // becomes FALSE, which matches no row, instead of an empty pair of parentheses.
    if (filter.op == QLatin1String("in")) {
        QStringList placeholders;
        for (int v = 0; v < filter.values.size(); ++v) {
            const std::optional<QVariant> value = storedValue(filter.values.at(v), column->type);
            if (!value) {
                return badValue(filter.values.at(v));
            }
            const QString name = QStringLiteral("%1_%2").arg(prefix).arg(v);
            placeholders.append(QLatin1Char(':') + name);
            bindings->insert(name, *value);
        }
        *sql = placeholders.isEmpty() ? QStringLiteral("FALSE")
                                      : QStringLiteral("%1 IN (%2)").arg(filter.column, placeholders.join(", "));
        return true;
    }
    // "is.null" works for every column type and needs no binding, since "= NULL" would match
    // nothing in SQL. "is.true" and "is.false" are accepted for Boolean columns and then run on to
    // the general comparison below, where they become "= 1" or "= 0".
    if (filter.op == QLatin1String("is")) {
        if (filter.operand == QLatin1String("null")) {
            *sql = filter.column + QStringLiteral(" IS NULL");
            return true;
        }
        if (column->type != ColumnType::Boolean ||
            (filter.operand != QLatin1String("true") && filter.operand != QLatin1String("false"))) {
            *problem =
                errorResponse(Status::BadRequest, QStringLiteral("PGRST100"),
                              QStringLiteral("failed to parse filter %1=is.%2").arg(filter.column, filter.operand));
            return false;
        }
    }
    if (filter.op == QLatin1String("like") || filter.op == QLatin1String("ilike")) {
        if (column->type != ColumnType::Text) {
            return badValue(filter.operand);
        }
        // Checked before the statement is built, because a pattern ending in a lone backslash
        // would leave ESCAPE with nothing to escape. The client gets a 400 that names the cause
        // instead of a failed query.
        if (!likePatternComplete(filter.operand)) {
            *problem = errorResponse(Status::BadRequest, QStringLiteral("22025"),
                                     QStringLiteral("LIKE pattern must not end with escape character"));
            return false;
        }
        // ilike: both sides by their search key (case and the Turkish i folded). like: as
        // written, case counting (SQLite's connections are opened case-sensitive for LIKE).
        // A backslash escapes.
        *sql = filter.op == QLatin1String("ilike")
                   ? QStringLiteral("fendral_fold(%1) LIKE fendral_fold(:%2) ESCAPE '\\'").arg(filter.column, prefix)
                   : QStringLiteral("%1 LIKE :%2 ESCAPE '\\'").arg(filter.column, prefix);
        bindings->insert(prefix, filter.operand);
        return true;
    }
    // What is left here are the six comparisons and the Boolean form of "is". As usual in SQL, a
    // row with NULL in the column meets none of them, "neq" included; a client that wants such
    // rows has to add an "is.null" alternative.
    const std::optional<QVariant> value = storedValue(filter.operand, column->type);
    if (!value) {
        return badValue(filter.operand);
    }
    const QString op = filter.op == QLatin1String("is") ? QStringLiteral("=") : sqlOperator(filter.op);
    *sql = QStringLiteral("%1 %2 :%3").arg(filter.column, op, prefix);
    bindings->insert(prefix, *value);
    return true;
}

// The condition writes must meet besides the read rule.
QString writeRuleOf(const RestTableDefinition& table)
{
    // A table without write rules, or with an empty one, falls back to the read rule alone.
    // Otherwise both must hold, each in its own parentheses: read rule "a OR b" with write rule
    // "c" gives "(a OR b) AND (c)", so the OR can't swallow the second condition.
    const QString& rule = table.writes ? table.writes->writeRule : QString();
    return rule.isEmpty() ? table.readRule : QStringLiteral("(%1) AND (%2)").arg(table.readRule, rule);
}

// Builds the whole condition of a statement: the row rule first, then every filter, then every
// "or" group, all joined by AND. A filter can therefore narrow what the rule admits but not widen
// it. The parentheses around the rule and around each group keep an OR inside them from reaching
// past its own part. On false, problem is set and where is left untouched.
bool whereClause(const RestTableDefinition& table, const QString& rowRule, const RestQuery& query,
                 const QString& userId, QString* where, QVariantMap* bindings, QHttpServerResponse* problem)
{
    // Row rules refer to the caller as :uid. Filter names begin with f or g followed by a number,
    // so they can't overwrite this binding.
    bindings->insert(QStringLiteral("uid"), userId);
    QStringList conditions{QLatin1Char('(') + rowRule + QLatin1Char(')')};
    for (int i = 0; i < query.filters.size(); ++i) {
        QString sql;
        // The prefixes keep all names in the shared bindings apart. The first plain filter binds
        // f0, the second condition of the first group binds g0_1, and if that one is an "in" list,
        // its third value binds g0_1_2.
        if (!filterSql(table, query.filters.at(i), QStringLiteral("f%1").arg(i), &sql, bindings, problem)) {
            return false;
        }
        conditions.append(sql);
    }
    for (int g = 0; g < query.anyOf.size(); ++g) {
        QStringList alternatives;
        const QList<RestFilter>& group = query.anyOf.at(g);
        for (int i = 0; i < group.size(); ++i) {
            QString sql;
            if (!filterSql(table, group.at(i), QStringLiteral("g%1_%2").arg(g).arg(i), &sql, bindings, problem)) {
                return false;
            }
            alternatives.append(sql);
        }
        conditions.append(QLatin1Char('(') + alternatives.join(QStringLiteral(" OR ")) + QLatin1Char(')'));
    }
    *where = conditions.join(QStringLiteral(" AND "));
    return true;
}

// Whether the "Prefer" header holds the preference (comma-separated, as "return=minimal").
bool prefers(const ApiRequest& request, const QByteArray& preference)
{
    // Items are compared whole after trimming: "return=representation, count=exact" yields both
    // preferences, while an item that merely contains the wanted text doesn't count. An absent
    // header gives no match.
    const QList<QByteArray> items = request.http.value("prefer").split(',');
    return std::any_of(items.begin(), items.end(),
                       [&preference](const QByteArray& item) { return item.trimmed() == preference; });
}

bool wantsRepresentation(const ApiRequest& request)
{
    return prefers(request, "return=representation");
}

// "Accept: application/vnd.pgrst.object+json": one row as an object instead of an array.
bool wantsSingleObject(const ApiRequest& request)
{
    // A substring test, so the media type is also found when parameters or further types stand
    // next to it.
    return request.http.value("accept").contains("application/vnd.pgrst.object+json");
}

// The 406 refusal of a single-object request that does not meet exactly one row.
QHttpServerResponse notOneRow(qsizetype rows)
{
    // Covers no row as well as several. The count in "details" lets a client tell the two apart.
    QJsonObject body{
        {QStringLiteral("code"), QStringLiteral("PGRST116")},
        {QStringLiteral("message"), QStringLiteral("JSON object requested, multiple (or no) rows returned")},
        {QStringLiteral("details"), QStringLiteral("The result contains %1 rows").arg(rows)},
        {QStringLiteral("hint"), QJsonValue::Null},
    };
    return QHttpServerResponse(body, Status::NotAcceptable);
}

// Rows as the request asks for them: an array, or the single row as an object.
QHttpServerResponse rowsAnswer(const ApiRequest& request, const QJsonArray& rows, Status status)
{
    // The array form takes any number of rows, none included. With the single-object form the
    // given status is used when there is exactly one row; otherwise the 406 replaces it. Write
    // handlers therefore test the count themselves before they change anything, as a 406 from here
    // would come after the write.
    if (!wantsSingleObject(request)) {
        return QHttpServerResponse(rows, status);
    }
    if (rows.size() != 1) {
        return notOneRow(rows.size());
    }
    return QHttpServerResponse(QByteArrayLiteral("application/vnd.pgrst.object+json"),
                               QJsonDocument(rows.first().toObject()).toJson(QJsonDocument::Compact), status);
}

// A body value as the column stores it; empty when it does not fit (texts must be strings).
std::optional<QVariant> bodyValue(const QJsonValue& value, ColumnType type)
{
    // Three outcomes have to be kept apart: an optional holding a value, an optional holding a
    // null QVariant (JSON null, stored as NULL), and an empty optional for a value of the wrong
    // kind. Null is let through for every type; whether the column may be null is left to the
    // value checks and the database.
    if (value.isNull()) {
        return QVariant();
    }
    switch (type) {
    case ColumnType::Text:
        return value.isString() ? std::optional<QVariant>(value.toString()) : std::nullopt;
    case ColumnType::Integer:
    case ColumnType::Real:
        return value.isDouble() ? std::optional<QVariant>(value.toDouble()) : std::nullopt;
    case ColumnType::Boolean:
        return value.isBool() ? std::optional<QVariant>(value.toBool() ? 1 : 0) : std::nullopt;
    // Kept as compact JSON text, the form jsonOf parses again on reading. The outer kind must
    // match: an object sent for an array column is refused.
    case ColumnType::JsonArray:
        return value.isArray() ? std::optional<QVariant>(
                                     QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)))
                               : std::nullopt;
    case ColumnType::JsonObject:
        return value.isObject() ? std::optional<QVariant>(
                                      QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)))
                                : std::nullopt;
    }
    return std::nullopt;
}

// For columns that exist but that a client may not set; a name the table doesn't have is answered
// by unknownColumn.
QHttpServerResponse notWritable(const RestTableDefinition& table, const QString& column)
{
    return errorResponse(Status::BadRequest, QStringLiteral("PGRST204"),
                         QStringLiteral("column %1.%2 cannot be written").arg(table.name, column));
}

// Sorts a failed write into conflicts the client can act on (409) and everything else (500). The
// database's own error text is not passed on. Call it with the query that failed, since the error
// is read from it.
QHttpServerResponse writeFailed(const QSqlQuery& query)
{
    if (BackendDatabase::violatesUniqueness(query)) {
        return errorResponse(Status::Conflict, QStringLiteral("23505"), QStringLiteral("duplicate key value"));
    }
    if (BackendDatabase::violatesReference(query)) {
        return errorResponse(Status::Conflict, QStringLiteral("23503"),
                             QStringLiteral("the row refers to a missing row or lacks a required value"));
    }
    return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("write failed"));
}

} // namespace

// Keeps a reference, so the database has to outlive this object.
RestTables::RestTables(BackendDatabase& database)
    : database_(database)
{ }

// Registers the routes of one table: GET and HEAD share the read handler, and POST, PATCH and
// DELETE are added just for definitions with write rules. The handlers hold this object's address
// and the table's name, so this object must outlive the router's use of them.
void RestTables::addTable(ApiRouter& router, RestTableDefinition definition)
{
    // Copied out first, because the next statement moves the definition away. The handlers look
    // the table up by this name on each request instead of holding a reference to the definition.
    const QString name = definition.name;
    tables_[name] = std::move(definition);
    const QString path = QStringLiteral("/rest/v1/") + name;
    for (const auto method : {QHttpServerRequest::Method::Get, QHttpServerRequest::Method::Head}) {
        router.add(method, path, tables_.at(name).readAccess,
                   [this, name](const ApiRequest& request) { return read(tables_.at(name), request); });
    }
    // insertRow and update dereference table.writes without a test of their own. This early return
    // is what keeps requests for a read-only table from reaching them.
    if (!tables_.at(name).writes) {
        return;
    }
    router.add(QHttpServerRequest::Method::Post, path, Access::SignedInUser,
               [this, name](const ApiRequest& request) { return insert(tables_.at(name), request); });
    router.add(QHttpServerRequest::Method::Patch, path, Access::SignedInUser,
               [this, name](const ApiRequest& request) { return update(tables_.at(name), request); });
    router.add(QHttpServerRequest::Method::Delete, path, Access::SignedInUser,
               [this, name](const ApiRequest& request) { return remove(tables_.at(name), request); });
}

// An empty result means go ahead. A table without a mayWrite check admits each signed-in user
// here; which rows that user may touch is settled later by writeRuleOf. The insert, update and
// delete handlers call this before they look at the body or the query.
std::optional<QHttpServerResponse> RestTables::writeRefusal(const RestTableDefinition& table,
                                                            const ApiRequest& request) const
{
    if (!table.writes || !table.writes->mayWrite || table.writes->mayWrite(request.user)) {
        return std::nullopt;
    }
    return errorResponse(Status::Forbidden, QStringLiteral("42501"),
                         QStringLiteral("permission denied for table %1").arg(table.name));
}

// The pointer leads into tables_ and stays good until that table is registered again. Null stands
// for a name that was not registered, which read reports as an unknown relationship.
const RestTableDefinition* RestTables::find(const QString& name) const
{
    const auto it = tables_.find(name);
    return it == tables_.end() ? nullptr : &it->second;
}

// Works in stages: parse the query, settle the output columns and embeds, run one SELECT, resolve
// the embeds row by row, then work out range and status. All names are checked before the first
// statement runs, so a bad request costs no query.
QHttpServerResponse RestTables::read(const RestTableDefinition& table, const ApiRequest& request) const
{
    RestQuery query;
    QString parseError;
    if (!parseRestQuery(requestQuery(request.http), &query, &parseError)) {
        return errorResponse(Status::BadRequest, QStringLiteral("PGRST100"), parseError);
    }

    // What to output, and which embeds to resolve, in select order.
    struct Embedding {
        const RestEmbed* relation;
        const RestTableDefinition* target;
        QStringList columns;
    };
    // A name selected twice is output once, as in the row objects themselves.
    QStringList outputColumns;
    std::vector<Embedding> embeddings;
    if (query.selectAll) {
        outputColumns = columnNames(table);
    }
    // Runs for "*" too, since embeds may stand next to it: "*,related(id)" starts with every
    // column and adds the embed here. A column named besides "*" is already in outputColumns and
    // is not added again.
    for (const RestSelectItem& item : query.select) {
        if (item.embed.isEmpty()) {
            if (!columnOf(table, item.column)) {
                return unknownColumn(table, item.column);
            }
            if (!outputColumns.contains(item.column)) {
                outputColumns.append(item.column);
            }
            continue;
        }
        const RestEmbed* relation = nullptr;
        for (const RestEmbed& embed : table.embeds) {
            if (embed.name == item.embed) {
                relation = &embed;
            }
        }
        // The embed's name doubles as the name of the target table. The lookup happens per
        // request, so tables may be registered in any order, but a target that isn't registered
        // makes the embed fail with a 400.
        const RestTableDefinition* target = relation ? find(relation->name) : nullptr;
        if (!target) {
            return errorResponse(
                Status::BadRequest, QStringLiteral("PGRST200"),
                QStringLiteral("Could not find a relationship between '%1' and '%2'").arg(table.name, item.embed));
        }
        QStringList columns;
        for (const QString& column : item.embedColumns) {
            // "*" is expanded right away, because the later code looks up the type of each listed
            // name. With "id,*" the id would appear twice, which removeDuplicates below undoes
            // while keeping the first position.
            if (column == QLatin1String("*")) {
                columns.append(columnNames(*target));
            } else if (!columnOf(*target, column)) {
                return unknownColumn(*target, column);
            } else {
                columns.append(column);
            }
        }
        columns.removeDuplicates();
        const auto sameRelation = [relation](const Embedding& e) { return e.relation == relation; };
        const auto earlier = std::find_if(embeddings.begin(), embeddings.end(), sameRelation);
        // The row object has one entry per relation name, so a repeated embed adds no second one:
        // it keeps its place in the order and takes over the columns named last.
        if (earlier != embeddings.end()) {
            earlier->columns = columns;
            continue;
        }
        embeddings.push_back(Embedding{relation, target, columns});
    }

    // The local key of each embed is fetched behind the output columns, in embed order, even if
    // that column is already among the output. The position is all that identifies it later: with
    // output columns id and name and two embeds, the keys are values 2 and 3.
    QStringList fetched = outputColumns;
    for (const Embedding& embedding : embeddings) {
        fetched.append(embedding.relation->localColumn);
    }

    QString where;
    QVariantMap bindings;
    // The status is a placeholder; the object exists so that whereClause has a response to
    // overwrite.
    QHttpServerResponse problem(Status::Ok);
    if (!whereClause(table, table.readRule, query, request.user.userId, &where, &bindings, &problem)) {
        return problem;
    }
    // The arg() with three strings substitutes in a single pass, so nothing inside the column list
    // or the condition is mistaken for a marker. Names in the text come from the definition or
    // were checked against it; operands are present as placeholders.
    QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(fetched.join(QStringLiteral(", ")), table.name, where);
    QStringList orderTerms;
    for (const RestOrder& order : query.order) {
        if (!columnOf(table, order.column)) {
            return unknownColumn(table, order.column);
        }
        // Text in the order of letters, not of code points.
        const bool text = columnOf(table, order.column)->type == ColumnType::Text;
        orderTerms.append(order.column + (text ? QStringLiteral(" COLLATE fendral_text") : QString()) +
                          (order.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    // Ends the order with a unique term. Without it, rows with equal sort values could change
    // places between two requests, and paging with limit and offset could repeat or skip some.
    orderTerms.append(QStringLiteral("rowid ASC"));
    sql += QStringLiteral(" ORDER BY ") + orderTerms.join(QStringLiteral(", "));
    // OFFSET needs a LIMIT in front of it. With just an offset given, the limit is still -1, which
    // SQLite reads as no limit: offset 20 gives "LIMIT -1 OFFSET 20". A limit of 0 is passed on
    // and returns no rows.
    if (query.limit >= 0 || query.offset > 0) {
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(query.limit).arg(query.offset);
    }

    QSqlQuery rows = database_.run(sql, bindings);
    if (rows.lastError().isValid()) {
        return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("query failed"));
    }
    QJsonArray result;
    while (rows.next()) {
        QJsonObject row;
        // Reads by position, which works because outputColumns is the front part of the fetched
        // list. The key columns behind it are not put into the row unless the client selected them
        // too.
        for (int c = 0; c < outputColumns.size(); ++c) {
            row.insert(outputColumns.at(c), jsonOf(rows.value(c), columnOf(table, outputColumns.at(c))->type));
        }
        // One more query per row and embed, so 20 rows with 2 embeds take 40. The target's own
        // read rule applies with the same caller, so a related row the caller may not read shows
        // as null, just like a key without a match or a null key.
        for (std::size_t e = 0; e < embeddings.size(); ++e) {
            const Embedding& embedding = embeddings.at(e);
            const QVariant key = rows.value(int(outputColumns.size() + qsizetype(e)));
            QSqlQuery related =
                database_.run(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :key AND (%4) LIMIT 1")
                                  .arg(embedding.columns.join(QStringLiteral(", ")), embedding.target->name,
                                       embedding.relation->foreignColumn, embedding.target->readRule),
                              {{QStringLiteral("key"), key}, {QStringLiteral("uid"), request.user.userId}});
            QJsonValue embedded = QJsonValue::Null;
            if (related.next()) {
                QJsonObject object;
                for (int c = 0; c < embedding.columns.size(); ++c) {
                    object.insert(embedding.columns.at(c),
                                  jsonOf(related.value(c), columnOf(*embedding.target, embedding.columns.at(c))->type));
                }
                embedded = object;
            }
            row.insert(embedding.relation->name, embedded);
        }
        result.append(row);
    }
    // Releases the finished statement before the count runs on the same database.
    rows.finish();

    // The range of rows sent, and with "Prefer: count=exact" the number of all that match.
    const bool exactCount = prefers(request, "count=exact");
    qlonglong total = -1;
    // Counts with the same condition and bindings but without limit and offset, so it gives the
    // size of the full match, not of the page. It is a second pass over the table, hence just on
    // request.
    if (exactCount) {
        QSqlQuery counted =
            database_.run(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table.name, where), bindings);
        if (!counted.next()) {
            return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("query failed"));
        }
        total = counted.value(0).toLongLong();
    }
    // Positions count from 0 and include both ends: offset 20 with 10 rows gives "20-29". An empty
    // page has no last position and is written as "*".
    const QByteArray range = result.isEmpty() ? QByteArray("*")
                                              : QByteArray::number(query.offset) + '-' +
                                                    QByteArray::number(query.offset + result.size() - 1);
    const QByteArray contentRange = range + '/' + (exactCount ? QByteArray::number(total) : QByteArray("*"));
    // 206 needs a known total and a page with rows that isn't the whole match. Offset 0 with 10
    // rows of 25 gives 206, 25 of 25 gives 200, and any page at an offset above 0 gives 206.
    // Without the exact count the status stays 200, since nothing tells whether more rows follow.
    const Status status = exactCount && !result.isEmpty() && (query.offset > 0 || query.offset + result.size() < total)
                              ? Status::PartialContent
                              : Status::Ok;
    // HEAD has done the same work as GET up to here, so its status and range agree with what GET
    // would report; just the rows are left out.
    QHttpServerResponse response = request.http.method() == QHttpServerRequest::Method::Head
                                       ? QHttpServerResponse(status)
                                       : rowsAnswer(request, result, status);
    response.setHeader("Content-Range", contentRange);
    return response;
}

} // namespace fendral::localbackend

namespace fendral::localbackend {

// Fetches the full rows behind "return=representation", one query per id, in the order of the ids.
// No row rule is applied here, so pass ids that the caller has just written or that matchingRowIds
// has admitted.
QJsonArray RestTables::rowsByRowId(const RestTableDefinition& table, const QList<qlonglong>& rowIds) const
{
    QJsonArray rows;
    const QStringList columns = columnNames(table);
    for (const qlonglong rowId : rowIds) {
        QSqlQuery query = database_.run(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = :rowid")
                                            .arg(columns.join(QStringLiteral(", ")), table.name),
                                        {{QStringLiteral("rowid"), rowId}});
        // An id without a row is skipped, so the result can be shorter than the list of ids.
        if (!query.next()) {
            continue;
        }
        QJsonObject row;
        for (int c = 0; c < columns.size(); ++c) {
            row.insert(columns.at(c), jsonOf(query.value(c), table.columns.at(c).type));
        }
        rows.append(row);
    }
    return rows;
}

// Settles which rows an update or delete will touch before anything is changed. With the ids
// fixed, an update that alters the very column it filters on still covers the same rows, and the
// answer can show exactly those. Ids are appended in ascending order. No match is a success with
// an empty list.
bool RestTables::matchingRowIds(const RestTableDefinition& table, const ApiRequest& request, QList<qlonglong>* rowIds,
                                QHttpServerResponse* problem) const
{
    RestQuery query;
    QString parseError;
    if (!parseRestQuery(requestQuery(request.http), &query, &parseError)) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("PGRST100"), parseError);
        return false;
    }
    // A write without a filter would reach every row of the caller's clinics at once.
    if (query.filters.isEmpty() && query.anyOf.isEmpty()) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("21000"),
                                 QStringLiteral("an update or delete needs a filter"));
        return false;
    }
    QString where;
    QVariantMap bindings;
    // Uses the write rule, so a row the caller can read but not write simply doesn't match. It is
    // left alone without an error, the same as a row that doesn't exist.
    if (!whereClause(table, writeRuleOf(table), query, request.user.userId, &where, &bindings, problem)) {
        return false;
    }
    QSqlQuery rows =
        database_.run(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY rowid").arg(table.name, where), bindings);
    if (rows.lastError().isValid()) {
        *problem = errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("query failed"));
        return false;
    }
    while (rows.next()) {
        rowIds->append(rows.value(0).toLongLong());
    }
    return true;
}

// Accepts one object or an array of them. Everything that can be refused without the database,
// such as the shape of the body, its keys and the single-object request, is dealt with before the
// first row is written.
QHttpServerResponse RestTables::insert(const RestTableDefinition& table, const ApiRequest& request) const
{
    if (std::optional<QHttpServerResponse> refusal = writeRefusal(table, request)) {
        // Responses can be moved but not copied, so the optional's content has to be moved out
        // explicitly.
        return std::move(*refusal);
    }
    QJsonDocument document;
    QHttpServerResponse problem(Status::Ok);
    if (!jsonDocumentBody(request, &document, &problem)) {
        return problem;
    }
    QList<QJsonObject> bodies;
    if (document.isObject()) {
        bodies.append(document.object());
    } else if (document.isArray()) {
        for (const QJsonValue& item : document.array()) {
            if (!item.isObject()) {
                return errorResponse(Status::BadRequest, QStringLiteral("PGRST102"),
                                     QStringLiteral("every row of the array must be a JSON object"));
            }
            bodies.append(item.toObject());
        }
    } else {
        return errorResponse(Status::BadRequest, QStringLiteral("invalid_json"),
                             QStringLiteral("The request body must be a JSON object or an array of them"));
    }
    // "columns" names the keys to take from every row; without it the rows must agree.
    const QString columnsParameter =
        requestQuery(request.http).queryItemValue(QStringLiteral("columns"), QUrl::FullyDecoded);
    if (!columnsParameter.isEmpty()) {
        QStringList columns;
        for (QString column : columnsParameter.split(QLatin1Char(','))) {
            column = column.trimmed();
            // Names may arrive in double quotes, as in "name","age"; the quotes are taken off
            // before the lookup. The size test keeps a lone quote character from counting as both
            // the opening and the closing one.
            if (column.size() >= 2 && column.startsWith(QLatin1Char('"')) && column.endsWith(QLatin1Char('"'))) {
                column = column.mid(1, column.size() - 2);
            }
            if (!columnOf(table, column)) {
                return unknownColumn(table, column);
            }
            columns.append(column);
        }
        for (QJsonObject& body : bodies) {
            // keys() returns a separate list, so removing entries doesn't disturb the loop. Keys
            // outside the list are dropped silently; a listed column that a row doesn't have is
            // not added to it.
            for (const QString& key : body.keys()) {
                if (!columns.contains(key)) {
                    body.remove(key);
                }
            }
        }
    } else if (std::any_of(bodies.begin(), bodies.end(),
                           [&bodies](const QJsonObject& body) { return body.keys() != bodies.first().keys(); })) {
        // keys() comes sorted, so the order in the request doesn't matter: {"a":1,"b":2} and
        // {"b":3,"a":4} agree, while {"a":1} next to them is refused. With an empty array the
        // comparison isn't run at all.
        return errorResponse(Status::BadRequest, QStringLiteral("PGRST102"),
                             QStringLiteral("All object keys must match"));
    }
    const bool represent = wantsRepresentation(request);
    // Tested before writing, since a refusal from rowsAnswer would come when the rows are already
    // stored.
    if (represent && wantsSingleObject(request) && bodies.size() != 1) {
        return notOneRow(bodies.size());
    }
    // All rows or none.
    const bool several = bodies.size() > 1;
    // insertRow ends in one INSERT or UPDATE per row, so a single row needs no transaction around
    // it. With two or more, a refusal at the third must also take back the first two.
    if (several && !database_.transaction()) {
        return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("write failed"));
    }
    QList<qlonglong> rowIds;
    for (const QJsonObject& body : bodies) {
        if (!insertRow(table, request, body, &rowIds, &problem)) {
            if (several) {
                database_.rollback();
            }
            return problem;
        }
    }
    if (several && !database_.commit()) {
        // A failed commit can leave the transaction open; ending it here keeps later requests from
        // running inside it.
        database_.rollback();
        return errorResponse(Status::InternalServerError, QStringLiteral("XX000"), QStringLiteral("write failed"));
    }
    if (!represent) {
        return QHttpServerResponse(Status::Created);
    }
    return rowsAnswer(request, rowsByRowId(table, rowIds), Status::Created);
}

// Writes one row in fixed steps: take the client's columns, refuse keys that don't belong, let the
// table complete and check the row, then merge or insert. The row id is appended on success in
// either case, so the caller's list follows the order of the bodies.
bool RestTables::insertRow(const RestTableDefinition& table, const ApiRequest& request, const QJsonObject& body,
                           QList<qlonglong>* insertedRowIds, QHttpServerResponse* problem) const
{
    // Lets a branch store its refusal and return false in one statement.
    const auto refuse = [problem](QHttpServerResponse refusal) {
        *problem = std::move(refusal);
        return false;
    };
    const RestWriteRules& rules = *table.writes;
    QVariantMap row;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!rules.writableColumns.contains(it.key()) && !rules.insertOnlyColumns.contains(it.key())) {
            continue; // the server's own columns: completeInsert decides on them
        }
        const std::optional<QVariant> value = bodyValue(it.value(), columnOf(table, it.key())->type);
        if (!value) {
            return refuse(errorResponse(Status::BadRequest, QStringLiteral("22P02"),
                                        QStringLiteral("invalid input for %1").arg(it.key())));
        }
        row.insert(it.key(), *value);
    }
    // Each key that was not taken over above must still be accounted for. An unknown name is
    // refused as such; a real column passes if the rules list it as checked or server-decided, and
    // its value then reaches completeInsert through the body; any other is answered as not
    // writable.
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!columnOf(table, it.key())) {
            return refuse(unknownColumn(table, it.key()));
        }
        if (!row.contains(it.key()) && !rules.checkedColumns.contains(it.key()) &&
            !rules.serverDecidedColumns.contains(it.key())) {
            return refuse(notWritable(table, it.key()));
        }
    }
    // The order matters: completeInsert works on the row first, so checkValues judges the row as
    // it will be stored and mergeTarget compares the final value of the conflict column. Both
    // hooks are optional and set problem themselves when they return false.
    if (rules.completeInsert && !rules.completeInsert(request.user, body, row, problem)) {
        return false;
    }
    if (rules.checkValues && !rules.checkValues(request.user, row, problem)) {
        return false;
    }
    qlonglong mergeRowId = 0;
    if (!mergeTarget(table, request, row, &mergeRowId, problem)) {
        return false;
    }
    // Merging follows the rules of an update: just the writable columns are assigned, so
    // insert-only columns and others added by completeInsert keep their stored values.
    if (mergeRowId != 0) {
        QStringList assignments;
        QVariantMap bindings{{QStringLiteral("rowid"), mergeRowId}};
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            if (rules.writableColumns.contains(it.key())) {
                // The number is taken before the append and the binding uses the size after it
                // minus one, so the two agree: the first assignment is :v0 and is bound as v0.
                // Skipped columns leave no gap.
                assignments.append(QStringLiteral("%1 = :v%2").arg(it.key()).arg(assignments.size()));
                bindings.insert(QStringLiteral("v%1").arg(assignments.size() - 1), it.value());
            }
        }
        if (!rules.touchedOnUpdate.isEmpty()) {
            assignments.append(rules.touchedOnUpdate + QStringLiteral(" = :touched"));
            bindings.insert(QStringLiteral("touched"), BackendDatabase::timestampNow());
        }
        const QSqlQuery merged = database_.run(
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = :rowid").arg(table.name, assignments.join(", ")), bindings);
        if (merged.lastError().isValid()) {
            return refuse(writeFailed(merged));
        }
        insertedRowIds->append(mergeRowId);
        return true;
    }
    QStringList placeholders;
    QVariantMap bindings;
    int index = 0;
    // QVariantMap is sorted by key, and row.keys() below follows the same order, so the column
    // list and the placeholders line up pair by pair.
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++index) {
        placeholders.append(QStringLiteral(":v%1").arg(index));
        bindings.insert(QStringLiteral("v%1").arg(index), it.value());
    }
    qlonglong insertedRowId = 0;
    const QSqlQuery written = database_.insertReturningRowId(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table.name, row.keys().join(QStringLiteral(", ")), placeholders.join(", ")),
        bindings, &insertedRowId);
    if (written.lastError().isValid()) {
        return refuse(writeFailed(written));
    }
    insertedRowIds->append(insertedRowId);
    return true;
}

// Decides between insert and merge. True with *rowId at 0 means insert a new row, true with
// another id means update that row, and false means problem holds the refusal.
bool RestTables::mergeTarget(const RestTableDefinition& table, const ApiRequest& request, const QVariantMap& row,
                             qlonglong* rowId, QHttpServerResponse* problem) const
{
    *rowId = 0;
    const QUrlQuery query = requestQuery(request.http);
    const QString conflictColumn = query.queryItemValue(QStringLiteral("on_conflict"), QUrl::FullyDecoded);
    if (conflictColumn.isEmpty()) {
        return true;
    }
    // The name goes into the SQL text below, so it has to be one the table's rules list as a
    // conflict column.
    if (!table.writes->conflictColumns.contains(conflictColumn)) {
        *problem = errorResponse(Status::BadRequest, QStringLiteral("42P10"),
                                 QStringLiteral("there is no unique constraint matching %1").arg(conflictColumn));
        return false;
    }
    // With on_conflict but no merge preference, the insert goes ahead, and a duplicate surfaces as
    // the 409 from writeFailed. The same path is taken when the row has no value for the column to
    // compare.
    if (!request.http.value("prefer").contains("resolution=merge-duplicates") || !row.contains(conflictColumn)) {
        return true;
    }
    // Looks without any row rule on purpose of the next step: a row that exists but is out of the
    // caller's reach must be told apart from no row at all. A null value matches nothing here and
    // leads to a plain insert.
    QSqlQuery existing =
        database_.run(QStringLiteral("SELECT rowid FROM %1 WHERE %2 = :value").arg(table.name, conflictColumn),
                      {{QStringLiteral("value"), row.value(conflictColumn)}});
    if (!existing.next()) {
        return true;
    }
    const qlonglong found = existing.value(0).toLongLong();
    QSqlQuery admitted = database_.run(
        QStringLiteral("SELECT 1 FROM %1 WHERE rowid = :rowid AND (%2)").arg(table.name, writeRuleOf(table)),
        {{QStringLiteral("rowid"), found}, {QStringLiteral("uid"), request.user.userId}});
    // The value is taken by a row the caller may not write. It is answered like any other
    // duplicate instead of being merged into.
    if (!admitted.next()) {
        *problem = errorResponse(Status::Conflict, QStringLiteral("23505"), QStringLiteral("duplicate key value"));
        return false;
    }
    *rowId = found;
    return true;
}

// Checks the body completely, then finds the rows, then writes. A request with an unknown column
// or an ill-fitting value is thus refused even if its filter matches no row.
QHttpServerResponse RestTables::update(const RestTableDefinition& table, const ApiRequest& request) const
{
    if (std::optional<QHttpServerResponse> refusal = writeRefusal(table, request)) {
        return std::move(*refusal);
    }
    QJsonObject body;
    QHttpServerResponse problem(Status::Ok);
    if (!jsonObjectBody(request, &body, &problem)) {
        return problem;
    }
    const RestWriteRules& rules = *table.writes;
    QStringList assignments;
    QVariantMap bindings;
    QVariantMap written;
    int index = 0;
    for (auto it = body.begin(); it != body.end(); ++it, ++index) {
        if (!columnOf(table, it.key())) {
            return unknownColumn(table, it.key());
        }
        // Skipped without an error, so a client can send back a row it has read, with the server's
        // columns still in it.
        if (rules.serverDecidedColumns.contains(it.key())) {
            continue;
        }
        if (!rules.writableColumns.contains(it.key())) {
            return notWritable(table, it.key());
        }
        const std::optional<QVariant> value = bodyValue(it.value(), columnOf(table, it.key())->type);
        if (!value) {
            return errorResponse(Status::BadRequest, QStringLiteral("22P02"),
                                 QStringLiteral("invalid input for %1").arg(it.key()));
        }
        // index also advances for skipped keys, so the numbers can have gaps. Placeholder and
        // binding use the same index, which is all that counts.
        assignments.append(QStringLiteral("%1 = :v%2").arg(it.key()).arg(index));
        bindings.insert(QStringLiteral("v%1").arg(index), *value);
        written.insert(it.key(), *value);
    }
    // Sees just the columns this request changes, not the full row as it will stand afterwards.
    if (rules.checkValues && !rules.checkValues(request.user, written, &problem)) {
        return problem;
    }
    // The server sets its time unless the client's own value for that column was accepted above.
    // The test keeps the column from being assigned twice in one UPDATE; a client value that was
    // skipped as server-decided doesn't count as accepted.
    if (!rules.touchedOnUpdate.isEmpty() &&
        (!body.contains(rules.touchedOnUpdate) || rules.serverDecidedColumns.contains(rules.touchedOnUpdate))) {
        assignments.append(rules.touchedOnUpdate + QStringLiteral(" = :touched"));
        bindings.insert(QStringLiteral("touched"), BackendDatabase::timestampNow());
    }
    QList<qlonglong> rowIds;
    if (!matchingRowIds(table, request, &rowIds, &problem)) {
        return problem;
    }
    // Reached with an empty body, or one holding nothing but server-decided columns, on a table
    // without a touched column. An UPDATE with an empty SET list would not be valid SQL.
    if (assignments.isEmpty()) {
        return errorResponse(Status::BadRequest, QStringLiteral("PGRST102"), QStringLiteral("nothing to update"));
    }
    if (wantsRepresentation(request) && wantsSingleObject(request) && rowIds.size() != 1) {
        return notOneRow(rowIds.size());
    }
    for (const qlonglong rowId : rowIds) {
        // insert() replaces the id of the previous round, while the column values in bindings are
        // shared by all rows.
        bindings.insert(QStringLiteral("rowid"), rowId);
        const QSqlQuery written = database_.run(
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = :rowid").arg(table.name, assignments.join(", ")), bindings);
        if (written.lastError().isValid()) {
            return writeFailed(written);
        }
    }
    // No matching row is not an error: the answer is 204, or an empty array when the rows were
    // asked for.
    if (!wantsRepresentation(request)) {
        return QHttpServerResponse(Status::NoContent);
    }
    return rowsAnswer(request, rowsByRowId(table, rowIds), Status::Ok);
}

// Follows the path of update without a body: permission, matching rows, the single-object test,
// then the deletes by row id.
QHttpServerResponse RestTables::remove(const RestTableDefinition& table, const ApiRequest& request) const
{
    if (std::optional<QHttpServerResponse> refusal = writeRefusal(table, request)) {
        return std::move(*refusal);
    }
    QList<qlonglong> rowIds;
    QHttpServerResponse problem(Status::Ok);
    if (!matchingRowIds(table, request, &rowIds, &problem)) {
        return problem;
    }
    if (wantsRepresentation(request) && wantsSingleObject(request) && rowIds.size() != 1) {
        return notOneRow(rowIds.size());
    }
    // Read before deleting, as afterwards there is nothing left to fetch. When the client didn't
    // ask for the rows, the reads are saved.
    const QJsonArray removed = wantsRepresentation(request) ? rowsByRowId(table, rowIds) : QJsonArray();
    for (const qlonglong rowId : rowIds) {
        const QSqlQuery written = database_.run(QStringLiteral("DELETE FROM %1 WHERE rowid = :rowid").arg(table.name),
                                                {{QStringLiteral("rowid"), rowId}});
        if (written.lastError().isValid()) {
            return writeFailed(written);
        }
    }
    if (!wantsRepresentation(request)) {
        return QHttpServerResponse(Status::NoContent);
    }
    return rowsAnswer(request, removed, Status::Ok);
}

} // namespace fendral::localbackend
