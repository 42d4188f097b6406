#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLockFile;

namespace fendral::services {

// The install bookkeeping of the application, run once at every start: the installed version
// and folder in the install record (InstallRecord), a daily background run of the update
// checker as a systemd user timer, and the desktop entries (XDG ".desktop" files) of a copy
// that no package manager installed. It also holds the application's lock file while the
// application runs, which is how the update checker knows it is open. Each step repeats at
// the next start what failed, so nothing is reported. GUI thread, during start-up; the
// external programs it starts are waited for.
class UpdateManager : public QObject {
    Q_OBJECT
public:
    // Where the steps look and how they run a program; defaults() gives the real ones.
    struct Environment {
        QString appDir;
        QString userUnitDir; // systemd user units
        QString applicationsDir; // the user's menu entries
        QString desktopDir;
        QString language; // "tr", "en" or "it"
        // Runs a program with arguments, waits, and returns its exit code (-1 when it could
        // not be started or did not finish).
        std::function<int(const QString& program, const QStringList& arguments)> run;

        static Environment defaults();
    };

    explicit UpdateManager(QObject* parent = nullptr);
    UpdateManager(Environment environment, QObject* parent);
    ~UpdateManager() override;

    void recordInstalledVersion();
    void registerUpdateTask();
    void repairShortcuts();
    // Takes the application's lock file for the life of this object; false when another
    // running copy holds it.
    bool holdApplicationLock();

    static constexpr char kTimerName[] = "fendral-update-check.timer";
    static constexpr char kServiceName[] = "fendral-update-check.service";

    // One argument of a desktop entry's Exec key (or a unit's ExecStart for systemd, which
    // reads the same double-quoted form), with the file format's escaping applied.
    static QString desktopExecArgument(const QString& argument);
    static QString systemdExecArgument(const QString& argument);
    static QString serviceUnit(const QString& updaterPath, const QString& workingDirectory);
    static QString timerUnit();
    // A desktop entry; empty when a value cannot be written (a line break in a path).
    static QString desktopEntry(const QString& name, const QString& program, const QStringList& arguments,
                                const QString& workingDirectory);

private:
    Environment environment_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace fendral::services
