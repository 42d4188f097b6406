/*
 * Builds the guided tour of one workspace, connects its parts and decides how the tour begins. The
 * installed factory creates the object and defers the start to the event loop, where saved
 * progress leads to a fresh start, a question or nothing. During the tour, bus events update the
 * current step and switch the bridge off when a session ends or pauses, while bridge signals lead
 * to the hint at the help button. Help menu, hints and question targets find their place on screen
 * through the shared selector resolver. Several parts hold raw pointers to one another, so
 * creation and destruction order both matter.
 */
#include "app/tutorial/TutorialBootstrap.h"

#include "app/tutorial/CompletionTokenRegistries.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/logging/LogManager.h"
#include "tutorial/StepActivator.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialEvents.h"
#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialMediaStore.h"
#include "tutorial/TutorialOrchestrator.h"
#include "tutorial/TutorialRepository.h"
#include "tutorial/TutorialText.h"
#include "ui/QmlBridge.h"
#include "ui/QmlSettingsService.h"
#include "ui/tutorial/SelectorResolver.h"
#include "ui/tutorial/TutorialBridgeAdapter.h"
#include "ui/tutorial/TutorialFaqController.h"
#include "ui/tutorial/TutorialHelpMenu.h"
#include "ui/tutorial/TutorialOverlayController.h"
#include "workspace/WorkspaceEvents.h"
#include "workspace/WorkspaceTemplate.h"
#include "workspace/WorkspaceTemplateController.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace fendral::tutorial {

namespace {

const char* const kHelpButton = "tutorial.workspace.helpButton";

// A function-local static is built on first use, so the list is ready whenever the first tour
// registers. Constructor and destructor are its only writers, and there is no lock because
// everything runs on the GUI thread.
std::vector<TutorialBootstrap*>& liveList()
{
    static std::vector<TutorialBootstrap*> list;
    return list;
}

QString translate(const std::string& key)
{
    return core::Lang::s(QString::fromStdString(key));
}

} // namespace

void logTutorialEvent(const std::string& event, const std::map<std::string, std::string>& fields)
{
    core::logging::LogFields logged;
    for (const auto& [key, value] : fields)
        logged.insert(QString::fromStdString(key), QString::fromStdString(value));
    core::logging::LogManager::instance().log(QString::fromStdString(event), logged);
}

// Returns the list itself, not a copy. Creating or destroying a tour while iterating over it
// invalidates the iterators.
const std::vector<TutorialBootstrap*>& TutorialBootstrap::live()
{
    return liveList();
}

// For "a-b-first-case-flow" the base is "a-b", so "a-b-faq" is tried first, then "a-faq", and then
// the result is empty. The exists callback replaces the resource lookup when one is given.
QString TutorialBootstrap::faqKeyFor(const QString& flowId, const std::function<bool(const QString&)>& exists)
{
    const auto fileExists = [&exists](const QString& key) {
        return exists ? exists(key) : QFile::exists(QStringLiteral(":/src/resources/tutorial/%1.json").arg(key));
    };
    QString base = flowId;
    // The longer suffix must be tested first, because it also ends in "-flow". With the order
    // reversed, "a-first-case-flow" would leave "a-first-case" and try two wrong keys before
    // "a-faq".
    if (base.endsWith(QLatin1String("-first-case-flow")))
        base.chop(int(qstrlen("-first-case-flow")));
    else if (base.endsWith(QLatin1String("-flow")))
        base.chop(int(qstrlen("-flow")));
    while (!base.isEmpty()) {
        const QString key = base + QStringLiteral("-faq");
        if (fileExists(key))
            return key;
        const qsizetype dash = base.lastIndexOf(QLatin1Char('-'));
        // No dash (-1) or a dash in first place (0) leaves no usable shorter base, so the base
        // becomes empty and the loop ends.
        base = dash >= 1 ? base.left(dash) : QString();
    }
    return {};
}

// Without an explicit parent the workspace owns the tour and deletes it along with its other
// children. The object joins the live list only after build(), so a listed tour is fully
// connected.
TutorialBootstrap::TutorialBootstrap(QWidget* workspace, std::shared_ptr<core::EventBus> bus, QString flowId,
                                     QObject* parent)
    : QObject(parent ? parent : workspace)
    , workspace_(workspace)
    , bus_(std::move(bus))
    , flowId_(std::move(flowId))
{
    build();
    liveList().push_back(this);
}

