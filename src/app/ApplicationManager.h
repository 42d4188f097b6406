#pragma once

#include "app/bootstrap/WorkspaceState.h"

#include <QString>

#include <functional>
#include <memory>

class QApplication;

namespace fendral {

class AppShellWindow;
class AuthFlowGate;
class EventBus;
class InfrastructureManager;
class QtMainThreadDispatcher;
class ToolSystem;
class TrainingCaseStarter;
class UpdateManager;

namespace application {
class ControllerHub;
class WorkspaceBackendBootstrap;
} // namespace application
namespace domain {
class PatientsManager;
}

// The design application for the whole run. The constructor performs the start-up (the
// environment and Qt application, then every application-wide object in a fixed order with
// the callbacks between them, the QML shell, the stored dark mode, the session restore)
// and then runs the Qt event loop itself; it returns when the application quits. The
// destructor deletes the application-wide objects in a fixed order. Lives on the stack of
// main. GUI thread only.
class ApplicationManager {
public:
    // Called with the started application right before the event loop runs.
    using EventLoopHook = std::function<void(ApplicationManager&)>;

    ApplicationManager(int& argc, char** argv, EventLoopHook beforeEventLoop = {});
    ~ApplicationManager();
    ApplicationManager(const ApplicationManager&) = delete;
    ApplicationManager& operator=(const ApplicationManager&) = delete;

    void startTrainingCase(const QString& workspaceName);
    void prepareTrainingCompareSample();

    int appliedUiScale() const { return appliedUiScale_; }
    int eventLoopResult() const { return eventLoopResult_; }
    EventBus* bus() const { return bus_.get(); }
    AppShellWindow* shellWindow() const { return shell_.get(); }
    WorkspaceState& workspaceState() { return workspace_; }
    application::ControllerHub* controllerHub() const { return hub_.get(); }
    application::WorkspaceBackendBootstrap* bootstrap() const { return bootstrap_.get(); }
    InfrastructureManager* infrastructure() const { return infrastructure_.get(); }

private:
    void setupEventConnections();
    void returnToWelcome();
    void onWorkspaceReady(WorkspaceTemplate* workspace, const QString& name);

    int argc_;
    // Declared first, so it goes last: the interaction layer lives for the whole run.
    std::unique_ptr<ToolSystem> toolSystem_;
    std::unique_ptr<QApplication> app_;
    int appliedUiScale_ = 100;
    int eventLoopResult_ = 0;
    std::shared_ptr<EventBus> bus_;
    std::unique_ptr<AppShellWindow> shell_;
    WorkspaceState workspace_;
    std::unique_ptr<application::WorkspaceBackendBootstrap> bootstrap_;
    std::unique_ptr<QtMainThreadDispatcher> dispatcher_;
    std::unique_ptr<application::ControllerHub> hub_;
    std::unique_ptr<InfrastructureManager> infrastructure_;
    std::unique_ptr<domain::PatientsManager> patients_;
    UpdateManager* updates_ = nullptr;
    std::unique_ptr<AuthFlowGate> authGate_;
    std::unique_ptr<TrainingCaseStarter> trainingCases_;
};

} // namespace fendral
