/*
 * Carries a tour between the orchestrator, which activates steps, and the bridge, which receives
 * what is to be shown. An activated step is stored, translated, located on screen and pushed to
 * the bridge; while the bridge is active, a timer locates the stored step again so its rectangles
 * follow the layout. User actions reported by the bridge go back to the orchestrator. A grace
 * period shared by activation, navigation and the timer holds back the missing-target state while
 * a page may still be settling.
 */
#include "ui/tutorial/TutorialBridgeAdapter.h"

#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialMediaStore.h"
#include "tutorial/TutorialText.h"
#include "ui/tutorial/SelectorResolver.h"

#include <QUrl>

namespace fendral::tutorial {

TutorialBridgeAdapter::TutorialBridgeAdapter(TutorialOrchestrator* orchestrator, TutorialBridge* bridge,
                                             SelectorResolver* resolver, Translate translate, QObject* parent)
    : QObject(parent)
    , orchestrator_(orchestrator)
    , bridge_(bridge)
    , resolver_(resolver)
    , translate_(std::move(translate))
{
    geometryTimer_.setInterval(kTickMs);
    connect(&geometryTimer_, &QTimer::timeout, this, &TutorialBridgeAdapter::recomputeStepGeometry);
    if (orchestrator_) {
        orchestrator_->setStepActivatedCallback(
            [this](const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info) {
                handleStepActivated(step, info);
            });
        orchestrator_->setStepDoneCallback([this](const TutorialStep& step) {
            // A done report for a step the bridge no longer shows is dropped, so it cannot mark
            // the current card as done.
            if (bridge_ && bridge_->stepId() == QString::fromStdString(step.id))
                bridge_->markStepDone();
        });
    }
    if (!bridge_)
        return;
    connect(bridge_, &TutorialBridge::ctaInvoked, this, [this](const QString&) {
        // The old offer is cleared before the orchestrator acts. If completeStep activates a step
        // straight away, clearing afterwards would wipe the state that step has just set.
        if (orchestrator_ && orchestrator_->needsNavigation())
            clearNavState();
        if (orchestrator_)
            orchestrator_->completeStep("cta");
    });
    connect(bridge_, &TutorialBridge::navigateInvoked, this, [this](const QString&) {
        clearNavState();
        if (orchestrator_)
            orchestrator_->retryNavigation();
    });
    connect(bridge_, &TutorialBridge::backInvoked, this, [this](const QString&) {
        if (orchestrator_)
            orchestrator_->back();
    });
    connect(bridge_, &TutorialBridge::skipInvoked, this, [this](const QString&) {
        if (orchestrator_)
            orchestrator_->skip();
        if (bridge_)
            bridge_->setActive(false);
    });
    connect(bridge_, &TutorialBridge::closeInvoked, this, [this](const QString&) {
        if (orchestrator_)
            orchestrator_->pause();
        if (bridge_)
            bridge_->setActive(false);
    });
    connect(bridge_, &TutorialBridge::activeChanged, this, [this]() {
        if (bridge_ && bridge_->active())
            geometryTimer_.start();
        else
            geometryTimer_.stop();
    });
    // A bridge that is already active may send no further activeChanged, so the timer is started
    // here as well.
    if (bridge_->active())
        geometryTimer_.start();
}

TutorialBridgeAdapter::~TutorialBridgeAdapter()
{
    if (mediaStore_ && listenerId_ != 0)
        mediaStore_->removeListener(listenerId_);
}

// The listener id belongs to the old store, so it is removed there before the pointer changes; 0
// means no listener is registered. Resetting prefetched_ lets the new store receive its own
// prefetch at the next activated step. Null just detaches.
void TutorialBridgeAdapter::setMediaStore(ITutorialMediaStore* store)
{
    if (mediaStore_ && listenerId_ != 0)
        mediaStore_->removeListener(listenerId_);
    mediaStore_ = store;
    listenerId_ = 0;
    prefetched_ = false;
    if (mediaStore_) {
        // The store keeps the callback, so it holds a guarded pointer: a call after this adapter
        // is destroyed does nothing.
        QPointer<TutorialBridgeAdapter> self(this);
        listenerId_ = mediaStore_->addListener([self](const std::string& mediaId) {
            if (self)
                self->onMediaReady(mediaId);
        });
    }
}

// A mesh gives the empty map, the same value refreshMedia pushes when there is nothing to show.
// Clips and stills share one set of keys.
QVariantMap TutorialBridgeAdapter::mediaMap(const TutorialMedia& media)
{
    if (media.kind == TutorialMediaKind::Mesh)
        return {};
    const QString path = QString::fromStdString(media.localPath);
    return QVariantMap{
        {QStringLiteral("kind"),
         media.kind == TutorialMediaKind::Clip ? QStringLiteral("clip") : QStringLiteral("still")},
        {QStringLiteral("source"), QUrl::fromLocalFile(path).toString()},
        {QStringLiteral("path"), path},
        {QStringLiteral("frameWidth"), media.frameWidth},
        {QStringLiteral("frameHeight"), media.frameHeight},
        {QStringLiteral("frameCount"), media.frameCount},
        {QStringLiteral("fps"), media.fps},
        {QStringLiteral("posterFrame"), media.posterFrame},
    };
}

QString TutorialBridgeAdapter::translate(const std::string& key) const
{
    return translate_ ? translate_(key) : QString::fromStdString(key);
}

// A translation equal to its key counts as not found, so callers can use their own fallback.
// translate, in contrast, passes on whatever the translator returns, and gives the key itself when
// there is no translator.
QString TutorialBridgeAdapter::translateOrEmpty(const std::string& key) const
{
    if (!translate_)
        return {};
    const QString text = translate_(key);
    return text == QString::fromStdString(key) ? QString() : text;
}

QRectF TutorialBridgeAdapter::resolve(const std::string& selector) const
{
    return resolver_ && !selector.empty() ? resolver_->resolve(QString::fromStdString(selector)) : QRectF();
}

TutorialBridgeAdapter::StepGeometry TutorialBridgeAdapter::computeStepGeometry(const TutorialStep& step) const
{
    StepGeometry geometry;
    if (!resolver_)
        return geometry;
    // The extra selectors are fallbacks, tried in order only until one gives a non-empty
    // rectangle.
    geometry.target = resolve(step.target.selector);
    for (const std::string& extra : step.target.extraSelectors) {
        if (!geometry.target.isEmpty())
            break;
        geometry.target = resolve(extra);
    }
    if (!step.gesture.fromSelector.empty()) {
        const QRectF from = resolve(step.gesture.fromSelector);
        if (!from.isEmpty())
            geometry.from = from.center();
    }
    // The target's centre is the gesture's end only when the step names no end. A named end that
    // cannot be found leaves the point at (0, 0) instead.
    if (!step.gesture.toSelector.empty()) {
        const QRectF to = resolve(step.gesture.toSelector);
        geometry.to = to.isEmpty() ? QPointF() : to.center();
    } else if (!geometry.target.isEmpty()) {
        geometry.to = geometry.target.center();
    }
    // The point (0, 0) stands for unset. With an end but no start, the gesture begins outside the
    // target's lower left corner: a target with left 200 and bottom 300 gives (120, 360).
    if (geometry.from == QPointF(0, 0) && geometry.to != QPointF(0, 0))
        geometry.from = QPointF(geometry.target.left() - 80, geometry.target.bottom() + 60);
    return geometry;
}

void TutorialBridgeAdapter::handleStepActivated(const TutorialStep& step,
                                                const TutorialOrchestrator::StepActivationInfo& info)
{
    if (!bridge_)
        return;
    const QString title = formatTutorialText(translate(step.titleKey), translate_);
    const QString body = formatTutorialText(translate(step.descriptionKey), translate_);
    const QString cta = step.ctaKey.empty() ? QString() : translate(step.ctaKey);
    const QString chapterTitle = info.chapterTitleKey.empty() ? QString() : translate(info.chapterTitleKey);
    const StepGeometry geometry = computeStepGeometry(step);
    // updateNavState and the timer read these copies, not the arguments, so they must be in place
    // before the bridge is activated.
    step_ = step;
    info_ = info;
    hasStep_ = true;

    // The mini demo is used only when the store neither resolves the step's media nor reports it
    // available. Without a store or a media entry, a demo named by the step is used directly.
    bool mediaAvailable = false;
    if (mediaStore_ && step.media) {
        mediaAvailable = mediaStore_->resolve(*step.media).has_value() || mediaStore_->isAvailable(*step.media);
    }
    const QString miniDemo = step.miniDemoId && !mediaAvailable ? QStringLiteral("qrc:/qml_ui/FendralTutorial/") +
                                                                      QString::fromStdString(*step.miniDemoId)
                                                                : QString();

    bridge_->setActive(true);
    bridge_->setStep(step, title, body, cta, geometry.target, geometry.from, geometry.to, info.stepNumber,
                     info.stepTotal, miniDemo, chapterTitle, info.chapterStepNumber, info.chapterStepCount);

    // After a navigation that reports success, the target may not be laid out yet, so its absence
    // is tolerated for a while. Any other activation ends a grace left running by the previous
    // step or by clearNavState.
    if (info.navKind == 2 && info.navOk && !info.targetMissing)
        grace_.start();
    else
        grace_.invalidate();
    // Only a step with a main selector can count as missing; one that names no target shows its
    // card without the warning.
    const bool missing = applyGrace(!step.target.selector.empty() && geometry.target.isEmpty());
    bridge_->setTargetMissing(missing);
    updateNavState(missing);

    // The awaited event may have come before the card: the button is open at once.
    if (step.condition.gatesContinue() && orchestrator_ && !orchestrator_->isContinueGated())
        bridge_->markStepDone();

    updateSideRects(step);
    refreshMedia(step);
    prefetchFlowMedia();
}

// Asks for the media of the whole flow once per store, at the first activated step. The flag is
// set only after keys were found, so an empty result is looked up again at the next step.
void TutorialBridgeAdapter::prefetchFlowMedia()
{
    if (!mediaStore_ || !orchestrator_ || prefetched_)
        return;
    std::vector<std::string> keys;
    for (const TutorialChapter& chapter : orchestrator_->flow().chapters)
        for (const TutorialStep& step : chapter.steps)
            if (step.media && !step.media->empty())
                keys.push_back(*step.media);
    if (keys.empty())
        return;
    prefetched_ = true;
    mediaStore_->prefetch(keys);
}

// Gives the missing state to show. During the grace a missing target is reported as present; the
// grace ends as soon as the target is found or kGraceMs has passed. It is used up by then, so a
// target that appears and is lost again counts as missing at once.
bool TutorialBridgeAdapter::applyGrace(bool missing)
{
    if (!grace_.isValid())
        return missing;
    if (missing && grace_.elapsed() < kGraceMs)
        return false;
    grace_.invalidate();
    return missing;
}

void TutorialBridgeAdapter::updateNavState(bool missing)
{
    if (!bridge_)
        return;
    // A navigation that succeeded and is no longer needed must not be offered again, even if the
    // target is missing for another reason.
    const bool stale = info_.navKind == 2 && info_.navOk && (!orchestrator_ || !orchestrator_->needsNavigation());
    const bool offered =
        missing && !info_.navTo.empty() && !stale &&
        (info_.navKind == 2 || info_.navKind == 3 || (orchestrator_ && orchestrator_->needsNavigation()));
    if (!offered) {
        bridge_->setNavState(QString(), QString());
        return;
    }
    const QString label = QString::fromStdString(info_.navStepTitle.empty() ? info_.navTo : info_.navStepTitle);
    const QString pattern = translateOrEmpty("tut_nav_go_to");
    // A missing or unusable pattern falls back to the label followed by an arrow, so the action
    // text still names the destination.
    const QString action = pattern.contains(QStringLiteral("%1")) ? pattern.arg(label, 0, QLatin1Char(' '))
                                                                  : label + QStringLiteral(" \u2192");
    QString note;
    // navPrerequisite is itself a translation key. If it has no translation, the note stays empty
    // and the action is still offered.
    if (info_.navKind == 3)
        note = translateOrEmpty(info_.navPrerequisite.empty() ? "tut_nav_blocked_generic" : info_.navPrerequisite);
    else
        note = translateOrEmpty("tut_target_missing_nav");
    bridge_->setNavState(action, note);
}

// Removes the offer and the missing mark at once, then starts the grace so that the next timer
// ticks do not bring them back while the navigation is under way.
void TutorialBridgeAdapter::clearNavState()
{
    if (!bridge_)
        return;
    bridge_->setNavState(QString(), QString());
    bridge_->setTargetMissing(false);
    grace_.start();
}

// Runs at activation and on each timer update, because these surrounding widgets can move or hide
// too. The lists leave out whatever is not found, while the help rectangle is passed on even when
// empty, which clears an old one.
void TutorialBridgeAdapter::updateSideRects(const TutorialStep& step)
{
    if (!bridge_)
        return;
    QVariantList extra;
    if (resolver_ && step.target.clickThrough) {
        for (const std::string& selector : step.target.alsoClickThrough) {
            const QRectF rect = resolve(selector);
            if (!rect.isEmpty())
                extra.append(rect);
        }
    }
    bridge_->setExtraTargetRects(extra);
    bridge_->setHelpRect(resolve("tutorial.workspace.helpButton"));
    QVariantList avoid;
    for (const char* name :
         {"chromeToolDockCard", "tutorial.workspace.stepRail", "tutorial.workspace.patientChip", "fullPageNavCard"}) {
        const QRectF rect = resolve(name);
        if (!rect.isEmpty())
            avoid.append(rect);
    }
    bridge_->setAvoidRects(avoid);
}

// Pushes the media if the store can resolve it now; otherwise it requests a fetch and pushes the
// empty map, so the previous step's picture does not stay. onMediaReady calls this again when the
// item arrives.
void TutorialBridgeAdapter::refreshMedia(const TutorialStep& step)
{
    if (!bridge_)
        return;
    QVariantMap map;
    if (mediaStore_ && step.media && !step.media->empty()) {
        if (const std::optional<TutorialMedia> item = mediaStore_->resolve(*step.media))
            map = mediaMap(*item);
        else
            mediaStore_->fetch(*step.media);
    }
    bridge_->setMedia(map);
}

// Media for other steps also arrives here after the prefetch. It is ignored, since
// handleStepActivated resolves it when its own step comes up.
void TutorialBridgeAdapter::onMediaReady(const std::string& mediaId)
{
    if (!hasStep_ || !bridge_ || !step_.media || *step_.media != mediaId ||
        bridge_->stepId() != QString::fromStdString(step_.id))
        return;
    refreshMedia(step_);
}

void TutorialBridgeAdapter::recomputeStepGeometry()
{
    // While the bridge shows the "__hint" step, step_ still holds the last tour step, whose
    // rectangles must not overwrite those of the hint.
    if (!bridge_ || !hasStep_ || !bridge_->active() || bridge_->stepId() == QLatin1String("__hint"))
        return;
    const StepGeometry geometry = computeStepGeometry(step_);
    bridge_->setTargetRect(geometry.target);
    bridge_->setGestureFromPoint(geometry.from);
    bridge_->setGestureToPoint(geometry.to);
    const bool missing = applyGrace(!step_.target.selector.empty() && geometry.target.isEmpty());
    bridge_->setTargetMissing(missing);
    updateNavState(missing);
    // While the target is missing or the grace runs, the timer uses kFastTickMs, and it returns to
    // kTickMs once the target is found and the grace is over.
    geometryTimer_.setInterval(missing || grace_.isValid() ? kFastTickMs : kTickMs);
    updateSideRects(step_);
}

} // namespace fendral::tutorial
