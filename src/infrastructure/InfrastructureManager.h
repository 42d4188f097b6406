#pragma once

#include "services/StorageManagerImpl.h"

#include <QString>

#include <memory>

class QObject;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::infrastructure {
class IBeforeQuitHost;
} // namespace fendral::infrastructure

namespace fendral::services {
class AuthManager;
class AuthManagerImpl;
class StorageManagerImpl;
class UserManager;
} // namespace fendral::services

namespace fendral::infrastructure {

// Creates and owns the application's cross-cutting services: the current user, the
// authentication service and the storage service (against the configured backend) and the
// shell window's before-quit work. It records the launch and the crash dumps waiting in
// "feedback". The storage service's bus subscriptions live as long as a workspace and are
// renewed by bindWorkspace.
//
// The remote loggers, the sealed local log files and their upload, the event-log adapter
// and the unclean-shutdown lock are not part of the program yet: the before-quit work only
// flushes the logging hub.
// GUI thread only.
class InfrastructureManager {
public:
    explicit InfrastructureManager(core::EventBus* bus);
    ~InfrastructureManager();
    InfrastructureManager(const InfrastructureManager&) = delete;
    InfrastructureManager& operator=(const InfrastructureManager&) = delete;

    // training tells the storage service which uploads and scan dates belong to training data.
    void initialize(IBeforeQuitHost* shell, services::StorageTrainingGuard training = {});
    // Renews the workspace-lifetime bindings after a workspace build.
    void bindWorkspace(core::CommandManager* commandManager, QObject* context);

    // Null before initialize().
    services::UserManager* userManager() const { return userManager_.get(); }
    services::AuthManager* authManager() const;
    services::StorageManagerImpl* storageManager() const { return storageManager_.get(); }

private:
    core::EventBus* bus_ = nullptr;
    IBeforeQuitHost* shell_ = nullptr;
    std::unique_ptr<services::UserManager> userManager_;
    std::unique_ptr<services::AuthManagerImpl> authManager_;
    std::unique_ptr<services::StorageManagerImpl> storageManager_;
};

// The number of files "crash_*.dmp" in a folder.
int countPendingCrashDumps(const QString& folder);

} // namespace fendral::infrastructure
