/*
 * Reads a membership reply in one pass and stops at the first row with a tenant id. The shape
 * starts as NotAnArray and moves on as each test passes, so every early return already carries the
 * right value. Malformed parts are skipped or read as empty text.
 */
#include "services/ClinicMembership.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace fendral::services {

namespace {

// The embedded clinic is an object, or an array whose first element is one.
QString clinicNameOf(const QJsonValue& tenants)
{
    QJsonObject clinic;
    if (tenants.isObject()) {
        clinic = tenants.toObject();
    } else if (tenants.isArray() && !tenants.toArray().isEmpty() && tenants.toArray().first().isObject()) {
        clinic = tenants.toArray().first().toObject();
    }
    return clinic.value(QStringLiteral("ad")).toString();
}

// tenant_id as text: strings as they are, numbers in decimal.
QString tenantIdOf(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        // The number 42 becomes "42". Null, a boolean or a missing field falls through to empty
        // text, which makes the caller pass over the row.
        return value.toVariant().toString();
    }
    return QString();
}

} // namespace

MembershipReadout readMembershipReply(const QByteArray& body)
{
    MembershipReadout readout;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isArray()) {
        return readout;
    }
    const QJsonArray rows = document.array();
    if (rows.isEmpty()) {
        readout.shape = MembershipReplyShape::Empty;
        return readout;
    }
    // Provisional: it stands if the loop ends without finding a tenant id.
    readout.shape = MembershipReplyShape::NoUsableRow;
    for (const QJsonValue& value : rows) {
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject row = value.toObject();
        const QString tenantId = tenantIdOf(row.value(QStringLiteral("tenant_id")));
        if (tenantId.isEmpty()) {
            continue;
        }
        readout.shape = MembershipReplyShape::Found;
        readout.membership.tenantId = tenantId;
        readout.membership.clinicName = clinicNameOf(row.value(QStringLiteral("ops_tenants")));
        // A missing or non-array value gives an empty array, so the user simply has no roles;
        // entries that are not text read as empty and are dropped.
        for (const QJsonValue& role : row.value(QStringLiteral("roller")).toArray()) {
            const QString text = role.toString();
            if (!text.isEmpty()) {
                readout.membership.roles.append(text);
            }
        }
        return readout;
    }
    return readout;
}

} // namespace fendral::services
