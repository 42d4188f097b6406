/*
 * Shows a lighting panel in a frameless popup beside a button and keeps its values in step with a
 * settings service. A change in the panel goes through the bridge into settings_, from where one
 * timer announces it to listeners soon and another writes it to the service once the changes
 * pause. A change made in the service travels the other way into the bridge, and syncing_ stops
 * either direction from echoing back. While the popup is open, an application-wide event filter
 * closes it on an outside press or Escape.
 */
#include "ui/panels/LightingPopup.h"

#include "ui/LightingBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace fendral::ui {

// A null service yields a default-constructed RenderSettings. The reserved field is not read from
// the service, so it keeps its default here.
RenderSettings renderSettingsFrom(const QmlSettingsService* settings)
{
    RenderSettings values;
    if (!settings) {
        return values;
    }
    values.lightIntensity = settings->lightIntensity();
    values.fillLightRatio = settings->fillLightRatio();
    values.warmth = settings->warmth();
    values.ambient = settings->ambient();
    values.diffuse = settings->diffuse();
    values.specular = settings->specular();
    values.specularPower = settings->specularPower();
    values.ssaoEnabled = settings->ssaoEnabled();
    values.ssaoRadius = settings->ssaoRadius();
    return values;
}

namespace {

// Compares exactly, without a tolerance: the values are copied rather than recomputed, so a
// difference means a real change.
bool sameSettings(const RenderSettings& a, const RenderSettings& b)
{
    return a.lightIntensity == b.lightIntensity && a.fillLightRatio == b.fillLightRatio && a.warmth == b.warmth &&
           a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
           a.specularPower == b.specularPower && a.ssaoEnabled == b.ssaoEnabled && a.ssaoRadius == b.ssaoRadius &&
           a.reserved == b.reserved;
}

} // namespace

LightingPopup::LightingPopup(QWidget* button, QmlSettingsService* settings, QObject* parent)
    : QObject(parent)
    , button_(button)
    , service_(settings)
    , settings_(renderSettingsFrom(settings))
{
    bridge_ = new LightingBridge(this);
    // Filled before settingsChanged is connected, so the initial values start neither timer.
    bridge_->setAll(settings_);

    emitTimer_ = new QTimer(this);
    emitTimer_->setSingleShot(true);
    emitTimer_->setInterval(16);
    connect(emitTimer_, &QTimer::timeout, this, [this]() { emit renderSettingsChanged(settings_); });
    storeTimer_ = new QTimer(this);
    storeTimer_->setSingleShot(true);
    storeTimer_->setInterval(400);
    connect(storeTimer_, &QTimer::timeout, this, &LightingPopup::storeInSettingsService);
    connect(bridge_, &LightingBridge::settingsChanged, this, &LightingPopup::onBridgeChanged);
    if (QmlSettingsService* service = service_.data()) {
        // The service has one signal per property, so a change of several properties runs this
        // handler several times; the comparison in onSettingsServiceChanged() drops the runs that
        // bring nothing new.
        const auto follow = [this]() { onSettingsServiceChanged(); };
        connect(service, &QmlSettingsService::lightIntensityChanged, this, follow);
        connect(service, &QmlSettingsService::fillLightRatioChanged, this, follow);
        connect(service, &QmlSettingsService::warmthChanged, this, follow);
        connect(service, &QmlSettingsService::ambientChanged, this, follow);
        connect(service, &QmlSettingsService::diffuseChanged, this, follow);
        connect(service, &QmlSettingsService::specularChanged, this, follow);
        connect(service, &QmlSettingsService::specularPowerChanged, this, follow);
        connect(service, &QmlSettingsService::ssaoEnabledChanged, this, follow);
        connect(service, &QmlSettingsService::ssaoRadiusChanged, this, follow);
    }

    // Created without a parent because the button's window is looked up only in show(), which
    // moves the popup into it.
    popup_ = new QWidget(nullptr, Qt::FramelessWindowHint);
    popup_->setObjectName(QStringLiteral("import.lightingPopup"));
    popup_->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    registerQmlModules();
    view_ = new QQuickWidget(popup_);
    view_->setResizeMode(QQuickWidget::SizeViewToRootObject);
    view_->setAttribute(Qt::WA_AlwaysStackOnTop);
    view_->setClearColor(Qt::transparent);
    installQmlContext(view_->engine());
    // The context property has to exist before setSource() loads the panel, or its first bindings
    // would find no "backend".
    view_->rootContext()->setContextProperty(QStringLiteral("backend"), bridge_);
    view_->setSource(QUrl(QStringLiteral("qrc:/src/ui/components/tools/LightingSettingsPanel.qml")));
    layout->addWidget(view_);
    popup_->hide();
}

LightingPopup::~LightingPopup()
{
    if (filterInstalled_ && qApp) {
        qApp->removeEventFilter(this);
    }
    // The popup lives in the page's window, not under this object.
    delete popup_;
}

bool LightingPopup::isVisible() const
{
    return popup_ && popup_->isVisible();
}

void LightingPopup::toggle()
{
    if (isVisible()) {
        hide();
    } else {
        show();
    }
}

