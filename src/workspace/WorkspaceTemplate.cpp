/*
 * Builds the workspace's widget tree once, then keeps it in step with WorkspaceModel. Buttons,
 * shortcuts and the QML toolbar act on the model, and its currentStepChanged comes back through
 * onCurrentStepChanged, which moves the toolbox, swaps full-page panels and finally emits
 * stepChanged. Layout depends on two things: toolboxDocked_, which applyToolDockLayout sets and
 * showStepPanel reads afterwards, and the fixed order of items in contentLayout_. Both the
 * viewport and the step keys arrive after construction, so the layout methods return early or use
 * empty keys until then. Leaving goes through one chain: an open dialog first, then the model's
 * escape hook on Escape, then the confirmation question.
 */
#include "workspace/WorkspaceTemplate.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/NeighbourEvents.h"
#include "tutorial/TrainingCaseRegistry.h"
#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"
#include "ui/Theme.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "ui/components/dialogs/AppDialog.h"
#include "viewport/VtkWidget.h"
#include "workspace/Toolbox.h"
#include "workspace/WorkspaceModel.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace fendral::workspace {

namespace {

const char* const kTransparentPanelStyle = "QWidget { background-color: transparent; border: none; }";
// The id selectors here must match the object names that buildWidgetTree gives the card and its
// two buttons; a renamed object silently loses its style.
const char* const kNavCardStyle =
    "#fullPageNavCard{background:rgba(255,255,255,0.94);border:1px solid #e2e8f0;border-radius:14px;}"
    "QPushButton{min-width:84px;max-width:84px;min-height:30px;max-height:30px;border-radius:8px;"
    "font-size:13px;padding:0;}QPushButton#fullPagePrevButton{background:#ffffff;color:#475569;"
    "border:1px solid #cbd5e1;font-weight:500;}QPushButton#fullPagePrevButton:hover{background:#e2e8f0;}"
    "QPushButton#fullPagePrevButton:disabled{color:#c4ccd6;border-color:#e2e8f0;}"
    "QPushButton#fullPageNextButton{background:#3b82f6;color:#ffffff;border:none;font-weight:600;}"
    "QPushButton#fullPageNextButton:hover{background:#2563eb;}"
    "QPushButton#fullPageNextButton:disabled{background:#b1cdfb;}";

constexpr int kChromeTopInset = 52;
// With the toolbox undocked, the content row needs at least 650 + 12 + 400 pixels plus 24 of
// margins, 1086 in all, until a caller changes the widths.
constexpr int kViewportMinimumWidth = 650;
constexpr int kSidePanelMinimumWidth = 400;
constexpr int kSidePanelMaximumWidth = 550;

// A plain QDialog qualifies as soon as it is visible and modal. An AppDialog is also asked
// closesOnOutsideClick, so one that refuses to close on an outside click also stays open on
// Escape.
bool mayRejectOnEscape(const QDialog* dialog)
{
    if (!dialog->isVisible() || !dialog->isModal())
        return false;
    const auto* appDialog = qobject_cast<const ui::AppDialog*>(dialog);
    return !appDialog || appDialog->closesOnOutsideClick();
}

} // namespace

// The tree must exist before the other steps, which dereference its widgets and the model.
// applyTheme(false) does its full work here although dark_ is already false, because themed_ is
// not yet set. Overrides in subclasses are not reachable during this constructor, so steps,
// viewport and tutorial are left to later calls.
WorkspaceTemplate::WorkspaceTemplate(core::EventBus* bus, QWidget* parent, const ToolPages& pages)
    : QWidget(parent)
    , bus_(bus)
    , trainingCase_(tutorial::isTrainingMode())
{
    buildWidgetTree(pages);
    connectSignals();
    installShortcuts();
    stepBackButton_->setEnabled(false);
    stepNextButton_->setEnabled(false);
    applyTheme(false);
    retranslateNavButtons();
}

WorkspaceTemplate::~WorkspaceTemplate() = default;

