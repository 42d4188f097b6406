#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace fendral::services {

// The installation's own record, shared by the application (which writes it at every start)
// and the update checker program (which reads it): an INI file "FendralLabs/install.ini" in
// the user's config folder with the values "Version", "InstallDir", "UpdateTaskCommand" and
// "UpdateTaskRegistered". Each call opens the file anew, so two programs see each other's
// writes. Not thread-safe per object; one object per caller.
class InstallRecord {
public:
    InstallRecord();
    ~InstallRecord();

    QString version() const; // "0.0.0" when none is recorded
    QString installDir() const; // trimmed; empty when none is recorded
    QString updateTaskCommand() const;
    bool updateTaskRegistered() const;

    void setVersion(const QString& version);
    void setInstallDir(const QString& dir);
    void setUpdateTask(const QString& command, bool registered);

private:
    std::unique_ptr<QSettings> settings_;
};

// The folder where the update checker and its installation scripts keep the outcome of the
// last installation ("fendral_update.status") and the update log ("fendral_update.log"):
// "FendralLabs/updates" in the user's data folder, never the shared temporary folder.
QString updateStateFolder();
// The lock file the running application holds (QLockFile, which also takes an flock on
// it), so that the update checker and its scripts can tell whether the application is
// open without looking at process names.
QString applicationLockFile();

} // namespace fendral::services
