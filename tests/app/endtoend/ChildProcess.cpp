/*
 * Starts, awaits and ends a program under test, and closes its window through the X server as a
 * user would. startProgram() gives the pid that the other calls take. A closeXWindowOf() that
 * returns true has merely sent the request, so waitForExit() must follow to learn how the program
 * ended, and killProgram() clears up one that did not. The X calls go through a table of function
 * pointers filled at run time.
 */
#include "ChildProcess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace fendral;

extern char** environ;

namespace fendral::test {

// The child gets this process's environment with the given entries laid over it. An empty file
// name leaves that stream as inherited. Returns -1 when the spawn fails.
pid_t startProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                   const std::string& stdinFile, const std::string& outputFile)
{
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        // Splits at the first equals sign, so "A=b=c" gives the name A and the value "b=c".
        const auto eq = text.find('=');
        if (eq != std::string::npos)
            merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : environment)
        merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged)
        envText.push_back(name + "=" + value);
    // The pointers lead into envText, so that vector must be complete first: growing it later
    // would move the strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args)
        argp.push_back(arg.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdinFile.empty())
        posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
    if (!outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Runs after descriptor 1 is opened, so errors and normal output share one file and one
        // offset and do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path. It returns an error
    // number, with 0 for success.
    const int result = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Exit code 3 returns 3; death by signal 9 returns -2 - 9 = -11. Signals thus start at -3 and
// never mix with -1, which means the time ran out. A reported exit also reaps the child, so its
// pid must not be used again.
int waitForExit(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2 - WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void killProgram(pid_t pid)
{
    // startProgram() returns -1 on failure, and kill() with -1 would signal every process it may
    // reach, with 0 the whole own group.
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    // Reaps the child so that no zombie remains; SIGKILL cannot be caught, so this wait has no
    // timeout.
    waitpid(pid, &status, 0);
}

std::string buildProgramDir()
{
    char path[4096] = {};
    // readlink writes no terminating zero, hence the string is built from the returned length. For
    // "/build/tests/run" the result is "/build/tests/../bin"; without a readable link it is
    // "./../bin".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string self = length > 0 ? std::string(path, std::size_t(length)) : std::string();
    const auto slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../bin";
}

namespace {

// libX11 is opened at run time: the test programs are not linked against it.
struct XlibCalls {
    // Must stay the first member: members are initialised in order of declaration, and each get()
    // below reads this handle.
    void* library = dlopen("libX11.so.6", RTLD_NOW);
    template <typename F> F get(const char* name) const
    {
        return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
    }
    decltype(&XOpenDisplay) openDisplay = get<decltype(&XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay = get<decltype(&XCloseDisplay)>("XCloseDisplay");
    decltype(&XQueryTree) queryTree = get<decltype(&XQueryTree)>("XQueryTree");
    decltype(&XGetWindowProperty) windowProperty = get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
    decltype(&XFree) release = get<decltype(&XFree)>("XFree");
    decltype(&XGetWindowAttributes) attributes = get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
    decltype(&XInternAtom) internAtom = get<decltype(&XInternAtom)>("XInternAtom");
    decltype(&XSendEvent) sendEvent = get<decltype(&XSendEvent)>("XSendEvent");
    decltype(&XFlush) flush = get<decltype(&XFlush)>("XFlush");
    decltype(&XSetErrorHandler) setErrorHandler = get<decltype(&XSetErrorHandler)>("XSetErrorHandler");

    bool usable() const
    {
        return openDisplay && closeDisplay && queryTree && windowProperty && release && attributes && internAtom &&
               sendEvent && flush && setErrorHandler;
    }
};

// Windows of other programs come and go while the tree is read; their errors are expected.
int ignoreXError(Display*, XErrorEvent*)
{
    // Returning is enough to carry on; Xlib's default handler would end the test process.
    return 0;
}

// Returns -1 if the window carries no usable pid. Xlib hands out format 32 data as an array of
// long, even where long has 64 bits, which is why the value is read as one.
long windowPid(const XlibCalls& x, Display* display, Window window, Atom pidAtom)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (x.windowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        x.release(data);
    return pid;
}

Window findMappedWindow(const XlibCalls& x, Display* display, pid_t pid)
{
    // With True the atom is not created: if no client has made it yet, no window can carry the
    // property.
    const Atom pidAtom = x.internAtom(display, "_NET_WM_PID", True);
    if (pidAtom == 0)
        return 0;
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Lists the direct children of the root window; the first viewable one with the right pid
    // wins.
    if (!x.queryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (windowPid(x, display, children[i], pidAtom) == long(pid) &&
            x.attributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            found = children[i];
    }
    if (children)
        x.release(children);
    return found;
}

} // namespace

namespace {

// Asks the window to close, as a window manager does for its close button, so the program can run
// its own closing code.
void sendDeleteWindow(const XlibCalls& x, Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(x.internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    x.sendEvent(display, window, False, NoEventMask, &event);
    x.flush(display);
}

} // namespace

bool closeXWindowOf(pid_t pid, int timeoutMs)
{
    static const XlibCalls x;
    if (!x.usable())
        return false;
    // One deadline covers both waits: of 5000 ms, a display that opens after 3000 leaves 2000 for
    // the window to appear.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A loaded X server may turn a connection away for a moment (seen once in a full suite run):
    // the display is asked again until the deadline, as the window is.
    Display* display = x.openDisplay(nullptr);
    while (!display && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        display = x.openDisplay(nullptr);
    }
    if (!display)
        return false;
    // The handler is shared by the whole process, so the former one is put back at the end.
    const auto previousHandler = x.setErrorHandler(ignoreXError);
    Window window = 0;
    while (!window && std::chrono::steady_clock::now() < deadline) {
        window = findMappedWindow(x, display, pid);
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (window)
        sendDeleteWindow(x, display, window);
    // Closing comes before the handler is restored, because it syncs with the server and can still
    // bring in an error about a window that has just gone.
    x.closeDisplay(display);
    x.setErrorHandler(previousHandler);
    return window != 0;
}

// For a caller that already knows the window id: nothing is searched or waited for, and true means
// the request was sent, not that the window existed.
bool closeXWindow(unsigned long window)
{
    static const XlibCalls x;
    if (!x.usable() || !window)
        return false;
    Display* display = x.openDisplay(nullptr);
    if (!display)
        return false;
    const auto previousHandler = x.setErrorHandler(ignoreXError);
    sendDeleteWindow(x, display, Window(window));
    x.closeDisplay(display);
    x.setErrorHandler(previousHandler);
    return true;
}

} // namespace fendral::test
