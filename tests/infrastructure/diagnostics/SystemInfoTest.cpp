/*
 * Feeds fixed processor, memory and renderer texts to the parsing helpers, then collects from the
 * machine running the test, where the values are unknown and only bounds and presence can be
 * checked.
 */
#include "infrastructure/diagnostics/SystemInfo.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::diagnostics;

TEST(SystemInfo, ReadsTheProcessorMemoryAndRendererFromTheirSources)
{
    // The length 33 keeps the bytes behind the NUL: 3 blanks, 20 characters, 2 blanks, the NUL and
    // 7 more. The result must stop at the NUL and lose the outer blanks.
    EXPECT_EQ(trimmedCpuBrand(QByteArray("   Intel(R) Xeon(R) CPU  \0garbage", 33)),
              QStringLiteral("Intel(R) Xeon(R) CPU"));
    EXPECT_EQ(trimmedCpuBrand(QByteArray(48, ' ')), QString());
    EXPECT_EQ(cpuBrandFromCpuInfo("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\n"),
              QStringLiteral("AMD EPYC 7B13"));
    EXPECT_EQ(cpuBrandFromCpuInfo("processor\t: 0\n"), QString());
    // 24576000 kB / 1024 = 24000 MB; without a MemTotal line the answer is -1.
    EXPECT_EQ(totalMemoryMbFromMemInfo("MemTotal:       24576000 kB\nMemFree:  1 kB\n"), 24000);
    EXPECT_EQ(totalMemoryMbFromMemInfo("MemFree:  1 kB\n"), -1);
    EXPECT_TRUE(isSoftwareRenderer(QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)")));
    EXPECT_FALSE(isSoftwareRenderer(QStringLiteral("NVIDIA GeForce RTX 3060/PCIe/SSE2")));
}

TEST(SystemInfo, CollectsWhatThisComputerAnswers)
{
    test::coreApp();
    const core::logging::LogFields info = collectSystemInfo();
    EXPECT_GT(info.value(QStringLiteral("ram_mb")).toLongLong(), 0);
    EXPECT_FALSE(info.value(QStringLiteral("os_build")).isEmpty());
    EXPECT_FALSE(info.value(QStringLiteral("cpu")).isEmpty());
    EXPECT_FALSE(info.contains(QStringLiteral("gpu"))); // no OpenGL without a GUI application
    if (info.contains(QStringLiteral("machine_id"))) {
        EXPECT_EQ(info.value(QStringLiteral("machine_id")).size(), 16);
    }
}