// contentLayout_ receives the viewport host at index 0, the side panel at 1 and the full-page
// container at 2. applyToolDockLayout and setContentSplit set stretches by these numbers, so a
// widget inserted ahead of them would shift the factors onto the wrong column.
void WorkspaceTemplate::buildWidgetTree(const ToolPages& pages)
{
    rootLayout_ = new QVBoxLayout(this);
    rootLayout_->setContentsMargins(0, 0, 0, 0);
    rootLayout_->setSpacing(0);

    model_ = new WorkspaceModel(this, trainingCase_);

    topBar_ = new QWidget(this);
    topBarLayout_ = new QHBoxLayout(topBar_);
    topBarLayout_->setContentsMargins(0, 0, 0, 0);
    topBarLayout_->setSpacing(14);
    toolbarView_ = new QQuickWidget(topBar_);
    // The context and the workspaceModel property go in before setSource, because the QML resolves
    // those names while it loads.
    fendral::ui::installQmlContext(toolbarView_->engine());
    toolbarView_->rootContext()->setContextProperty(QStringLiteral("workspaceModel"), model_);
    toolbarView_->setResizeMode(QQuickWidget::SizeRootObjectToView);
    toolbarView_->setFixedHeight(60);
    toolbarView_->setSource(QUrl(QStringLiteral("qrc:/qml_ui/workspace/Toolbar.qml")));
    topBarLayout_->addWidget(toolbarView_, 1);
    topBar_->hide();
    rootLayout_->addWidget(topBar_);

    content_ = new QWidget(this);
    content_->setStyleSheet(QStringLiteral("background-color: #f5f5f5; border: none;"));
    contentLayout_ = new QHBoxLayout(content_);
    contentLayout_->setContentsMargins(12, 12, 12, 12);
    contentLayout_->setSpacing(12);
    rootLayout_->addWidget(content_);

    viewportHost_ = new QWidget(content_);
    viewportHost_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewportHost_->setMinimumWidth(kViewportMinimumWidth);
    viewportHost_->setStyleSheet(ui::Theme::panelStyle(false));
    viewportHostLayout_ = new QHBoxLayout(viewportHost_);
    viewportHostLayout_->setContentsMargins(4, 4, 4, 4);
    contentLayout_->addWidget(viewportHost_, 5);

    sidePanel_ = new QWidget(content_);
    sidePanel_->setStyleSheet(QLatin1String(kTransparentPanelStyle));
    sidePanel_->setMinimumWidth(kSidePanelMinimumWidth);
    sidePanel_->setMaximumWidth(kSidePanelMaximumWidth);
    sidePanel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    sidePanelLayout_ = new QVBoxLayout(sidePanel_);
    sidePanelLayout_->setContentsMargins(0, 0, 0, 0);
    sidePanelLayout_->setSpacing(12);
    contentLayout_->addWidget(sidePanel_, 3);

    toolbox_ = new Toolbox(sidePanel_, pages);
    toolbox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    toolbox_->setDarkMode(false);
    sidePanelLayout_->addWidget(toolbox_);

    navigationBar_ = new QWidget(sidePanel_);
    auto* navigationLayout = new QHBoxLayout(navigationBar_);
    navigationLayout->setContentsMargins(8, 8, 8, 8);
    navigationLayout->setSpacing(12);
    stepBackButton_ = new QPushButton(QStringLiteral("← Previous"), navigationBar_);
    stepBackButton_->setStyleSheet(ui::Theme::stepBackButtonStyle(false));
    stepNextButton_ = new QPushButton(QStringLiteral("Next →"), navigationBar_);
    stepNextButton_->setStyleSheet(ui::Theme::stepNextButtonStyle(false));
    stepBackButton_->hide();
    stepNextButton_->hide();
    navigationLayout->addStretch();
    navigationLayout->addWidget(stepBackButton_);
    navigationLayout->addWidget(stepNextButton_);
    navigationLayout->addStretch();

    navigationContainer_ = new QWidget(sidePanel_);
    auto* containerLayout = new QVBoxLayout(navigationContainer_);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    containerLayout->addWidget(navigationBar_);
    navigationContainer_->setStyleSheet(ui::Theme::cardStyle(false));
    navigationContainer_->hide();
    sidePanelLayout_->addWidget(navigationContainer_);

    fullPageContainer_ = new QWidget(content_);
    fullPageLayout_ = new QVBoxLayout(fullPageContainer_);
    fullPageLayout_->setContentsMargins(0, 0, 0, 0);
    fullPageLayout_->setSpacing(0);
    fullPageContainer_->hide();
    // The card below is a child of this container but not in its layout, so nothing moves it when
    // the container is resized. The filter lets eventFilter place it again.
    fullPageContainer_->installEventFilter(this);
    contentLayout_->addWidget(fullPageContainer_, 5);

    navCard_ = new QFrame(fullPageContainer_);
    navCard_->setObjectName(QStringLiteral("fullPageNavCard"));
    // Clicks that land between the buttons stop at the card instead of reaching the page beneath
    // it.
    navCard_->setAttribute(Qt::WA_NoMousePropagation);
    auto* cardLayout = new QHBoxLayout(navCard_);
    cardLayout->setContentsMargins(8, 7, 8, 7);
    cardLayout->setSpacing(6);
    fullPagePrevButton_ = new QPushButton(navCard_);
    fullPagePrevButton_->setObjectName(QStringLiteral("fullPagePrevButton"));
    fullPagePrevButton_->setCursor(Qt::PointingHandCursor);
    fullPageNextButton_ = new QPushButton(navCard_);
    fullPageNextButton_->setObjectName(QStringLiteral("fullPageNextButton"));
    fullPageNextButton_->setCursor(Qt::PointingHandCursor);
    cardLayout->addWidget(fullPagePrevButton_);
    cardLayout->addWidget(fullPageNextButton_);
    navCard_->setStyleSheet(QLatin1String(kNavCardStyle));
}

