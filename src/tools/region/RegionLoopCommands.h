#pragma once

#include "core/commands/ICommand.h"
#include "core/geometry/Vec3.h"

#include <cstdint>
#include <string>

namespace fendral::mesh {
class ISceneView;
class MarkerHandler;
} // namespace fendral::mesh

namespace fendral::tools {

class RegionLoopVisual;

// The undoable edits of a region marker loop, shared by the region tools; each tool gives its
// own category so it can purge its commands from the history. The pointers point into the
// tool (not owned); the scene view and the visual may be null. After each change the curve is
// redrawn through the marker centres (from 2 on) and the scene rendered. GUI thread only.

// Redraws the loop's curve through the current marker centres; `reAddCurve` removes the curve
// actor from the scene and adds it back so it is drawn after a new marker.
void redrawRegionLoop(const mesh::MarkerHandler* markers, mesh::ISceneView* scene, RegionLoopVisual* visual,
                      bool reAddCurve);

// Inserts a marker at loop position `index` (it gets id index + 1, later ids move up).
class RegionSelectInsertMarkerCommand : public core::ICommand {
public:
    RegionSelectInsertMarkerCommand(mesh::MarkerHandler* markers, mesh::ISceneView* scene, RegionLoopVisual* visual,
                                    int index, const core::Vec3& position, double radius, std::string category);

    void execute() override;
    void undo() override;
    std::string name() const override { return "RegionSelectInsertMarkerCommand"; }
    std::string category() const override { return category_; }

    std::int32_t insertedId() const { return insertedId_; }

private:
    mesh::MarkerHandler* markers_;
    mesh::ISceneView* scene_;
    RegionLoopVisual* visual_;
    int index_;
    core::Vec3 position_;
    double radius_;
    std::int32_t insertedId_ = -1;
    std::string category_;
};

// Closes the loop (the tool's flag and the curve); undo opens it again.
class RegionSelectCloseLoopCommand : public core::ICommand {
public:
    RegionSelectCloseLoopCommand(bool* closed, mesh::MarkerHandler* markers, mesh::ISceneView* scene,
                                 RegionLoopVisual* visual, std::string category);

    void execute() override { setClosed(true); }
    void undo() override { setClosed(false); }
    std::string name() const override { return "RegionSelectCloseLoopCommand"; }
    std::string category() const override { return category_; }

private:
    void setClosed(bool closed);

    bool* closed_;
    mesh::MarkerHandler* markers_;
    mesh::ISceneView* scene_;
    RegionLoopVisual* visual_;
    std::string category_;
};

// A finished drag of a marker: its actor position goes from `from` (at the press) to `to`.
class RegionSelectMoveMarkerCommand : public core::ICommand {
public:
    RegionSelectMoveMarkerCommand(mesh::MarkerHandler* markers, mesh::ISceneView* scene, RegionLoopVisual* visual,
                                  std::int32_t id, const core::Vec3& from, const core::Vec3& to, std::string category);

    void execute() override { moveTo(to_); }
    void undo() override { moveTo(from_); }
    std::string name() const override { return "RegionSelectMoveMarkerCommand"; }
    std::string category() const override { return category_; }

private:
    void moveTo(const core::Vec3& position);

    mesh::MarkerHandler* markers_;
    mesh::ISceneView* scene_;
    RegionLoopVisual* visual_;
    std::int32_t id_;
    core::Vec3 from_;
    core::Vec3 to_;
    std::string category_;
};

} // namespace fendral::tools
