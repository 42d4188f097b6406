/*
 * Declares the object that stands between the C++ tour and its QML overlay. State goes in through
 * setters, and through setStep() or showHint() for a whole card, and QML reads it as properties.
 * Values fixed for the life of a card share the stepActivated signal, while those that can change
 * under a visible card, such as the target rectangle, have signals of their own. A new property
 * needs its notify signal chosen on that basis, or its binding goes stale. User input returns
 * through the invokable methods and leaves as the signals with a step id or as hintAcknowledged.
 */
#pragma once

#include "tutorial/TutorialFlow.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace fendral::tutorial {

// What the tour overlay shows of the step on screen, as properties for its QML, and the card's
// buttons as signals carrying the step id. No tour logic: the adapter fills it from the
// orchestrator and listens to it. Besides flow steps it shows one-off hints, whose buttons only
// acknowledge the hint. GUI thread only.
class TutorialBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool dialogVisible READ dialogVisible WRITE setDialogVisible NOTIFY dialogVisibleChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString stepId READ stepId NOTIFY stepActivated)
    Q_PROPERTY(QString title READ title NOTIFY stepActivated)
    Q_PROPERTY(QString body READ body NOTIFY stepActivated)
    Q_PROPERTY(QString ctaText READ ctaText NOTIFY stepActivated)
    Q_PROPERTY(int stepCurrent READ stepCurrent NOTIFY stepActivated)
    Q_PROPERTY(int stepTotal READ stepTotal NOTIFY stepActivated)
    Q_PROPERTY(QString chapterTitle READ chapterTitle NOTIFY stepActivated)
    Q_PROPERTY(int chapterStepCurrent READ chapterStepCurrent NOTIFY stepActivated)
    Q_PROPERTY(int chapterStepTotal READ chapterStepTotal NOTIFY stepActivated)
    Q_PROPERTY(bool skippable READ skippable NOTIFY stepActivated)
    Q_PROPERTY(bool showBackButton READ showBackButton NOTIFY stepActivated)
    Q_PROPERTY(bool showCtaButton READ showCtaButton NOTIFY stepActivated)
    Q_PROPERTY(QString miniDemoSource READ miniDemoSource NOTIFY stepActivated)
    Q_PROPERTY(QVariantMap media READ media NOTIFY mediaChanged)
    Q_PROPERTY(QRectF targetRect READ targetRect WRITE setTargetRect NOTIFY targetRectChanged)
    Q_PROPERTY(int targetPadding READ targetPadding NOTIFY stepActivated)
    Q_PROPERTY(QString targetShape READ targetShape NOTIFY stepActivated)
    Q_PROPERTY(bool clickThrough READ clickThrough NOTIFY stepActivated)
    Q_PROPERTY(bool targetMissing READ targetMissing WRITE setTargetMissing NOTIFY targetMissingChanged)
    Q_PROPERTY(QString navActionText READ navActionText NOTIFY navStateChanged)
    Q_PROPERTY(QString navNote READ navNote NOTIFY navStateChanged)
    Q_PROPERTY(QVariantList extraTargetRects READ extraTargetRects NOTIFY extraTargetRectsChanged)
    Q_PROPERTY(QRectF helpRect READ helpRect NOTIFY helpRectChanged)
    Q_PROPERTY(QVariantList avoidRects READ avoidRects NOTIFY avoidRectsChanged)
    Q_PROPERTY(bool continueGated READ continueGated NOTIFY stepActivated)
    Q_PROPERTY(bool stepDone READ stepDone NOTIFY stepDoneChanged)
    Q_PROPERTY(bool ctaEnabled READ ctaEnabled NOTIFY stepDoneChanged)
    Q_PROPERTY(QString animationKind READ animationKind NOTIFY stepActivated)
    Q_PROPERTY(QString gestureKind READ gestureKind NOTIFY stepActivated)
    Q_PROPERTY(QPointF gestureFromPoint READ gestureFromPoint WRITE setGestureFromPoint NOTIFY gestureChanged)
    Q_PROPERTY(QPointF gestureToPoint READ gestureToPoint WRITE setGestureToPoint NOTIFY gestureChanged)
    Q_PROPERTY(int gestureDurationMs READ gestureDurationMs NOTIFY stepActivated)
    Q_PROPERTY(QPointF lastClickPoint READ lastClickPoint WRITE setLastClickPoint NOTIFY lastClickPointChanged)

