/*
 * Stores the card that the overlay shows and announces each change to QML. setStep() and
 * showHint() replace a whole card: they store the fields, then emit stepActivated last, so
 * bindings on that signal read a complete card. The smaller setters update single values while a
 * card is up and stay silent when nothing changed. Button clicks come back through the clicked
 * methods, where hintMode_ decides whether they acknowledge a hint or go out as a signal with the
 * current step id.
 */
#include "tutorial/TutorialBridge.h"

namespace fendral::tutorial {

namespace {

// Takes the place of a flow step's id while a hint is on screen.
const QString kHintStepId = QStringLiteral("__hint");

// Qt compares rectangles and points fuzzily; the overlay wants any change announced.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

bool sameRectList(const QVariantList& a, const QVariantList& b)
{
    // Order counts: the same rectangles in another order are a change. An entry that holds no
    // rectangle is compared as a null one, because toRectF() returns that for it.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameRect(a[i].toRectF(), b[i].toRectF()))
            return false;
    return true;
}

} // namespace

TutorialBridge::TutorialBridge(QObject* parent)
    : QObject(parent)
{ }

QString TutorialBridge::shapeWord(TargetShape shape)
{
    switch (shape) {
    case TargetShape::Rect:
        return QStringLiteral("Rect");
    case TargetShape::Circle:
        return QStringLiteral("Circle");
    // RoundedRect is also the fallback, so the overlay gets a usable word for a shape without a
    // case here.
    default:
        return QStringLiteral("RoundedRect");
    }
}

QString TutorialBridge::animationWord(AnimationKind kind)
{
    switch (kind) {
    case AnimationKind::Cursor:
        return QStringLiteral("Cursor");
    case AnimationKind::MiniDemo:
        return QStringLiteral("MiniDemo");
    case AnimationKind::FadeIn:
        return QStringLiteral("FadeIn");
    case AnimationKind::FadeOut:
        return QStringLiteral("FadeOut");
    case AnimationKind::ConfettiCelebrate:
        return QStringLiteral("ConfettiCelebrate");
    default:
        return QStringLiteral("None");
    }
}

QString TutorialBridge::gestureWord(GestureKind kind)
{
    switch (kind) {
    case GestureKind::Hover:
        return QStringLiteral("Hover");
    case GestureKind::Click:
        return QStringLiteral("Click");
    case GestureKind::DoubleClick:
        return QStringLiteral("DoubleClick");
    case GestureKind::Drag:
        return QStringLiteral("Drag");
    case GestureKind::Scroll:
        return QStringLiteral("Scroll");
    default:
        return QStringLiteral("None");
    }
}

void TutorialBridge::setActive(bool value)
{
    // Repeated calls with the same value emit nothing, so a caller may push its state as often as
    // it likes without re-running the QML bindings.
    if (active_ == value)
        return;
    active_ = value;
    emit activeChanged();
}

void TutorialBridge::setDialogVisible(bool value)
{
    if (dialogVisible_ == value)
        return;
    dialogVisible_ = value;
    emit dialogVisibleChanged();
}

void TutorialBridge::setReduceMotion(bool value)
{
    if (reduceMotion_ == value)
        return;
    reduceMotion_ = value;
    emit reduceMotionChanged();
}

void TutorialBridge::setTargetRect(const QRectF& rect)
{
    if (sameRect(targetRect_, rect))
        return;
    targetRect_ = rect;
    emit targetRectChanged();
}

void TutorialBridge::setTargetMissing(bool value)
{
    if (targetMissing_ == value)
        return;
    targetMissing_ = value;
    emit targetMissingChanged();
}

void TutorialBridge::setGestureFromPoint(const QPointF& point)
{
    if (samePoint(gestureFrom_, point))
        return;
    gestureFrom_ = point;
    // Both end points share this signal, so moving the two of them one after the other announces
    // twice.
    emit gestureChanged();
}

void TutorialBridge::setGestureToPoint(const QPointF& point)
{
    if (samePoint(gestureTo_, point))
        return;
    gestureTo_ = point;
    emit gestureChanged();
}

void TutorialBridge::setLastClickPoint(const QPointF& point)
{
    if (samePoint(lastClickPoint_, point))
        return;
    lastClickPoint_ = point;
    emit lastClickPointChanged();
}

// Replaces the card's own fields but leaves active, media, navigation text, targetMissing and the
// avoid, help and card rectangles as they were; those change through their own setters.
void TutorialBridge::setStep(const TutorialStep& step, const QString& title, const QString& body,
                             const QString& ctaText, const QRectF& targetRect, const QPointF& gestureFrom,
                             const QPointF& gestureTo, int stepCurrent, int stepTotal, const QString& miniDemoSource,
                             const QString& chapterTitle, int chapterStepCurrent, int chapterStepTotal)
{
    // A hint still on screen ends here: otherwise the new step's first button press would only
    // acknowledge the hint.
    hintMode_ = false;
    stepId_ = QString::fromStdString(step.id);
    title_ = title;
    body_ = body;
    ctaText_ = ctaText;
    stepCurrent_ = stepCurrent;
    stepTotal_ = stepTotal;
    chapterTitle_ = chapterTitle;
    chapterStepCurrent_ = chapterStepCurrent;
    chapterStepTotal_ = chapterStepTotal;
    miniDemoSource_ = miniDemoSource;
    skippable_ = step.skippable;
    showBackButton_ = step.showBackButton;
    // A step that advances on the user's work (a scan loaded, a step entered) has no button
    // that could pass it with the work undone.
    showCtaButton_ = !ctaText.isEmpty() || step.condition.completesByAction() || step.condition.gatesContinue();
    targetRect_ = targetRect;
    targetPadding_ = step.target.paddingPx;
    targetShape_ = shapeWord(step.target.shape);
    clickThrough_ = step.target.clickThrough;
    // Extra rectangles belong to the previous card and would otherwise stay highlighted beside the
    // new target.
    if (!extraTargetRects_.isEmpty()) {
        extraTargetRects_.clear();
        emit extraTargetRectsChanged();
    }
    // The gate is stored before stepDoneChanged goes out, because ctaEnabled is computed from both
    // values and uses that signal. The emit is unconditional: going from an ungated step to a
    // gated one changes ctaEnabled from true to false even though stepDone_ was false all along.
    continueGated_ = step.condition.gatesContinue();
    stepDone_ = false;
    emit stepDoneChanged();
    animationKind_ = animationWord(step.animation.kind);
    gestureKind_ = gestureWord(step.gesture.kind);
    gestureFrom_ = gestureFrom;
    gestureTo_ = gestureTo;
    // Zero and negative durations become 700 ms, while 1 or 450 is kept as given.
    gestureDurationMs_ = step.gesture.durationMs < 1 ? kDefaultGestureMs : step.gesture.durationMs;
    // Brings the card back if it was hidden during the previous step.
    dialogVisible_ = true;
    emit dialogVisibleChanged();
    emit targetRectChanged();
    emit gestureChanged();
    emit stepActivated();
}

void TutorialBridge::markStepDone()
{
    // Works in one direction, once per card: the flag goes back to false in setStep() and
    // showHint(). On a gated step this is what enables the main button.
    if (stepDone_)
        return;
    stepDone_ = true;
    emit stepDoneChanged();
}

void TutorialBridge::setMedia(const QVariantMap& media)
{
    if (media_ == media)
        return;
    media_ = media;
    emit mediaChanged();
}

void TutorialBridge::setNavState(const QString& actionText, const QString& note)
{
    // Text and note travel together under one signal, so QML does not see a new action beside an
    // old note.
    if (navActionText_ == actionText && navNote_ == note)
        return;
    navActionText_ = actionText;
    navNote_ = note;
    emit navStateChanged();
}

void TutorialBridge::setExtraTargetRects(const QVariantList& rects)
{
    if (sameRectList(extraTargetRects_, rects))
        return;
    extraTargetRects_ = rects;
    emit extraTargetRectsChanged();
}

void TutorialBridge::setAvoidRects(const QVariantList& rects)
{
    if (sameRectList(avoidRects_, rects))
        return;
    avoidRects_ = rects;
    emit avoidRectsChanged();
}

void TutorialBridge::setHelpRect(const QRectF& rect)
{
    if (sameRect(helpRect_, rect))
        return;
    helpRect_ = rect;
    emit helpRectChanged();
}

void TutorialBridge::setCardRect(const QRectF& rect)
{
    if (sameRect(cardRect_, rect))
        return;
    cardRect_ = rect;
    emit cardRectChanged();
}

void TutorialBridge::requestRipple(double x, double y)
{
    // Emits without comparing, unlike setLastClickPoint(), so two clicks on the same spot give two
    // ripples. The point is stored first, so a ripple handler that reads lastClickPoint gets the
    // new position.
    lastClickPoint_ = QPointF(x, y);
    emit lastClickPointChanged();
    emit rippleRequested(x, y);
}

void TutorialBridge::showHint(const QString& title, const QString& body, const QString& ctaText,
                              const QRectF& targetRect, int paddingPx, const QString& shape)
{
    hintMode_ = true;
    stepId_ = kHintStepId;
    title_ = title;
    body_ = body;
    ctaText_ = ctaText;
    // A hint belongs to no flow, so all four counters are zero.
    stepCurrent_ = stepTotal_ = chapterStepCurrent_ = chapterStepTotal_ = 0;
    chapterTitle_.clear();
    skippable_ = false;
    showBackButton_ = false;
    showCtaButton_ = true;
    targetRect_ = targetRect;
    targetPadding_ = paddingPx;
    targetShape_ = shape.isEmpty() ? QStringLiteral("Circle") : shape;
    clickThrough_ = false;
    continueGated_ = false;
    stepDone_ = false;
    emit stepDoneChanged();
    if (!extraTargetRects_.isEmpty()) {
        extraTargetRects_.clear();
        emit extraTargetRectsChanged();
    }
    // Unlike setStep(), a hint also clears the missing-target state, navigation text and media,
    // since nothing left from an interrupted step applies to it.
    setTargetMissing(false);
    setNavState(QString(), QString());
    animationKind_ = QStringLiteral("Cursor");
    gestureKind_ = QStringLiteral("Hover");
    // Without a target there is nowhere to point, so both ends are the origin. Otherwise the
    // cursor starts to the lower left and moves to the centre: a target at (100, 200) sized 40 x
    // 20 gives a start of (20, 280) and an end of (120, 210).
    if (targetRect.isEmpty()) {
        gestureFrom_ = gestureTo_ = QPointF(0, 0);
    } else {
        gestureTo_ = targetRect.center();
        gestureFrom_ = QPointF(targetRect.left() - 80, targetRect.bottom() + 60);
    }
    gestureDurationMs_ = kHintGestureMs;
    miniDemoSource_.clear();
    if (!media_.isEmpty()) {
        media_.clear();
        emit mediaChanged();
    }
    // A hint can appear with no tour running, so it switches the overlay on itself.
    active_ = true;
    dialogVisible_ = true;
    emit activeChanged();
    emit dialogVisibleChanged();
    emit targetRectChanged();
    emit gestureChanged();
    emit stepActivated();
}

bool TutorialBridge::leaveHint()
{
    if (!hintMode_)
        return false;
    // The mode ends before the signal goes out, so a handler may call showHint() again at once and
    // the new hint keeps its mode. The card's fields and active_ stay as they are; taking the hint
    // down is left to the listener.
    hintMode_ = false;
    emit hintAcknowledged();
    return true;
}

void TutorialBridge::ctaClicked()
{
    if (leaveHint())
        return;
    // A click on a gated step that is not done yet is dropped here, whatever state the QML button
    // shows.
    if (showCtaButton_ && ctaEnabled())
        emit ctaInvoked(stepId_);
}

void TutorialBridge::backClicked()
{
    // No hint check here: showHint() hides the back button.
    emit backInvoked(stepId_);
}

void TutorialBridge::skipClicked()
{
    if (!leaveHint())
        emit skipInvoked(stepId_);
}

void TutorialBridge::closeClicked()
{
    if (!leaveHint())
        emit closeInvoked(stepId_);
}

void TutorialBridge::navigateClicked()
{
    // Does nothing without an action text, so an empty navActionText means there is nowhere to
    // navigate.
    if (!hintMode_ && !navActionText_.isEmpty())
        emit navigateInvoked(stepId_);
}

} // namespace fendral::tutorial
