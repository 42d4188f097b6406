/*
 * Checks which scan keys count as cloud scans and that number formatting ignores the default
 * locale.
 */
#include "core/constants/NumberLocales.h"
#include "core/constants/WorkflowConstants.h"

#include <gtest/gtest.h>

#include <thread>

using namespace fendral;
using namespace fendral::core;

namespace {

TEST(ScanKeys, OnlyNonEmptyNonLocalNonPendingKeysAreCloudScans)
{
    using core::constants::isCloudScanKey;
    EXPECT_TRUE(isCloudScanKey(QStringLiteral("5b7c0f0e-1a2b")));
    EXPECT_FALSE(isCloudScanKey(QString()));
    EXPECT_FALSE(isCloudScanKey(QStringLiteral("local:/scans/head.ply")));
    EXPECT_FALSE(isCloudScanKey(QStringLiteral("mainflow:pending")));
    // The pending key is matched whole, not as a prefix.
    EXPECT_TRUE(isCloudScanKey(QStringLiteral("mainflow:pending2")));
}

TEST(NumberLocales, AlwaysUseADotWhateverTheDefaultLocale)
{
    // Turkish writes a decimal comma, so a locale that followed the default would give "1,5".
    QLocale::setDefault(QLocale(QLocale::Turkish));
    EXPECT_EQ(core::constants::measurementNumberLocale().toString(1.5, 'f', 1), QStringLiteral("1.5"));
    QString fromOtherThread;
    std::thread([&] { fromOtherThread = core::constants::plainNumberLocale().toString(2.25, 'f', 2); }).join();
    EXPECT_EQ(fromOtherThread, QStringLiteral("2.25"));
    // The default is process-wide, so it is reset for later tests.
    QLocale::setDefault(QLocale::c());
}

} // namespace