void WorkspaceTemplate::connectSignals()
{
    connect(fullPagePrevButton_, &QPushButton::clicked, this, &WorkspaceTemplate::onPrevClicked);
    connect(stepBackButton_, &QPushButton::clicked, this, &WorkspaceTemplate::onPrevClicked);
    // Both Next buttons end in the virtual onNextClicked, so a subclass that overrides it handles
    // either one.
    connect(fullPageNextButton_, &QPushButton::clicked, this, [this]() { onNextClicked(); });
    connect(stepNextButton_, &QPushButton::clicked, this, [this]() { onNextClicked(); });
    connect(model_, &WorkspaceModel::canGoNavChanged, this, [this]() {
        fullPagePrevButton_->setEnabled(model_->canGoPrev());
        fullPageNextButton_->setEnabled(model_->canGoNext());
    });
    connect(model_, &WorkspaceModel::currentStepChanged, this, &WorkspaceTemplate::onCurrentStepChanged);
    connect(model_, &WorkspaceModel::darkModeChanged, this, &WorkspaceTemplate::onModelDarkModeChanged);
    // Help is relayed through the workspace's own signal, so outside listeners and onHelpRequested
    // hear the same request.
    connect(model_, &WorkspaceModel::helpRequested, this, &WorkspaceTemplate::helpButtonClicked);
    connect(this, &WorkspaceTemplate::helpButtonClicked, this, &WorkspaceTemplate::onHelpRequested);
    connect(model_, &WorkspaceModel::exitRequested, this, &WorkspaceTemplate::requestClose);
    // The settings service is reached through a shared instance; passing this as context drops the
    // connection when the workspace is destroyed. Button labels and step texts are stored as
    // translated strings, so they have to be built again for the new language.
    connect(ui::QmlBridge::instance()->settingsService(), &ui::QmlSettingsService::languageChanged, this, [this]() {
        retranslateNavButtons();
        rebuildStepTexts();
    });
}

