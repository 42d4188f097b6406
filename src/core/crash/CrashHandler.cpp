/*
 * Writes a text crash report when a fatal signal arrives, std::terminate runs or Qt logs a fatal
 * message, and lets callers request one. These routes meet in writeDump, which names a file after
 * time, process id and reason tag, then writes a header, the backtrace and the memory map. The
 * signal route computes its time from a stored UTC offset. Folder and offset must be prepared
 * before the signal handlers are installed, because the handler reads them without preparing them.
 */
#include "core/crash/CrashHandler.h"

#include <QString>
#include <QtGlobal>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

// Everything reachable from the signal handler sticks to async-signal-safe calls:
// fixed buffers instead of allocation, numbers formatted by hand, and the dump folder
// and UTC offset worked out once at installation, while the process is still healthy.

namespace fendral::core {

namespace {

// Kept well below kPathCapacity so that program folder, "/feedback", a slash and the file name fit
// together: at most 259 + 9 + 1 + 255 characters.
constexpr std::size_t kProgramPathCapacity = 260;
constexpr std::size_t kFileNameCapacity = 256;
constexpr std::size_t kPathCapacity = 1024;
// Has to hold the handler's whole call chain; on a 64-bit system the buffers of writeDump and
// copyLoadedModules alone take over 6 KiB.
constexpr std::size_t kAltStackSize = 64 * 1024;
constexpr int kMaxBacktraceFrames = 64;
constexpr int kFatalSignalExitCode = 3;

struct FatalSignal {
    int number;
    const char* tag;
};

constexpr FatalSignal kFatalSignals[] = {
    {SIGABRT, "sigabrt"}, {SIGSEGV, "sigsegv"}, {SIGILL, "sigill"}, {SIGFPE, "sigfpe"}, {SIGTERM, "sigterm"},
};

struct LocalTime {
    unsigned long year;
    unsigned long month;
    unsigned long day;
    unsigned long hour;
    unsigned long minute;
    unsigned long second;
};

// A bounded text builder over caller-owned storage; text that does not fit is cut off.
class FixedText {
public:
    FixedText(char* storage, std::size_t capacity)
        : data_(storage)
        , capacity_(capacity)
    {
        data_[0] = '\0';
    }

    FixedText& append(const char* text)
    {
        for (; *text != '\0'; ++text) {
            appendChar(*text);
        }
        return *this;
    }

    FixedText& append(const char* text, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i) {
            appendChar(text[i]);
        }
        return *this;
    }

    // Digits arrive lowest first, so they are buffered and appended in reverse after the padding:
    // 7 with minDigits 2 gives "07". The do-while lets 0 yield one digit, and 24 characters hold
    // the 20 digits of the largest 64-bit value.
    FixedText& appendNumber(unsigned long value, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int pad = count; pad < minDigits; ++pad) {
            appendChar('0');
        }
        while (count > 0) {
            appendChar(digits[--count]);
        }
        return *this;
    }

    const char* text() const { return data_; }
    std::size_t length() const { return length_; }
    bool truncated() const { return truncated_; }

private:
    void appendChar(char c)
    {
        // One place is kept for the terminator, so a capacity of 4 holds 3 characters. The flag
        // stays set, letting callers reject shortened text.
        if (length_ + 1 >= capacity_) {
            truncated_ = true;
            return;
        }
        data_[length_++] = c;
        data_[length_] = '\0';
    }

    char* data_;
    std::size_t capacity_;
    std::size_t length_ = 0;
    bool truncated_ = false;
};

std::atomic<bool> g_installed{false};
std::once_flag g_contextPrepared;
// Written once under g_contextPrepared and only read afterwards, so the signal handler can use it
// without a lock.
char g_dumpDirectory[kPathCapacity];
std::atomic<long> g_utcOffsetSeconds{0};
std::atomic<QtMessageHandler> g_previousQtHandler{nullptr};
alignas(16) char g_alternateStack[kAltStackSize];

// Writes the folder of the running program into `out`; "." when the path cannot be read
// or does not fit the buffer (a cut-off path would point somewhere else).
void programDirectoryInto(FixedText& out)
{
    char path[kProgramPathCapacity];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and cuts silently, so a result that fills the buffer counts as
    // cut off.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        out.append(".");
        return;
    }
    // Strips the file name, then the slashes before it: "/opt/app/tool" becomes "/opt/app", while
    // "/tool" keeps its root slash because the last loop stops at 1.
    std::size_t end = static_cast<std::size_t>(length);
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    while (end > 0 && path[end - 1] != '/') {
        --end;
    }
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    if (end == 0) {
        out.append(".");
        return;
    }
    out.append(path, end);
}

void appendPathComponent(FixedText& path, const char* component)
{
    if (path.length() == 0 || path.text()[path.length() - 1] != '/') {
        path.append("/");
    }
    path.append(component);
}

void dumpDirectoryInto(FixedText& out)
{
    programDirectoryInto(out);
    appendPathComponent(out, "feedback");
}

