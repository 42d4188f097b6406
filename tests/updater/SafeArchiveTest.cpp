/*
 * Checks that extractArchive unpacks ordinary packages faithfully and refuses dangerous ones. Each
 * extraction test writes an archive made by tarGz into its own temporary folder, extracts it and
 * compares the files on disk. The last test feeds listing lines to the parser directly, where
 * entryProblem gives the verdict on a parsed entry.
 */
#include "SafeArchive.h"

#include "TestPackages.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::updater;
using fendral::test::TarMember;

TEST(SafeArchive, UnpacksPlainFilesAndFoldersWithAwkwardNames)
{
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("p.tar.gz"));
    // Quotes, a command substitution and a line break are all legal in a file name, so the name
    // must survive both the listing and the unpacking unchanged.
    const QByteArray quirky = "Fendral 1.6/it's \"odd\" $(touch pwned)\nname.txt";
    ASSERT_TRUE(test::writeFile(archive, test::tarGz({{"Fendral 1.6/", '5', {}, {}, 0755},
                                                      {"Fendral 1.6/QFendralApp", '0', "#!/bin/sh\n", {}, 0755},
                                                      {quirky, '0', "text", {}, 0644}})));
    const QString into = work.filePath(QStringLiteral("out"));
    const ExtractOutcome outcome = extractArchive(archive, into, nullptr);
    ASSERT_TRUE(outcome.ok) << outcome.detail.toStdString();
    EXPECT_EQ(test::snapshot(into).value(QString::fromUtf8(quirky)), QByteArray("text"));
    // The 0755 mode has to survive unpacking, or the installed program could not be started.
    EXPECT_TRUE(QFileInfo(into + QStringLiteral("/Fendral 1.6/QFendralApp")).isExecutable());
    EXPECT_EQ(findPayloadDir(into), into + QStringLiteral("/Fendral 1.6"));
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("pwned"))));
}

TEST(SafeArchive, RefusesEveryEntryThatCouldWriteOutsideItsFolder)
{
    // Covers a leading "..", one hidden behind a real folder, an absolute path, a file written
    // through a symlink, a hard link and a FIFO. In app/../../escaped.txt the first ".." cancels
    // app and the second leaves the target folder.
    const QList<QList<TarMember>> hostile = {
        {{"../escaped.txt", '0', "x"}},     {{"app/../../escaped.txt", '0', "x"}},
        {{"/tmp/absolute.txt", '0', "x"}},  {{"link", '2', {}, "/etc"}, {"link/passwd", '0', "x"}},
        {{"hard", '1', {}, "/etc/passwd"}}, {{"fifo", '6'}},
    };
    for (const QList<TarMember>& members : hostile) {
        QTemporaryDir work;
        const QString archive = work.filePath(QStringLiteral("p.tar.gz"));
        ASSERT_TRUE(test::writeFile(archive, test::tarGz(members)));
        // One level deeper than the temporary folder, so that ../escaped.txt would land in deep
        // and still be seen by the snapshot below.
        const QString into = work.filePath(QStringLiteral("deep/out"));
        const ExtractOutcome outcome = extractArchive(archive, into, nullptr);
        EXPECT_FALSE(outcome.ok) << members.first().name.constData();
        EXPECT_FALSE(outcome.detail.isEmpty());
        // Not even a harmless part of a refused archive may remain. The snapshot lists files only,
        // so an empty output folder is allowed.
        EXPECT_TRUE(test::snapshot(work.path()).keys() == QStringList{QStringLiteral("p.tar.gz")})
            << members.first().name.constData();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absolute.txt")));
    }
}

TEST(SafeArchive, ACancelStopsTheUnpacking)
{
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("p.tar.gz"));
    ASSERT_TRUE(test::writeFile(archive, test::tarGz({{"a.txt", '0', "x"}})));
    // Set before the call, so the result does not depend on timing.
    const std::atomic<bool> cancelled{true};
    const ExtractOutcome outcome = extractArchive(archive, work.filePath(QStringLiteral("out")), &cancelled);
    EXPECT_FALSE(outcome.ok);
    // A cancel also has ok false; this flag is what separates it from a bad archive.
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("out/a.txt"))));
}

TEST(SafeArchive, ReadsTarsQuotedListing)
{
    ArchiveEntry entry;
    ASSERT_TRUE(
        parseListingLine(QStringLiteral("-rw-r--r-- 0/0 5 2026-12-17 20:00 \"a \\\"b\\\"\\nc\\303\\274\""), &entry));
    EXPECT_EQ(entry.type, '-');
    EXPECT_EQ(entry.size, 5);
    // The octal escapes \303\274 are the two UTF-8 bytes of one letter, so the escapes must be
    // turned into bytes before the name is decoded as UTF-8.
    EXPECT_EQ(entry.name, QStringLiteral("a \"b\"\nc\u00fc"));
    // A symlink line parses successfully; refusing it is left to entryProblem, so callers need
    // both steps.
    ASSERT_TRUE(parseListingLine(QStringLiteral("lrwxrwxrwx 0/0 0 2026-12-17 20:00 \"l\" -> \"/etc\""), &entry));
    EXPECT_FALSE(entryProblem(entry).isEmpty());
    EXPECT_FALSE(parseListingLine(QStringLiteral("tar: warning"), &entry));
}