void WorkspaceTemplate::installShortcuts()
{
    // Window context lets a shortcut fire whenever the workspace's window is active, whichever
    // child has the focus. Each QShortcut is a child of the workspace and goes away with it.
    const auto shortcut = [this](const QKeySequence& keys, auto handler) {
        auto* item = new QShortcut(keys, this);
        item->setContext(Qt::WindowShortcut);
        connect(item, &QShortcut::activated, this, handler);
    };
    shortcut(QKeySequence::Undo, [this]() { emit model_->undoRequested(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), [this]() { emit model_->redoRequested(); });
    shortcut(QKeySequence::Save, [this]() { publishQuickSave(false); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this]() { publishQuickSave(true); });
    shortcut(QKeySequence(Qt::Key_Escape), [this]() { onEscapePressed(); });
}

void WorkspaceTemplate::publishQuickSave(bool saveAs)
{
    if (bus_)
        bus_->publish(mesh::MeshQuickSaveRequestedEvent{saveAs});
}

QString WorkspaceTemplate::productCode() const
{
    return {};
}

QString WorkspaceTemplate::tutorialFlowId() const
{
    return {};
}

// Returns the mode read once in the constructor, the same value the model was given; a later
// change of the training mode does not reach an open workspace.
bool WorkspaceTemplate::isTrainingCase() const
{
    return trainingCase_;
}

QString WorkspaceTemplate::auxiliaryText(const QString& /*text*/) const
{
    return {};
}

// Follows from the flow id, so a subclass that supplies one also switches off the message in
// onHelpRequested.
bool WorkspaceTemplate::isTutorialComingSoon() const
{
    return tutorialFlowId().isEmpty();
}

// This answer serves two purposes: canDockToolOverlay uses it for docking, and showStepPanel uses
// it to decide whether the viewport host is visible on a step without a full page. An out-of-range
// step has an empty key and therefore gets true.
bool WorkspaceTemplate::stepAllowsToolOverlay(int step) const
{
    return stepKey(step) != QLatin1String("head_compare");
}

bool WorkspaceTemplate::productAllowsToolOverlay(int /*step*/) const
{
    return true;
}

bool WorkspaceTemplate::isHelmetDesign() const
{
    return false;
}

bool WorkspaceTemplate::isCncMode() const
{
    return false;
}

bool WorkspaceTemplate::isLowerExtremity() const
{
    return false;
}

bool WorkspaceTemplate::isInsoles() const
{
    return false;
}

// False switches docking off as a whole: canDockToolOverlay refuses every step and attachViewport
// does not keep the view.
bool WorkspaceTemplate::supportsToolOverlay() const
{
    return false;
}

QString WorkspaceTemplate::closeConfirmationText(Leaving leaving) const
{
    return core::Lang::s(leaving == Leaving::Quitting ? "confirm_quit_workspace_message"
                                                      : "confirm_close_workspace_message");
}

namespace {
// One factory shared by all workspaces. As a function-local static it is constructed on first use,
// so it can be set without depending on the initialisation order of other statics; until it is set
// it is empty and createTutorialBootstrap returns null.
WorkspaceTemplate::TutorialBootstrapFactory& tutorialBootstrapFactory()
{
    static WorkspaceTemplate::TutorialBootstrapFactory factory;
    return factory;
}
} // namespace

void WorkspaceTemplate::setTutorialBootstrapFactory(TutorialBootstrapFactory factory)
{
    tutorialBootstrapFactory() = std::move(factory);
}

QObject* WorkspaceTemplate::createTutorialBootstrap(core::EventBus* bus, const QString& flowId)
{
    const TutorialBootstrapFactory& factory = tutorialBootstrapFactory();
    return factory ? factory(this, bus, flowId) : nullptr;
}

// The empty result is safe to look up in fullPagePanels_, since registerFullPagePanel refuses
// empty keys and so no panel can match it.
QString WorkspaceTemplate::stepKey(int step) const
{
    if (step < 0 || step >= stepKeys_.size())
        return {};
    return stepKeys_.at(step);
}

void WorkspaceTemplate::setSteps(const QStringList& keys)
{
    // The keys are stored before the emit below, because onCurrentStepChanged runs synchronously
    // and turns the step number into a key through stepKeys_.
    stepKeys_ = keys;
    model_->setStepKeys(keys);
    emit model_->currentStepChanged();
    toolbox_->setSteps(keys);
    rebuildStepTexts();
    stepBackButton_->setEnabled(false);
    if (model_->canGoNext())
        stepNextButton_->setEnabled(true);
}

// Builds two lists that run parallel to stepKeys_. Lang::s giving back the key itself is taken to
// mean there is no such text. For the first step "trim" and product code "AFO", "tool_trim_afo" is
// tried first, then "tool_trim", and the name found gets the prefix "1. ".
void WorkspaceTemplate::rebuildStepTexts()
{
    QStringList names;
    QStringList descriptions;
    for (int i = 0; i < stepKeys_.size(); ++i) {
        const QString& key = stepKeys_.at(i);
        // A product may call a shared step by a name of its own: the AFO's finger rotation
        // turns the shank, ankle, heel and toes ("tool_<step>_<product code>").
        const QString ownKey = QStringLiteral("tool_%1_%2").arg(key, productCode().toLower());
        const QString ownName = core::Lang::s(ownKey);
        const QString name = ownName != ownKey ? ownName : core::Lang::s(QStringLiteral("tool_") + key);
        // The number is filled in before the name, so a percent sequence inside a translated name
        // is not replaced by a later arg call.
        names.append(QStringLiteral("%1. %2").arg(i + 1).arg(name));
        const QString descriptionKey = QStringLiteral("tooldesc_") + key;
        const QString description = core::Lang::s(descriptionKey);
        // A missing description still adds an empty entry; skipping it would shift the later
        // descriptions onto the wrong steps.
        descriptions.append(description == descriptionKey ? QString() : description);
    }
    model_->setStepNames(names);
    model_->setStepDescriptions(descriptions);
}

void WorkspaceTemplate::retranslateNavButtons()
{
    stepBackButton_->setText(core::Lang::s("prev_btn"));
    stepNextButton_->setText(core::Lang::s("next_btn"));
    fullPagePrevButton_->setText(core::Lang::s("steprail_geri"));
    fullPageNextButton_->setText(core::Lang::s("steprail_ileri"));
}

void WorkspaceTemplate::onCurrentStepChanged()
{
    const int step = model_->currentStep();
    stepBackButton_->setEnabled(model_->canGoPrev());
    stepNextButton_->setEnabled(model_->canGoNext());
    // When the step may dock, the toolbox changes to the new page before it moves into the view.
    // Otherwise it returns to the side panel first and changes page there, so a page that must not
    // float is not shown over the view.
    if (canDockToolOverlay(step)) {
        toolbox_->showStep(step);
        applyToolDockLayout(step);
    } else {
        applyToolDockLayout(step);
        toolbox_->showStep(step);
    }
    // Must follow applyToolDockLayout, since it reads toolboxDocked_ to choose the side panel's
    // visibility and the margins. stepChanged comes last so that listeners find the layout
    // finished.
    showStepPanel(step);
    emit stepChanged(step);
}

bool WorkspaceTemplate::keepsSidePanelBesideToolDock(int) const
{
    return false;
}

bool WorkspaceTemplate::canDockToolOverlay(int step) const
{
    return supportsToolOverlay() && stepAllowsToolOverlay(step) && productAllowsToolOverlay(step);
}

// The inset for the view's chrome is added to the top margin only. With an inset of 52 the margins
// are 4, 56, 4, 4 undocked and 0, 52, 0, 0 docked.
void WorkspaceTemplate::setViewportHostMargins()
{
    const int margin = toolboxDocked_ ? 0 : 4;
    viewportHostLayout_->setContentsMargins(margin, topInset_ + margin, margin, margin);
}

// Steps may be set before the view exists, and applyToolDockLayout then returns without docking.
// It is called again here so the current step gets its layout. The host margin and the view
// receive the same inset, which is 0 for a view without a chrome overlay.
void WorkspaceTemplate::attachViewport(viewport::VtkWidget* view)
{
    if (!view)
        return;
    topInset_ = view->chromeOverlay() ? kChromeTopInset : 0;
    setViewportHostMargins();
    view->setChromeTopInset(topInset_);
    if (supportsToolOverlay() && toolbox_) {
        viewport_ = view;
        applyToolDockLayout(model_->currentStep());
    }
}

// Acts only on a change between docked and undocked, so moving between two docked steps leaves the
// widgets and margins alone. The side panel's visibility for such a step is settled by
// showStepPanel.
void WorkspaceTemplate::applyToolDockLayout(int step)
{
    if (!supportsToolOverlay() || !viewport_ || !toolbox_)
        return;
    const bool dock = canDockToolOverlay(step);
    if (dock == toolboxDocked_)
        return;
    if (dock) {
        toolbox_->setDocked(true);
        viewport_->dockToolPanel(toolbox_);
        sidePanel_->setVisible(keepsSidePanelBesideToolDock(step));
        contentLayout_->setContentsMargins(0, 0, 0, 0);
        contentLayout_->setSpacing(0);
        contentLayout_->setStretch(0, 1);
        // Host margins are written out here because toolboxDocked_ changes only at the end;
        // setViewportHostMargins would still work from the old state.
        viewportHostLayout_->setContentsMargins(0, topInset_, 0, 0);
    } else {
        // Inserting into the side panel's layout also makes the toolbox a child of that panel
        // again. Index 0 puts it back above the navigation container.
        sidePanelLayout_->insertWidget(0, toolbox_);
        sidePanel_->show();
        viewport_->undockToolPanel();
        toolbox_->setDocked(false);
        contentLayout_->setContentsMargins(12, 12, 12, 12);
        contentLayout_->setSpacing(12);
        contentLayout_->setStretch(0, 5);
        contentLayout_->setStretch(1, 3);
        viewportHostLayout_->setContentsMargins(4, topInset_ + 4, 4, 4);
    }
    toolboxDocked_ = dock;
}

// A hidden viewport gives up its minimum width, and the side panel loses its 550 pixel cap so that
// it can fill the row. Showing the viewport again restores both constants.
void WorkspaceTemplate::setViewportVisible(bool visible)
{
    viewportHost_->setMinimumWidth(visible ? kViewportMinimumWidth : 0);
    viewportHost_->setVisible(visible);
    sidePanel_->setMaximumWidth(visible ? kSidePanelMaximumWidth : QWIDGETSIZE_MAX);
}

void WorkspaceTemplate::setSidePanelWidthRange(int minimum, int maximum)
{
    sidePanel_->setMinimumWidth(minimum);
    sidePanel_->setMaximumWidth(maximum);
    updateGeometry();
}

void WorkspaceTemplate::setContentSplit(int viewportStretch, int panelStretch, int spacing)
{
    contentLayout_->setSpacing(spacing);
    contentLayout_->setStretch(0, viewportStretch);
    contentLayout_->setStretch(1, panelStretch);
    content_->updateGeometry();
}

// The panel becomes a child of the full-page container, which then owns it. A null panel or an
// empty key is ignored. The closing showStepPanel call makes a panel registered for the current
// step appear at once, without waiting for a step change.
void WorkspaceTemplate::registerFullPagePanel(const QString& key, QWidget* panel)
{
    if (!panel || key.isEmpty() || !fullPageLayout_)
        return;
    fullPagePanels_.insert(key, panel);
    panel->setParent(fullPageContainer_);
    fullPageLayout_->addWidget(panel);
    panel->hide();
    showStepPanel(model_->currentStep());
}

// Without registered panels it returns before touching anything, so visibility and margins stay as
// the docking code or the subclass set them.
void WorkspaceTemplate::showStepPanel(int step)
{
    if (!fullPageContainer_ || fullPagePanels_.isEmpty())
        return;
    // A step without a panel yields null here, which hides every panel, the container and the
    // card, and leads to the normal layout below.
    QWidget* page = fullPagePanels_.value(stepKey(step));
    for (QWidget* panel : std::as_const(fullPagePanels_))
        panel->setVisible(panel == page);
    fullPageContainer_->setVisible(page != nullptr);
    if (navCard_) {
        // The card is placed before its visibility is set, because moving it with setParent hides
        // it.
        placeFullPageNavCard(page);
        navCard_->setVisible(page != nullptr);
    }
    if (page) {
        if (navCard_) {
            fullPagePrevButton_->setEnabled(model_->canGoPrev());
            fullPageNextButton_->setEnabled(model_->canGoNext());
            positionFullPageNavCard();
        }
        viewportHost_->hide();
        sidePanel_->hide();
        contentLayout_->setContentsMargins(0, 0, 0, 0);
        contentLayout_->setSpacing(0);
        return;
    }
    viewportHost_->setVisible(stepAllowsToolOverlay(step));
    // Undocked, the toolbox lives in the side panel, so the panel has to be visible. Docked, it is
    // shown only for a product that keeps it beside the view.
    sidePanel_->setVisible(!toolboxDocked_ || keepsSidePanelBesideToolDock(step));
    // Leaving a full page restores the 12 pixel margins and spacing it removed. A docked layout
    // runs edge to edge and keeps its zeros.
    if (!toolboxDocked_) {
        contentLayout_->setContentsMargins(12, 12, 12, 12);
        contentLayout_->setSpacing(12);
    }
}

// The card is shared by all full pages. It moves into the page's descendant named
// "fullPageNavSlot" if that has a layout, and otherwise floats in the full-page container. A slot
// the card leaves is hidden, so no empty frame remains on that page.
void WorkspaceTemplate::placeFullPageNavCard(QWidget* page)
{
    QWidget* slot = page ? page->findChild<QWidget*>(QStringLiteral("fullPageNavSlot")) : nullptr;
    QWidget* currentParent = navCard_->parentWidget();
    if (slot && currentParent == slot)
        return;
    if (currentParent && currentParent != fullPageContainer_ && currentParent != slot) {
        if (QLayout* layout = currentParent->layout())
            layout->removeWidget(navCard_);
        currentParent->hide();
    }
    if (slot && slot->layout()) {
        slot->layout()->addWidget(navCard_);
        slot->show();
    } else if (navCard_->parentWidget() != fullPageContainer_) {
        navCard_->setParent(fullPageContainer_);
    }
}

// Applies only to the floating card; inside a slot the layout decides its place. It sits 12 pixels
// from the left, centred vertically: a container 800 high and a card 46 high give y = 377. In a
// container 60 high the result of 7 is lifted to 12. Raising it keeps it above panels that were
// added later.
void WorkspaceTemplate::positionFullPageNavCard()
{
    if (!navCard_ || navCard_->parentWidget() != fullPageContainer_)
        return;
    navCard_->adjustSize();
    navCard_->move(12, std::max(12, (fullPageContainer_->height() - navCard_->height()) / 2));
    navCard_->raise();
}

bool WorkspaceTemplate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fullPageContainer_ && event->type() == QEvent::Resize)
        positionFullPageNavCard();
    // The resize is only observed; handing it on lets the container process it as usual.
    return QWidget::eventFilter(watched, event);
}