// mkdir -p; failures are left to the caller's open() to notice.
void makeDirectories(const char* path)
{
    char partial[kPathCapacity];
    FixedText copy(partial, sizeof partial);
    copy.append(path);
    // Starts at 1 so that the leading slash of an absolute path never becomes an empty name.
    // "/a/b/c" creates "/a" and "/a/b" here and the full path after the loop; an existing folder
    // merely makes mkdir fail.
    for (std::size_t i = 1; i < copy.length(); ++i) {
        if (partial[i] == '/') {
            partial[i] = '\0';
            mkdir(partial, 0755);
            partial[i] = '/';
        }
    }
    mkdir(partial, 0755);
}

LocalTime civilTime(long long localSeconds)
{
    long long days = localSeconds / 86400;
    long long secondsOfDay = localSeconds % 86400;
    // Division rounds toward zero, so a negative remainder is moved into the previous day: -1
    // becomes day -1 with 86399 seconds, which is 23:59:59.
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date (eras of 400 years).
    const long long shifted = days + 719468;
    // Years are counted from 1 March, which puts the leap day last. Day 11016 gives shifted
    // 730484, era 4, dayOfEra 146096, yearOfEra 399, dayOfYear 365 and monthFromMarch 11, hence 29
    // February 2000.
    const long long era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const long long dayOfEra = shifted - era * 146097;
    // The correction terms take out leap days before dividing by 365; without the last one,
    // dayOfEra 146096 would give year 400, outside the era.
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const auto field = [](long long value) { return static_cast<unsigned long>(value); };
    return {field(year),
            field(month),
            field(day),
            field(secondsOfDay / 3600),
            field(secondsOfDay / 60 % 60),
            field(secondsOfDay % 60)};
}

// Local time from the offset captured at installation; localtime_r may take locks and
// load time-zone files, which a signal handler must not do.
LocalTime localTimeInSignal()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return civilTime(static_cast<long long>(now.tv_sec) + g_utcOffsetSeconds.load());
}

LocalTime localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto field = [](int value) { return static_cast<unsigned long>(value); };
    return {field(local.tm_year + 1900), field(local.tm_mon + 1), field(local.tm_mday),
            field(local.tm_hour),        field(local.tm_min),     field(local.tm_sec)};
}

// Zero padding makes the names sort by time, as in crash_20000229_070509_pid4321_sigsegv.dmp.
void formatDumpFileName(FixedText& out, const LocalTime& time, const char* reasonTag)
{
    out.append("crash_")
        .appendNumber(time.year, 4)
        .appendNumber(time.month, 2)
        .appendNumber(time.day, 2)
        .append("_")
        .appendNumber(time.hour, 2)
        .appendNumber(time.minute, 2)
        .appendNumber(time.second, 2)
        .append("_pid")
        .appendNumber(static_cast<unsigned long>(getpid()))
        .append("_")
        .append(reasonTag)
        .append(".dmp");
}

void prepareDumpContext()
{
    FixedText directory(g_dumpDirectory, sizeof g_dumpDirectory);
    dumpDirectoryInto(directory);

    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Seconds east of UTC, to be added to UTC for local time: 3600 for UTC+1.
    g_utcOffsetSeconds.store(local.tm_gmtoff);

    // The first backtrace() loads the unwinder, which allocates; do it now rather than
    // inside a signal handler.
    void* frames[2];
    backtrace(frames, 2);
}

// writeCrashDump calls this too, so it works before installCrashHandlers. The signal handler does
// not, as call_once may block.
void ensureDumpContext()
{
    std::call_once(g_contextPrepared, prepareDumpContext);
}

bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        // write may accept fewer bytes than asked, so the loop advances by what was taken.
        const ssize_t written = write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeText(int fd, const FixedText& text)
{
    return writeAll(fd, text.text(), text.length());
}

// The map shows where each module was loaded, which is needed to relate raw backtrace addresses to
// a binary. A fixed chunk avoids allocating for a size not known in advance.
bool copyLoadedModules(int fd)
{
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) {
        return false;
    }
    bool ok = true;
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(maps, chunk, sizeof chunk);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            ok = false;
            break;
        }
        if (!writeAll(fd, chunk, static_cast<std::size_t>(count))) {
            ok = false;
            break;
        }
    }
    close(maps);
    return ok;
}

