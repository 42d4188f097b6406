/*
 * Checks what the crash handlers leave behind when a process dies: its exit code, the dump files,
 * their names and contents, and the handling of Qt messages. Tests fork a child, install the
 * handlers there, trigger an event and then inspect the exit status, the piped output and the
 * dumps bearing the child's pid. The location tests instead start this same program from a path of
 * chosen length, with an environment variable that turns it into a probe. That probe runs during
 * static initialisation, reports through a file and exits before main().
 */
#include "core/crash/CrashHandler.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::core;

// Crashes happen in forked children: the parent only waits and then reads the dumps the
// child left in the folder beside this program. Dumps are told apart by the child's pid
// in their names, so test cases running side by side do not see each other's files.

namespace fs = std::filesystem;

namespace {

constexpr int kCrashExitCode = 3;
constexpr std::chrono::seconds kChildTimeout{20};

// A copy of this program started with this variable set only reports where it would put
// its dumps and whether one could be written, then exits before the tests start.
constexpr char kProbeOutputVariable[] = "FENDRAL_CRASH_PROBE_OUTPUT";

bool runLocationProbeIfAsked()
{
    const char* outputPath = std::getenv(kProbeOutputVariable);
    if (outputPath == nullptr) {
        return false;
    }
    const std::string directory = crashDumpDirectory();
    const bool written = writeCrashDump("probe");
    {
        // The inner scope closes the stream and so flushes the report; _Exit() below runs no
        // destructors and would lose buffered text.
        std::ofstream output(outputPath);
        output << directory << '\n' << (written ? 1 : 0) << '\n';
    }
    std::_Exit(0);
}

// Its initialiser is what starts the probe, before main() is entered. In an ordinary test run the
// variable is unset and this is simply false.
[[maybe_unused]] const bool g_probeRan = runLocationProbeIfAsked();

struct ChildRun {
    // Stays -1 when no child was started. dumpsOf() then looks for "_pid-1_", which matches no
    // real process.
    pid_t pid = -1;
    int status = 0;
    std::string output;
};

// Runs `body` in a forked child that ends with _exit(0) when the body returns; whatever the
// child writes to the given descriptor comes back as `output`. A child that neither ends
// nor closes the pipe in time (a handler chained to itself loops forever) is killed.
ChildRun runInChild(const std::function<void(int outputFd)>& body)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        body(fds[1]);
        // Skips exit handlers and stdio flushing, which would otherwise repeat the parent's
        // pending output and run its cleanup in the child.
        _exit(0);
    }
    // The parent has to drop its copy of the write end, or read() would never see end of file
    // after the child has gone.
    close(fds[1]);
    ChildRun run;
    run.pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
    for (;;) {
        // Recomputed on each turn, so a child that keeps writing cannot push the deadline back.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "child did not finish in time";
            break;
        }
        pollfd readable{fds[0], POLLIN, 0};
        // Zero means the time ran out and a negative result means an error such as an interrupting
        // signal. Both return to the top, where the deadline decides.
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char chunk[512];
        const ssize_t count = read(fds[0], chunk, sizeof chunk);
        // Zero is end of file: the last write end is closed, normally because the child has ended.
        if (count <= 0) {
            break;
        }
        run.output.append(chunk, static_cast<std::size_t>(count));
    }
    close(fds[0]);
    // Also reached after the kill, so a child that timed out is reaped and its status shows
    // SIGKILL.
    waitpid(pid, &run.status, 0);
    return run;
}