void WorkspaceTemplate::onPrevClicked()
{
    model_->prevStep();
}

void WorkspaceTemplate::onNextClicked()
{
    model_->nextStep();
}

// Answers only when the product has no tutorial flow. Plain text makes the box show translated
// text literally instead of detecting markup in it.
void WorkspaceTemplate::onHelpRequested()
{
    if (!isTutorialComingSoon())
        return;
    QMessageBox box(QMessageBox::Information, core::Lang::s("tut_coming_soon_title"),
                    core::Lang::s("tut_coming_soon_message"), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Closes at most one dialog per call, so stacked dialogs need one request each. The workspace's
// own window is skipped, even if that window is itself a dialog.
bool WorkspaceTemplate::rejectVisibleDialog()
{
    const QWidget* ownWindow = window();
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel == ownWindow)
            continue;
        auto* dialog = qobject_cast<QDialog*>(topLevel);
        if (dialog && mayRejectOnEscape(dialog)) {
            dialog->reject();
            return true;
        }
    }
    return false;
}

// Rejecting a dialog uses up the request: the leave question is asked only on a further request,
// when no dialog is left to reject.
void WorkspaceTemplate::requestClose()
{
    if (rejectVisibleDialog())
        return;
    if (!model_)
        return;
    if (confirmLeavingWork())
        emit model_->welcomeRequested();
}

