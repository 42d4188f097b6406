/*
 * Checks the update helpers as plain functions on strings and a JSON row: reading and comparing
 * versions, accepting package addresses, and choosing a package. The rules build on each other: a
 * comparison is false when either version fails to parse, and a setup program with a refused
 * address gives way to the archive. Picking and judging are separate steps, so pickPackage runs
 * first and its result goes to isUsablePackage. The tests share only a constant digest and can run
 * in any order.
 */
#include "services/UpdateRelease.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::services::updates;

namespace {

// Must stay 64 lower-case hexadecimal characters: the package test feeds in the upper-case form
// and expects exactly this text back.
const QString kDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

} // namespace

TEST(UpdateRelease, ParsesVersionsAsTheReleaseListWritesThem)
{
    struct Case {
        const char* text;
        bool valid;
        int major, minor, patch;
    };
    // One to three dotted numbers parse and missing ones count as 0, so V2 reads as 2.0.0. Nine
    // digits always fit a 32-bit int; ten can exceed 2147483647, and the ten-digit row is refused.
    const Case cases[] = {
        {"1.5.1", true, 1, 5, 1},
        {"v1.5.2-beta", true, 1, 5, 2},
        {"V2", true, 2, 0, 0},
        {" 1.5 ", true, 1, 5, 0},
        {"1.5.2-beta+7", true, 1, 5, 2},
        {"1.5.1+build7", true, 1, 5, 1},
        {"999999999.0.0", true, 999999999, 0, 0},
        {"", false, 0, 0, 0},
        {"v", false, 0, 0, 0},
        {"1.5.1.0", false, 0, 0, 0},
        {"1.a", false, 0, 0, 0},
        {"1..5", false, 0, 0, 0},
        {".1", false, 0, 0, 0},
        {"1.", false, 0, 0, 0},
        {"1234567890", false, 0, 0, 0},
        {"-beta", false, 0, 0, 0},
        {"1.5;rm -rf ~", false, 0, 0, 0},
        {"１.5", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Decoding as UTF-8 keeps the full-width digit of the last row a single character, which a
        // Unicode-aware digit test would take for a 1.
        const VersionNumber v = parseVersion(QString::fromUtf8(c.text));
        EXPECT_EQ(v.valid, c.valid) << c.text;
        // The zeros in refused rows are fillers; nothing is checked about the numbers a failed
        // parse leaves behind.
        if (c.valid) {
            EXPECT_EQ(v.major, c.major) << c.text;
            EXPECT_EQ(v.minor, c.minor) << c.text;
            EXPECT_EQ(v.patch, c.patch) << c.text;
        }
    }
}

TEST(UpdateRelease, NewerOnlyWhenBothParseAndTheFirstDifferenceIsHigher)
{
    EXPECT_TRUE(isNewerVersion(QStringLiteral("v1.5.2-beta"), QStringLiteral("1.5.1")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.5.1+build7"), QStringLiteral("1.5.1")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.5"), QStringLiteral("1.5.0")));
    EXPECT_TRUE(isNewerVersion(QStringLiteral("2.0"), QStringLiteral("1.9.9")));
    // Parts compare as numbers: 10 beats 9, though as text 1.10.0 sorts before 1.9.0.
    EXPECT_TRUE(isNewerVersion(QStringLiteral("1.10.0"), QStringLiteral("1.9.0")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.4.0"), QStringLiteral("1.5.1")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.5.1.0"), QStringLiteral("1.5.1")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("1.a"), QStringLiteral("1.5.1")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("9.0.0"), QStringLiteral("garbage")));
}

TEST(UpdateRelease, AcceptsHttpsAnywhereAndPlainHttpOnlyOnThisComputer)
{
    EXPECT_TRUE(isAcceptedPackageUrl(QStringLiteral("https://downloads.example.com/p.tar.gz")));
    EXPECT_TRUE(isAcceptedPackageUrl(QStringLiteral("http://127.0.0.1:54380/p.tar.gz")));
    EXPECT_TRUE(isAcceptedPackageUrl(QStringLiteral("http://localhost/p.tar.gz")));
    EXPECT_TRUE(isAcceptedPackageUrl(QStringLiteral("http://[::1]:8080/p.tar.gz")));
    const char* refused[] = {
        "HTTPS://downloads.example.com/p.tar.gz",
        "http://downloads.example.com/p.tar.gz",
        "http://127.0.0.1.evil.example/p.tar.gz",
        "http://localhost.evil.example/p",
        "http://user@127.0.0.1/p",
        "ftp://127.0.0.1/p",
        "file:///etc/passwd",
        "",
        "https//missing-colon",
        "http://10.0.0.1/p",
    };
    for (const char* url : refused) {
        EXPECT_FALSE(isAcceptedPackageUrl(QString::fromLatin1(url))) << url;
    }
}

TEST(UpdateRelease, PicksTheSetupProgramOnlyWhenItIsCompleteAndTheArchiveOtherwise)
{
    QJsonObject row{{"version_number", "1.6.0"},
                    {"download_url_windows_setup", "https://x/setup.exe"},
                    {"sha256_windows_setup", kDigest.toUpper()},
                    {"size_windows_setup", 10},
                    {"signature_windows_setup", "c2ln"},
                    {"download_url_windows", " https://x/app.zip "},
                    {"sha256_windows", kDigest},
                    {"size_windows", 20},
                    {"signature_windows", "c2ln"},
                    {"download_url_linux", "https://x/app.tar.gz"},
                    {"sha256_linux", kDigest},
                    {"size_linux", 30},
                    {"signature_linux", "c2ln"}};
    PackageChoice windows = pickPackage(row, windowsPlatform());
    EXPECT_TRUE(windows.isInstaller);
    EXPECT_EQ(windows.sha256, kDigest) << "an upper-case digest is lower-cased";
    EXPECT_TRUE(isUsablePackage(windows));

    // Plain http to host x is refused, so the choice moves to the archive with its own address and
    // size: 20, not the setup program's 10.
    row.insert("download_url_windows_setup", "http://x/setup.exe");
    windows = pickPackage(row, windowsPlatform());
    EXPECT_FALSE(windows.isInstaller);
    EXPECT_EQ(windows.url, QStringLiteral("https://x/app.zip"));
    EXPECT_EQ(windows.size, 20);

    const PackageChoice linux = pickPackage(row, linuxPlatform());
    EXPECT_FALSE(linux.isInstaller);
    EXPECT_EQ(linux.url, QStringLiteral("https://x/app.tar.gz"));
    EXPECT_TRUE(isUsablePackage(linux));

    // What makes a package unusable: a 63-character digest, no size, no signature, a bad address.
    PackageChoice broken = linux;
    broken.sha256.chop(1);
    EXPECT_FALSE(isUsablePackage(broken));
    broken = linux;
    // The length stays 64 here, so it is the character g that must get the digest refused.
    broken.sha256[3] = QLatin1Char('g');
    EXPECT_FALSE(isUsablePackage(broken));
    broken = linux;
    broken.size = 0;
    EXPECT_FALSE(isUsablePackage(broken));
    broken = linux;
    broken.signature.clear();
    EXPECT_FALSE(isUsablePackage(broken));
    broken = linux;
    broken.url = QStringLiteral("http://x/app.tar.gz");
    EXPECT_FALSE(isUsablePackage(broken));
}
