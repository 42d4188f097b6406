#pragma once

#include "core/commands/ICommand.h"
#include "mesh/Ring.h"
#include "mesh/commands/IRingTool.h"

#include <cstdint>
#include <vector>

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class RingHandler;
} // namespace fendral::mesh

namespace fendral::tools::limb {

// Places constriction rings at a clicked point of the working mesh "default": the clicked
// ring and, for a group, one ring at each offset below it (the surface point nearest to the
// click lowered by the offset), each sliced from the surface, shown and labelled; the rings
// are then renumbered from the top. Undo and redo put back the whole ring set of before or
// after. A command that lacked its mesh model, scene or a valid click changed nothing and
// stays out of the history. GUI thread only.
class RingCommand : public core::ICommand {
public:
    static constexpr double kDefaultTubeRadius = 2.0;

    RingCommand(mesh::ISceneView* sceneView, mesh::IMeshModule* meshModule, const mesh::Ring::Point& clickPoint,
                bool clickValid, double tubeRadius, bool placeGroup, std::vector<double> groupOffsets);

    void execute() override;
    void undo() override;
    void redo() override;
    bool succeeded() const override { return executed_; }
    std::string name() const override { return "PLACE_RINGS"; }

    // The offsets (mm below the click) of the rings a group adds under the clicked one.
    static std::vector<double> defaultGroupOffsets() { return {30.0, 60.0, 100.0, 120.0}; }

private:
    mesh::RingSnapshot takeRingSnapshot() const;
    void addRingAt(const mesh::Ring::Point& point);
    void restoreRingSnapshot(const mesh::RingSnapshot& snapshot);

    mesh::ISceneView* sceneView_;
    mesh::IMeshModule* meshModule_;
    mesh::Ring::Point clickPoint_;
    bool clickValid_;
    double tubeRadius_;
    bool placeGroup_;
    std::vector<double> groupOffsets_;
    mesh::RingSnapshot ringsBefore_;
    mesh::RingSnapshot ringsAfter_;
    bool executed_ = false;
};

// A fresh copy of every ring of the store in ascending id order, and its selected ring.
mesh::RingSnapshot snapshotOfRings(const mesh::RingHandler* store);

// Empties the store (labels and tubes leave the scene) and fills it with fresh copies of
// the snapshot's rings under their ids, each tube shown in the scene; sets the selection.
void putBackRings(mesh::RingHandler& store, mesh::ISceneView& scene, const mesh::RingSnapshot& snapshot);

// Centre of the bounds of the ring's tube actor; (0, 0, 0) without a tube.
mesh::Ring::Point tubeCentre(const mesh::Ring& ring);

} // namespace fendral::tools::limb
