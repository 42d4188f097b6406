#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tutorial {

class ITutorialWorkspaceController;
class QSettingsTutorialPreferences;
class QSettingsTutorialRepository;
class SelectorResolver;
class StepActivator;
class TutorialBridge;
class TutorialBridgeAdapter;
class TutorialFaqController;
class TutorialFlowLoader;
class TutorialHelpMenu;
class TutorialOrchestrator;
class TutorialOverlayController;

// The guided tour of one workspace, put together: progress store, flow loader, target lookup,
// bridge, step activator, orchestrator, overlay, adapter, help menu and questions panel. It
// decides whether to start, resume or ask, and handles the help button, the questions'
// "show me" and the hint at the help button after the welcome card. GUI thread only.
class TutorialBootstrap : public QObject {
    Q_OBJECT
public:
    TutorialBootstrap(QWidget* workspace, std::shared_ptr<core::EventBus> bus, QString flowId,
                      QObject* parent = nullptr);
    ~TutorialBootstrap() override;

    // A training case always starts its tour afresh.
    bool trainingCase = false;
    QString currentStepKey;

    // Starts the tour, offering to resume saved progress.
    void offerResume();
    void showHelpMenu();

    // "<base>-faq" of the first base with a questions file: the flow id less "-first-case-flow"
    // or "-flow", then cut at its last '-' until a file exists; empty for none.
    static QString faqKeyFor(const QString& flowId, const std::function<bool(const QString& key)>& exists = {});
    static const std::vector<TutorialBootstrap*>& live();

    TutorialBridge* bridge() const { return bridge_; }
    TutorialOrchestrator* orchestrator() const { return orchestrator_; }
    TutorialFaqController* faq() const { return faq_; }
    TutorialHelpMenu* helpMenu() const { return helpMenu_; }
    QSettingsTutorialRepository* repository() const;

protected:
    virtual std::unique_ptr<ITutorialWorkspaceController> createWorkspaceController(QObject* workspace);

private:
    void build();
    void wireReduceMotion();
    void offerHelpHint(const QString& stepId);
    void showFaqTarget(const QString& entryId);

    QPointer<QWidget> workspace_;
    std::shared_ptr<core::EventBus> bus_;
    QString flowId_;
    std::unique_ptr<QSettingsTutorialPreferences> preferences_;
    std::unique_ptr<QSettingsTutorialRepository> repository_;
    std::unique_ptr<TutorialFlowLoader> flowLoader_;
    std::unique_ptr<SelectorResolver> resolver_;
    std::unique_ptr<ITutorialWorkspaceController> controller_;
    TutorialBridge* bridge_ = nullptr;
    StepActivator* activator_ = nullptr;
    TutorialOrchestrator* orchestrator_ = nullptr;
    TutorialOverlayController* overlay_ = nullptr;
    TutorialBridgeAdapter* adapter_ = nullptr;
    TutorialHelpMenu* helpMenu_ = nullptr;
    TutorialFaqController* faq_ = nullptr;
    std::vector<std::uint64_t> subscriptions_;
};

// Makes the workspaces build their tour with TutorialBootstrap (the application's start-up).
void installTutorialBootstrapFactory();

// A tour, questions or media event with its string fields, to the logging hub.
void logTutorialEvent(const std::string& event, const std::map<std::string, std::string>& fields);

} // namespace fendral::tutorial
