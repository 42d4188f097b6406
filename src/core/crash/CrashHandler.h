#pragma once

#include <string>

// Process-wide crash handling. Whatever ends the process abnormally (the terminate
// handler, a fatal signal, a fatal Qt message) first writes a dump file
// "crash_<yyyyMMdd>_<HHmmss>_pid<pid>_<reason>.dmp" into the folder "feedback" beside
// the program. A fatal signal then ends the process with exit code 3; the terminate
// handler aborts, so SIGABRT writes a second dump. The handlers never try to recover.
//
// The dump holds the signal, a backtrace and the loaded modules; it is written with
// async-signal-safe calls only.

namespace fendral::core {

// Installs every handler, once per process; a second call returns at once.
void installCrashHandlers();

// Writes one dump for the given reason tag ("sigsegv", "terminate", ...); true when it
// was written completely.
bool writeCrashDump(const char* reasonTag);

std::string crashDumpFilePath(const char* reasonTag);
// applicationDirectory() joined with "feedback"; creates the folder.
std::string crashDumpDirectory();
// The folder of the running program, or "." when its path cannot be read or is too long.
std::string applicationDirectory();

} // namespace fendral::core
