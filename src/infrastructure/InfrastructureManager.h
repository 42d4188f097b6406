#pragma once

#include <QString>

#include <memory>

class QObject;

namespace fendral {

class IBeforeQuitHost;
class AuthManager;
class AuthManagerImpl;
class CommandManager;
class EventBus;
class UserManager;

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
    explicit InfrastructureManager(EventBus* bus);
    ~InfrastructureManager();
    InfrastructureManager(const InfrastructureManager&) = delete;
    InfrastructureManager& operator=(const InfrastructureManager&) = delete;

    void initialize(IBeforeQuitHost* shell);
    // Renews the workspace-lifetime bindings after a workspace build.
    void bindWorkspace(CommandManager* commandManager, QObject* context);

    // Null before initialize().
    UserManager* userManager() const { return userManager_.get(); }
    AuthManager* authManager() const;

private:
    EventBus* bus_ = nullptr;
    IBeforeQuitHost* shell_ = nullptr;
    std::unique_ptr<UserManager> userManager_;
    std::unique_ptr<AuthManagerImpl> authManager_;
};

// The number of files "crash_*.dmp" in a folder.
int countPendingCrashDumps(const QString& folder);

} // namespace fendral
