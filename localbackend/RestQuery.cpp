#include "RestQuery.h"

#include <QRegularExpression>

namespace localbackend {

namespace {

bool isIdentifier(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return pattern.match(text).hasMatch();
}

// Splits at commas outside parentheses; false on unbalanced parentheses.
bool splitTopLevel(const QString& text, QStringList* parts)
{
    int depth = 0;
    QString current;
    for (const QChar c : text) {
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth < 0) {
                return false;
            }
        } else if (c == QLatin1Char(',') && depth == 0) {
            parts->append(current.trimmed());
            current.clear();
            continue;
        }
        current.append(c);
    }
    if (depth != 0) {
        return false;
    }
    parts->append(current.trimmed());
    return true;
}

QString tooManyTerms(const char* what)
{
    return QStringLiteral("too many %1 (at most %2)").arg(QLatin1String(what)).arg(RestQuery::kMaxTerms);
}

bool parseSelect(const QString& text, RestQuery* query, QString* error)
{
    QStringList parts;
    if (!splitTopLevel(text, &parts)) {
        *error = QStringLiteral("unbalanced parentheses in select");
        return false;
    }
    if (parts.size() > RestQuery::kMaxTerms) {
        *error = tooManyTerms("select items");
        return false;
    }
    QList<RestSelectItem>* items = &query->select;
    query->selectAll = false;
    for (const QString& part : parts) {
        if (part == QLatin1String("*")) {
            query->selectAll = true;
            continue;
        }
        const int open = part.indexOf(QLatin1Char('('));
        if (open < 0) {
            if (!isIdentifier(part)) {
                *error = QStringLiteral("invalid column \"%1\" in select").arg(part);
                return false;
            }
            items->append(RestSelectItem{part, QString(), {}});
            continue;
        }
        const QString name = part.left(open).trimmed();
        if (!part.endsWith(QLatin1Char(')')) || !isIdentifier(name)) {
            *error = QStringLiteral("invalid embedded resource \"%1\" in select").arg(part);
            return false;
        }
        RestSelectItem embed{QString(), name, {}};
        const QStringList embedColumns = part.mid(open + 1, part.size() - open - 2).split(QLatin1Char(','));
        if (embedColumns.size() > RestQuery::kMaxTerms) {
            *error = tooManyTerms("columns of an embedded resource");
            return false;
        }
        for (const QString& column : embedColumns) {
            const QString trimmed = column.trimmed();
            if (trimmed != QLatin1String("*") && !isIdentifier(trimmed)) {
                *error = QStringLiteral("invalid column \"%1\" of %2").arg(trimmed, name);
                return false;
            }
            embed.embedColumns.append(trimmed);
        }
        items->append(embed);
    }
    return true;
}

bool parseOrder(const QString& text, QList<RestOrder>* order, QString* error)
{
    const QStringList terms = text.split(QLatin1Char(','));
    if (order->size() + terms.size() > RestQuery::kMaxTerms) {
        *error = tooManyTerms("order terms");
        return false;
    }
    for (const QString& term : terms) {
        const QStringList pieces = term.trimmed().split(QLatin1Char('.'));
        const QString column = pieces.value(0);
        const QString direction = pieces.value(1, QStringLiteral("asc"));
        if (!isIdentifier(column) || pieces.size() > 2 ||
            (direction != QLatin1String("asc") && direction != QLatin1String("desc"))) {
            *error = QStringLiteral("invalid order term \"%1\"").arg(term);
            return false;
        }
        order->append(RestOrder{column, direction == QLatin1String("asc")});
    }
    return true;
}

bool parseCount(const QString& text, int* value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 0) {
        return false;
    }
    *value = number;
    return true;
}

} // namespace

bool parseRestQuery(const QUrlQuery& query, RestQuery* parsed, QString* error)
{
    static const QStringList kOperators = {QStringLiteral("eq"),  QStringLiteral("neq"), QStringLiteral("gt"),
                                           QStringLiteral("gte"), QStringLiteral("lt"),  QStringLiteral("lte"),
                                           QStringLiteral("is")};
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("select")) {
            parsed->select.clear();
            if (!parseSelect(value, parsed, error)) {
                return false;
            }
        } else if (key == QLatin1String("order")) {
            if (!parseOrder(value, &parsed->order, error)) {
                return false;
            }
        } else if (key == QLatin1String("limit")) {
            if (!parseCount(value, &parsed->limit)) {
                *error = QStringLiteral("invalid limit \"%1\"").arg(value);
                return false;
            }
        } else if (key == QLatin1String("offset")) {
            if (!parseCount(value, &parsed->offset)) {
                *error = QStringLiteral("invalid offset \"%1\"").arg(value);
                return false;
            }
        } else {
            const int dot = value.indexOf(QLatin1Char('.'));
            const QString op = value.left(dot);
            if (!isIdentifier(key) || dot < 0 || !kOperators.contains(op)) {
                *error = QStringLiteral("failed to parse filter %1=%2").arg(key, value);
                return false;
            }
            if (parsed->filters.size() >= RestQuery::kMaxTerms) {
                *error = tooManyTerms("filters");
                return false;
            }
            parsed->filters.append(RestFilter{key, op, value.mid(dot + 1)});
        }
    }
    return true;
}

} // namespace localbackend
