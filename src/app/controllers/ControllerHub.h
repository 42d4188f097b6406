#pragma once

#include "app/controllers/ControllerDeps.h"

#include <QObject>
#include <QString>

namespace fendral::app {
class AppSessionController;
class HeadClinicalController;
class MeshEditingController;
} // namespace fendral::app

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::app {

// The one owner, for the whole run, of the three controllers between the UI and the
// workspace back end (head clinical, mesh editing, session). The workspace bootstrap
// unbinds it before a workspace is torn down and rebinds, names and subscribes it when the
// next one is built. The session controller's outward signals are forwarded, so the rest
// of the application connects to the hub only. GUI thread only.
class ControllerHub : public QObject {
    Q_OBJECT
public:
    explicit ControllerHub(core::EventBus* bus, QObject* parent = nullptr);
    ~ControllerHub() override;

    void rebind(const ControllerDeps& deps);
    // Stops the mesh editing work, resets its sculpt-apply state, releases its queue hold
    // and rebinds with nothing but the bus.
    void unbind();
    void setWorkspaceName(const QString& name);
    // The head clinical handlers, then the session controller's (workspace lifetime).
    void subscribeToEventBus();
    void stopBackgroundWork();

    const ControllerDeps& deps() const { return deps_; }
    HeadClinicalController* headClinicalController() const { return headClinical_; }
    MeshEditingController* meshEditingController() const { return meshEditing_; }
    AppSessionController* sessionController() const { return session_; }

signals:
    void workspaceDarkModeChanged(bool enabled);
    void navigateToWelcomeRequested();
    void loginSucceeded(QString username);
    void loginFailed(QString reason);

private:
    void clearHeadOverlays();

    core::EventBus* bus_ = nullptr;
    ControllerDeps deps_;
    HeadClinicalController* headClinical_ = nullptr;
    MeshEditingController* meshEditing_ = nullptr;
    AppSessionController* session_ = nullptr;
};

} // namespace fendral::app
