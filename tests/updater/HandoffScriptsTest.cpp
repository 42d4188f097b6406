/*
 * Checks the scripts that finish an update once the updater hands over, first as text and then by
 * running the shell version. The text tests compare the quoting, line endings and whole output
 * with golden files, using one set of awkward parameters. ShellHandoffTest builds a small
 * installation and a package in a temporary folder, runs the generated script with /bin/sh and
 * reads the word it leaves in the status file: ok, fail or defer. Paths and the version contain
 * shell syntax throughout, so a value that escapes its quotes shows up as a stray file.
 */
#include "HandoffScripts.h"

#include "TestPackages.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::updater;

namespace {

HandoffParameters windowsParameters()
{
    // The values are chosen to need conversion: forward slashes that must become backslashes, an
    // apostrophe in the user folder, an upper-case digest that must come out in lower case, and a
    // version that would end its own quotes and add a command. Changing any value used in a script
    // also changes the golden files.
    HandoffParameters p;
    p.payloadDir = QStringLiteral("C:/Users/O'Brien/AppData/Local/Temp/fendral-update-Ab12/extract/Fendral");
    p.setupPath = QStringLiteral("C:/Users/O'Brien/AppData/Local/Temp/fendral-update-Ab12/FendralLabs-Setup.exe");
    p.sha256 = QStringLiteral("9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
    p.installDir = QStringLiteral("C:/Program Files/Fendral Labs");
    p.statusFile = QStringLiteral("C:/Users/O'Brien/AppData/Local/FendralLabs/updates/fendral_update.status");
    p.logFile = QStringLiteral("C:/Users/O'Brien/AppData/Local/FendralLabs/updates/fendral_update.log");
    p.workDir = QStringLiteral("C:/Users/O'Brien/AppData/Local/Temp/fendral-update-Ab12");
    p.appLockFile = QStringLiteral("C:/Users/O'Brien/AppData/Local/FendralLabs/fendral.lock");
    p.desktopLink = QStringLiteral("C:/Users/O'Brien/Desktop/Fendral Labs.lnk");
    p.legacyDesktopLink = QStringLiteral("C:/Users/O'Brien/Desktop/Fendral.lnk");
    p.version = QStringLiteral("1.6.0'; Remove-Item -Recurse C:\\ ; '");
    p.updaterPid = 4242;
    p.autoMode = true;
    return p;
}

// Compares with the file under tests/data/updater; FENDRAL_WRITE_GOLDEN=1 rewrites it.
void expectGolden(const QByteArray& bytes, const QString& name)
{
    const QString path = test::dataFile(QStringLiteral("updater/") + name);
    // After rewriting, the comparison still runs against the new file, so a rewriting run passes
    // whatever the script contains. Read the difference in the golden files before keeping them.
    if (qEnvironmentVariableIsSet("FENDRAL_WRITE_GOLDEN")) {
        ASSERT_TRUE(test::writeFile(path, bytes));
    }
    QFile golden(path);
    // A fatal assertion in a helper leaves only the helper; the calling test carries on with its
    // next line.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(golden.readAll(), bytes) << name.toStdString();
}

} // namespace

TEST(HandoffScripts, QuotesEveryValueAsALiteral)
{
    // Inside single quotes the shell expands nothing, so only the quote itself needs work: it
    // closes the string, adds an escaped quote and opens the string again. Thus it's becomes
    // 'it'\''s'.
    EXPECT_EQ(shQuote(QStringLiteral("it's $(x) `y` \"z\"")), QStringLiteral("'it'\\''s $(x) `y` \"z\"'"));
    // PowerShell writes a quote inside a single-quoted string by doubling it, and $env:X stays
    // plain text there.
    EXPECT_EQ(psQuote(QStringLiteral("O'Brien $env:X")), QStringLiteral("'O''Brien $env:X'"));
}

TEST(HandoffScripts, PowershellScriptsAreUtf8WithByteOrderMarkAndCrLf)
{
    const HandoffParameters p = windowsParameters();
    const QByteArray update = windowsScriptBytes(powershellUpdateScript(p));
    const QByteArray setup = windowsScriptBytes(powershellSetupScript(p));
    for (const QByteArray& bytes : {update, setup}) {
        // Windows PowerShell reads a script without a byte order mark in the system's legacy code
        // page, which would garble non-ASCII paths.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF$ErrorActionPreference = 'Continue'\r\n"));
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "every line ends in CR LF";
        // Both quotes in the version are doubled and the closing quote follows, hence three at the
        // end. The Remove-Item part stays inside the string.
        EXPECT_TRUE(bytes.contains("$EXPECT_VER = '1.6.0''; Remove-Item -Recurse C:\\ ; '''\r\n"));
        EXPECT_TRUE(bytes.contains("$WORK = 'C:\\Users\\O''Brien\\AppData\\Local\\Temp\\fendral-update-Ab12'\r\n"));
        EXPECT_TRUE(bytes.contains("$UPDATER_PID = 4242\r\n"));
        EXPECT_FALSE(bytes.contains("Stop-Process")) << "no process is stopped by name";
    }
    EXPECT_TRUE(update.contains("$DST = 'C:\\Program Files\\Fendral Labs'\r\n"));
    EXPECT_TRUE(setup.contains("$SHA = '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08'\r\n"));
    expectGolden(update, QStringLiteral("fendral_apply_update.ps1"));
    expectGolden(setup, QStringLiteral("fendral_apply_setup.ps1"));
}

TEST(HandoffScripts, ShellScriptMatchesItsGoldenFile)
{
    // Only the paths and the version are replaced; the process id 4242 and the automatic mode
    // carry over from the Windows set and so shape this golden file too.
    HandoffParameters p = windowsParameters();
    p.payloadDir = QStringLiteral("/tmp/fendral-update-Ab12/extract/Fendral 1.6");
    p.installDir = QStringLiteral("/home/o'brien/Fendral Labs");
    p.statusFile = QStringLiteral("/home/o'brien/.local/share/FendralLabs/updates/fendral_update.status");
    p.logFile = QStringLiteral("/home/o'brien/.local/share/FendralLabs/updates/fendral_update.log");
    p.workDir = QStringLiteral("/tmp/fendral-update-Ab12");
    p.appLockFile = QStringLiteral("/home/o'brien/.local/share/FendralLabs/fendral.lock");
    p.version = QStringLiteral("1.6.0-rc1;$(reboot)`id`");
    expectGolden(shellUpdateScript(p).toUtf8(), QStringLiteral("fendral_apply_update.sh"));
}

// Each test starts from the same state: version 1.5.1 installed, and a package unpacked inside the
// work folder. Tests change parameters_ or the files first and then call run().
class ShellHandoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the processes below are used.
        test::coreApp();
        ASSERT_TRUE(root_.isValid());
        // Every path carries a quote, spaces and shell syntax that must stay text.
        const QString odd = QStringLiteral("it's \"odd\" $(touch PWNED) `touch PWNED2`");
        installDir_ = root_.filePath(odd + QStringLiteral("/Fendral Labs"));
        work_ = root_.filePath(odd + QStringLiteral("/work"));
        payload_ = work_ + QStringLiteral("/extract/Fendral 1.6");
        ASSERT_TRUE(test::writeFile(installDir_ + QStringLiteral("/QFendralApp"), "old app"));
        ASSERT_TRUE(test::writeFile(installDir_ + QStringLiteral("/version.txt"), "1.5.1\n"));
        ASSERT_TRUE(test::writeFile(payload_ + QStringLiteral("/QFendralApp"), "new app"));
        // Gives the package a nested folder, a name with a dollar sign and more than a few bytes
        // of content, so that copying is tested beyond the program file.
        ASSERT_TRUE(test::writeFile(payload_ + QStringLiteral("/lib/data $x.bin"), QByteArray(70000, 'd')));

