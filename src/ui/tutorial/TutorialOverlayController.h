#pragma once

#include "tutorial/TutorialBridge.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QUrl>

class QQuickWidget;
class QWidget;

namespace fendral::tutorial {

// Lays the tour overlay over a workspace widget: a transparent quick widget that covers it
// exactly and stays on top, whose input mask lets clicks through to the spotlight, the help
// button and everything outside a card with a missing target. GUI thread only.
class TutorialOverlayController : public QObject {
    Q_OBJECT
public:
    explicit TutorialOverlayController(QObject* parent = nullptr);
    ~TutorialOverlayController() override;

    void setBridge(TutorialBridge* bridge);
    // False for a null host or an overlay that did not load.
    bool attach(QWidget* host);
    void detach();

    QQuickWidget* overlay() const { return overlay_; }
    // The part of the overlay that takes input (in overlay coordinates); the rest reaches the
    // workspace below.
    QRegion inputRegion() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void geometrySynced();

private:
    void syncGeometry();
    void updateInputMask();
    void applyVisibility();
    void raiseOverlay();

    const QUrl source_;
    QPointer<TutorialBridge> bridge_;
    QPointer<QWidget> host_;
    QPointer<QQuickWidget> overlay_;
};

} // namespace fendral::tutorial