void LightingPopup::show()
{
    QWidget* button = button_.data();
    QWidget* window = button ? button->window() : nullptr;
    if (!window || !popup_) {
        return;
    }
    // With a parent and no window type flag the popup becomes a child widget of that window, so
    // the position below is in window coordinates. The check also follows a button that has moved
    // to another window.
    if (popup_->parentWidget() != window) {
        popup_->setParent(window, Qt::FramelessWindowHint);
    }
    if (QQuickItem* root = view_->rootObject()) {
        // Rounded up so that a fractional implicit size does not cut off the last pixel: 279.2
        // becomes 280. An empty size, or a panel without a root object, leaves the former size in
        // place.
        const QSize size(static_cast<int>(std::ceil(root->implicitWidth())),
                         static_cast<int>(std::ceil(root->implicitHeight())));
        if (size.width() > 0 && size.height() > 0) {
            view_->setFixedSize(size);
            popup_->setFixedSize(size);
        }
    }
    // Starts 4 pixels below the button, aligned to its left edge. In a window 800 wide, a popup
    // 300 wide at x = 600 would end at 900, so it moves to 800 - 300 - 4 = 496. The later clamp to
    // 0 keeps the left edge visible when the popup is wider than the window.
    QPoint at = button->mapTo(window, QPoint(0, button->height() + 4));
    if (at.x() + popup_->width() > window->width()) {
        at.setX(window->width() - popup_->width() - 4);
    }
    at.setX(std::max(0, at.x()));
    // If it would pass the bottom edge, it goes above the button: with the button's top at 700 and
    // a popup height of 400, y becomes 296.
    if (at.y() + popup_->height() > window->height()) {
        at.setY(button->mapTo(window, QPoint(0, 0)).y() - popup_->height() - 4);
    }
    popup_->move(at);
    popup_->show();
    popup_->raise();
    if (!filterInstalled_ && qApp) {
        qApp->installEventFilter(this);
        filterInstalled_ = true;
    }
}

void LightingPopup::hide()
{
    if (!isVisible()) {
        return;
    }
    if (filterInstalled_ && qApp) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    popup_->hide();
    // A store still waiting for its pause is written at once, so closing the popup does not delay
    // the last change.
    if (storeTimer_->isActive()) {
        storeTimer_->stop();
        storeInSettingsService();
    }
}

void LightingPopup::setDarkMode(bool dark)
{
    if (bridge_->darkMode() != dark) {
        bridge_->setDarkMode(dark);
    }
}

// Sees the events of the whole application, so the press is compared in global coordinates instead
// of relying on the watched object.
bool LightingPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (!isVisible()) {
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        const QRect popupArea(popup_->mapToGlobal(QPoint(0, 0)), popup_->size());
        QWidget* button = button_.data();
        // A press on the button is left to toggle(): hiding here first would make a toggle() from
        // the same click open the popup again.
        const bool onButton = button && QRect(button->mapToGlobal(QPoint(0, 0)), button->size()).contains(global);
        if (!popupArea.contains(global) && !onButton) {
            hide();
        }
        // Not consumed, so the press that closes the popup still reaches the widget under it.
        return false;
    }
    const bool escape = (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
                        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (escape && event->type() == QEvent::ShortcutOverride) {
        // Claimed, so that no Escape shortcut of the window runs while the popup is open; the
        // key press then comes here.
        event->accept();
        return true;
    }
    if (escape) {
        hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LightingPopup::onBridgeChanged()
{
    if (syncing_) {
        return;
    }
    // The bridge's value for this field is not taken over; the one already held survives the copy.
    const int reserved = settings_.reserved;
    settings_ = bridge_->settings();
    settings_.reserved = reserved;
    // A running timer is not restarted, so a steady drag still emits about every 16 ms, with
    // whatever settings_ holds at that moment. The store timer is restarted by every change and
    // fires only after 400 ms without one.
    if (!emitTimer_->isActive()) {
        emitTimer_->start();
    }
    storeTimer_->start();
}

void LightingPopup::storeInSettingsService()
{
    QmlSettingsService* service = service_.data();
    if (!service) {
        return;
    }
    // Without the flag, the change signal of the first setter would run onSettingsServiceChanged()
    // while the service is half written. That would load the old remaining values back into
    // settings_, and the setters below would then store those.
    syncing_ = true;
    service->setLightIntensity(settings_.lightIntensity);
    service->setFillLightRatio(settings_.fillLightRatio);
    service->setWarmth(settings_.warmth);
    service->setAmbient(settings_.ambient);
    service->setDiffuse(settings_.diffuse);
    service->setSpecular(settings_.specular);
    service->setSpecularPower(settings_.specularPower);
    service->setSsaoEnabled(settings_.ssaoEnabled);
    service->setSsaoRadius(settings_.ssaoRadius);
    syncing_ = false;
}

// Takes over a change made outside the popup. The flag makes onBridgeChanged() ignore the bridge's
// reaction, so nothing is written back to the service and renderSettingsChanged is not emitted
// from here.
void LightingPopup::onSettingsServiceChanged()
{
    if (syncing_) {
        return;
    }
    const RenderSettings stored = renderSettingsFrom(service_.data());
    if (sameSettings(stored, settings_)) {
        return;
    }
    settings_ = stored;
    syncing_ = true;
    bridge_->setAll(stored);
    syncing_ = false;
}

} // namespace fendral::ui
