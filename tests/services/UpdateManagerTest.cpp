/*
 * Checks how UpdateManager registers a daily update check with systemd and maintains desktop
 * entries, all inside a temporary folder. The fixture supplies an Environment whose paths point
 * into that folder and whose run function records commands instead of starting them. The tests
 * then compare the written files, the recorded calls and the values that a newly made
 * InstallRecord reads back. Registration and shortcut repair are repeated after a change of
 * folder, install record or language, to show when they write again and when they hold back.
 */
#include "services/UpdateManager.h"

#include "services/InstallRecord.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::services;

namespace {

// Creates missing parent folders and replaces any existing content. Returns true only if every
// byte was accepted, so callers can assert on it.
bool touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty text, so a check for expected content
// then simply fails.
QString readText(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

class UpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::coreApp();
        // The folder name holds a space, both kinds of quote, a dollar and a percent sign, so
        // every entry and unit written for it has to go through the quoting rules.
        environment_.appDir = root_.filePath(QStringLiteral("O'Brien's \"apps\" $HOME 100%/Fendral Labs"));
        environment_.userUnitDir = root_.filePath(QStringLiteral("units"));
        environment_.applicationsDir = root_.filePath(QStringLiteral("applications"));
        environment_.desktopDir = root_.filePath(QStringLiteral("Desktop"));
        environment_.language = QStringLiteral("tr");
        // Joins program and arguments into one line for comparison. The exit code is read at call
        // time, so a test can turn failure into success between two calls on the same manager.
        environment_.run = [this](const QString& program, const QStringList& arguments) {
            calls_.append(program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
            return exitCode_;
        };
        ASSERT_TRUE(touch(environment_.appDir + QStringLiteral("/QFendralApp")));
        ASSERT_TRUE(touch(environment_.appDir + QStringLiteral("/FendralUpdateCheck")));
    }

    QTemporaryDir root_;
    UpdateManager::Environment environment_;
    QStringList calls_;
    int exitCode_ = 0;
};

} // namespace

TEST_F(UpdateManagerTest, QuotesPathsForDesktopEntriesAndUnits)
{
    // Desktop entries escape twice, once for the quoted argument and once for the string value. A
    // double quote or a dollar gets two backslashes in front, a single backslash becomes four, and
    // a percent sign is doubled because % starts a field code.
    EXPECT_EQ(UpdateManager::desktopExecArgument(QStringLiteral("/a b/it's \"q\" $x `y` 5% c\\d")),
              QStringLiteral("\"/a b/it's \\\\\"q\\\\\" \\\\$x \\\\`y\\\\` 5%% c\\\\\\\\d\""));
    // Units need one level only: a backslash before a quote or another backslash, while $ and %
    // are escaped by doubling, as systemd would otherwise expand them.
    EXPECT_EQ(UpdateManager::systemdExecArgument(QStringLiteral("/a b/\"q\" $x 5% c\\d")),
              QStringLiteral("\"/a b/\\\"q\\\" $$x 5%% c\\\\d\""));
    // A line break in either path would begin a new key in the entry, so no entry is produced at
    // all.
    EXPECT_TRUE(
        UpdateManager::desktopEntry(QStringLiteral("x"), QStringLiteral("/a\nExec=evil"), {}, QStringLiteral("/"))
            .isEmpty());
    EXPECT_TRUE(
        UpdateManager::desktopEntry(QStringLiteral("x"), QStringLiteral("/a"), {}, QStringLiteral("/b\nExec=evil"))
            .isEmpty());
}

