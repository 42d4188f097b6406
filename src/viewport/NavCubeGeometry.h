#pragma once

#include "core/geometry/Vec3.h"

#include <array>
#include <cstdint>

// The fixed geometry and colours of the orientation cube: its 26 regions (6 faces, 12 edges,
// 8 corners), the frames of the six faces, the camera view-up of a region and the
// palettes of both colour schemes. +Y is the front, +Z the top, +X the right.

namespace fendral::viewport {

enum class CubeRegionKind : std::uint8_t {
    Face = 0,
    Edge = 1,
    Corner = 2,
};

// Label indices of the faces: the translation keys "cube_front", "cube_back", "cube_right",
// "cube_left", "cube_top", "cube_bot" in this order.
constexpr std::uint8_t kNoFaceLabel = 255;
constexpr int kCubeRegionCount = 26;
constexpr int kCubeFaceCount = 6;

struct ViewCubeDirection {
    std::int32_t region = 0;
    CubeRegionKind kind = CubeRegionKind::Face;
    std::int8_t x = 0;
    std::int8_t y = 0;
    std::int8_t z = 0;
    std::uint8_t label = kNoFaceLabel;

    // The direction divided by its length; the zero vector when shorter than 1e-6.
    core::Vec3 normalized() const;
};

const std::array<ViewCubeDirection, kCubeRegionCount>& viewCubeDirections();
const std::array<const char*, kCubeFaceCount>& cubeFaceLabelKeys();

struct CubeFaceFrame {
    core::Vec3 centre;
    core::Vec3 u;
    core::Vec3 v;
};

// Indexed by face label.
const std::array<CubeFaceFrame, kCubeFaceCount>& cubeFaceFrames();

// Keeps +Z up for side and slanted views; top and bottom views put the front (+Y) up.
core::Vec3 viewUpForDirection(const core::Vec3& unitDirection);

struct NavCubeRegionView {
    core::Vec3 position; // 5 x the unit direction
    core::Vec3 focalPoint; // the origin
    core::Vec3 viewUp;
};

NavCubeRegionView regionViewFor(const ViewCubeDirection& direction);

// e = t^2 (3 - 2t).
double smoothstep(double t);

struct Rgb8 {
    int r = 0;
    int g = 0;
    int b = 0;
};

struct Rgba8 {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
};

struct NavCubePalette {
    Rgb8 face;
    Rgb8 edge;
    Rgb8 corner;
    Rgb8 accent;
    Rgb8 background;
};

NavCubePalette navCubePalette(bool dark);

struct FaceTextureStyle {
    Rgba8 gradientInner;
    Rgba8 gradientOuter;
    Rgba8 border;
    Rgba8 text;
    Rgba8 accentBar;
    Rgba8 cornerDot;
    bool drawCornerDot = true;
};

FaceTextureStyle faceTextureStyle(bool dark);

// Highlight of a region: the pressed one is 0.3 base + 0.7 accent with ambient + 0.4, the
// hovered one 0.55 base + 0.45 accent with ambient + 0.25; channels clamped to 0..1,
// ambient to at most 1.
void highlightMaterial(const core::Vec3& baseColour, double baseAmbient, const core::Vec3& accent, bool pressed,
                       core::Vec3& colour, double& ambient);

// The cube's default viewport (size 0.22, offsets -0.05 and 0.7, 0.02 margin): top left.
std::array<double, 4> defaultNavCubeViewport();

} // namespace fendral::viewport