bool WorkspaceTemplate::confirmLeavingWork(Leaving leaving)
{
    return ui::AppConfirmDialog::ask(this, core::Lang::s("confirm_close_workspace_title"),
                                     closeConfirmationText(leaving), QString(), QString());
}

// Each stage may consume the key press: first an open dialog, then the model's optional escapeHook
// by returning true. Only an unclaimed Escape becomes a request to leave the workspace.
void WorkspaceTemplate::onEscapePressed()
{
    if (rejectVisibleDialog())
        return;
    if (model_->escapeHook && model_->escapeHook())
        return;
    requestClose();
}

QString WorkspaceTemplate::existingTutorialFlow(const QString& flowId)
{
    return QFile::exists(QStringLiteral(":/src/resources/tutorial/%1.json").arg(flowId)) ? flowId : QString();
}

// In a training case "afo-flow" loses its 5-character suffix and becomes "afo-first-case-flow",
// which is used if its resource exists. An id without the "-flow" ending is looked up unchanged,
// and a flow with no file gives an empty string.
QString WorkspaceTemplate::tutorialFlowIdForCase(const QString& flowId) const
{
    const QLatin1String flowSuffix("-flow");
    if (isTrainingCase() && flowId.endsWith(flowSuffix)) {
        const QString firstCase = flowId.left(flowId.size() - flowSuffix.size()) + QStringLiteral("-first-case-flow");
        if (!existingTutorialFlow(firstCase).isEmpty())
            return firstCase;
    }
    return existingTutorialFlow(flowId);
}

