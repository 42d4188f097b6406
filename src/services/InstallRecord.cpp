/*
 * Reads and writes a small set of named values in one per-user INI settings file, and works out
 * two fixed paths in the user's generic data folder. Getters supply a default for a missing value,
 * and setters flush before they return. One settings object is created in the constructor and
 * shared by the getters and setters, while the two path functions at the end use no state.
 */
#include "services/InstallRecord.h"

#include <QSettings>
#include <QStandardPaths>

namespace fendral::services {

InstallRecord::InstallRecord()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("FendralLabs"),
                                            QStringLiteral("install")))
{ }

InstallRecord::~InstallRecord() = default;

QString InstallRecord::version() const
{
    return settings_->value(QStringLiteral("Version"), QStringLiteral("0.0.0")).toString();
}

QString InstallRecord::installDir() const
{
    return settings_->value(QStringLiteral("InstallDir")).toString().trimmed();
}

QString InstallRecord::updateTaskCommand() const
{
    return settings_->value(QStringLiteral("UpdateTaskCommand")).toString();
}

bool InstallRecord::updateTaskRegistered() const
{
    return settings_->value(QStringLiteral("UpdateTaskRegistered"), false).toBool();
}

void InstallRecord::setVersion(const QString& version)
{
    settings_->setValue(QStringLiteral("Version"), version);
    // Without sync() the value would stay in memory until Qt flushes it later, and another program
    // could still read the old one.
    settings_->sync();
}

void InstallRecord::setInstallDir(const QString& dir)
{
    settings_->setValue(QStringLiteral("InstallDir"), dir);
    settings_->sync();
}

void InstallRecord::setUpdateTask(const QString& command, bool registered)
{
    settings_->setValue(QStringLiteral("UpdateTaskCommand"), command);
    settings_->setValue(QStringLiteral("UpdateTaskRegistered"), registered);
    // One flush after both values, so the command and its flag go out together.
    settings_->sync();
}

QString updateStateFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/FendralLabs/updates");
}

QString applicationLockFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/FendralLabs/fendral.lock");
}

} // namespace fendral::services