TutorialBootstrap::~TutorialBootstrap()
{
    // Leaves the live list before anything is torn down, so live() does not hand out a
    // half-destroyed tour.
    auto& list = liveList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The step handler captures this and uses the activator, so the subscriptions must end before
    // the activator is deleted. The bus may also live on after the tour.
    if (bus_)
        for (std::uint64_t id : subscriptions_)
            bus_->unsubscribe(id);
    subscriptions_.clear();
    // The children (adapter, orchestrator...) go with the QObject base, after the owned parts.
    delete adapter_;
    adapter_ = nullptr;
    delete helpMenu_;
    helpMenu_ = nullptr;
    // The adapter and the help menu were both given this orchestrator, so they are deleted before
    // it. The repository it points to is a member and outlives this body.
    delete orchestrator_;
    orchestrator_ = nullptr;
    delete activator_;
    activator_ = nullptr;
    // Comes after the activator, which was handed the raw controller pointer.
    controller_.reset();
}

QSettingsTutorialRepository* TutorialBootstrap::repository() const
{
    return repository_.get();
}

// Returns null for a widget that is not a WorkspaceTemplate; build() then leaves the activator
// without a controller.
std::unique_ptr<ITutorialWorkspaceController> TutorialBootstrap::createWorkspaceController(QObject* workspace)
{
    if (auto* product = qobject_cast<workspace::WorkspaceTemplate*>(workspace))
        return std::make_unique<workspace::WorkspaceTemplateController>(product);
    return nullptr;
}

