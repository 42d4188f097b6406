#include "app/crash/CrashHandler.h"
#include "core/logging/LogManager.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    installCrashHandlers();

    QApplication app(argc, argv);
    core::logging::LogManager::instance().log(QStringLiteral("app_launch"));

    // The shell window is not part of the program yet: start and quit cleanly.
    QTimer::singleShot(0, &app, &QApplication::quit);
    app.exec();
    core::logging::LogManager::instance().flush();
    return 0;
}
