#include "support/TestEnvironment.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>

#include <cstdio>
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

// libxcb is opened at run time: the test programs do not link it.
bool waitForDisplay(int timeoutMs)
{
    void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return true; // Qt's X platform will say what is missing
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(library, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(library, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(library, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return true;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // xcb_connect never returns null: a failed connection is an error object to free.
        void* connection = connect(nullptr, nullptr);
        const bool connected = hasError(connection) == 0;
        disconnect(connection);
        if (connected)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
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
            const int waitMs = 20000;
            if (!waitForDisplay(waitMs))
                std::fprintf(stderr, "The X display %s accepted no connection within %d s.\n", std::getenv("DISPLAY"),
                             waitMs / 1000);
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
