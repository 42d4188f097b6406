#include "localbackend/LogUploadBudget.h"

#include <gtest/gtest.h>

using namespace fendral::localbackend;

namespace {

// One subscriber holds a whole IPv6 /64 and may pick any address in it: the budget counts
// the network, and an IPv4 client the same whether it arrives mapped into IPv6 or not.
TEST(LogUploadBudget, AnIpv6ClientIsCountedByItsNetworkAndAMappedIpv4OneAsItself)
{
    ClientLogLimits limits;
    limits.uploadsPerAddress = 1;
    std::int64_t now = 1000;
    LogUploadBudget budget(
        limits, [&now]() { return now; }, []() { return std::int64_t(0); });
    struct Case {
        const char* what;
        const char* address;
        int status;
    };
    const Case cases[] = {
        {"first of a /64", "2001:db8:1:2::1", 0},
        {"another address of that /64", "2001:db8:1:2:ffff::9", 429},
        {"the next /64", "2001:db8:1:3::1", 0},
        {"an IPv4 client", "192.0.2.7", 0},
        {"the same client mapped into IPv6", "::ffff:192.0.2.7", 429},
        {"its neighbour", "192.0.2.8", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(budget.admit(QHostAddress(QString::fromLatin1(c.address)), 100).status, c.status) << c.what;
    }
    EXPECT_EQ(budget.reservedBytes(), 400);
    budget.release(100, 80);
    EXPECT_EQ(budget.reservedBytes(), 300);
    EXPECT_EQ(budget.storedBytes(), 80);
}

// An upload of no declared size grows its reservation piece by piece: a piece counts against
// the address's bytes and the quota, never against its count of files, and a refused piece
// reserves nothing.
TEST(LogUploadBudget, AGrowingUploadCountsItsPiecesButNotAsNewFiles)
{
    ClientLogLimits limits;
    limits.uploadsPerAddress = 1;
    limits.bytesPerAddress = 1000;
    limits.quotaBytes = 1500;
    std::int64_t now = 1000;
    LogUploadBudget budget(
        limits, [&now]() { return now; }, []() { return std::int64_t(0); });
    const QHostAddress first(QStringLiteral("192.0.2.7"));
    const QHostAddress second(QStringLiteral("192.0.2.8"));
    ASSERT_EQ(budget.admit(first, 0).status, 0);
    EXPECT_EQ(budget.grow(first, 600).status, 0) << "the address's one file grows";
    EXPECT_EQ(budget.grow(first, 400).status, 0);
    const LogUploadBudget::Verdict pastAddress = budget.grow(first, 1);
    EXPECT_EQ(pastAddress.status, 429);
    EXPECT_GT(pastAddress.retryAfterSeconds, 0);
    EXPECT_EQ(budget.reservedBytes(), 1000);
    ASSERT_EQ(budget.admit(second, 0).status, 0);
    EXPECT_EQ(budget.grow(second, 500).status, 0);
    EXPECT_EQ(budget.grow(second, 1).status, 507) << "1501 of 1500 bytes";
    EXPECT_EQ(budget.reservedBytes(), 1500);
    budget.release(1000, 0);
    EXPECT_EQ(budget.grow(second, 400).status, 0) << "the first upload's reservation came back";
}

} // namespace