public:
    // Stands in for a step's gesture duration when that is below 1 ms.
    static constexpr int kDefaultGestureMs = 700;
    // Fixed for hints, since showHint() takes no duration.
    static constexpr int kHintGestureMs = 900;

    explicit TutorialBridge(QObject* parent = nullptr);

    bool active() const { return active_; }
    bool dialogVisible() const { return dialogVisible_; }
    bool reduceMotion() const { return reduceMotion_; }
    // Empty before the first card, and "__hint" while a hint is the card.
    QString stepId() const { return stepId_; }
    QString title() const { return title_; }
    QString body() const { return body_; }
    QString ctaText() const { return ctaText_; }
    int stepCurrent() const { return stepCurrent_; }
    // Zero during a hint, so a progress display has to cope with a total of 0.
    int stepTotal() const { return stepTotal_; }
    QString chapterTitle() const { return chapterTitle_; }
    int chapterStepCurrent() const { return chapterStepCurrent_; }
    int chapterStepTotal() const { return chapterStepTotal_; }
    bool skippable() const { return skippable_; }
    bool showBackButton() const { return showBackButton_; }
    bool showCtaButton() const { return showCtaButton_; }
    QString miniDemoSource() const { return miniDemoSource_; }
    QVariantMap media() const { return media_; }
    QRectF targetRect() const { return targetRect_; }
    int targetPadding() const { return targetPadding_; }
    QString targetShape() const { return targetShape_; }
    bool clickThrough() const { return clickThrough_; }
    // Set from outside as the target comes and goes; showHint() resets it, setStep() does not.
    bool targetMissing() const { return targetMissing_; }
    QString navActionText() const { return navActionText_; }
    QString navNote() const { return navNote_; }
    QVariantList extraTargetRects() const { return extraTargetRects_; }
    QRectF helpRect() const { return helpRect_; }
    QVariantList avoidRects() const { return avoidRects_; }
    bool continueGated() const { return continueGated_; }
    bool stepDone() const { return stepDone_; }
    // An ungated step is enabled at once; a gated one only after markStepDone(). It depends on two
    // fields but notifies through stepDoneChanged, so code that changes continueGated_ has to emit
    // that signal too.
    bool ctaEnabled() const { return !continueGated_ || stepDone_; }
    QString animationKind() const { return animationKind_; }
    QString gestureKind() const { return gestureKind_; }
    QPointF gestureFromPoint() const { return gestureFrom_; }
    QPointF gestureToPoint() const { return gestureTo_; }
    int gestureDurationMs() const { return gestureDurationMs_; }
    QPointF lastClickPoint() const { return lastClickPoint_; }
    // Not a Q_PROPERTY: QML reports the rectangle through setCardRect(), and C++ reads it here.
    QRectF cardRect() const { return cardRect_; }
    // Stays true from showHint() until a button acknowledges the hint or setStep() replaces it.
    bool inHintMode() const { return hintMode_; }

    void setActive(bool value);
    void setDialogVisible(bool value);
    void setReduceMotion(bool value);
    // Moves the highlight of the card on screen, for instance after a layout change, without
    // activating the step again. Rectangles are compared exactly, so even a tiny shift is
    // announced.
    void setTargetRect(const QRectF& rect);
    void setTargetMissing(bool value);
    void setGestureFromPoint(const QPointF& point);
    void setGestureToPoint(const QPointF& point);
    void setLastClickPoint(const QPointF& point);

    // A flow step becomes the card (and ends a hint still on screen).
    void setStep(const TutorialStep& step, const QString& title, const QString& body, const QString& ctaText,
                 const QRectF& targetRect, const QPointF& gestureFrom, const QPointF& gestureTo, int stepCurrent,
                 int stepTotal, const QString& miniDemoSource, const QString& chapterTitle, int chapterStepCurrent,
                 int chapterStepTotal);
    // Meant for the card on screen: it takes no step id, so a late call would mark whichever card
    // is current by then.
    void markStepDone();
    // Replaces the whole map; an empty map means the card has no media.
    void setMedia(const QVariantMap& media);
    void setNavState(const QString& actionText, const QString& note);
    // Each entry is expected to hold a QRectF. Call it after setStep(), which empties the list.
    void setExtraTargetRects(const QVariantList& rects);
    void setAvoidRects(const QVariantList& rects);
    void setHelpRect(const QRectF& rect);

    // Called from QML, so that C++ knows where the card lies.
    Q_INVOKABLE void setCardRect(const QRectF& rect);
    Q_INVOKABLE void requestRipple(double x, double y);
    // An empty shape becomes "Circle", and an empty target rectangle gives a hint without a
    // gesture path. Any other shape text is passed on unchecked, so it has to be one of the words
    // shapeWord() returns.
    Q_INVOKABLE void showHint(const QString& title, const QString& body, const QString& ctaText,
                              const QRectF& targetRect, int paddingPx, const QString& shape);
    // Each click method takes no argument and acts on the stored card, so QML need not pass the
    // step id back.
    Q_INVOKABLE void ctaClicked();
    Q_INVOKABLE void backClicked();
    Q_INVOKABLE void skipClicked();
    Q_INVOKABLE void closeClicked();
    Q_INVOKABLE void navigateClicked();

    // The words are a contract with the overlay's QML, which receives them as strings: renaming
    // one here means changing it there as well.
    static QString shapeWord(TargetShape shape);
    static QString animationWord(AnimationKind kind);
    static QString gestureWord(GestureKind kind);