        QProcess finished;
        finished.start(QStringLiteral("true"));
        finished.waitForFinished();
        // QProcess reports the id 0 when no program is running, and 999999 is used then. The
        // script should find no updater left to wait for.
        parameters_.updaterPid = finished.processId() > 0 ? finished.processId() : 999999;
        parameters_.payloadDir = payload_;
        parameters_.installDir = installDir_;
        parameters_.statusFile = root_.filePath(odd + QStringLiteral("/state/fendral_update.status"));
        parameters_.logFile = root_.filePath(odd + QStringLiteral("/state/fendral_update.log"));
        // The state folder has to exist before the script writes its status and log there, and
        // before a test takes the lock in it.
        QDir().mkpath(root_.filePath(odd + QStringLiteral("/state")));
        parameters_.workDir = work_;
        parameters_.appLockFile = root_.filePath(odd + QStringLiteral("/state/fendral.lock"));
        parameters_.version = QStringLiteral("1.6.0-rc1;touch PWNED3;$(touch PWNED4)");
        parameters_.autoMode = true;
        parameters_.maxWaitSeconds = 0;
    }

    // Returns the status word, or an empty string when the script wrote no status file, which then
    // fails the caller's comparison.
    QString run()
    {
        // The script lies outside the work folder because a successful run deletes that folder.
        const QString script = root_.filePath(QStringLiteral("script.sh"));
        EXPECT_TRUE(writeScriptFile(script, shellUpdateScript(parameters_).toUtf8(), true));
        QProcess shell;
        // An injected touch with a relative name would create its file here, where
        // expectNothingInjected() searches.
        shell.setWorkingDirectory(root_.path());
        shell.start(QStringLiteral("/bin/sh"), {script});
        EXPECT_TRUE(shell.waitForFinished(60000));
        QFile status(parameters_.statusFile);
        status.open(QIODevice::ReadOnly);
        return QString::fromUtf8(status.readAll()).trimmed();
    }

    void expectNothingInjected()
    {
        const QStringList files = test::snapshot(root_.path()).keys();
        // Only the last part of each path counts, since the test's own folder names contain the
        // text PWNED as well.
        for (const QString& file : files) {
            EXPECT_FALSE(QFileInfo(file).fileName().startsWith(QLatin1String("PWNED"))) << file.toStdString();
        }
        // Covers the test program's own working directory too, which lies outside the snapshot.
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("PWNED3"))));
    }

    QTemporaryDir root_;
    QString installDir_, work_, payload_;
    HandoffParameters parameters_;
};

