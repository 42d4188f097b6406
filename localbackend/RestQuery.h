#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace fendral::localbackend {

// The part of the PostgREST query grammar the clients use:
//   select=col,col,related(col,col)   ("*" or no select: every column)
//   <column>=<op>.<operand>           op: eq, neq, gt, gte, lt, lte, is (true, false, null),
//                                     like (LIKE, case-sensitive on both stores), ilike
//                                     (case-insensitive LIKE); in both a backslash escapes % and _,
//                                     in.(v,v,...)
//   or=(col.op.value,col.op.value)    any of the conditions (no nesting)
//   order=col.asc,col.desc            limit=N  offset=N
// Inside "in" lists and "or" groups a value may be double-quoted; there a backslash takes
// the next character literally, so commas, dots and parentheses in a quoted value are text.
struct RestSelectItem {
    QString column; // a plain column, or
    QString embed; // the name of an embedded related table
    QStringList embedColumns; // its columns ("*" allowed)
};

struct RestFilter {
    QString column;
    QString op;
    QString operand; // for "in": empty, the values are in `values`
    QStringList values;
};

struct RestOrder {
    QString column;
    bool ascending = true;
};

struct RestQuery {
    // Most select items, filters and order terms one query may name: far more than any
    // client needs, and well inside what one SQL statement may hold.
    static constexpr int kMaxTerms = 100;

    bool selectAll = true; // no select, or "*" among its items: every column of the table
    QList<RestSelectItem> select; // named columns and embeds besides
    QList<RestFilter> filters; // all of them
    QList<QList<RestFilter>> anyOf; // each group: at least one of them
    QList<RestOrder> order;
    int limit = -1;
    int offset = 0;
};

// False with a reason for anything outside that grammar, or naming more than kMaxTerms
// select items, filters or order terms.
bool parseRestQuery(const QUrlQuery& query, RestQuery* parsed, QString* error);

} // namespace fendral::localbackend
