#pragma once

#include <QString>

#include <functional>

class QCoreApplication;

namespace fendral::test {

// Points settings, caches and temporary files of the test process at a private folder
// so that no test reads or writes the developer's own files. Called by the test main.
void isolateUserFiles();

// Keeps the test program's own command line, before the test framework takes its options
// out of it, so that guiApp() can start the program again (see there). Called by the test main.
void rememberCommandLine(int argc, char** argv);

// The Qt application object of the test process, created on first use and kept until
// the process ends. Widget and QML tests without OpenGL run on the "offscreen" platform;
// tests that render with OpenGL (VTK views) ask for the X platform and need $DISPLAY.
// When Qt's X platform cannot finish its connection (seen now and then on a heavily loaded
// machine, after the display had just accepted one), the test program starts itself again,
// up to three times, instead of aborting. guiApp() and reportPrintingApp() make a widget
// application: only the programs whose layer shows widgets link them (fendral_test_widgets),
// so a geometry or mesh test loads no Qt Widgets.
QCoreApplication* coreApp();
QCoreApplication* guiApp(bool needsOpenGL = false);
// guiApp() made ready for a report to print its PDF: Qt WebEngine without its sandbox (tests
// run as root) and without the GPU, and the shared OpenGL contexts WebEngine needs, set before
// the application exists.
QCoreApplication* reportPrintingApp();

// Tries the X display of $DISPLAY until it accepts a connection or the timeout passes. Qt's
// X platform aborts the process when its first connection fails, and a heavily loaded machine
// leaves the shared Xvfb slow to start or to answer; guiApp(true) calls it, and so does a test
// that starts an X program of its own.
bool waitForDisplay(int timeoutMs = 20000);

// Destroys the application object, if any; the test main calls it before returning so
// that Qt is not torn down during static destruction.
void shutdownApp();

// Processes queued events until the predicate holds or the timeout passes. The timeout is a
// limit for a failing test, not a measure: it is generous because a machine with a load of
// several times its cores stretches a few milliseconds of work into seconds.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 30000);

// Absolute path of a file under tests/data.
QString dataFile(const QString& relativePath);

// Absolute path of a file of the source tree (a script the tests run), from its root.
QString sourceFile(const QString& relativePath);

// Absolute path of a file of the build tree (a program built for the tests), from its root.
QString buildFile(const QString& relativePath);

// Folder in the build tree where tests leave artefacts (grabbed frames and the like).
QString artifactDir();

} // namespace fendral::test
