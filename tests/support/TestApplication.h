#pragma once

#include <functional>
#include <memory>

class QCoreApplication;

// Between the two halves of the test support: TestEnvironment.cpp keeps the application
// object, TestGuiApp.cpp (linked only by the programs whose layer shows widgets) makes the
// widget application.
namespace fendral::test::detail {

using ApplicationMaker = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;

// The application object the test process keeps: the one made earlier, else one made now.
QCoreApplication* keptApplication(const ApplicationMaker& make);

// While on, Qt's fatal "no platform plugin" message starts the test program again (up to three
// times) instead of aborting it.
void restartWhenTheXPlatformFails(bool on);

} // namespace fendral::test::detail
