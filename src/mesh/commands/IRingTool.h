#pragma once

#include "core/tools/ITool.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class vtkPolyData;

namespace fendral::mesh {

class Ring;

// A ring's pull on the mesh: the centre of its tube, its height (the centre's z), the
// share by which it narrows the limb there (percent / 100) and its ring id.
struct ConstrictionTarget {
    double centre[3] = {0.0, 0.0, 0.0};
    double height = 0.0;
    double fraction = 0.0;
    std::int32_t ringId = 0;
};

// Every ring of the store as a copy of its own, by ascending id, and the current ring id.
struct RingSnapshot {
    std::vector<std::pair<std::int32_t, std::shared_ptr<Ring>>> entries;
    std::int32_t currentRingId = -1;
};

// What the constriction command needs of the ring tool ("ring"): the state it fills
// before running the tool, the run itself (ITool::activate, then ITool::execute, which
// narrows the mesh in place around the targets and sets the constriction centre), and
// putting a ring snapshot back into the store and the scene.
class IRingTool : public core::ITool {
public:
    struct ConstrictionState {
        vtkPolyData* mesh = nullptr;
        std::vector<std::shared_ptr<Ring>> rings;
        std::vector<std::int32_t> ringIds;
        // Highest first.
        std::vector<ConstrictionTarget> targets;
        // x, y of the axis the mesh is narrowed towards; set by execute.
        double constrictionCentre[2] = {0.0, 0.0};
    };

    virtual ConstrictionState& constrictionState() = 0;
    // Replaces the store's rings by fresh copies of the snapshot's, shows their tubes and
    // restores the current ring id.
    virtual void applyRingSnapshot(const RingSnapshot& snapshot) = 0;
};

// How a command reaches the ring tool: empty once the tool is gone.
using RingToolHandle = std::weak_ptr<IRingTool*>;

} // namespace fendral::mesh
