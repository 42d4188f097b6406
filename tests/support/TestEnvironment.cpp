#include "support/TestEnvironment.h"

#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;

namespace fendral::test {

namespace {
int g_argc = 1;
char g_arg0[] = "fendral-test";
char* g_argv[] = {g_arg0, nullptr};
std::unique_ptr<QTemporaryDir> g_home;
std::unique_ptr<QCoreApplication> g_app;
std::vector<std::string> g_commandLine;
QtMessageHandler g_previousMessageHandler = nullptr;

constexpr const char* kRestartsVariable = "FENDRAL_TEST_X_RESTARTS";
// A test that starts its program again in a child process names its own user files folder
// here, so the second start finds what the first one stored.
constexpr const char* kInheritedUserFilesVariable = "FENDRAL_TEST_USER_FILES";
// A machine loaded far beyond its cores can refuse connections for tens of seconds: the waits
// between the starts double, some half a minute in all.
constexpr int kMaximumRestarts = 5;

[[noreturn]] void abortWith(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    std::abort();
}

// Qt ends the process with a fatal message when no platform could be initialised; for the X
// platform that follows a connection the server did not let finish. Starting again gets a
// fresh connection (and, for a test with a private X server, a fresh server).
void restartOnXPlatformFailure(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg || !message.contains(QLatin1String("no Qt platform plugin could be initialized")) ||
        g_commandLine.empty()) {
        if (type == QtFatalMsg)
            abortWith(type, context, message);
        if (g_previousMessageHandler)
            g_previousMessageHandler(type, context, message);
        return;
    }
    const char* previous = std::getenv(kRestartsVariable);
    const int restarts = previous ? std::atoi(previous) : 0;
    if (restarts >= kMaximumRestarts)
        abortWith(type, context, message);
    std::fprintf(stderr, "The X platform could not connect; starting the test program again (%d of %d).\n",
                 restarts + 1, kMaximumRestarts);
    setenv(kRestartsVariable, std::to_string(restarts + 1).c_str(), 1);
    if (g_home)
        g_home->remove();
    QThread::sleep(1ul << restarts);
    std::vector<char*> arguments;
    for (std::string& argument : g_commandLine)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    execv("/proc/self/exe", arguments.data());
    abortWith(type, context, message);
}
} // namespace

void rememberCommandLine(int argc, char** argv)
{
    g_commandLine.assign(argv, argv + argc);
}

void isolateUserFiles()
{
    static bool isolated = false;
    if (isolated) {
        return;
    }
    isolated = true;
    QByteArray root = qgetenv(kInheritedUserFilesVariable);
    if (root.isEmpty()) {
        g_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fendral-test-XXXXXX");
        root = g_home->path().toUtf8();
    }
    setenv("XDG_CONFIG_HOME", (root + "/config").constData(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").constData(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").constData(), 1);
    // Mesa keeps its compiled shaders under the cache folder: a fresh one per test process
    // had llvmpipe compile every shader of every test again, about a second of each program
    // start. They hold nothing of the user's and depend only on the driver, so the tests of
    // a build share one folder (Mesa writes it safely from several processes).
    setenv("MESA_SHADER_CACHE_DIR", FENDRAL_BINARY_DIR "/tests/mesa-shader-cache", 0);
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

namespace detail {

QCoreApplication* keptApplication(const ApplicationMaker& make)
{
    if (!g_app)
        g_app = make(g_argc, g_argv);
    return g_app.get();
}

void restartWhenTheXPlatformFails(bool on)
{
    if (on) {
        g_previousMessageHandler = qInstallMessageHandler(restartOnXPlatformFailure);
    } else if (g_previousMessageHandler) {
        qInstallMessageHandler(g_previousMessageHandler);
        g_previousMessageHandler = nullptr;
    }
}

} // namespace detail

QCoreApplication* coreApp()
{
    return detail::keptApplication(
        [](int& argc, char** argv) { return std::make_unique<QCoreApplication>(argc, argv); });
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

QString sourceFile(const QString& relativePath)
{
    return QStringLiteral(FENDRAL_SOURCE_DIR) + "/" + relativePath;
}

QString buildFile(const QString& relativePath)
{
    return QStringLiteral(FENDRAL_BINARY_DIR) + "/" + relativePath;
}

QString artifactDir()
{
    const QString dir = QStringLiteral(FENDRAL_TEST_ARTIFACT_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace fendral::test
