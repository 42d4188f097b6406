#pragma once

#include "core/commands/ICommand.h"
#include "mesh/KeptBytes.h"
#include "mesh/commands/IRingTool.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace fendral::mesh {
class IMeshModule;
class Mesh;
class Ring;
class RingHandler;
} // namespace fendral::mesh

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

namespace fendral::mesh {

// One application of the ring tool's constriction: the tool narrows the working mesh
// around the rings, each ring's drawn loop shrinks by its constriction value and is
// relabelled, and the rings are seated again on the narrowed surface (and renumbered from
// the top). Undo and redo exchange whole meshes and whole ring sets. A command that found
// no working mesh or no ring changed nothing and stays out of the history. Keeps two
// copies of the mesh and of every ring. The tool is reached through a weak handle, so an
// entry that outlives it still swaps the meshes and the rings; surfaceReplaced (may be
// empty) runs after every change of the working mesh (execute, undo, redo), so that tools
// holding copies of the surface fetch it again. GUI thread only.
class ConstrictionCommand : public core::ICommand {
public:
    ConstrictionCommand(RingHandler* rings, IMeshModule* module, fendral::mesh::ISceneView* scene,
                        RingToolHandle ringTool, std::function<void()> surfaceReplaced = {});

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return snapshotsTaken_; }
    std::size_t historyBytes() const override
    {
        return keptBytes({surfaceOf(meshBefore_.get()), surfaceOf(meshAfter_.get())});
    }

private:
    RingSnapshot captureRings() const;
    void restoreRings(const RingSnapshot& snapshot);
    void loadRingsIntoTool(IRingTool& tool);
    void applyRingVisuals(IRingTool& tool);
    void showWorkingMesh(const Mesh& mesh);

    RingHandler* rings_;
    IMeshModule* module_;
    fendral::mesh::ISceneView* scene_;
    IRingTool* liveRingTool() const;

    RingToolHandle ringTool_;
    std::function<void()> surfaceReplaced_;
    std::shared_ptr<Mesh> meshBefore_;
    std::shared_ptr<Mesh> meshAfter_;
    RingSnapshot ringsBefore_;
    RingSnapshot ringsAfter_;
    bool snapshotsTaken_ = false;
};

// Steps of the constriction, exposed for their own tests.

// Targets of the tool's rings, highest first.
std::vector<ConstrictionTarget> buildConstrictionTargets(const std::vector<std::shared_ptr<Ring>>& rings,
                                                         const std::vector<std::int32_t>& ringIds);

// Shrinks the drawn loop of every ring with a fraction towards the centre (x, y), marks its
// constriction shown and publishes its label: "Ring <id>", its loop length, its value.
void applyRingConstrictions(RingHandler& store, const double centre[2],
                            const std::map<std::int32_t, double>& fractions);

// Seats every ring again on the surface through its tube's centre, keeping its value,
// shown flag, perimeter and current-ring status, then renumbers the rings from the top.
void reseatRingsOnMesh(RingHandler& store, vtkPolyData* surface);

} // namespace fendral::mesh
