#include "RestTables.h"

#include "BackendDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace localbackend {

namespace {

using Status = QHttpServerResponse::StatusCode;

const RestColumn* columnOf(const RestTableDefinition& table, const QString& name)
{
    for (const RestColumn& column : table.columns) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

QHttpServerResponse unknownColumn(const RestTableDefinition& table, const QString& name)
{
    return errorResponse(Status::BadRequest, QStringLiteral("42703"),
                         QStringLiteral("column %1.%2 does not exist").arg(table.name, name));
}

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

QStringList columnNames(const RestTableDefinition& table)
{
    QStringList names;
    for (const RestColumn& column : table.columns) {
        names.append(column.name);
    }
    return names;
}

} // namespace

RestTables::RestTables(BackendDatabase& database)
    : database_(database)
{ }

void RestTables::addTable(ApiRouter& router, RestTableDefinition definition)
{
    const QString name = definition.name;
    tables_[name] = std::move(definition);
    router.add(QHttpServerRequest::Method::Get, QStringLiteral("/rest/v1/") + name, Access::SignedInUser,
               [this, name](const ApiRequest& request) { return read(tables_.at(name), request); });
}

const RestTableDefinition* RestTables::find(const QString& name) const
{
    const auto it = tables_.find(name);
    return it == tables_.end() ? nullptr : &it->second;
}

QHttpServerResponse RestTables::read(const RestTableDefinition& table, const ApiRequest& request) const
{
    RestQuery query;
    QString parseError;
    if (!parseRestQuery(request.http.query(), &query, &parseError)) {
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
        const RestTableDefinition* target = relation ? find(relation->name) : nullptr;
        if (!target) {
            return errorResponse(
                Status::BadRequest, QStringLiteral("PGRST200"),
                QStringLiteral("Could not find a relationship between '%1' and '%2'").arg(table.name, item.embed));
        }
        QStringList columns;
        for (const QString& column : item.embedColumns) {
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
        if (earlier != embeddings.end()) {
            earlier->columns = columns;
            continue;
        }
        embeddings.push_back(Embedding{relation, target, columns});
    }

    QStringList fetched = outputColumns;
    for (const Embedding& embedding : embeddings) {
        fetched.append(embedding.relation->localColumn);
    }

    QVariantMap bindings{{QStringLiteral("uid"), request.user.userId}};
    QStringList conditions{QLatin1Char('(') + table.readRule + QLatin1Char(')')};
    for (int i = 0; i < query.filters.size(); ++i) {
        const RestFilter& filter = query.filters.at(i);
        const RestColumn* column = columnOf(table, filter.column);
        if (!column) {
            return unknownColumn(table, filter.column);
        }
        if (filter.op == QLatin1String("is")) {
            if (filter.operand == QLatin1String("null")) {
                conditions.append(filter.column + QStringLiteral(" IS NULL"));
                continue;
            }
            if (column->type != ColumnType::Boolean ||
                (filter.operand != QLatin1String("true") && filter.operand != QLatin1String("false"))) {
                return errorResponse(
                    Status::BadRequest, QStringLiteral("PGRST100"),
                    QStringLiteral("failed to parse filter %1=is.%2").arg(filter.column, filter.operand));
            }
        }
        const std::optional<QVariant> value = storedValue(filter.operand, column->type);
        if (!value) {
            return errorResponse(Status::BadRequest, QStringLiteral("22P02"),
                                 QStringLiteral("invalid input for %1: \"%2\"").arg(filter.column, filter.operand));
        }
        const QString placeholder = QStringLiteral("f%1").arg(i);
        const QString op = filter.op == QLatin1String("is") ? QStringLiteral("=") : sqlOperator(filter.op);
        conditions.append(QStringLiteral("%1 %2 :%3").arg(filter.column, op, placeholder));
        bindings.insert(placeholder, *value);
    }

    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                      .arg(fetched.join(QStringLiteral(", ")), table.name, conditions.join(QStringLiteral(" AND ")));
    QStringList orderTerms;
    for (const RestOrder& order : query.order) {
        if (!columnOf(table, order.column)) {
            return unknownColumn(table, order.column);
        }
        orderTerms.append(order.column + (order.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    orderTerms.append(QStringLiteral("rowid ASC"));
    sql += QStringLiteral(" ORDER BY ") + orderTerms.join(QStringLiteral(", "));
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
        for (int c = 0; c < outputColumns.size(); ++c) {
            row.insert(outputColumns.at(c), jsonOf(rows.value(c), columnOf(table, outputColumns.at(c))->type));
        }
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
    return QHttpServerResponse(result, Status::Ok);
}

} // namespace localbackend