void WorkspaceTemplate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startTutorialOnce();
}

// Runs from every show event rather than from the constructor, where a subclass's tutorialFlowId
// and createTutorialBootstrap could not yet be called. With no flow id, bus or bootstrap object
// the flag stays false, so the next show tries again; after one success later shows do nothing.
void WorkspaceTemplate::startTutorialOnce()
{
    if (tutorialStarted_)
        return;
    const QString flowId = tutorialFlowId();
    if (flowId.isEmpty())
        return;
    if (!tutorialBootstrap_) {
        if (!bus_)
            return;
        tutorialBootstrap_ = createTutorialBootstrap(bus_, flowId);
        if (!tutorialBootstrap_)
            return;
    }
    tutorialStarted_ = true;
}

void WorkspaceTemplate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!toolbarView_)
        return;
    // The toolbar takes 6.5% of the workspace height, held between 40 and 60 pixels: 800 gives 52,
    // 1080 gives 70 and is cut to 60, 500 gives about 33 and is raised to 40.
    const int height = std::clamp(static_cast<int>(std::lround(0.065 * event->size().height())), 40, 60);
    if (toolbarView_->height() != height)
        toolbarView_->setFixedHeight(height);
}

// The guard stops onModelDarkModeChanged from emitting darkModeToggled for a change the caller
// made itself; only a change that starts at the model is announced. The direct applyTheme call
// covers a model that already held this value, and returns at once if the signal has applied the
// look.
void WorkspaceTemplate::setDarkMode(bool enabled)
{
    darkWriteGuard_ = true;
    model_->setDarkMode(enabled);
    darkWriteGuard_ = false;
    applyTheme(enabled);
}

