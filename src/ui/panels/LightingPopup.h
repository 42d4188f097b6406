#pragma once

#include "ui/RenderSettings.h"

#include <QObject>
#include <QPointer>

class QQuickWidget;
class QTimer;
class QWidget;

namespace fendral::ui {

class LightingBridge;
class QmlSettingsService;

// The lighting values kept by the settings service (defaults without one); the tenth field
// keeps its default.
RenderSettings renderSettingsFrom(const QmlSettingsService* settings);

// The lighting popup of a tool page: a frameless panel with the QML lighting sliders, backed
// by a LightingBridge, shown over the page's window below (or above) its button. While the
// user drags, renderSettingsChanged goes out at most once per 16 ms; the values are written
// to the settings service once the user has paused for 400 ms, or at once when the popup
// closes. A change made elsewhere in the settings service moves the sliders and sends
// nothing. A click outside the popup and its button, or Escape, closes it. GUI thread only.
class LightingPopup : public QObject {
    Q_OBJECT
public:
    // button: the page's lighting button (the popup is placed by it); settings may be null.
    LightingPopup(QWidget* button, QmlSettingsService* settings, QObject* parent = nullptr);
    ~LightingPopup() override;

    void toggle();
    void show();
    void hide();
    bool isVisible() const;
    // Passed to the panel's bridge; never re-lights.
    void setDarkMode(bool dark);

    RenderSettings settings() const { return settings_; }
    LightingBridge* bridge() const { return bridge_; }
    QWidget* popupWidget() const { return popup_; }
    QQuickWidget* view() const { return view_; }

signals:
    void renderSettingsChanged(const fendral::ui::RenderSettings& settings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onBridgeChanged();
    void onSettingsServiceChanged();
    void storeInSettingsService();

    QPointer<QWidget> button_;
    QPointer<QmlSettingsService> service_;
    RenderSettings settings_;
    LightingBridge* bridge_ = nullptr;
    QWidget* popup_ = nullptr;
    QQuickWidget* view_ = nullptr;
    QTimer* emitTimer_ = nullptr;
    QTimer* storeTimer_ = nullptr;
    bool syncing_ = false;
    bool filterInstalled_ = false;
};

} // namespace fendral::ui
