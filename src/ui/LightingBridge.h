#pragma once

#include "ui/RenderSettings.h"

#include <QObject>

namespace fendral::ui {

// The lighting values of the 3D view as the QML lighting panel sees them: nine properties
// that mirror the first nine fields of a RenderSettings record, plus the panel's dark-mode
// flag and a relay for its height. Values are stored as given (no clamping). It applies
// nothing itself: its owner listens to settingsChanged and applies settings(). GUI thread
// only; every signal is emitted synchronously.
class LightingBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(int lightIntensity READ lightIntensity WRITE setLightIntensity NOTIFY lightIntensityChanged)
    Q_PROPERTY(int fillLightRatio READ fillLightRatio WRITE setFillLightRatio NOTIFY fillLightRatioChanged)
    Q_PROPERTY(int warmth READ warmth WRITE setWarmth NOTIFY warmthChanged)
    Q_PROPERTY(int ambient READ ambient WRITE setAmbient NOTIFY ambientChanged)
    Q_PROPERTY(int diffuse READ diffuse WRITE setDiffuse NOTIFY diffuseChanged)
    Q_PROPERTY(int specular READ specular WRITE setSpecular NOTIFY specularChanged)
    Q_PROPERTY(int specularPower READ specularPower WRITE setSpecularPower NOTIFY specularPowerChanged)
    Q_PROPERTY(bool ssaoEnabled READ ssaoEnabled WRITE setSsaoEnabled NOTIFY ssaoEnabledChanged)
    Q_PROPERTY(int ssaoRadius READ ssaoRadius WRITE setSsaoRadius NOTIFY ssaoRadiusChanged)
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)

public:
    explicit LightingBridge(QObject* parent = nullptr);

    int lightIntensity() const { return values_.lightIntensity; }
    int fillLightRatio() const { return values_.fillLightRatio; }
    int warmth() const { return values_.warmth; }
    int ambient() const { return values_.ambient; }
    int diffuse() const { return values_.diffuse; }
    int specular() const { return values_.specular; }
    int specularPower() const { return values_.specularPower; }
    bool ssaoEnabled() const { return values_.ssaoEnabled; }
    int ssaoRadius() const { return values_.ssaoRadius; }
    bool darkMode() const { return darkMode_; }

    // Copies the first nine fields and announces all nine values and settingsChanged,
    // whether or not anything differed.
    void setAll(const RenderSettings& settings);
    // The nine values in a record whose tenth field keeps its default.
    RenderSettings settings() const;

public slots:
    void setLightIntensity(int v);
    void setFillLightRatio(int v);
    void setWarmth(int v);
    void setAmbient(int v);
    void setDiffuse(int v);
    void setSpecular(int v);
    void setSpecularPower(int v);
    void setSsaoEnabled(bool v);
    void setSsaoRadius(int v);
    // Presentation only: never emits settingsChanged, so a theme switch does not re-light.
    void setDarkMode(bool v);
    void notifyPanelHeight(int h);
    void resetToDefaults();

signals:
    void lightIntensityChanged();
    void fillLightRatioChanged();
    void warmthChanged();
    void ambientChanged();
    void diffuseChanged();
    void specularChanged();
    void specularPowerChanged();
    void ssaoEnabledChanged();
    void ssaoRadiusChanged();
    void darkModeChanged();
    void settingsChanged();
    void panelHeightChanged(int h);

private:
    template <typename T> void change(T& field, T value, void (LightingBridge::*notify)());
    void announceAll();

    RenderSettings values_;
    bool darkMode_ = false;
};

} // namespace fendral::ui
