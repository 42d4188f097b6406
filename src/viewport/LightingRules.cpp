/*
 * Turns user settings and scene bounds into numbers and choices for the renderer. The functions
 * keep no state, so each result depends on the arguments alone.
 */
#include "viewport/LightingRules.h"

#include <algorithm>

namespace fendral::viewport {

KeyLightValues keyLightFromSettings(const ui::RenderSettings& settings, double keyIntensityScale)
{
    KeyLightValues values;
    values.keyIntensity = std::max(settings.lightIntensity / 75.0, 0.0) * keyIntensityScale;
    // More fill lowers the ratio: a setting of 100 gives 1.3, 0 gives 3.3.
    values.keyToFillRatio = (100 - settings.fillLightRatio) * 0.02 + 1.3;
    const double w = settings.warmth * 0.002 + 0.4;
    values.keyWarmth = w + 0.05;
    values.fillHeadBackWarmth = w;
    return values;
}

bool renderStylePreset(int style, MaterialValues& out)
{
    switch (style) {
    case RenderStyleClay:
        out = {{0.78, 0.76, 0.74}, 0.3, 0.7, 0.15, 40.0};
        return true;
    case RenderStyleSkin:
        out = {{0.92, 0.82, 0.76}, 0.35, 0.65, 0.1, 30.0};
        return true;
    case RenderStyleMetallic:
        out = {{0.85, 0.85, 0.88}, 0.2, 0.5, 0.5, 80.0};
        return true;
    default:
        // The caller's values in out stay untouched.
        return false;
    }
}

MaterialValues userClayMaterial(const ui::RenderSettings& settings)
{
    // Only the coefficients are set; the colour keeps its default white.
    MaterialValues material;
    material.ambient = settings.ambient / 100.0;
    material.diffuse = settings.diffuse / 100.0;
    material.specular = settings.specular / 100.0;
    material.specularPower = settings.specularPower > 1 ? settings.specularPower : 1.0;
    return material;
}

RendererPass selectRendererPass(bool occlusionActive, bool occlusionPassExists, bool fxaaOn)
{
    // Occlusion wins over FXAA, but only when its pass exists; otherwise the FXAA choice decides.
    if (occlusionActive && occlusionPassExists) {
        return RendererPass::AmbientOcclusion;
    }
    return fxaaOn ? RendererPass::DefaultPath : RendererPass::RenderSteps;
}

double sceneSizeFromBounds(const double bounds[6])
{
    if (bounds[0] > bounds[1]) {
        return 0.0;
    }
    // Extents of 200, 100 and 50 give 30.
    const double largest = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    return 0.15 * largest;
}

double occlusionRadiusFor(double sceneSize, int ssaoRadius, bool settingsApplied)
{
    // At radius 15 the result is the scene size itself; size 30 with radius 5 gives 10.
    const double radius = settingsApplied ? ssaoRadius : 15.0;
    return sceneSize * radius / 15.0;
}

} // namespace fendral::viewport
