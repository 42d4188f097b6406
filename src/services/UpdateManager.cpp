/*
 * Ties an installed copy of the application to the user's Linux session: a systemd user timer for
 * the daily update check, menu and desktop entries, and a lock file held while the application
 * runs. The install record links the steps: registering the update task stores the current
 * directory, and shortcuts are repaired only when the stored directory matches it. Directories,
 * language and the process runner come from the Environment, so another one can redirect them.
 * Failures end a step quietly; only taking the lock reports its result.
 */
#include "services/UpdateManager.h"

#include "core/i18n/Lang.h"
#include "services/ApplicationVersion.h"
#include "services/InstallRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace fendral::services {

namespace {

const QString kUpdaterName = QStringLiteral("FendralUpdateCheck");
const QString kMenuEntry = QStringLiteral("fendral-labs.desktop");
const QString kUpdateMenuEntry = QStringLiteral("fendral-labs-update.desktop");
// The legacy names are only ever deleted, never written.
const QString kLegacyMenuEntry = QStringLiteral("fendral.desktop");
const QString kDesktopEntry = QStringLiteral("Fendral Labs.desktop");
const QString kLegacyDesktopEntry = QStringLiteral("Fendral.desktop");

// QSaveFile writes to a temporary file and renames it on commit, so a reader sees the old or the
// new text, never half of it. A failed write makes commit fail too, which is why its result is not
// tested separately. False can also mean that the text is in place but its permissions could not
// be set.
bool writeTextFile(const QString& path, const QString& text, bool executable)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        return false;
    }
    QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable) {
        permissions |= QFileDevice::ExeOwner;
    }
    return QFile::setPermissions(path, permissions);
}

// A desktop entry string value: backslashes doubled; false with a line break in it.
bool desktopString(const QString& value, QString* escaped)
{
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        return false;
    }
    *escaped = value;
    escaped->replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return true;
}

