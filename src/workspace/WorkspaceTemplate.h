#pragma once

#include "workspace/ToolPageRegistration.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QHBoxLayout;
class QPushButton;
class QQuickWidget;
class QVBoxLayout;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::workspace {
class Toolbox;
class WorkspaceModel;
} // namespace fendral::workspace

namespace fendral::workspace {

// The base of every product workspace: lays out the 3D view, the side panel with the
// Toolbox and optional full-page step panels, and walks the user through an ordered list
// of step keys held in its WorkspaceModel. A step change shows the step's Toolbox page,
// floats the Toolbox over the 3D view or puts it back into the side panel, shows or hides
// a full-page panel and emits stepChanged. The template also owns the workspace's keyboard
// shortcuts, the close confirmation, the tutorial start and the dark/light styling.
// Subclasses supply the step list (setSteps in their constructor) and answer the virtual
// product questions. GUI thread only.
class WorkspaceTemplate : public QWidget {
    Q_OBJECT
public:
    // The workspace publishes its shortcuts' requests and starts its tutorial on bus (not
    // owned, may be null: then it publishes nothing); the bus must outlive the workspace. Its
    // toolbox is built with the pages given.
    explicit WorkspaceTemplate(core::EventBus* bus, QWidget* parent = nullptr, const ToolPages& pages = {});
    ~WorkspaceTemplate() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    virtual QString productCode() const;
    virtual QString tutorialFlowId() const;
    virtual bool isTrainingCase() const;
    virtual QString auxiliaryText(const QString& text) const;
    virtual bool isTutorialComingSoon() const;
    virtual bool stepAllowsToolOverlay(int step) const;
    virtual bool productAllowsToolOverlay(int step) const;
    virtual bool isHelmetDesign() const;
    virtual bool isCncMode() const;
    virtual bool isLowerExtremity() const;
    virtual bool isInsoles() const;
    virtual bool supportsToolOverlay() const;
    // Whether the side panel stays beside the view while the toolbox sits in the view's dock
    // (a product whose own page for that step lives in the side panel).
    virtual bool keepsSidePanelBesideToolDock(int step) const;
    // Where a confirmed leave goes: back to the product choice, or out of the program (the
    // window's close, Ctrl+Q, a restart).
    enum class Leaving { ToWelcome, Quitting };
    virtual QString closeConfirmationText(Leaving leaving = Leaving::ToWelcome) const;
    virtual QObject* createTutorialBootstrap(core::EventBus* bus, const QString& flowId);
    // How workspaces build their guided tour (installed by the application at start-up; the
    // tour lives above this layer). Without one no tour starts.
    using TutorialBootstrapFactory =
        std::function<QObject*(WorkspaceTemplate* workspace, core::EventBus* bus, const QString& flowId)>;
    static void setTutorialBootstrapFactory(TutorialBootstrapFactory factory);

    void setSteps(const QStringList& keys);
    void registerFullPagePanel(const QString& key, QWidget* panel);
    // Called once the 3D view sits in the viewport host layout.
    void attachViewport(viewport::VtkWidget* view);
    void setViewportVisible(bool visible);
    void setSidePanelWidthRange(int minimum, int maximum);
    void setContentSplit(int viewportStretch, int panelStretch, int spacing);

    WorkspaceModel* model() const { return model_; }
    Toolbox* toolbox() const { return toolbox_; }
    core::EventBus* eventBus() const { return bus_; }
    const QStringList& stepKeys() const { return stepKeys_; }
    // Empty when the step is out of range.
    QString stepKey(int step) const;
    // The layout that receives the 3D view.
    QHBoxLayout* viewportHostLayout() const { return viewportHostLayout_; }
    QWidget* viewportHost() const { return viewportHost_; }
    QWidget* sidePanel() const { return sidePanel_; }
    QVBoxLayout* sidePanelLayout() const { return sidePanelLayout_; }
    QWidget* fullPageContainer() const { return fullPageContainer_; }
    QHBoxLayout* contentLayout() const { return contentLayout_; }
    QVBoxLayout* rootLayout() const { return rootLayout_; }
    QQuickWidget* toolbarView() const { return toolbarView_; }
    bool isToolboxDocked() const { return toolboxDocked_; }
    bool isDarkMode() const { return dark_; }

    bool canDockToolOverlay(int step) const;

    // The flow id when its flow file is among the resources, else empty.
    static QString existingTutorialFlow(const QString& flowId);
    // In a training case the product's first-case flow, when it exists; else the flow
    // itself when it exists.
    QString tutorialFlowIdForCase(const QString& flowId) const;

    // Rejects an open dialog, else asks whether to leave the workspace; a yes emits the
    // model's welcomeRequested.
    void requestClose();
    // The product's question whether to leave its work (closeConfirmationText), asked
    // modally; true when the user agreed. The back button asks it, and the window's close,
    // Ctrl+Q and a restart ask it as a quit.
    bool confirmLeavingWork(Leaving leaving = Leaving::ToWelcome);
    // Rejects the first visible modal dialog (outside this workspace's window) that may
    // close now; a dialog that must stay open (an upload running) is left alone.
    bool rejectVisibleDialog();

signals:
    void darkModeToggled(bool enabled);
    void stepChanged(int step);
    void helpButtonClicked();

public slots:
    void setDarkMode(bool enabled);
    void onPrevClicked();
    virtual void onNextClicked();
    void onHelpRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildWidgetTree(const ToolPages& pages);
    void connectSignals();
    void installShortcuts();
    void onCurrentStepChanged();
    void onModelDarkModeChanged();
    void onEscapePressed();
    void publishQuickSave(bool saveAs);
    void applyToolDockLayout(int step);
    void showStepPanel(int step);
    void placeFullPageNavCard(QWidget* page);
    void positionFullPageNavCard();
    void applyTheme(bool dark);
    void restyleTopBar();
    void retranslateNavButtons();
    void rebuildStepTexts();
    void setViewportHostMargins();
    void startTutorialOnce();

    QVBoxLayout* rootLayout_ = nullptr;
    QWidget* topBar_ = nullptr;
    QHBoxLayout* topBarLayout_ = nullptr;
    QQuickWidget* toolbarView_ = nullptr;
    WorkspaceModel* model_ = nullptr;
    QWidget* content_ = nullptr;
    QHBoxLayout* contentLayout_ = nullptr;
    QWidget* viewportHost_ = nullptr;
    QHBoxLayout* viewportHostLayout_ = nullptr;
    QWidget* sidePanel_ = nullptr;
    QVBoxLayout* sidePanelLayout_ = nullptr;
    Toolbox* toolbox_ = nullptr;
    QWidget* fullPageContainer_ = nullptr;
    QVBoxLayout* fullPageLayout_ = nullptr;
    QMap<QString, QWidget*> fullPagePanels_;
    QFrame* navCard_ = nullptr;
    QPushButton* fullPagePrevButton_ = nullptr;
    QPushButton* fullPageNextButton_ = nullptr;
    QPushButton* stepBackButton_ = nullptr;
    QPushButton* stepNextButton_ = nullptr;
    QWidget* navigationBar_ = nullptr;
    QWidget* navigationContainer_ = nullptr;
    bool dark_ = false;
    bool themed_ = false;
    bool darkWriteGuard_ = false;
    QStringList stepKeys_;
    viewport::VtkWidget* viewport_ = nullptr;
    bool toolboxDocked_ = false;
    int topInset_ = 0;
    QObject* tutorialBootstrap_ = nullptr;
    bool tutorialStarted_ = false;
    core::EventBus* bus_ = nullptr;
    bool trainingCase_ = false;
};

} // namespace fendral::workspace
