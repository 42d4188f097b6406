#pragma once

// One committed set of sand strokes: the vertices that moved since the last baseline, each
// with its position before and after. The moves are already in the mesh when the command is
// executed; undo writes the before positions back, redo the after positions. Indices at or
// above the mesh's point count are skipped. GUI thread only.

#include "core/commands/ICommand.h"
#include "core/geometry/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fendral::core {
class EventBus;
}

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::shellfeatures {

struct SandVertexMove {
    std::int64_t index = 0;
    core::Vec3 before{};
    core::Vec3 after{};
};

class CranialSandStrokeCommand : public core::ICommand {
public:
    // Every pointer may be null: without the mesh model nothing is written, without the bus
    // nothing is announced, without the scene nothing is rendered.
    CranialSandStrokeCommand(mesh::IMeshModule* meshModule, mesh::ISceneView* scene, core::EventBus* bus,
                             std::vector<SandVertexMove> moves);

    void execute() override { }
    void undo() override { applyPositions(true); }
    void redo() override { applyPositions(false); }
    bool succeeded() const override { return true; }
    std::string name() const override { return "CranialSandStrokeCommand"; }

    const std::vector<SandVertexMove>& moves() const { return moves_; }

private:
    void applyPositions(bool useBefore);

    mesh::IMeshModule* meshModule_;
    mesh::ISceneView* scene_;
    core::EventBus* bus_;
    std::vector<SandVertexMove> moves_;
};

} // namespace fendral::tools::shellfeatures