signals:
    void activeChanged();
    void dialogVisibleChanged();
    void reduceMotionChanged();
    void mediaChanged();
    void cardRectChanged();
    // Announces a new card, step or hint, and is the notify signal of most card fields. Changing
    // such a field without emitting it leaves QML with the old value.
    void stepActivated();
    void targetRectChanged();
    void targetMissingChanged();
    void navStateChanged();
    void extraTargetRectsChanged();
    void helpRectChanged();
    void avoidRectsChanged();
    // Also the notify signal of ctaEnabled, so it can fire when stepDone itself is unchanged.
    void stepDoneChanged();
    // Covers the two end points only; gestureKind and gestureDurationMs are announced by
    // stepActivated.
    void gestureChanged();
    void lastClickPointChanged();
    // An event rather than state: it fires for every request, with the coordinates as given.
    void rippleRequested(double x, double y);
    void ctaInvoked(QString stepId);
    void backInvoked(QString stepId);
    void skipInvoked(QString stepId);
    void closeInvoked(QString stepId);
    void navigateInvoked(QString stepId);
    // Carries no id, because a hint is not a flow step. The main, skip and close buttons all lead
    // here during a hint.
    void hintAcknowledged();

private:
    // True when a hint was up and this click has been used to acknowledge it; the caller then
    // emits nothing for a step.
    bool leaveHint();

    bool active_ = false;
    // Starts true, so activating the overlay is enough to show the card.
    bool dialogVisible_ = true;
    bool reduceMotion_ = false;
    QString stepId_;
    QString title_;
    QString body_;
    QString ctaText_;
    int stepCurrent_ = 0;
    int stepTotal_ = 0;
    QString chapterTitle_;
    int chapterStepCurrent_ = 0;
    int chapterStepTotal_ = 0;
    bool skippable_ = true;
    bool showBackButton_ = true;
    bool showCtaButton_ = true;
    QString miniDemoSource_;
    QVariantMap media_;
    QRectF targetRect_;
    int targetPadding_ = 8;
    // Holds a word from shapeWord(), or the text given to showHint().
    QString targetShape_ = QStringLiteral("RoundedRect");
    bool clickThrough_ = false;
    bool targetMissing_ = false;
    QString navActionText_;
    QString navNote_;
    QVariantList extraTargetRects_;
    QRectF helpRect_;
    QVariantList avoidRects_;
    // Whether the main button waits for the user's work; read together with stepDone_ in
    // ctaEnabled().
    bool continueGated_ = false;
    bool stepDone_ = false;
    QString animationKind_ = QStringLiteral("None");
    QString gestureKind_ = QStringLiteral("None");
    // In the same coordinates as targetRect_, since showHint() derives both points from that
    // rectangle.
    QPointF gestureFrom_;
    QPointF gestureTo_;
    int gestureDurationMs_ = kDefaultGestureMs;
    QPointF lastClickPoint_;
    QRectF cardRect_;
    // Decides what a click means, so each method that replaces the card has to set it.
    bool hintMode_ = false;
};

} // namespace fendral::tutorial
