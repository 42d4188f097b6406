/*
 * Loads the tour's QML into a transparent quick widget parented to the host and keeps its size,
 * stacking, visibility and input mask in step with the host and the bridge. attach() builds and
 * wires everything. Afterwards, bridge signals lead to applyVisibility() or updateInputMask(), and
 * host events arrive through eventFilter(). The bridge, host and overlay are held in QPointers
 * because another owner may destroy them first, so methods check them before use. setBridge() has
 * to come before attach(), which is where the bridge is handed to QML and connected.
 */
#include "ui/tutorial/TutorialOverlayController.h"

#include "tutorial/TutorialBridge.h"
#include "ui/QmlModules.h"
#include "ui/tutorial/TutorialClipImageProvider.h"

#include <QEvent>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <QWidget>

namespace fendral::tutorial {

namespace {

QString statusWord(QQuickWidget::Status status)
{
    switch (status) {
    case QQuickWidget::Null:
        return QStringLiteral("null");
    case QQuickWidget::Ready:
        return QStringLiteral("ready");
    case QQuickWidget::Loading:
        return QStringLiteral("loading");
    case QQuickWidget::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("unknown");
}

} // namespace

TutorialOverlayController::TutorialOverlayController(QObject* parent)
    : QObject(parent)
    , source_(QStringLiteral("qrc:/qml_ui/FendralTutorial/TutorialOverlay.qml"))
{ }

QQuickWidget* TutorialOverlayController::overlay() const
{
    return overlay_.data();
}

// Only stores the pointer. Connections and QML properties are made in attach(), and detach()
// disconnects whichever bridge is stored at that moment.
void TutorialOverlayController::setBridge(TutorialBridge* bridge)
{
    bridge_ = bridge;
}

// The overlay is a child of the host, not of this controller, so it would outlive the controller
// without this call.
TutorialOverlayController::~TutorialOverlayController()
{
    detach();
}

bool TutorialOverlayController::attach(QWidget* host)
{
    if (!host)
        return false;
    // Attaching again to the same host keeps the loaded QML and its state and only refreshes size
    // and stacking.
    if (host_ == host && overlay_) {
        syncGeometry();
        raiseOverlay();
        return true;
    }
    // Drops the old host's event filter, the old overlay and the bridge connections, so that
    // switching hosts never leaves a signal connected twice.
    detach();
    host_ = host;
    host->installEventFilter(this);

    auto* overlay = new QQuickWidget(host);
    overlay->setObjectName(QStringLiteral("tutorial.overlay"));
    overlay->setResizeMode(QQuickWidget::SizeRootObjectToView);
    // The clear colour and the two attributes work together: a QQuickWidget lets the widgets
    // beneath show through its transparent pixels only when it is stacked on top.
    overlay->setClearColor(Qt::transparent);
    overlay->setAttribute(Qt::WA_AlwaysStackOnTop);
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    // The shell's modules, import path and translation tables.
    ui::installQmlContext(overlay->engine());
    // The engine takes ownership of the image provider, so it is not deleted here.
    overlay->engine()->addImageProvider(QStringLiteral("tutorialclip"), new TutorialClipImageProvider);
    // Set before setSource() so that bindings evaluated during loading already find the name.
    if (bridge_)
        overlay->rootContext()->setContextProperty(QStringLiteral("_tutorialBridge"), bridge_.data());
    overlay->setSource(source_);
    // overlay_ is assigned only past this check, so after a failed load the methods that guard on
    // it do nothing.
    if (overlay->status() == QQuickWidget::Error) {
        qCritical().noquote() << "[Tutorial] overlay QML failed to load:" << source_.toString();
        for (const QQmlError& error : overlay->errors())
            qCritical().noquote() << "  " + error.toString();
        overlay->deleteLater();
        return false;
    }
    overlay_ = overlay;
    // The root object exists only once the source has loaded, so this property cannot be set
    // together with the context property above.
    if (overlay->rootObject() && bridge_)
        overlay->rootObject()->setProperty("bridge", QVariant::fromValue(static_cast<QObject*>(bridge_.data())));
    if (bridge_) {
        connect(bridge_, &TutorialBridge::activeChanged, this, &TutorialOverlayController::applyVisibility);
        // These signals share one signature, which lets a single list hold their member pointers.
        // Each of them can change the result of inputRegion(), while activeChanged decides whether
        // the overlay shows at all.
        for (auto signal : {&TutorialBridge::stepActivated, &TutorialBridge::cardRectChanged,
                            &TutorialBridge::targetMissingChanged, &TutorialBridge::targetRectChanged,
                            &TutorialBridge::extraTargetRectsChanged, &TutorialBridge::helpRectChanged})
            connect(bridge_, signal, this, &TutorialOverlayController::updateInputMask);
    }
    applyVisibility();
    syncGeometry();
    raiseOverlay();
    qInfo().noquote() << QStringLiteral("[Tutorial] overlay attached, host=%1x%2, qml status=%3, initial visible=%4")
                             .arg(host->width())
                             .arg(host->height())
                             .arg(statusWord(overlay->status()))
                             .arg(overlay->isVisible() ? 1 : 0);
    return true;
}

// Can be called repeatedly or with nothing attached. The overlay is hidden at once because
// deleteLater() leaves it alive until the event loop runs.
void TutorialOverlayController::detach()
{
    if (host_)
        host_->removeEventFilter(this);
    host_ = nullptr;
    if (bridge_)
        disconnect(bridge_, nullptr, this, nullptr);
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
}

void TutorialOverlayController::raiseOverlay()
{
    if (overlay_)
        overlay_->raise();
}

// Watches the host without consuming anything: the base class returns false, so the host still
// handles its own events.
bool TutorialOverlayController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == host_ && overlay_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            if (overlay_->isVisible()) {
                syncGeometry();
                raiseOverlay();
            }
            break;
        case QEvent::Show:
            applyVisibility();
            if (overlay_->isVisible()) {
                syncGeometry();
                raiseOverlay();
                // Runs once more after the pending events, when layouts triggered by the show may
                // have changed the host's size. The pointers are checked again because the overlay
                // can be gone by then, and passing this as context drops the call if the
                // controller is destroyed.
                QTimer::singleShot(0, this, [this]() {
                    if (host_ && overlay_ && overlay_->isVisible()) {
                        syncGeometry();
                        raiseOverlay();
                    }
                });
            }
            break;
        case QEvent::Hide:
            // An explicit hide keeps Qt from showing the child again along with its host, so the
            // Show case decides through applyVisibility().
            overlay_->hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TutorialOverlayController::syncGeometry()
{
    if (!overlay_ || !host_)
        return;
    // Only the size is compared, since the overlay sits at 0,0 in host coordinates and moves with
    // the host. geometrySynced is therefore emitted only when the size really changed.
    if (overlay_->width() == host_->width() && overlay_->height() == host_->height())
        return;
    overlay_->setGeometry(0, 0, host_->width(), host_->height());
    // The mask depends on the overlay's size, so it is rebuilt after each resize.
    updateInputMask();
    emit geometrySynced();
}

void TutorialOverlayController::applyVisibility()
{
    if (!overlay_)
        return;
    if (bridge_ && bridge_->active()) {
        overlay_->show();
        raiseOverlay();
        updateInputMask();
    } else {
        overlay_->clearMask();
        overlay_->hide();
    }
}

// Starts from the whole overlay, cuts holes for the spotlight and the help button, then adds the
// card back. The order matters: with the card last, it stays clickable where a hole overlaps it.
QRegion TutorialOverlayController::inputRegion() const
{
    if (!overlay_)
        return {};
    const QRect whole(0, 0, overlay_->width(), overlay_->height());
    if (!bridge_ || !bridge_->active())
        return whole;
    const QRect card = bridge_->cardRect().toAlignedRect();
    // Without a target only the card takes input. If the card has no size yet, the whole overlay
    // does.
    if (bridge_->targetMissing())
        return card.isEmpty() ? QRegion(whole) : QRegion(card);
    QRegion region(whole);
    const QRectF target = bridge_->targetRect();
    if (bridge_->clickThrough() && !target.isEmpty()) {
        const double pad = bridge_->targetPadding();
        // Padding widens the hole on all sides: a 50x20 target at 100,100 with padding 8 opens
        // 66x36 at 92,92. The extra rects below are cut without padding.
        region -= target.adjusted(-pad, -pad, pad, pad).toRect();
        for (const QVariant& extra : bridge_->extraTargetRects()) {
            const QRect hole = extra.toRectF().toAlignedRect();
            if (!hole.isEmpty())
                region -= hole;
        }
    }
    const QRect help = bridge_->helpRect().toAlignedRect();
    if (!help.isEmpty())
        region -= help.adjusted(-4, -4, 4, 4);
    if (!card.isEmpty())
        region += card;
    return region;
}

void TutorialOverlayController::updateInputMask()
{
    if (!overlay_)
        return;
    const QRegion region = inputRegion();
    // A full region needs no mask, and an empty one is treated the same way, so the overlay then
    // takes input everywhere.
    if (region.isEmpty() || region == QRegion(0, 0, overlay_->width(), overlay_->height()))
        overlay_->clearMask();
    else
        overlay_->setMask(region);
}

} // namespace fendral::tutorial
