#pragma once

#include "ui/RenderSettings.h"

// Pure rules that turn the lighting record into light-kit values, material presets and
// the choice of the renderer's pass. Free of VTK so they are tested alone.

namespace fendral::viewport {

struct KeyLightValues {
    double keyIntensity = 0.0;
    double keyToFillRatio = 0.0;
    double keyWarmth = 0.0;
    double fillHeadBackWarmth = 0.0;
};

// intensity = max(lightIntensity / 75, 0) x scale; key-to-fill = (100 - fill) x 0.02 + 1.3;
// warmth w = warmth x 0.002 + 0.4, key light w + 0.05.
KeyLightValues keyLightFromSettings(const ui::RenderSettings& settings, double keyIntensityScale);

struct MaterialValues {
    double colour[3] = {1.0, 1.0, 1.0};
    double ambient = 0.0;
    double diffuse = 0.0;
    double specular = 0.0;
    double specularPower = 1.0;
};

enum RenderStyle : int {
    RenderStyleClay = 0,
    RenderStyleSkin = 1,
    RenderStyleMetallic = 2,
};

// The preset of a render style; false for an index without a preset.
bool renderStylePreset(int style, MaterialValues& out);

// The user's material for clay actors: percentages to coefficients, exponent at least 1.
MaterialValues userClayMaterial(const ui::RenderSettings& settings);

enum class RendererPass {
    AmbientOcclusion,
    DefaultPath, // no pass: VTK's default path, where FXAA runs
    RenderSteps,
};

RendererPass selectRendererPass(bool occlusionActive, bool occlusionPassExists, bool fxaaOn);

// 0.15 x the largest extent of a bounds box, 0 for invalid bounds (x minimum above x maximum).
double sceneSizeFromBounds(const double bounds[6]);

// Occlusion radius for a scene size: size x radius / 15, the radius being the user's when
// settings were applied, else the nominal 15.
double occlusionRadiusFor(double sceneSize, int ssaoRadius, bool settingsApplied);

} // namespace fendral::viewport
