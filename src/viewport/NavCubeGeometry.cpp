/*
 * Holds the cube's fixed tables and the plain arithmetic behind its views, colours and default
 * place, without VTK or Qt. Two numberings meet here: regions 0..25 index the direction table,
 * while labels 0..5 index the label keys and face frames. regionViewFor combines a direction's
 * unit vector with viewUpForDirection.
 */
#include "viewport/NavCubeGeometry.h"

#include <algorithm>
#include <cmath>

namespace fendral::viewport {

namespace {

constexpr CubeRegionKind F = CubeRegionKind::Face;
constexpr CubeRegionKind E = CubeRegionKind::Edge;
constexpr CubeRegionKind C = CubeRegionKind::Corner;
constexpr std::uint8_t N = kNoFaceLabel;

double clamp01(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

} // namespace

core::Vec3 ViewCubeDirection::normalized() const
{
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (length < 1e-6) {
        return {0.0, 0.0, 0.0};
    }
    return {x / length, y / length, z / length};
}

const std::array<ViewCubeDirection, kCubeRegionCount>& viewCubeDirections()
{
    // A row holds region, kind, x, y, z and label. Row i must carry region i, since callers index
    // the table by region. Labels follow another order: region 2 looks from +z and has label 4,
    // "cube_top".
    static const std::array<ViewCubeDirection, kCubeRegionCount> table = {{
        {0, F, 0, 1, 0, 0},     {1, F, 0, -1, 0, 1},   {2, F, 0, 0, 1, 4},    {3, F, 0, 0, -1, 5},
        {4, F, -1, 0, 0, 3},    {5, F, 1, 0, 0, 2},    {6, E, 0, 1, 1, N},    {7, E, 0, 1, -1, N},
        {8, E, -1, 1, 0, N},    {9, E, 1, 1, 0, N},    {10, E, 0, -1, 1, N},  {11, E, 0, -1, -1, N},
        {12, E, -1, -1, 0, N},  {13, E, 1, -1, 0, N},  {14, E, -1, 0, 1, N},  {15, E, 1, 0, 1, N},
        {16, E, -1, 0, -1, N},  {17, E, 1, 0, -1, N},  {18, C, -1, 1, 1, N},  {19, C, 1, 1, 1, N},
        {20, C, -1, 1, -1, N},  {21, C, 1, 1, -1, N},  {22, C, -1, -1, 1, N}, {23, C, 1, -1, 1, N},
        {24, C, -1, -1, -1, N}, {25, C, 1, -1, -1, N},
    }};
    return table;
}

const std::array<const char*, kCubeFaceCount>& cubeFaceLabelKeys()
{
    static const std::array<const char*, kCubeFaceCount> keys = {
        "cube_front", "cube_back", "cube_right", "cube_left", "cube_top", "cube_bot",
    };
    return keys;
}

const std::array<CubeFaceFrame, kCubeFaceCount>& cubeFaceFrames()
{
    // Indexed by label, in the order of the keys above. In each row u x v equals the centre
    // direction, so u points right and v up for a viewer outside; swapping them would mirror the
    // text.
    static const std::array<CubeFaceFrame, kCubeFaceCount> frames = {{
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    }};
    return frames;
}

core::Vec3 viewUpForDirection(const core::Vec3& d)
{
    // Near the poles z is almost parallel to the view and cannot serve as up. Of the table's
    // directions only top and bottom pass 0.95; edges reach 0.707 and corners 0.577.
    if (std::abs(d[2]) > 0.95) {
        return {0.0, 1.0, 0.0};
    }
    // The part of the z axis at right angles to d, which must have unit length. For (1, 1, 1) /
    // sqrt(3) it is (-0.333, -0.333, 0.667), normalised to (-0.408, -0.408, 0.816).
    const core::Vec3 n = {-d[2] * d[0], -d[2] * d[1], 1.0 - d[2] * d[2]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length < 1e-6) {
        return {0.0, 1.0, 0.0};
    }
    return {n[0] / length, n[1] / length, n[2] / length};
}

NavCubeRegionView regionViewFor(const ViewCubeDirection& direction)
{
    const core::Vec3 unit = direction.normalized();
    NavCubeRegionView view;
    view.position = {5.0 * unit[0], 5.0 * unit[1], 5.0 * unit[2]};
    view.focalPoint = {0.0, 0.0, 0.0};
    view.viewUp = viewUpForDirection(unit);
    return view;
}

double smoothstep(double t)
{
    // The slope is 0 at both ends, so a move starts and stops gently: 0.25 gives 0.156 and 0.5
    // gives 0.5. The input is not clamped; callers keep it in 0..1.
    return t * t * (3.0 - 2.0 * t);
}

NavCubePalette navCubePalette(bool dark)
{
    if (dark) {
        return {{238, 244, 255}, {118, 138, 178}, {168, 196, 240}, {122, 174, 255}, {32, 36, 50}};
    }
    return {{255, 255, 255}, {150, 168, 196}, {126, 156, 204}, {64, 132, 232}, {232, 236, 246}};
}

FaceTextureStyle faceTextureStyle(bool dark)
{
    if (dark) {
        return {{68, 78, 100, 255},
                {34, 40, 56, 255},
                {160, 178, 214, 160},
                {238, 244, 255, 255},
                {122, 174, 255, 255},
                {255, 196, 102, 255},
                true};
    }
    return {{252, 253, 255, 255},
            {214, 222, 236, 255},
            {96, 112, 138, 180},
            {36, 46, 68, 255},
            {70, 130, 220, 255},
            {250, 184, 72, 255},
            true};
}

void highlightMaterial(const core::Vec3& baseColour, double baseAmbient, const core::Vec3& accent, bool pressed,
                       core::Vec3& colour, double& ambient)
{
    // Both pairs of weights add up to 1. A base of 1.0 with an accent of 0.25 gives 0.6625 when
    // hovered and 0.475 when pressed.
    const double baseWeight = pressed ? 0.3 : 0.55;
    const double accentWeight = pressed ? 0.7 : 0.45;
    for (int i = 0; i < 3; ++i) {
        colour[i] = clamp01(baseWeight * baseColour[i] + accentWeight * accent[i]);
    }
    ambient = std::min(baseAmbient + (pressed ? 0.4 : 0.25), 1.0);
}

std::array<double, 4> defaultNavCubeViewport()
{
    const double size = 0.22;
    const double xOffset = -0.05;
    const double yOffset = 0.7;
    // Gives about {0, 0.68, 0.19, 0.94}: the left border, -0.07, is cut to 0. VTK counts y from
    // the bottom, so this lies near the top.
    return {std::max(xOffset - 0.02, 0.0), std::max(yOffset - 0.02, 0.0), std::min(xOffset + size + 0.02, 1.0),
            std::min(yOffset + size + 0.02, 1.0)};
}

} // namespace fendral::viewport