void WorkspaceTemplate::onModelDarkModeChanged()
{
    const bool dark = model_->darkMode();
    applyTheme(dark);
    if (!darkWriteGuard_)
        emit darkModeToggled(dark);
}

void WorkspaceTemplate::applyTheme(bool dark)
{
    // Restyling re-polishes and repaints everything under the workspace, its view included;
    // the build and a switch from QML each ask again for the look the workspace already has.
    if (themed_ && dark == dark_)
        return;
    themed_ = true;
    dark_ = dark;
    content_->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(dark ? "#0f172a" : "#f5f5f5"));
    viewportHost_->setStyleSheet(ui::Theme::panelStyle(dark));
    // Docked, the host keeps its docked margins; the theme never changes the layout.
    setViewportHostMargins();
    sidePanel_->setStyleSheet(QLatin1String(kTransparentPanelStyle));
    navigationBar_->setStyleSheet(QLatin1String(kTransparentPanelStyle));
    navigationContainer_->setStyleSheet(ui::Theme::cardStyle(dark));
    stepBackButton_->setStyleSheet(ui::Theme::stepBackButtonStyle(dark));
    stepNextButton_->setStyleSheet(ui::Theme::stepNextButtonStyle(dark));
    // The toolbox is told directly because, when docked, it is no longer below the side panel.
    toolbox_->setDarkMode(dark);
    restyleTopBar();
    // Walks the host layout instead of using viewport_, which stays null for products without a
    // tool overlay. Layout items that hold no widget or another kind of widget are passed over.
    for (int i = 0; i < viewportHostLayout_->count(); ++i) {
        if (auto* view = qobject_cast<viewport::VtkWidget*>(viewportHostLayout_->itemAt(i)->widget()))
            view->setDarkMode(dark);
    }
    update();
    repaint();
}

// Takes the look from dark_, so applyTheme must store the new value before calling it. The top bar
// gets its style sheet only here.
void WorkspaceTemplate::restyleTopBar()
{
    if (!topBar_ || !navigationContainer_)
        return;
    topBar_->setStyleSheet(
        QStringLiteral("QWidget { background-color: %1; border: none; }").arg(dark_ ? "#1e293b" : "#ffffff"));
    navigationContainer_->setStyleSheet(ui::Theme::cardStyle(dark_));
    navigationBar_->setStyleSheet(QStringLiteral("QWidget { background: transparent; border: none; }"));
}

} // namespace fendral::workspace
