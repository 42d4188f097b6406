/*
 * Runs the program against a backend process started for the test and checks the log files that
 * the session leaves in that backend's data directory. The public key is read from there and
 * handed to the program through the environment before it starts. The driver passed to runProgram
 * records what it sees in an Outcome, and the expectations run once the program has ended. Each
 * stored file is then decrypted by a Python script outside the program, and the joined text is
 * searched for the events of the session.
 */
#include "EndToEndSession.h"
#include "LocalBackendProcess.h"
#include "app/ApplicationManager.h"
#include "app/shell/AppShellWindow.h"
#include "infrastructure/InfrastructureManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

namespace logs_e2e {

using namespace fendral;
using namespace fendral::app;

namespace {

// A file that cannot be opened gives an empty string, which the caller's length check of 64 turns
// into a failure. Trimming matters to that check as well, since a trailing line break would count
// as a character.
std::string readTrimmed(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
}

// Searches all levels below the client-logs directory. The iterator promises no order, so the list
// is sorted to make runs comparable.
QStringList storedSealedLogs(const QString& dataDir)
{
    QStringList files;
    QDirIterator it(dataDir + QStringLiteral("/storage/client-logs"), {QStringLiteral("*.enc")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

struct Outcome {
    std::vector<std::string> failures;
    QString sessionLock;
    bool lockDuringSession = false;
    QImage welcome;
};

} // namespace

// Sign in, open a product and close the window: the closing drain seals the session's event
// log and uploads it into the local backend, where the administrators' key (and only it)
// opens it with an independent decoder, starting with the session start line.
TEST(LogsEndToEnd, TheClosingSessionsSealedLogReachesTheBackendAndOpensWithTheAdministratorsKey)
{
    FENDRAL_SKIP_WITHOUT_END_TO_END();
    const std::string email = "logs@clinic.test";
    const std::string password = "a-long-test-password-27";
    fendral::test::LocalBackendProcess backend;
    std::string why;
    ASSERT_TRUE(fendral::test::startBackendForProgram(backend, email, password, "Log Klinik", &why)) << why;
    const QString dataDir = QString::fromStdString(backend.dataDir());
    const std::string publicKey = readTrimmed(dataDir + QStringLiteral("/log-public-key"));
    ASSERT_EQ(publicKey.size(), 64u);
    qputenv("FENDRAL_LOG_RECIPIENT_KEY", QByteArray::fromStdString(publicKey));

    Outcome out;
    fendral::test::runProgram([&](ApplicationManager& app) {
        const auto fail = [&out](const std::string& failure) { out.failures.push_back(failure); };
        AppShellWindow* shell = app.shellWindow();
        // Copied out because the path is needed again after runProgram has returned, when the
        // program can no longer be asked for it.
        out.sessionLock = app.infrastructure()->sessionLockPath();
        out.lockDuringSession = QFile::exists(out.sessionLock);
        std::string failure;
        if (!fendral::test::signInToWelcome(shell, email, password, &failure))
            return fail(failure);
        out.welcome = fendral::test::grabScreen(shell, QStringLiteral("logs_e2e_welcome"));
        if (!fendral::test::openProduct(app, QStringLiteral("AFO"), &failure))
            return fail(failure);
        // The result of the wait is not checked here: a log that did not arrive shows up below as
        // an empty list of stored files.
        shell->close();
        // The window closes once the drain has uploaded the sealed file (at most 15 s).
        fendral::test::waitUntil([shell] { return !shell->isVisible(); }, 20000);
    });
    for (const std::string& failure : out.failures)
        ADD_FAILURE() << failure;
    EXPECT_TRUE(out.lockDuringSession);
    EXPECT_FALSE(QFile::exists(out.sessionLock)); // a clean end removes it
    EXPECT_FALSE(out.welcome.isNull());

    const QStringList stored = storedSealedLogs(dataDir);
    // Has to stop the test: with an empty list the loop would check nothing and stored.first()
    // would have no element.
    ASSERT_FALSE(stored.isEmpty()) << "nothing was uploaded";
    QString plaintext;
    for (const QString& file : stored) {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {fendral::test::sourceFile(QStringLiteral("scripts/sealed-log.py")), QStringLiteral("decrypt"),
                      dataDir + QStringLiteral("/log-key"), file});
        // Also false when python3 cannot be started, so the exit code is read only after a
        // completed run.
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        const QString text = QString::fromUtf8(python.readAllStandardOutput());
        // Checked for each file on its own: section(..., 0, 0) is the text up to the first line
        // break, so the start event must be in the first line.
        EXPECT_TRUE(text.startsWith(QStringLiteral("{\"ts\":\"")) &&
                    text.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("\"event\":\"session_start\"")))
            << text.toStdString();
        plaintext += text;
    }
    EXPECT_TRUE(plaintext.contains(QStringLiteral("\"event\":\"user_login_success\"")));
    EXPECT_TRUE(plaintext.contains(QStringLiteral("\"event\":\"workspace_selected\",\"workspace\":\"AFO\"")));
    // The password was typed at sign-in, so this shows that the input did not end up in the log.
    EXPECT_FALSE(plaintext.contains(QString::fromStdString(password)));

    // The stored bytes are not readable without the key.
    QFile first(stored.first());
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_FALSE(first.readAll().contains("session_start"));
}

} // namespace logs_e2e