// The order follows the dependencies: stores and resolver first, then bridge and activator, then
// the orchestrator, and last the adapter and help menu that take pointers to these.
void TutorialBootstrap::build()
{
    repository_ = std::make_unique<QSettingsTutorialRepository>(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
    preferences_ =
        std::make_unique<QSettingsTutorialPreferences>(QStringLiteral("Fendral"), QStringLiteral("Tutorial"));
    flowLoader_ = std::make_unique<TutorialFlowLoader>();
    repository_->setFlowSource([this](const std::string& flowId) { return flowLoader_->load(flowId); });
    resolver_ = std::make_unique<SelectorResolver>(workspace_.data());

    bridge_ = new TutorialBridge(this);
    wireReduceMotion();

    activator_ = new StepActivator(this);
    activator_->setSelectorProbe([this](const std::string& selector) {
        return resolver_ && resolver_->hasTarget(QString::fromStdString(selector));
    });
    activator_->setDiagnosticSink([](const std::string& text) { qWarning("%s", text.c_str()); });
    controller_ = createWorkspaceController(workspace_.data());
    if (controller_)
        activator_->setController(controller_.get());

    // A tour without a bus is still built, but then no step changes arrive here and the end or
    // pause of a session does not switch the bridge off.
    if (bus_) {
        QPointer<TutorialBridge> bridge(bridge_);
        subscriptions_.push_back(
            bus_->subscribe<workspace::WorkflowStepEnteredEvent>([this](workspace::WorkflowStepEnteredEvent& event) {
                // Kept here as well as in the activator because the help menu reads it later
                // through currentStepKeySource.
                currentStepKey = QString::fromStdString(event.stepKey);
                if (activator_)
                    activator_->setCurrentStepKey(event.stepKey);
            }));
        subscriptions_.push_back(bus_->subscribe<TutorialSessionFinishedEvent>([bridge](TutorialSessionFinishedEvent&) {
            if (bridge)
                bridge->setActive(false);
        }));
        subscriptions_.push_back(bus_->subscribe<TutorialSessionPausedEvent>([bridge](TutorialSessionPausedEvent&) {
            if (bridge)
                bridge->setActive(false);
        }));
    }

    orchestrator_ = new TutorialOrchestrator(bus_, repository_.get(), completionTokenRegistries(), this);
    orchestrator_->setActivator(activator_);
    orchestrator_->setLogSink(&logTutorialEvent);

    overlay_ = new TutorialOverlayController(this);
    overlay_->setBridge(bridge_);

    adapter_ = new TutorialBridgeAdapter(orchestrator_, bridge_, resolver_.get(), &translate, this);
    adapter_->setMediaStore(sharedTutorialMediaStore());

    helpMenu_ = new TutorialHelpMenu(orchestrator_, bridge_, preferences_.get(), repository_.get(), flowId_, this);

    const QString faqKey = faqKeyFor(flowId_);
    // Without a questions file faq_ stays null, the help menu gets no controller for it, and
    // showFaqTarget() returns at once.
    if (!faqKey.isEmpty()) {
        faq_ = new TutorialFaqController(faqKey.toStdString(), sharedTutorialMediaStore(), &translate,
                                         &logTutorialEvent, this);
        helpMenu_->faqController = faq_;
        helpMenu_->currentStepKeySource = [this]() { return currentStepKey; };
        faq_->chipKeySource = [this]() {
            QStringList keys;
            if (auto* product = qobject_cast<workspace::WorkspaceTemplate*>(workspace_.data())) {
                // Only the keys before the first empty one are taken: "a", "b", "", "c" gives "a"
                // and "b".
                for (const QString& key : product->stepKeys()) {
                    if (key.isEmpty())
                        break;
                    keys.append(key);
                }
            }
            return keys;
        };
        connect(faq_, &TutorialFaqController::showMeRequested, this, &TutorialBootstrap::showFaqTarget);
    }

    // After the adapter's own handlers, so the pause or skip is done before the hint.
    connect(bridge_, &TutorialBridge::closeInvoked, this, &TutorialBootstrap::offerHelpHint);
    connect(bridge_, &TutorialBridge::skipInvoked, this, &TutorialBootstrap::offerHelpHint);

    overlay_->attach(workspace_.data());
    connect(overlay_, &TutorialOverlayController::geometrySynced, adapter_,
            &TutorialBridgeAdapter::recomputeStepGeometry);
    if (auto* product = qobject_cast<workspace::WorkspaceTemplate*>(workspace_.data()))
        connect(product, &workspace::WorkspaceTemplate::helpButtonClicked, this, &TutorialBootstrap::showHelpMenu);
}

void TutorialBootstrap::wireReduceMotion()
{
    // Case does not matter, so "TRUE" works too. The variable can only force reduced motion on;
    // "0" or "no" falls through to the user's setting. When forced, nothing is connected, so the
    // override is not written back to the settings.
    const QString forced = qEnvironmentVariable("FENDRAL_REDUCE_MOTION").toLower();
    if (forced == QLatin1String("1") || forced == QLatin1String("true") || forced == QLatin1String("yes")) {
        bridge_->setReduceMotion(true);
        return;
    }
    ui::QmlBridge* shell = ui::QmlBridge::instance();
    ui::QmlSettingsService* settings = shell ? shell->settingsService() : nullptr;
    if (!settings)
        return;
    // The stored value is copied before the two-way connections exist, so this first assignment is
    // not echoed back into the settings.
    bridge_->setReduceMotion(settings->reduceMotion());
    connect(settings, &ui::QmlSettingsService::reduceMotionChanged, bridge_, &TutorialBridge::setReduceMotion);
    // The settings service is not owned here and may be gone before the tour; the guarded pointer
    // then turns null and the write is skipped.
    QPointer<ui::QmlSettingsService> guarded(settings);
    connect(bridge_, &TutorialBridge::reduceMotionChanged, this, [this, guarded]() {
        if (guarded)
            guarded->setReduceMotion(bridge_->reduceMotion());
    });
}

void TutorialBootstrap::offerResume()
{
    const std::string flowId = flowId_.toStdString();
    // The reset is what separates a fresh start from resuming, which calls the same start() with
    // the saved progress left in place. Capturing flowId by reference is fine because the lambda
    // is only run inside this function.
    const auto startFresh = [this, &flowId]() {
        repository_->resetProgress(flowId);
        bridge_->setActive(true);
        orchestrator_->start(flowId);
    };
    if (trainingCase) {
        startFresh();
        return;
    }
    const TutorialProgress stored = repository_->loadProgress(flowId);
    orchestrator_->ensureFlowLoaded(flowId);
    switch (stored.status) {
    case TutorialStatus::Active:
    case TutorialStatus::Paused:
        // Chapter 0, step 0 means there is no progress worth asking about, so the tour simply
        // starts over. Chapter 0, step 3 or chapter 1, step 0 goes on to the question below.
        if (stored.chapterIndex > 0 || stored.stepIndex > 0)
            break;
        startFresh();
        return;
    // A tour that was skipped or completed does not open by itself again.
    case TutorialStatus::Skipped:
    case TutorialStatus::Completed:
        return;
    default:
        startFresh();
        return;
    }

    QMessageBox box(QMessageBox::Question, core::Lang::s("tut_resume_title"), core::Lang::s("tut_resume_message"),
                    QMessageBox::NoButton, workspace_.data());
    QPushButton* resume = box.addButton(core::Lang::s("tut_resume_continue"), QMessageBox::AcceptRole);
    QPushButton* restart = box.addButton(core::Lang::s("tut_resume_restart"), QMessageBox::ResetRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(resume);
    box.exec();
    // Cancelling matches neither button: the tour does not start and this function leaves the
    // saved progress untouched, so the question can come up again next time.
    if (box.clickedButton() == resume) {
        bridge_->setActive(true);
        orchestrator_->start(flowId);
    } else if (box.clickedButton() == restart) {
        startFresh();
    }
}

void TutorialBootstrap::showHelpMenu()
{
    if (!helpMenu_ || !workspace_)
        return;
    const QRectF anchor = resolver_->resolve(QString::fromLatin1(kHelpButton));
    // The menu opens 4 pixels below the button's lower left corner: left 100 and bottom 40 give
    // (100, 44). If the button cannot be located, a fixed point in the workspace is used so the
    // menu still opens.
    const QPoint local = anchor.isEmpty() ? QPoint(60, 60) : QPoint(int(anchor.left()), int(anchor.bottom()) + 4);
    helpMenu_->popup(workspace_, workspace_->mapToGlobal(local));
}

// Runs on every close or skip, but only a step id ending in ".welcome.intro" gets the hint;
// leaving the tour at a later step passes silently.
void TutorialBootstrap::offerHelpHint(const QString& stepId)
{
    if (!stepId.endsWith(QLatin1String(".welcome.intro")) || !bridge_ || !resolver_)
        return;
    const QRectF help = resolver_->resolve(QString::fromLatin1(kHelpButton));
    if (help.isEmpty())
        return;
    // The connection removes itself after the first acknowledgement, so showing the hint again
    // does not stack up handlers that have already fired.
    connect(
        bridge_, &TutorialBridge::hintAcknowledged, this, [this]() { bridge_->setActive(false); },
        Qt::SingleShotConnection);
    bridge_->showHint(formatTutorialText(core::Lang::s("tut_hint_help_title"), &translate),
                      formatTutorialText(core::Lang::s("tut_hint_help_desc"), &translate),
                      core::Lang::s("tut_cta_understood"), help, 6, QStringLiteral("Circle"));
}

// An entry can name a chapter, a selector or both. The chapter is tried first, and the selector
// serves as the fallback when the chapter does not open.
void TutorialBootstrap::showFaqTarget(const QString& entryId)
{
    if (!faq_ || !orchestrator_ || !bridge_)
        return;
    const std::optional<FaqEntry> entry = faq_->findEntry(entryId);
    if (!entry)
        return;
    if (!entry->flowId.empty()) {
        bridge_->setActive(true);
        if (orchestrator_->openChapter(entry->flowId, entry->chapterId))
            return;
        // Taken back because the fallback may find no target either, which would leave the bridge
        // active with nothing to show.
        bridge_->setActive(false);
    }
    if (entry->selector.empty() || !resolver_)
        return;
    const QRectF target = resolver_->resolve(QString::fromStdString(entry->selector));
    if (target.isEmpty())
        return;
    bridge_->setActive(true);
    connect(
        bridge_, &TutorialBridge::hintAcknowledged, this, [this]() { bridge_->setActive(false); },
        Qt::SingleShotConnection);
    bridge_->showHint(faq_->questionText(*entry), QString(), core::Lang::s("tut_cta_understood"), target, 6,
                      QStringLiteral("RoundedRect"));
}

void installTutorialBootstrapFactory()
{
    workspace::WorkspaceTemplate::setTutorialBootstrapFactory(
        [](workspace::WorkspaceTemplate* workspace, core::EventBus* bus, const QString& flowId) -> QObject* {
            // The bus outlives every workspace; the tour only borrows it.
            std::shared_ptr<core::EventBus> borrowed(bus, [](core::EventBus*) {});
            auto* bootstrap = new TutorialBootstrap(workspace, borrowed, flowId, workspace);
            // Must be set before control returns to the event loop, since offerResume() reads it
            // to decide whether to skip the question.
            bootstrap->trainingCase = workspace->isTrainingCase();
            QPointer<TutorialBootstrap> guarded(bootstrap);
            // A zero delay lets the factory return its object first; offerResume() may open a
            // modal question, which would otherwise block the caller. With the bootstrap as
            // context, the call is dropped if the tour is destroyed before then.
            QTimer::singleShot(0, bootstrap, [guarded]() {
                if (guarded)
                    guarded->offerResume();
            });
            return bootstrap;
        });
}

} // namespace fendral::tutorial
