#pragma once

namespace fendral::ui {

// The user's lighting and material values of the 3D view, as the settings screens and the
// import panel's lighting popup keep them (integers on a 0..100 scale unless stated).
// A plain value record; the viewport does not clamp it.
struct RenderSettings {
    int lightIntensity = 75; // key light strength, 75 nominal
    int fillLightRatio = 40; // fill light relative to the key light
    int warmth = 50; // colour temperature of the lights, 50 neutral
    int ambient = 30; // clay material, percent
    int diffuse = 70;
    int specular = 15;
    int specularPower = 40; // specular exponent
    bool ssaoEnabled = false; // screen-space ambient occlusion
    int ssaoRadius = 15; // occlusion radius, 15 nominal
    // Carried along by the lighting controls; the viewport never reads or changes it.
    int reserved = 50;
};

} // namespace fendral::ui
