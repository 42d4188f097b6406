#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace fendral::test {

// A program run by a test: inherits the environment with the given overrides, reads its
// standard input from a file and writes its output to a file (either may be empty).
pid_t startProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment,
                   const std::string& stdinFile, const std::string& outputFile);
// The exit code; -1 when it did not end in time, -2 - signal when a signal ended it.
int waitForExit(pid_t pid, int timeoutMs);
void killProgram(pid_t pid);

// The folder of the build's programs (beside the test programs' folder).
std::string buildProgramDir();

// Asks the mapped top-level X window of the process (by its _NET_WM_PID) to close, as a
// window manager's close button does (WM_DELETE_WINDOW). False when the process showed no
// window in time.
bool closeXWindowOf(pid_t pid, int timeoutMs);
// Asks that X window (a QWidget's winId) to close the same way; false without an X display.
bool closeXWindow(unsigned long window);

} // namespace fendral::test
