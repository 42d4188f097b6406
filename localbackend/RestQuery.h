#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

namespace localbackend {

// The part of the PostgREST query grammar the clients use:
//   select=col,col,related(col,col)   ("*" or no select: every column)
//   <column>=<op>.<operand>           op: eq, neq, gt, gte, lt, lte, is (true, false, null)
//   order=col.asc,col.desc            limit=N  offset=N
struct RestSelectItem {
    QString column; // a plain column, or
    QString embed; // the name of an embedded related table
    QStringList embedColumns; // its columns ("*" allowed)
};

struct RestFilter {
    QString column;
    QString op;
    QString operand;
};

struct RestOrder {
    QString column;
    bool ascending = true;
};

struct RestQuery {
    QList<RestSelectItem> select; // empty: every column
    QList<RestFilter> filters;
    QList<RestOrder> order;
    int limit = -1;
    int offset = 0;
};

// False with a reason for anything outside that grammar.
bool parseRestQuery(const QUrlQuery& query, RestQuery* parsed, QString* error);

} // namespace localbackend
