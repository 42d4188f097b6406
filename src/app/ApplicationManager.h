#pragma once

#include "app/bootstrap/WorkspaceState.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QApplication;

namespace fendral::tools::alignmenthistory {
class HeadAlignmentHistorySyncService;
} // namespace fendral::tools::alignmenthistory

namespace fendral::tools::headanalysis {
class AlignmentPersistenceService;
} // namespace fendral::tools::headanalysis

namespace fendral::app {
class AppShellWindow;
class AuthFlowGate;
class TrainingCaseStarter;
class ControllerHub;
class WorkspaceBackendBootstrap;
} // namespace fendral::app

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::services {
class UserManager;
} // namespace fendral::services

namespace fendral::tutorial {
class SupabaseTutorialMediaStore;
} // namespace fendral::tutorial

namespace fendral::infrastructure {
class InfrastructureManager;
} // namespace fendral::infrastructure

namespace fendral::services {
class UpdateManager;
class PatientsManager;
} // namespace fendral::services

namespace fendral::ui {
class QtMainThreadDispatcher;
} // namespace fendral::ui

namespace fendral::workspace {
class ToolSystem;
} // namespace fendral::workspace

namespace fendral::app {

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

    // updateKeys: the Ed25519 public keys update packages must be signed with (the program's
    // built-in ones); an update that does not verify against them is never offered.
    ApplicationManager(int& argc, char** argv, EventLoopHook beforeEventLoop = {},
                       QList<QByteArray> updateKeys = {});
    ~ApplicationManager();
    ApplicationManager(const ApplicationManager&) = delete;
    ApplicationManager& operator=(const ApplicationManager&) = delete;

    void startTrainingCase(const QString& workspaceName);
    void prepareTrainingCompareSample();

    int appliedUiScale() const { return appliedUiScale_; }
    int eventLoopResult() const { return eventLoopResult_; }
    core::EventBus* bus() const { return bus_.get(); }
    AppShellWindow* shellWindow() const { return shell_.get(); }
    WorkspaceState& workspaceState() { return workspace_; }
    ControllerHub* controllerHub() const { return hub_.get(); }
    WorkspaceBackendBootstrap* bootstrap() const { return bootstrap_.get(); }
    infrastructure::InfrastructureManager* infrastructure() const { return infrastructure_.get(); }

private:
    void setupEventConnections();
    // The tours' media, for every tour and training case of the run.
    void installTutorialMediaStore(services::UserManager* users);
    void returnToWelcome();
    void onWorkspaceReady(workspace::WorkspaceTemplate* workspace, const QString& name);

    int argc_;
    // Declared first, so it goes last: the interaction layer lives for the whole run.
    std::unique_ptr<workspace::ToolSystem> toolSystem_;
    std::unique_ptr<QApplication> app_;
    int appliedUiScale_ = 100;
    int eventLoopResult_ = 0;
    std::shared_ptr<core::EventBus> bus_;
    std::unique_ptr<AppShellWindow> shell_;
    WorkspaceState workspace_;
    std::unique_ptr<WorkspaceBackendBootstrap> bootstrap_;
    std::unique_ptr<ui::QtMainThreadDispatcher> dispatcher_;
    std::unique_ptr<ControllerHub> hub_;
    std::unique_ptr<tools::headanalysis::AlignmentPersistenceService> alignmentPersistence_;
    std::unique_ptr<infrastructure::InfrastructureManager> infrastructure_;
    std::unique_ptr<tools::alignmenthistory::HeadAlignmentHistorySyncService> alignmentHistorySync_;
    std::unique_ptr<services::PatientsManager> patients_;
    services::UpdateManager* updates_ = nullptr;
    std::unique_ptr<AuthFlowGate> authGate_;
    std::unique_ptr<tutorial::SupabaseTutorialMediaStore> tutorialMedia_;
    std::unique_ptr<TrainingCaseStarter> trainingCases_;
};

} // namespace fendral::app
