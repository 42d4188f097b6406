/*
 * Holds one settings record that the lighting panel edits value by value and its owner reads
 * whole. Single setters go through change(), which stays silent when nothing differs, while bulk
 * updates replace the record and announce every value. Either way the data is stored before any
 * signal, because listeners run during the emit and read it back.
 */
#include "ui/LightingBridge.h"

namespace fendral::ui {

LightingBridge::LightingBridge(QObject* parent)
    : QObject(parent)
{ }

template <typename T> void LightingBridge::change(T& field, T value, void (LightingBridge::*notify)())
{
    if (field == value)
        return;
    // With the field already stored, a slot that calls settings() from either signal gets the new
    // value.
    field = value;
    emit(this->*notify)();
    emit settingsChanged();
}

void LightingBridge::setLightIntensity(int v)
{
    change(values_.lightIntensity, v, &LightingBridge::lightIntensityChanged);
}
void LightingBridge::setFillLightRatio(int v)
{
    change(values_.fillLightRatio, v, &LightingBridge::fillLightRatioChanged);
}
void LightingBridge::setWarmth(int v)
{
    change(values_.warmth, v, &LightingBridge::warmthChanged);
}
void LightingBridge::setAmbient(int v)
{
    change(values_.ambient, v, &LightingBridge::ambientChanged);
}
void LightingBridge::setDiffuse(int v)
{
    change(values_.diffuse, v, &LightingBridge::diffuseChanged);
}
void LightingBridge::setSpecular(int v)
{
    change(values_.specular, v, &LightingBridge::specularChanged);
}
void LightingBridge::setSpecularPower(int v)
{
    change(values_.specularPower, v, &LightingBridge::specularPowerChanged);
}
void LightingBridge::setSsaoEnabled(bool v)
{
    change(values_.ssaoEnabled, v, &LightingBridge::ssaoEnabledChanged);
}
void LightingBridge::setSsaoRadius(int v)
{
    change(values_.ssaoRadius, v, &LightingBridge::ssaoRadiusChanged);
}

void LightingBridge::setDarkMode(bool v)
{
    // Kept out of change(), which would also emit settingsChanged.
    if (darkMode_ == v)
        return;
    darkMode_ = v;
    emit darkModeChanged();
}

void LightingBridge::notifyPanelHeight(int h)
{
    // Nothing is stored or compared, so repeating the same height emits again.
    emit panelHeightChanged(h);
}

void LightingBridge::resetToDefaults()
{
    // Dark mode lives outside the record and survives the reset.
    values_ = RenderSettings{};
    announceAll();
}

void LightingBridge::setAll(const RenderSettings& settings)
{
    values_ = settings;
    // The assignment above copies the whole record, so this field is put back to its default.
    values_.reserved = RenderSettings{}.reserved;
    announceAll();
}

RenderSettings LightingBridge::settings() const
{
    return values_;
}

void LightingBridge::announceAll()
{
    // settingsChanged comes last and once, so an owner applying the record does so once, not nine
    // times.
    emit lightIntensityChanged();
    emit fillLightRatioChanged();
    emit warmthChanged();
    emit ambientChanged();
    emit diffuseChanged();
    emit specularChanged();
    emit specularPowerChanged();
    emit ssaoEnabledChanged();
    emit ssaoRadiusChanged();
    emit settingsChanged();
}

} // namespace fendral::ui
