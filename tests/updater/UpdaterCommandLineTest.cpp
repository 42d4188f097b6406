// The update checker program run as a scheduled task or from a terminal where no display is
// open: its help and its background run work without one, and the help reads in the user's
// language under the program's own name.

#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace fendral;

namespace {

struct ProgramRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
    QString err;
};

class UpdaterCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override { test::coreApp(); }

    void chooseLanguage(const char* language)
    {
        const QString folder = home_.filePath(QStringLiteral("config/FendralLabs"));
        QDir().mkpath(folder);
        QFile settings(folder + QStringLiteral("/Fendral.conf"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray("[ui]\nlanguage=") + language + "\n");
    }

    // The program with no display at all: no X, no Wayland, no platform chosen.
    ProgramRun run(const QStringList& arguments, const QString& backendUrl = QStringLiteral("http://127.0.0.1:9"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.path());
        environment.insert(QStringLiteral("FENDRAL_BACKEND_URL"), backendUrl);
        environment.insert(QStringLiteral("FENDRAL_BACKEND_ANON_KEY"), QStringLiteral("anon"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(fendral::test::buildFile(QStringLiteral("tests/updater-bin/FendralUpdateCheck")), arguments);
        ProgramRun result;
        // The backend of a test may run in this process: keep its event loop turning.
        result.finished = test::waitUntil([&program] { return program.state() == QProcess::NotRunning; }, 60000);
        if (!result.finished)
            program.kill();
        program.waitForFinished(5000);
        result.status = program.exitStatus();
        result.code = program.exitCode();
        result.out = QString::fromUtf8(program.readAllStandardOutput());
        result.err = QString::fromUtf8(program.readAllStandardError());
        return result;
    }

    QTemporaryDir home_;
};

} // namespace

TEST_F(UpdaterCommandLineTest, HelpWithoutADisplayPrintsTheUsageInTheUsersLanguage)
{
    struct Case {
        const char* language;
        const char* phrase;
    };
    const Case cases[] = {
        {"tr", "Ana uygulama açılmasa bile bu programı çalıştırabilirsiniz."},
        {"en", "You can run this program even when the main application does not start."},
        {"it", "Puoi eseguire questo programma anche quando l'applicazione principale non si avvia."},
    };
    for (const Case& c : cases) {
        chooseLanguage(c.language);
        for (const char* option : {"--help", "-h"}) {
            const ProgramRun help = run({QString::fromLatin1(option), QStringLiteral("--auto")});
            ASSERT_TRUE(help.finished) << c.language << " " << option << ": the help waited for someone";
            EXPECT_EQ(help.status, QProcess::NormalExit) << help.err.toStdString();
            EXPECT_EQ(help.code, 0) << help.err.toStdString();
            EXPECT_TRUE(help.out.startsWith(QStringLiteral("FendralUpdateCheck [--force|--repair] [--auto]")))
                << help.out.toStdString();
            EXPECT_TRUE(help.out.contains(QString::fromUtf8(c.phrase))) << c.language << ": " << help.out.toStdString();
            EXPECT_TRUE(help.out.endsWith(QStringLiteral("  FendralUpdateCheck --force\n"))) << help.out.toStdString();
            EXPECT_FALSE(help.out.contains(QStringLiteral("FendralUpdater"))) << "the program's real name only";
        }
    }
}

TEST_F(UpdaterCommandLineTest, ABackgroundRunWithoutADisplayEndsNormally)
{
    // Nothing listens on the discard port: the query fails and the run ends without a word.
    const ProgramRun unreachable =
        run({QStringLiteral("--auto"), QStringLiteral("--current"), QStringLiteral("1.5.0")});
    ASSERT_TRUE(unreachable.finished);
    EXPECT_EQ(unreachable.status, QProcess::NormalExit) << unreachable.err.toStdString();
    EXPECT_EQ(unreachable.code, 0) << unreachable.err.toStdString();

    // A backend that publishes nothing newer.
    test::LocalBackendHarness backend;
    ASSERT_TRUE(backend.start());
    const ProgramRun upToDate =
        run({QStringLiteral("--auto"), QStringLiteral("--current"), QStringLiteral("1.5.0")}, backend.baseUrl());
    ASSERT_TRUE(upToDate.finished);
    EXPECT_EQ(upToDate.status, QProcess::NormalExit) << upToDate.err.toStdString();
    EXPECT_EQ(upToDate.code, 0) << upToDate.err.toStdString();
}
