#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fendral::services {

// The clinic a user acts for, read from the reply of the membership query on
// "ops_uyelikler" (rows with "tenant_id", "roller" and the embedded "ops_tenants").
struct ClinicMembership {
    QString tenantId;
    QString clinicName;
    QStringList roles;
};

enum class MembershipReplyShape {
    NotAnArray, // the body is not a JSON array
    Empty, // an empty array: the user belongs to no clinic
    NoUsableRow, // rows, but none with a tenant id
    Found, // the first row with a tenant id, in reply order
};

struct MembershipReadout {
    MembershipReplyShape shape = MembershipReplyShape::NotAnArray;
    ClinicMembership membership; // filled only when Found
};

MembershipReadout readMembershipReply(const QByteArray& body);

} // namespace fendral::services
