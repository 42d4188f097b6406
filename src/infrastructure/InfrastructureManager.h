#pragma once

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
class UserManager;
} // namespace fendral::services

namespace fendral::infrastructure {

// Creates and owns the application's cross-cutting services: the current user, the
// authentication service (against the configured backend) and the shell window's
// before-quit work. It records the launch and the crash dumps waiting in "feedback".
//
// The remote loggers, the sealed local log files and their upload, the event-log adapter,
// the storage service and the unclean-shutdown lock are not part of the program yet: the
// before-quit work only flushes the logging hub, and nothing is re-bound per workspace.
// GUI thread only.
class InfrastructureManager {
public:
    explicit InfrastructureManager(core::EventBus* bus);
    ~InfrastructureManager();
    InfrastructureManager(const InfrastructureManager&) = delete;
    InfrastructureManager& operator=(const InfrastructureManager&) = delete;

    void initialize(IBeforeQuitHost* shell);
    // Renews the workspace-lifetime bindings after a workspace build.
    void bindWorkspace(core::CommandManager* commandManager, QObject* context);

    // Null before initialize().
    services::UserManager* userManager() const { return userManager_.get(); }
    services::AuthManager* authManager() const;

private:
    core::EventBus* bus_ = nullptr;
    IBeforeQuitHost* shell_ = nullptr;
    std::unique_ptr<services::UserManager> userManager_;
    std::unique_ptr<services::AuthManagerImpl> authManager_;
};

// The number of files "crash_*.dmp" in a folder.
int countPendingCrashDumps(const QString& folder);

} // namespace fendral::infrastructure
