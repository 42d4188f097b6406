#include "services/ClinicMembership.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::services;

namespace {

TEST(ClinicMembershipReply, ReadsTheFirstRowWithATenantInReplyOrder)
{
    const MembershipReadout readout = readMembershipReply(R"([
        "not an object",
        {"tenant_id": "", "roller": ["admin"], "ops_tenants": {"ad": "Skipped"}},
        {"tenant_id": "t-1", "roller": ["uzman", "", 7, "yonetici"], "ops_tenants": [{"ad": "Kuzey Klinik"}]},
        {"tenant_id": "t-2", "roller": [], "ops_tenants": {"ad": "Later"}}
    ])");
    ASSERT_EQ(readout.shape, MembershipReplyShape::Found);
    EXPECT_EQ(readout.membership.tenantId, QStringLiteral("t-1"));
    EXPECT_EQ(readout.membership.clinicName, QStringLiteral("Kuzey Klinik"));
    EXPECT_EQ(readout.membership.roles, (QStringList{QStringLiteral("uzman"), QStringLiteral("yonetici")}));
}

TEST(ClinicMembershipReply, ClinicNameComesOnlyFromAnObjectOrAnArrayStartingWithOne)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"tenant_id":"t","ops_tenants":{"ad":"A"}}])", "A"},
        {R"([{"tenant_id":"t","ops_tenants":[{"ad":"B"},{"ad":"C"}]}])", "B"},
        {R"([{"tenant_id":"t","ops_tenants":["x",{"ad":"C"}]}])", ""},
        {R"([{"tenant_id":"t","ops_tenants":null}])", ""},
        {R"([{"tenant_id":"t"}])", ""},
    };
    for (const auto& [body, name] : cases) {
        const MembershipReadout readout = readMembershipReply(body);
        ASSERT_EQ(readout.shape, MembershipReplyShape::Found) << body;
        EXPECT_EQ(readout.membership.clinicName, QString::fromUtf8(name)) << body;
    }
}

TEST(ClinicMembershipReply, TellsAnEmptyListFromRowsWithoutTenantAndFromNonLists)
{
    EXPECT_EQ(readMembershipReply("[]").shape, MembershipReplyShape::Empty);
    EXPECT_EQ(readMembershipReply(R"([{"roller":["admin"]},{"tenant_id":""}])").shape,
              MembershipReplyShape::NoUsableRow);
    EXPECT_EQ(readMembershipReply(R"({"message":"boom"})").shape, MembershipReplyShape::NotAnArray);
    EXPECT_EQ(readMembershipReply("").shape, MembershipReplyShape::NotAnArray);
}

} // namespace