// Inside the double quotes of an Exec argument these four characters need a backslash: a$b becomes
// "a\$b".
QString doubleQuoted(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        }
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The order of the names is their priority; the result is empty when neither is a file.
QString findApplication(const QString& dir)
{
    for (const char* name : {"FendralLabs", "QFendralApp"}) {
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(name);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

} // namespace

UpdateManager::Environment UpdateManager::Environment::defaults()
{
    Environment environment;
    environment.appDir = QCoreApplication::applicationDirPath();
    environment.userUnitDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/systemd/user");
    environment.applicationsDir = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    environment.desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    environment.language = core::Lang::currentLanguage();
    // Blocks the caller until the program ends. A program that does not start within 5 s, runs
    // longer than 30 s or crashes gives -1, so callers need only compare with 0.
    environment.run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted(5000) || !process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(1000);
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    return environment;
}

UpdateManager::UpdateManager(QObject* parent)
    : UpdateManager(Environment::defaults(), parent)
{ }

UpdateManager::UpdateManager(Environment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
{ }

UpdateManager::~UpdateManager() = default;

void UpdateManager::recordInstalledVersion()
{
    InstallRecord record;
    // The directory is stored here only together with a new version; registerUpdateTask stores it
    // on each call.
    if (record.version() != kApplicationVersion) {
        record.setVersion(kApplicationVersion);
        record.setInstallDir(environment_.appDir);
    }
}

void UpdateManager::registerUpdateTask()
{
    InstallRecord record;
    // Stored before the updater is looked for, so repairShortcuts also works in an installation
    // that has none.
    record.setInstallDir(environment_.appDir);
    const QString updater = QDir(environment_.appDir).filePath(kUpdaterName);
    if (!QFileInfo(updater).isFile()) {
        return;
    }
    // The command contains the updater's path, so it changes when the installation moves, and the
    // units are then written again. With the same command already registered, neither the files
    // nor systemctl are touched.
    const QString command = systemdExecArgument(updater) + QStringLiteral(" --auto");
    if (record.updateTaskCommand() == command && record.updateTaskRegistered()) {
        return;
    }
    const QDir units(environment_.userUnitDir);
    if (!writeTextFile(units.filePath(QString::fromLatin1(kServiceName)), serviceUnit(updater, environment_.appDir),
                       false) ||
        !writeTextFile(units.filePath(QString::fromLatin1(kTimerName)), timerUnit(), false)) {
        return;
    }
    if (!environment_.run) {
        return;
    }
    const QString systemctl = QStringLiteral("systemctl");
    // The reload must come first: systemd has to read the new unit files before it can enable the
    // timer. A failed reload skips the enabling, and --now starts the timer without waiting for
    // the next login.
    if (environment_.run(systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")}) != 0 ||
        environment_.run(systemctl, {QStringLiteral("--user"), QStringLiteral("enable"), QStringLiteral("--now"),
                                     QString::fromLatin1(kTimerName)}) != 0) {
        return;
    }
    // Recorded last, so that after any earlier return the next call tries the whole registration
    // again.
    record.setUpdateTask(command, true);
}

void UpdateManager::repairShortcuts()
{
    const QString recorded = InstallRecord().installDir();
    // A copy started from a directory other than the recorded one leaves the shortcuts alone.
    // cleanPath evens out the spelling, such as a trailing slash, but does not resolve symbolic
    // links.
    if (recorded.isEmpty() || QDir::cleanPath(recorded) != QDir::cleanPath(environment_.appDir)) {
        return;
    }
    const QString application = findApplication(environment_.appDir);
    if (application.isEmpty()) {
        return;
    }
    const QDir menu(environment_.applicationsDir);
    QFile::remove(menu.filePath(kLegacyMenuEntry));
    const QString entry = desktopEntry(QStringLiteral("Fendral Labs"), application, {}, environment_.appDir);
    if (entry.isEmpty()) {
        return;
    }
    writeTextFile(menu.filePath(kMenuEntry), entry, false);

    const QString updater = QDir(environment_.appDir).filePath(kUpdaterName);
    // The update entry follows the updater: it is removed when the program is gone, so the menu
    // keeps no dead item.
    if (QFileInfo(updater).isFile()) {
        const QString title = core::Lang::sFor(environment_.language, "desktop_update_title");
        writeTextFile(menu.filePath(kUpdateMenuEntry),
                      desktopEntry(title, updater, {QStringLiteral("--force")}, environment_.appDir), false);
    } else {
        QFile::remove(menu.filePath(kUpdateMenuEntry));
    }

    const QDir desktop(environment_.desktopDir);
    QFile::remove(desktop.filePath(kLegacyDesktopEntry));
    // A desktop entry the user moved or edited is left alone.
    if (!QFileInfo::exists(desktop.filePath(kDesktopEntry))) {
        // Executable, because some desktops start an entry lying on the desktop only with that
        // permission.
        writeTextFile(desktop.filePath(kDesktopEntry), entry, true);
    }
}

bool UpdateManager::holdApplicationLock()
{
    // Calling again while the lock is held succeeds without touching the file.
    if (lock_ && lock_->isLocked()) {
        return true;
    }
    const QString path = applicationLockFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    lock_ = std::make_unique<QLockFile>(path);
    // With 0 a lock never becomes stale by age, so an application left running for days keeps it.
    lock_->setStaleLockTime(0);
    // Does not wait: false at once when another process holds the lock or the file cannot be
    // created.
    return lock_->tryLock(0);
}

// Two layers, applied in the reverse of the order in which a reader undoes them: Exec quoting
// first, then the escaping of string values. Backslashes are doubled last so that those added by
// the quoting are included: a$b becomes "a\$b", then "a\\$b". A percent sign is doubled because it
// would start a field code.
QString UpdateManager::desktopExecArgument(const QString& argument)
{
    QString quoted = doubleQuoted(argument);
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return quoted;
}

QString UpdateManager::systemdExecArgument(const QString& argument)
{
    QString quoted = argument;
    // Backslashes go first; after the next step, the one placed before a quote would be doubled as
    // well. Percent signs and dollars are doubled against systemd's specifiers and variables:
    // a"b$c becomes "a\"b$$c".
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    quoted.replace(QLatin1Char('$'), QLatin1String("$$"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString UpdateManager::serviceUnit(const QString& updaterPath, const QString& workingDirectory)
{
    QString directory = workingDirectory;
    directory.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QStringLiteral("[Unit]\n"
                          "Description=Fendral Labs update check\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "WorkingDirectory=%1\n"
                          "ExecStart=%2 --auto\n")
        .arg(systemdExecArgument(directory), systemdExecArgument(updaterPath));
}

QString UpdateManager::timerUnit()
{
    // No service is named, so systemd starts the one with the timer's own base name; kTimerName
    // and kServiceName must differ only in their suffix. Persistent makes up for a check missed
    // while the machine was off.
    return QStringLiteral("[Unit]\n"
                          "Description=Daily Fendral Labs update check\n"
                          "\n"
                          "[Timer]\n"
                          "OnCalendar=*-*-* 09:00:00\n"
                          "Persistent=true\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=timers.target\n");
}

// Gives an empty string when a value holds a line break, which would end its line and let the rest
// be read as another key. Callers have to test for that before writing the entry.
QString UpdateManager::desktopEntry(const QString& name, const QString& program, const QStringList& arguments,
                                    const QString& workingDirectory)
{
    QString escapedName;
    QString escapedDirectory;
    if (!desktopString(name, &escapedName) || !desktopString(workingDirectory, &escapedDirectory) ||
        program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) {
        return QString();
    }
    QStringList exec{desktopExecArgument(program)};
    for (const QString& argument : arguments) {
        if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r'))) {
            return QString();
        }
        exec.append(desktopExecArgument(argument));
    }
    // One arg call fills all places in a single pass, so a percent sequence inside a path or name
    // is not taken for a placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Version=1.0\n"
                          "Name=%1\n"
                          "Comment=Fendral Labs\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Terminal=false\n"
                          "Categories=Graphics;MedicalSoftware;\n")
        .arg(escapedName, exec.join(QLatin1Char(' ')), escapedDirectory);
}

} // namespace fendral::services