bool exitedWith(int status, int code)
{
    // The exit code has a meaning just for a normal exit, so a child killed by a signal never
    // matches, whatever code is asked for.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

std::string describe(int status)
{
    if (WIFEXITED(status)) {
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

std::vector<fs::path> dumpsOf(pid_t pid, const fs::path& directory = crashDumpDirectory())
{
    // The closing underscore keeps pid 12 from matching the files of pid 123.
    const std::string marker = "_pid" + std::to_string(pid) + "_";
    std::vector<fs::path> dumps;
    std::error_code error;
    // With the error code overload, a missing folder gives an empty list instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("crash_", 0) == 0 && name.find(marker) != std::string::npos &&
            entry.path().extension() == ".dmp") {
            dumps.push_back(entry.path());
        }
    }
    std::sort(dumps.begin(), dumps.end());
    return dumps;
}

std::string tagOf(const fs::path& dump)
{
    const std::string stem = dump.stem().string();
    // Takes the text after the last underscore: "crash_20240102_030405_pid7_sigsegv" gives
    // "sigsegv". A tag that itself held an underscore would lose its first part.
    return stem.substr(stem.rfind('_') + 1);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path programPath()
{
    // Linux resolves this link to the path of the running executable, independent of argv[0] and
    // the working directory.
    return fs::read_symlink("/proc/self/exe");
}

class CrashHandlerTest : public ::testing::Test {
protected:
    ChildRun crashChild(const std::function<void()>& trigger)
    {
        // The handlers are installed inside the child, so the test process keeps its own. If the
        // trigger returns, the child exits with 0 and the check for the crash exit code fails.
        ChildRun run = runInChild([&](int) {
            installCrashHandlers();
            trigger();
        });
        children_.push_back(run.pid);
        return run;
    }

    void TearDown() override
    {
        // Runs after failed assertions too. Only children started through crashChild() are listed
        // here.
        for (pid_t pid : children_) {
            for (const fs::path& dump : dumpsOf(pid)) {
                fs::remove(dump);
            }
        }
    }

private:
    std::vector<pid_t> children_;
};

// ---- fatal triggers -------------------------------------------------------------------

volatile bool g_keepRecursing = true;

// Each call uses at least 1 KB of stack. The volatile flag hides from the compiler that the
// recursion has no end, and reading frame[0] after the call prevents it from becoming a loop.
int recurseWithoutEnd(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_keepRecursing) {
        return recurseWithoutEnd(depth + 1) + frame[0];
    }
    return frame[0];
}

void writeThroughNull()
{
    // Both the pointer and its target are volatile, so the compiler can neither assume the null
    // value nor drop the store.
    volatile int* volatile target = nullptr;
    *target = 1;
}

struct FatalCase {
    const char* name;
    void (*trigger)();
    std::vector<std::string> tags; // sorted
};

class FatalTriggerTest : public CrashHandlerTest, public ::testing::WithParamInterface<FatalCase> { };

TEST_P(FatalTriggerTest, WritesOneDumpPerReasonAndExitsWithThree)
{
    const ChildRun run = crashChild(GetParam().trigger);

    EXPECT_TRUE(exitedWith(run.status, kCrashExitCode)) << describe(run.status);
    std::vector<std::string> tags;
    for (const fs::path& dump : dumpsOf(run.pid)) {
        tags.push_back(tagOf(dump));
    }
    // dumpsOf() sorts by file name, which starts with the time. If "terminate" is written in one
    // second and "sigabrt" in the next, they arrive in that order, so the tags need sorting again.
    std::sort(tags.begin(), tags.end());
    // Compares whole lists, so a second dump for the same reason fails the test just as a missing
    // one does.
    EXPECT_EQ(tags, GetParam().tags);
}

// The lambdas capture nothing and so convert to plain function pointers. The stack overflow case
// needs a handler that runs on its own signal stack, because the overflowed one has no room left
// for it.
INSTANTIATE_TEST_SUITE_P(
    Triggers, FatalTriggerTest,
    ::testing::Values(FatalCase{"NullWrite", writeThroughNull, {"sigsegv"}},
                      FatalCase{"StackOverflow", [] { recurseWithoutEnd(0); }, {"sigsegv"}},
                      FatalCase{"RaisedSegv", [] { std::raise(SIGSEGV); }, {"sigsegv"}},
                      FatalCase{"Sigterm", [] { std::raise(SIGTERM); }, {"sigterm"}},
                      FatalCase{"Sigill", [] { std::raise(SIGILL); }, {"sigill"}},
                      FatalCase{"Sigfpe", [] { std::raise(SIGFPE); }, {"sigfpe"}},
                      FatalCase{"Abort", [] { std::abort(); }, {"sigabrt"}},
                      // The terminate handler aborts, so SIGABRT adds a dump of its own.
                      FatalCase{"Terminate", [] { std::terminate(); }, {"sigabrt", "terminate"}},
                      FatalCase{"QtFatal", [] { qFatal("fatal message from the test"); }, {"qtfatal", "sigabrt"}}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// ---- dump contents and names ----------------------------------------------------------

std::time_t localTimeFromName(const std::smatch& match)
{
    std::tm fields{};
    // tm counts years from 1900 and months from zero, so 2024 becomes 124 and March becomes 2.
    fields.tm_year = std::stoi(match[1]) - 1900;
    fields.tm_mon = std::stoi(match[2]) - 1;
    fields.tm_mday = std::stoi(match[3]);
    fields.tm_hour = std::stoi(match[4]);
    fields.tm_min = std::stoi(match[5]);
    fields.tm_sec = std::stoi(match[6]);
    // A negative value lets mktime() work out whether daylight saving time applied; a fixed 0
    // could shift summer stamps by an hour.
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

TEST_F(CrashHandlerTest, DumpHoldsReasonSignalBacktraceAndLoadedModules)
{
    const std::time_t before = std::time(nullptr);
    const ChildRun run = crashChild(writeThroughNull);
    const std::time_t after = std::time(nullptr);

    ASSERT_TRUE(exitedWith(run.status, kCrashExitCode)) << describe(run.status);
    const std::vector<fs::path> dumps = dumpsOf(run.pid);
    ASSERT_EQ(dumps.size(), 1u);

    const std::string name = dumps[0].filename().string();
    // Groups 1 to 6 hold the date and time, which are used below both as a time value and as text.
    const std::regex namePattern(R"(crash_(\d{4})(\d{2})(\d{2})_(\d{2})(\d{2})(\d{2})_pid(\d+)_sigsegv\.dmp)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, namePattern)) << name;
    const std::time_t stamped = localTimeFromName(match);
    // The stamp must fall within the child's run, with one second of slack at each end.
    EXPECT_GE(stamped, before - 1) << name;
    EXPECT_LE(stamped, after + 1) << name;

    const std::string dump = readFile(dumps[0]);
    const std::string pid = std::to_string(run.pid);
    // Built from the file name, so the dump must carry the same second as its name:
    // 20240102_030405 becomes "2024-01-02 03:04:05".
    const std::string time = match.str(1) + "-" + match.str(2) + "-" + match.str(3) + " " + match.str(4) + ":" +
                             match.str(5) + ":" + match.str(6);
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // check. Signal 11 is SIGSEGV on Linux.
    EXPECT_EQ(dump.rfind("Fendral crash dump\nreason: sigsegv\nsignal: 11\npid: " + pid + "\ntime: " + time + "\n", 0),
              0u)
        << dump.substr(0, 200);

    const std::size_t backtraceAt = dump.find("\nbacktrace:\n");
    const std::size_t modulesAt = dump.find("\nloaded modules:\n");
    ASSERT_NE(backtraceAt, std::string::npos);
    ASSERT_NE(modulesAt, std::string::npos);
    ASSERT_LT(backtraceAt, modulesAt);
    // Cut off at the modules heading, so an address in the module list cannot satisfy the
    // backtrace check.
    const std::string backtrace = dump.substr(backtraceAt, modulesAt - backtraceAt);
    EXPECT_NE(backtrace.find("[0x"), std::string::npos) << backtrace;
    const std::string modules = dump.substr(modulesAt);
    EXPECT_NE(modules.find(programPath().string()), std::string::npos);
    // This is the name Linux gives the main thread's stack in a process's memory map.
    EXPECT_NE(modules.find("[stack]"), std::string::npos);
}

TEST_F(CrashHandlerTest, PathsFollowTheProgramFolderAndTheNamingPattern)
{
    const fs::path programFolder = programPath().parent_path();
    EXPECT_EQ(applicationDirectory(), programFolder.string());

    const std::string directory = crashDumpDirectory();
    EXPECT_EQ(directory, (programFolder / "feedback").string());
    // The folder has to exist once crashDumpDirectory() has returned, before a dump is written.
    EXPECT_TRUE(fs::is_directory(directory));

    const std::time_t before = std::time(nullptr);
    const fs::path path = crashDumpFilePath("sigterm");
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(path.parent_path().string(), directory);
    const std::string name = path.filename().string();
    // The path is requested in the test process itself, so the name carries this pid and not that
    // of a child.
    const std::regex namePattern("crash_(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})_pid" +
                                 std::to_string(getpid()) + "_sigterm\\.dmp");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, namePattern)) << name;
    EXPECT_GE(localTimeFromName(match), before - 1);
    EXPECT_LE(localTimeFromName(match), after + 1);

    // The full name would exceed 330 characters, while common Linux file systems allow 255 bytes.
    // The name must be cut to exactly that length and keep its beginning.
    const std::string longTag(300, 'x');
    const std::string cutName = fs::path(crashDumpFilePath(longTag.c_str())).filename().string();
    EXPECT_EQ(cutName.size(), 255u);
    EXPECT_EQ(cutName.rfind("crash_", 0), 0u);
}

// ---- Qt messages ----------------------------------------------------------------------

int g_captureFd = -1;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt may leave the file, function or category null, and building a string from a null pointer
    // is undefined, so each becomes an empty field.
    const std::string line = std::to_string(type) + "|" + (context.file ? context.file : "") + "|" +
                             std::to_string(context.line) + "|" + (context.function ? context.function : "") + "|" +
                             (context.category ? context.category : "") + "|" + message.toStdString() + "\n";
    // Writes straight to the pipe, since the child leaves through _exit() and buffered output
    // would be lost.
    [[maybe_unused]] const ssize_t written = write(g_captureFd, line.data(), line.size());
}

TEST_F(CrashHandlerTest, NonFatalQtMessagesReachThePreviousHandlerUnchanged)
{
    const ChildRun run = runInChild([](int outputFd) {
        g_captureFd = outputFd;
        // Must come before installCrashHandlers(), which can chain to this handler only if it is
        // already in place.
        qInstallMessageHandler(captureMessage);
        installCrashHandlers();
        // A logger built by hand fixes the file, line, function and category, so the expected text
        // does not depend on where the calls stand.
        const QMessageLogger logger("source.cpp", 42, "caller()", "fendral.test");
        logger.debug("debug %d", 1);
        logger.info("info %d", 2);
        logger.warning("warning %d", 3);
        logger.critical("critical %d", 4);
    });

    EXPECT_TRUE(exitedWith(run.status, 0)) << describe(run.status);
    // The numbers come from the enum because they do not follow severity: QtInfoMsg has a higher
    // value than QtCriticalMsg.
    EXPECT_EQ(run.output, std::to_string(QtDebugMsg) + "|source.cpp|42|caller()|fendral.test|debug 1\n" +
                              std::to_string(QtInfoMsg) + "|source.cpp|42|caller()|fendral.test|info 2\n" +
                              std::to_string(QtWarningMsg) + "|source.cpp|42|caller()|fendral.test|warning 3\n" +
                              std::to_string(QtCriticalMsg) + "|source.cpp|42|caller()|fendral.test|critical 4\n");
    EXPECT_TRUE(dumpsOf(run.pid).empty());
}

TEST_F(CrashHandlerTest, SecondInstallationLeavesOneLinkInTheQtHandlerChain)
{
    const ChildRun run = runInChild([](int outputFd) {
        g_captureFd = outputFd;
        qInstallMessageHandler(captureMessage);
        installCrashHandlers();
        // If this call took the crash handler itself for the previous one, the message would
        // circle until the child was killed at the timeout.
        installCrashHandlers();
        qWarning("once");
    });

    EXPECT_TRUE(exitedWith(run.status, 0)) << describe(run.status);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("|once\n"), std::string::npos) << run.output;
}

// ---- program path length --------------------------------------------------------------

struct LocationCase {
    const char* name;
    std::size_t programPathLength;
    // Puts a regular file named "feedback" where the dump folder would go, so that folder cannot
    // be created.
    bool feedbackBlockedByFile;
    // True when dumps are expected under the working directory instead of beside the program.
    bool expectCurrentDirectory;
    bool expectWritten;
};

class ProgramLocationTest : public ::testing::TestWithParam<LocationCase> {
protected:
    void TearDown() override
    {
        std::error_code ignored;
        // Takes an error code so that a failed removal does not throw out of the cleanup.
        fs::remove_all(root_, ignored);
    }

    // Hard-links (or copies) this program to a path of exactly `length` characters.
    fs::path placeProgramCopy(std::size_t length)
    {
        const std::string fileName = "probe";
        std::string folder = root_.string();
        // Leaves room for the file name and the slash before it: a length of 259 gives a folder of
        // 253 characters. The root must be shorter than that, which the caller's length assertion
        // checks.
        const std::size_t folderLength = length - fileName.size() - 1;
        while (folder.size() < folderLength) {
            const std::size_t remaining = folderLength - folder.size();
            // Stays below the usual limit of 255 bytes for one path component.
            std::size_t component = std::min<std::size_t>(200, remaining - 1);
            // With 202 characters left, a component of 200 and its slash would leave one.
            // Shortening it to 199 leaves two, which the next turn fills with "/d".
            if (remaining - 1 - component == 1) {
                --component; // never leave room for a "/" alone
            }
            folder += "/" + std::string(component, 'd');
        }
        fs::create_directories(folder);
        const fs::path copy = fs::path(folder) / fileName;
        // A symbolic link would not do, because /proc/self/exe would resolve to the original path
        // and its length. Copying is the fallback when the hard link fails.
        if (link(programPath().c_str(), copy.c_str()) != 0) {
            fs::copy_file(programPath(), copy);
        }
        return copy;
    }

    // Lies beside the program, where a hard link normally stays on one file system. The pid keeps
    // test processes running side by side apart.
    const fs::path root_ = programPath().parent_path() / ("location-probe-" + std::to_string(getpid()));
};

TEST_P(ProgramLocationTest, DumpFolderDependsOnWhetherTheProgramPathFits)
{
    const LocationCase& param = GetParam();
    const fs::path program = placeProgramCopy(param.programPathLength);
    ASSERT_EQ(program.string().size(), param.programPathLength);
    if (param.feedbackBlockedByFile) {
        std::ofstream(program.parent_path() / "feedback") << "not a folder";
    }
    const fs::path workingDirectory = root_ / "cwd";
    fs::create_directories(workingDirectory);
    const fs::path output = root_ / "probe-output.txt";

    const pid_t pid = fork();
    if (pid == 0) {
        // Changed in the child alone, so a relative "./feedback" lands inside the root and the
        // test process keeps its own directory.
        if (chdir(workingDirectory.c_str()) == 0) {
            setenv(kProbeOutputVariable, output.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        }
        // Reached when chdir() or execl() fails, since a successful execl() does not return. The
        // code 127 then fails the check for 0 below.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(exitedWith(status, 0)) << describe(status);

    std::ifstream report(output);
    std::string directory;
    // A missing or empty report leaves this at -1, which matches neither expected value.
    int written = -1;
    std::getline(report, directory);
    report >> written;

    // Absolute even in the fallback case, so this process can search the folder from its own
    // working directory although the probe reports a relative path.
    const fs::path expectedFolder =
        param.expectCurrentDirectory ? workingDirectory / "feedback" : program.parent_path() / "feedback";
    EXPECT_EQ(directory, param.expectCurrentDirectory ? "./feedback" : expectedFolder.string());
    EXPECT_EQ(written, param.expectWritten ? 1 : 0);
    if (param.expectWritten) {
        // execl() keeps the process id, so the probe's dump carries the pid returned by fork().
        EXPECT_EQ(dumpsOf(pid, expectedFolder).size(), 1u);
    }
}

// The boundary lies between 259 and 260 characters: the former still uses the program's folder,
// the latter falls back to the working directory. A blocked folder is still reported as the
// location, but with nothing written and no fallback.
INSTANTIATE_TEST_SUITE_P(Paths, ProgramLocationTest,
                         ::testing::Values(LocationCase{"LongestPathThatFits", 259, false, false, true},
                                           LocationCase{"PathFillingTheBuffer", 260, false, true, true},
                                           LocationCase{"PathFarTooLong", 400, false, true, true},
                                           LocationCase{"FeedbackIsAFile", 259, true, false, false}),
                         [](const ::testing::TestParamInfo<LocationCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
