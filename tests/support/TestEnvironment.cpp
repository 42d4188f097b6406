#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <memory>

using namespace fendral;

namespace fendral::test {

namespace {
int g_argc = 1;
char g_arg0[] = "fendral-test";
char* g_argv[] = {g_arg0, nullptr};
std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<QCoreApplication> g_app;
} // namespace

void isolateUserFiles()
{
    if (g_home) {
        return;
    }
    g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fendral-test-XXXXXX");
    const QByteArray root = g_home->path().toUtf8();
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    setenv("TMPDIR", root.constData(), 1);
    // Qt's test mode puts settings under $HOME/.qttest, so HOME moves too: test
    // processes run side by side and must not share one settings file.
    setenv("HOME", root.constData(), 1);
    QStandardPaths::setTestModeEnabled(true);
}

QCoreApplication* coreApp()
{
    if (!g_app) {
        g_app = std::make_unique<QCoreApplication>(g_argc, g_argv);
    }
    return g_app.get();
}

QCoreApplication* guiApp(bool needsOpenGL)
{
    if (!g_app) {
        const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
        if (!needsOpenGL || !haveDisplay) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
        g_app = std::make_unique<QApplication>(g_argc, g_argv);
    }
    return g_app.get();
}

void shutdownApp()
{
    g_app.reset();
}

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

QString dataFile(const QString& relativePath)
{
    return QStringLiteral(FENDRAL_TEST_DATA_DIR) + "/" + relativePath;
}

QString artifactDir()
{
    const QString dir = QStringLiteral(FENDRAL_TEST_ARTIFACT_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace fendral::test