TEST_F(UpdateManagerTest, RegistersTheDailyCheckOnceAndAgainWhenTheFolderMoves)
{
    UpdateManager manager(environment_, nullptr);
    // Makes the commands report failure, and the record must then stay unset.
    exitCode_ = 1;
    manager.registerUpdateTask();
    EXPECT_FALSE(InstallRecord().updateTaskRegistered()) << "a failed registration is retried at the next start";
    exitCode_ = 0;
    manager.registerUpdateTask();
    EXPECT_TRUE(InstallRecord().updateTaskRegistered());
    EXPECT_EQ(calls_.last(), QStringLiteral("systemctl --user enable --now fendral-update-check.timer"));
    const QString service = readText(environment_.userUnitDir + QStringLiteral("/fendral-update-check.service"));
    // The expected text runs up to the line break, so nothing may follow --auto on the command
    // line.
    EXPECT_TRUE(service.contains(
        QStringLiteral("ExecStart=") +
        UpdateManager::systemdExecArgument(environment_.appDir + QStringLiteral("/FendralUpdateCheck")) +
        QStringLiteral(" --auto\n")));
    EXPECT_TRUE(readText(environment_.userUnitDir + QStringLiteral("/fendral-update-check.timer"))
                    .contains(QStringLiteral("OnCalendar=*-*-* 09:00:00")));
    // Counted after the failed and the successful attempt together, so the next call must add
    // nothing to it.
    const int callsAfterFirst = calls_.size();
    manager.registerUpdateTask();
    EXPECT_EQ(calls_.size(), callsAfterFirst) << "nothing to do when the command is unchanged";

    // The checker program is created in the new folder first, then a new manager is made for it.
    // The command now differs from the recorded one, which leads to a second registration.
    environment_.appDir = root_.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(touch(environment_.appDir + QStringLiteral("/FendralUpdateCheck")));
    UpdateManager(environment_, nullptr).registerUpdateTask();
    EXPECT_GT(calls_.size(), callsAfterFirst);
    EXPECT_TRUE(InstallRecord().updateTaskCommand().contains(QStringLiteral("moved")));
}

TEST_F(UpdateManagerTest, WritesDesktopEntriesForItsOwnFolderOnly)
{
    UpdateManager manager(environment_, nullptr);
    // The record names another folder as the installation, so this copy must leave the menu alone.
    InstallRecord().setInstallDir(root_.filePath(QStringLiteral("elsewhere")));
    manager.repairShortcuts();
    EXPECT_FALSE(QFileInfo::exists(environment_.applicationsDir + QStringLiteral("/fendral-labs.desktop")));

    // With the version recorded and the task registered from this folder, the same repair call now
    // does write its entries.
    manager.recordInstalledVersion();
    manager.registerUpdateTask();
    // Stands for a shortcut under the earlier file name. Repair removes it and puts "Fendral
    // Labs.desktop" in its place, with the same text as the menu entry.
    ASSERT_TRUE(touch(environment_.desktopDir + QStringLiteral("/Fendral.desktop")));
    manager.repairShortcuts();
    const QString entry = readText(environment_.applicationsDir + QStringLiteral("/fendral-labs.desktop"));
    EXPECT_TRUE(
        entry.contains(QStringLiteral("Exec=") +
                       UpdateManager::desktopExecArgument(environment_.appDir + QStringLiteral("/QFendralApp")) +
                       QStringLiteral("\n")));
    EXPECT_TRUE(readText(environment_.applicationsDir + QStringLiteral("/fendral-labs-update.desktop"))
                    .contains(QStringLiteral("Name=Fendral Labs Güncelleme\n")));
    EXPECT_FALSE(QFileInfo::exists(environment_.desktopDir + QStringLiteral("/Fendral.desktop")));
    EXPECT_EQ(readText(environment_.desktopDir + QStringLiteral("/Fendral Labs.desktop")), entry);

    // The user's own edit of the desktop entry stays; a language change renames the update entry.
    ASSERT_TRUE(touch(environment_.desktopDir + QStringLiteral("/Fendral Labs.desktop"), "edited"));
    // Only the language changes here. The update entry is expected to be rewritten with its
    // English name, while the file holding "edited" keeps its content.
    environment_.language = QStringLiteral("en");
    UpdateManager(environment_, nullptr).repairShortcuts();
    EXPECT_EQ(readText(environment_.desktopDir + QStringLiteral("/Fendral Labs.desktop")), QStringLiteral("edited"));
    EXPECT_TRUE(readText(environment_.applicationsDir + QStringLiteral("/fendral-labs-update.desktop"))
                    .contains(QStringLiteral("Name=Fendral Labs Update\n")));
}
