#pragma once

#include "tutorial/TutorialFlow.h"
#include "tutorial/TutorialOrchestrator.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <string>

namespace fendral::tutorial {

class ITutorialMediaStore;
class SelectorResolver;
class TutorialBridge;
struct TutorialMedia;

// Fills the overlay's bridge from the tour engine and sends the card's buttons back to it:
// texts translated and formatted, target and gesture found on screen, a missing target
// reported after a short grace with a button that goes to its step, the step's clip from the
// media store. While the overlay shows, the geometry is read again on a timer so the
// spotlight follows the layout. GUI thread only.
class TutorialBridgeAdapter : public QObject {
    Q_OBJECT
public:
    using Translate = std::function<QString(const std::string& key)>;

    static constexpr int kGraceMs = 2000;
    static constexpr int kTickMs = 250;
    static constexpr int kFastTickMs = 100;

    TutorialBridgeAdapter(TutorialOrchestrator* orchestrator, TutorialBridge* bridge, SelectorResolver* resolver,
                          Translate translate, QObject* parent = nullptr);
    ~TutorialBridgeAdapter() override;

    void setMediaStore(ITutorialMediaStore* store);

    struct StepGeometry {
        QRectF target;
        QPointF from;
        QPointF to;
    };
    StepGeometry computeStepGeometry(const TutorialStep& step) const;
    int geometryIntervalMs() const { return geometryTimer_.interval(); }

    // The map QML shows for a resolved item; empty for a mesh.
    static QVariantMap mediaMap(const TutorialMedia& media);

    // The orchestrator's announcement of the step now on screen.
    void handleStepActivated(const TutorialStep& step, const TutorialOrchestrator::StepActivationInfo& info);

public slots:
    void recomputeStepGeometry();

private:
    QString translate(const std::string& key) const;
    QString translateOrEmpty(const std::string& key) const;
    bool applyGrace(bool missing);
    void updateNavState(bool missing);
    void clearNavState();
    void updateSideRects(const TutorialStep& step);
    void refreshMedia(const TutorialStep& step);
    void onMediaReady(const std::string& mediaId);
    void prefetchFlowMedia();
    QRectF resolve(const std::string& selector) const;

    QPointer<TutorialOrchestrator> orchestrator_;
    QPointer<TutorialBridge> bridge_;
    SelectorResolver* resolver_ = nullptr;
    Translate translate_;
    ITutorialMediaStore* mediaStore_ = nullptr;
    int listenerId_ = 0;
    bool prefetched_ = false;
    TutorialStep step_;
    bool hasStep_ = false;
    TutorialOrchestrator::StepActivationInfo info_;
    QElapsedTimer grace_;
    QTimer geometryTimer_;
};

} // namespace fendral::tutorial
