#include "RestQuery.h"

#include <QRegularExpression>

namespace fendral::localbackend {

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

const QStringList& filterOperators()
{
    static const QStringList kOperators = {QStringLiteral("eq"),  QStringLiteral("neq"),  QStringLiteral("gt"),
                                           QStringLiteral("gte"), QStringLiteral("lt"),   QStringLiteral("lte"),
                                           QStringLiteral("is"),  QStringLiteral("like"), QStringLiteral("ilike"),
                                           QStringLiteral("in")};
    return kOperators;
}

// Splits a list of values or conditions at commas outside double quotes and parentheses.
// Quoted text loses its quotes and a backslash in it takes the next character literally;
// `quoted` tells for each part whether it was quoted whole. False on an open quote,
// unbalanced parentheses or text after a closing quote.
bool splitQuotedList(const QString& text, QStringList* parts, QList<bool>* quoted)
{
    QString current;
    bool inQuotes = false;
    bool wasQuoted = false;
    bool afterQuote = false;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\')) {
                if (++i >= text.size()) {
                    return false;
                }
                current.append(text.at(i));
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
                afterQuote = depth == 0;
            } else {
                current.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(',') && depth == 0) {
            parts->append(current);
            quoted->append(wasQuoted);
            current.clear();
            wasQuoted = afterQuote = false;
            continue;
        }
        if (afterQuote) {
            return false;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            wasQuoted = current.isEmpty() && depth == 0;
            if (!wasQuoted) {
                // A quote inside an unquoted value (or a nested group) is kept as written
                // by the group's own parser; only whole quoted values are unquoted here.
                current.append(c);
                inQuotes = false;
            }
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth < 0) {
            return false;
        }
        current.append(c);
    }
    if (inQuotes || depth != 0) {
        return false;
    }
    parts->append(current);
    quoted->append(wasQuoted);
    return true;
}

// "(a,b,...)" to its values.
bool parseValueList(const QString& text, QStringList* values)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')'))) {
        return false;
    }
    const QString inner = text.mid(1, text.size() - 2);
    if (inner.isEmpty()) {
        return true;
    }
    QList<bool> quoted;
    if (!splitQuotedList(inner, values, &quoted) || values->size() > RestQuery::kMaxTerms) {
        return false;
    }
    for (int i = 0; i < values->size(); ++i) {
        if (!quoted.at(i)) {
            (*values)[i] = values->at(i).trimmed();
        }
    }
    return true;
}

// "<op>.<operand>" of a column, or the value of an "in" filter.
bool parseCondition(const QString& column, const QString& value, RestFilter* filter)
{
    const int dot = value.indexOf(QLatin1Char('.'));
    const QString op = value.left(dot);
    if (!isIdentifier(column) || dot < 0 || !filterOperators().contains(op)) {
        return false;
    }
    *filter = RestFilter{column, op, value.mid(dot + 1), {}};
    if (op == QLatin1String("in")) {
        filter->operand.clear();
        return parseValueList(value.mid(dot + 1), &filter->values);
    }
    return true;
}

// "(col.op.value,...)": the conditions of an "or" group. A quoted value is unquoted; an
// "in" list keeps its own quoting for parseValueList.
bool parseAnyOf(const QString& text, QList<RestFilter>* group)
{
    if (!text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')'))) {
        return false;
    }
    QString current;
    QStringList conditions;
    bool inQuotes = false;
    int depth = 0;
    const QString inner = text.mid(1, text.size() - 2);
    for (int i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
                current.append(c);
                current.append(inner.at(++i));
                continue;
            }
            inQuotes = c != QLatin1Char('"');
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth < 0) {
            return false;
        } else if (c == QLatin1Char(',') && depth == 0) {
            conditions.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    if (inQuotes || depth != 0) {
        return false;
    }
    conditions.append(current);
    if (conditions.size() > RestQuery::kMaxTerms) {
        return false;
    }
    for (const QString& condition : conditions) {
        const int firstDot = condition.indexOf(QLatin1Char('.'));
        const int secondDot = condition.indexOf(QLatin1Char('.'), firstDot + 1);
        if (firstDot < 0 || secondDot < 0) {
            return false;
        }
        const QString column = condition.left(firstDot).trimmed();
        const QString op = condition.mid(firstDot + 1, secondDot - firstDot - 1);
        QString operand = condition.mid(secondDot + 1);
        if (op != QLatin1String("in") && operand.startsWith(QLatin1Char('"'))) {
            QStringList unquoted;
            QList<bool> quoted;
            if (!splitQuotedList(operand, &unquoted, &quoted) || unquoted.size() != 1 || !quoted.first()) {
                return false;
            }
            operand = unquoted.first();
            RestFilter filter;
            if (!parseCondition(column, op + QStringLiteral(".x"), &filter)) {
                return false;
            }
            filter.operand = operand;
            group->append(filter);
            continue;
        }
        RestFilter filter;
        if (!parseCondition(column, op + QLatin1Char('.') + operand, &filter)) {
            return false;
        }
        group->append(filter);
    }
    return true;
}

} // namespace

bool parseRestQuery(const QUrlQuery& query, RestQuery* parsed, QString* error)
{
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
        } else if (key == QLatin1String("or")) {
            QList<RestFilter> group;
            if (!parseAnyOf(value, &group)) {
                *error = QStringLiteral("failed to parse logic tree %1").arg(value);
                return false;
            }
            if (parsed->filters.size() + parsed->anyOf.size() >= RestQuery::kMaxTerms) {
                *error = tooManyTerms("filters");
                return false;
            }
            parsed->anyOf.append(group);
        } else {
            RestFilter filter;
            if (!parseCondition(key, value, &filter)) {
                *error = QStringLiteral("failed to parse filter %1=%2").arg(key, value);
                return false;
            }
            if (parsed->filters.size() + parsed->anyOf.size() >= RestQuery::kMaxTerms) {
                *error = tooManyTerms("filters");
                return false;
            }
            parsed->filters.append(filter);
        }
    }
    return true;
}

} // namespace fendral::localbackend
