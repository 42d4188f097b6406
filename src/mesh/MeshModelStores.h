#pragma once

#include "core/tools/ToolId.h"
#include "mesh/IMeshHandler.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Plain stores of the mesh model: filled and read by the tools of other subsystems, which
// own the element types. The module creates them empty. GUI thread only.

namespace fendral::mesh {

class Anchor;
class AngleToolLine;
class AngleToolMarker;
class HeadLayer;
class HeadMarker;
class Line;
class Mesh;
class Plane;

// Control markers of the splint pattern spline, read by the marker grab probe while the
// tool mode that shows them (mode) is active.
class SplineMarkerHandler {
public:
    core::ToolId mode = core::ToolNone;
    struct Entry {
        std::int32_t id = 0;
        double position[3] = {0.0, 0.0, 0.0};
    };
    std::vector<Entry> entries;
};

// Straight segments of the scene by name; setLine replaces a line of the same name.
class LineHandler {
public:
    void setLine(const std::string& name, const std::array<double, 3>& point1, const std::array<double, 3>& point2);
    std::shared_ptr<Line> findLine(const std::string& name) const;

    std::map<std::string, std::shared_ptr<Line>> lines;
};

// Parallelograms of the scene by key; setPlane replaces a plane with the same key.
class PlaneHandler {
public:
    void setPlane(std::int32_t key, const std::array<double, 3>& origin, const std::array<double, 3>& point1,
                  const std::array<double, 3>& point2);

    std::map<std::int32_t, std::shared_ptr<Plane>> planes;
};

// The three alignment rings (x, y, z). Nothing fills them yet, so they stay empty.
class AlignRingHandler {
public:
    std::array<std::shared_ptr<Mesh>, 3> rings;
};

// Head landmarks, in placement order.
class HeadMarkerHandler {
public:
    std::vector<std::shared_ptr<HeadMarker>> markers;
    double markerRadius = 3.0;
};

// Slice ring layers of the head analysis, by slice id.
class HeadLayerHandler {
public:
    std::map<std::int32_t, std::shared_ptr<HeadLayer>> layers;
};

// Points of the angle measurement tool.
class SideToolAngleToolMarkerHandler : public IMeshHandler {
public:
    std::vector<std::shared_ptr<AngleToolMarker>> markers;
    double markerRadius = 3.0;
};

class SideToolAngleToolLineHandler {
public:
    std::vector<std::shared_ptr<AngleToolLine>> lines;
};

// Anchor extension blocks by name.
class AnchorHandler : public IMeshHandler {
public:
    std::map<std::string, std::shared_ptr<Anchor>> anchors;
};

} // namespace fendral::mesh