TEST_F(ShellHandoffTest, InstallsThePackageAndRecordsTheVersionAsText)
{
    // Taken before the run, which removes the package along with the work folder.
    const QMap<QString, QByteArray> payload = test::snapshot(payload_);
    EXPECT_EQ(run(), QStringLiteral("ok"));
    QMap<QString, QByteArray> installed = test::snapshot(installDir_);
    // take() also removes version.txt, which the script adds, so the remaining files must match
    // the package exactly. A file left over from the old version would fail the next comparison.
    EXPECT_EQ(installed.take(QStringLiteral("version.txt")), parameters_.version.toUtf8() + "\n");
    EXPECT_EQ(installed, payload);
    EXPECT_FALSE(QFileInfo::exists(installDir_ + QStringLiteral(".old")));
    EXPECT_FALSE(QFileInfo::exists(work_)) << "the run's private folder is removed";
    expectNothingInjected();
}

TEST_F(ShellHandoffTest, LeavesTheInstallationAloneWhenThePackageHasNoApplication)
{
    // The other package file stays, so the refusal comes from the missing program and not from an
    // empty folder.
    QFile::remove(payload_ + QStringLiteral("/QFendralApp"));
    const QMap<QString, QByteArray> before = test::snapshot(installDir_);
    EXPECT_EQ(run(), QStringLiteral("fail"));
    EXPECT_EQ(test::snapshot(installDir_), before);
    EXPECT_FALSE(QFileInfo::exists(installDir_ + QStringLiteral(".new")));
    expectNothingInjected();
}

TEST_F(ShellHandoffTest, DefersWhileTheApplicationHoldsItsLock)
{
    QLockFile appLock(parameters_.appLockFile);
    // The lock is held by this process while the script runs in another, just as with a running
    // application.
    ASSERT_TRUE(appLock.tryLock(0));
    const QMap<QString, QByteArray> before = test::snapshot(installDir_);
    EXPECT_EQ(run(), QStringLiteral("defer"));
    EXPECT_EQ(test::snapshot(installDir_), before);
    appLock.unlock();
    // A lock file left behind by a crashed run holds no lock: the update goes ahead.
    ASSERT_TRUE(test::writeFile(parameters_.appLockFile, "12345\n"));
    // The program file and the work folder are put back so that the second run does not depend on
    // what the deferred one left of them.
    ASSERT_TRUE(test::writeFile(payload_ + QStringLiteral("/QFendralApp"), "new app"));
    QDir().mkpath(work_);
    EXPECT_EQ(run(), QStringLiteral("ok"));
}

TEST_F(ShellHandoffTest, RefusesARelativeOrRootInstallFolder)
{
    for (const QString& dir : {QStringLiteral("/"), QStringLiteral("relative/dir")}) {
        parameters_.installDir = dir;
        EXPECT_EQ(run(), QStringLiteral("fail")) << dir.toStdString();
    }
    // With "/" as the target, a script that moved the folder aside or cleared it would have
    // damaged the system itself.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/bin/sh")));
}
