#include "infrastructure/InfrastructureManager.h"

#include "core/crash/CrashHandler.h"
#include "core/logging/LogManager.h"
#include "infrastructure/IBeforeQuitHost.h"
#include "services/AuthManagerImpl.h"
#include "services/BackendConfig.h"
#include "services/UserManager.h"

#include <QDir>

namespace fendral::infrastructure {

int countPendingCrashDumps(const QString& folder)
{
    return int(QDir(folder).entryList({QStringLiteral("crash_*.dmp")}, QDir::Files).size());
}

InfrastructureManager::InfrastructureManager(core::EventBus* bus)
    : bus_(bus)
{ }

InfrastructureManager::~InfrastructureManager()
{
    core::logging::LogManager::instance().flush();
    if (shell_)
        shell_->setBeforeQuitHandler({});
    storageManager_.reset();
    authManager_.reset();
    userManager_.reset();
}

services::AuthManager* InfrastructureManager::authManager() const
{
    return authManager_.get();
}

void InfrastructureManager::initialize(IBeforeQuitHost* shell, services::StorageTrainingGuard training)
{
    shell_ = shell;
    userManager_ = std::make_unique<services::UserManager>(bus_);
    const services::BackendConfig& config = services::BackendConfig::instance();
    const services::BackendConnection connection{QString::fromStdString(config.apiBaseUrl),
                                                 QString::fromStdString(config.anonKey)};
    authManager_ = std::make_unique<services::AuthManagerImpl>(bus_, connection);
    storageManager_ = std::make_unique<services::StorageManagerImpl>(bus_, authManager_.get(), userManager_.get(),
                                                                     connection, std::move(training));
    storageManager_->subscribeToEvents();

    core::logging::LogManager& log = core::logging::LogManager::instance();
    log.log(QStringLiteral("app_launch"));
    const QString feedback =
        QDir(QString::fromStdString(core::applicationDirectory())).filePath(QStringLiteral("feedback"));
    const int pendingDumps = countPendingCrashDumps(feedback);
    if (pendingDumps > 0)
        log.log(QStringLiteral("crash_report_pending"), {{QStringLiteral("count"), QString::number(pendingDumps)}});

    if (shell_) {
        shell_->setBeforeQuitHandler([](std::function<void()> done) {
            core::logging::LogManager::instance().flush();
            done();
        });
    }
}

void InfrastructureManager::bindWorkspace(core::CommandManager* /*commandManager*/, QObject* /*context*/)
{
    if (storageManager_) {
        storageManager_->subscribeToEvents();
    }
}

} // namespace fendral::infrastructure
