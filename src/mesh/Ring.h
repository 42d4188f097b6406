#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fendral::mesh {

class Mesh;

// A constriction ring of a limb shell: the closed loop found on the surface, the loop as
// shown, its wanted narrowing and the tube that draws it. A copy builds a tube of its
// own, so it never shares tube, actor or labels with its source. GUI thread only.
class Ring {
public:
    using Point = std::array<double, 3>;

    Ring(const std::vector<Point>& loop, double tubeRadiusIn, double initialPerimeterIn);
    Ring(const Ring& other);
    Ring& operator=(const Ring&) = delete;
    ~Ring();

    // With more than 2 points: a closed tube (32 sides, no caps) through the points becomes
    // the ring's tube, replacing the previous one; not added to any renderer.
    void rebuildTube(const std::vector<Point>& loop, double radius);

    std::shared_ptr<Mesh> tube;
    double constrictionPercent = 0.0;
    bool constrictionApplied = false;
    std::vector<Point> points;
    std::vector<Point> shapedPoints;
    double tubeRadius = 0.0;
    double initialPerimeter = 0.0;
};

// The caption of ring `id`: "Ring <id>", then its circumference in the current length unit
// when above 0, then "% <percent> daraltma" when the shown constriction is above 0.
std::string ringLabelText(std::int32_t id, double circumferenceMm, double shownConstrictionPercent);

// The name of ring `id`'s label: "RingLabel_<id>".
std::string ringLabelName(std::int32_t id);

} // namespace fendral::mesh