// signalNumber 0 means the dump was not caused by a signal.
bool writeDump(const char* reasonTag, int signalNumber, const LocalTime& time)
{
    char nameStorage[kFileNameCapacity];
    FixedText name(nameStorage, sizeof nameStorage);
    formatDumpFileName(name, time, reasonTag);

    makeDirectories(g_dumpDirectory);
    char pathStorage[kPathCapacity];
    FixedText path(pathStorage, sizeof pathStorage);
    path.append(g_dumpDirectory);
    appendPathComponent(path, name.text());
    if (path.truncated()) {
        return false;
    }

    // Dumps of one process with the same tag in the same second share a name, and O_TRUNC lets the
    // later replace the earlier.
    const int fd = open(path.text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }

    char headerStorage[512];
    FixedText header(headerStorage, sizeof headerStorage);
    header.append("Fendral crash dump\nreason: ").append(reasonTag).append("\nsignal: ");
    if (signalNumber != 0) {
        header.appendNumber(static_cast<unsigned long>(signalNumber));
    } else {
        header.append("none");
    }
    header.append("\npid: ")
        .appendNumber(static_cast<unsigned long>(getpid()))
        .append("\ntime: ")
        .appendNumber(time.year, 4)
        .append("-")
        .appendNumber(time.month, 2)
        .append("-")
        .appendNumber(time.day, 2)
        .append(" ")
        .appendNumber(time.hour, 2)
        .append(":")
        .appendNumber(time.minute, 2)
        .append(":")
        .appendNumber(time.second, 2)
        .append("\n\nbacktrace:\n");
    bool ok = writeText(fd, header);

    void* frames[kMaxBacktraceFrames];
    const int frameCount = backtrace(frames, kMaxBacktraceFrames);
    // Writes straight to the descriptor, where backtrace_symbols would allocate. It returns
    // nothing, so a failure here does not reach ok.
    backtrace_symbols_fd(frames, frameCount, fd);

    static constexpr char kModulesHeading[] = "\nloaded modules:\n";
    // The call stands before "&& ok" so that an earlier failure does not skip the remaining
    // sections.
    ok = writeAll(fd, kModulesHeading, sizeof kModulesHeading - 1) && ok;
    ok = copyLoadedModules(fd) && ok;
    ok = close(fd) == 0 && ok;
    return ok && !header.truncated();
}

const char* tagForSignal(int signalNumber)
{
    for (const FatalSignal& fatal : kFatalSignals) {
        if (fatal.number == signalNumber) {
            return fatal.tag;
        }
    }
    return "signal";
}

// _exit skips static destructors and atexit handlers, which could hang or fault on damaged state.
// The process ends with an exit status, not as killed by the signal.
void onFatalSignal(int signalNumber)
{
    writeDump(tagForSignal(signalNumber), signalNumber, localTimeInSignal());
    _exit(kFatalSignalExitCode);
}

// abort raises SIGABRT, so with the signal handlers installed an uncaught exception leaves two
// files, tagged "terminate" and "sigabrt".
[[noreturn]] void onTerminate()
{
    writeCrashDump("terminate");
    std::abort();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Dumped before forwarding, since the previous handler might end the process. Qt aborts after
    // a fatal message, which then reaches onFatalSignal as SIGABRT.
    if (type == QtFatalMsg) {
        writeCrashDump("qtfatal");
    }
    if (const QtMessageHandler previous = g_previousQtHandler.load()) {
        previous(type, context, message);
    }
}

// A stack overflow leaves no room on the faulting stack for the handler. Only the
// installing thread gets this spare stack; other threads keep their own.
void installAlternateStack()
{
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    sigaltstack(&stack, nullptr);
}

void installSignalHandlers()
{
    struct sigaction action { };
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    // With every fatal signal blocked inside the handler, a second fault while the dump is
    // being written ends the process instead of re-entering the writer.
    sigemptyset(&action.sa_mask);
    for (const FatalSignal& fatal : kFatalSignals) {
        sigaddset(&action.sa_mask, fatal.number);
    }
    for (const FatalSignal& fatal : kFatalSignals) {
        sigaction(fatal.number, &action, nullptr);
    }
}

} // namespace

void installCrashHandlers()
{
    // A second run would get onQtMessage back as the previous handler, and each message would then
    // recurse without end.
    if (g_installed.exchange(true)) {
        return;
    }
    ensureDumpContext();
    installAlternateStack();
    std::set_terminate(onTerminate);
    installSignalHandlers();
    g_previousQtHandler.store(qInstallMessageHandler(onQtMessage));
}

// The process carries on afterwards. On false a partial file may remain, because a failed section
// does not remove it.
bool writeCrashDump(const char* reasonTag)
{
    ensureDumpContext();
    return writeDump(reasonTag, 0, localTimeNow());
}

// Creates the folder but not the file. The name holds the current second, so a dump written later
// gets a different one.
std::string crashDumpFilePath(const char* reasonTag)
{
    char nameStorage[kFileNameCapacity];
    FixedText name(nameStorage, sizeof nameStorage);
    formatDumpFileName(name, localTimeNow(), reasonTag);

    std::string path = crashDumpDirectory();
    if (path.back() != '/') {
        path += '/';
    }
    return path + name.text();
}

// Works the folder out afresh instead of reading g_dumpDirectory, so no preparation is needed.
std::string crashDumpDirectory()
{
    char storage[kPathCapacity];
    FixedText directory(storage, sizeof storage);
    dumpDirectoryInto(directory);
    makeDirectories(directory.text());
    return directory.text();
}

// The folder is shorter than the program path it is cut from, so the same capacity loses nothing.
std::string applicationDirectory()
{
    char storage[kProgramPathCapacity];
    FixedText directory(storage, sizeof storage);
    programDirectoryInto(directory);
    return directory.text();
}

} // namespace fendral::core
