#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <memory>

class vtkActor;
class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class Anchor;
class ISceneView;
} // namespace fendral::mesh

// The anchor extension in the 3D view: the blue block with its amber connection shell, and
// the four arrows around the block's top face that the input router drags. Props enter and
// leave the view through the scene view given (may be null). GUI thread only.

namespace fendral::tools::limb {

using AnchorBounds = std::array<double, 6>;

class AnchorPreview {
public:
    AnchorPreview(mesh::ISceneView* scene, core::EventBus* bus);
    ~AnchorPreview();

    // Removes block and shell; renders only when something was shown.
    void clear();
    // Builds the block (the adapter model or a box, see mesh::Anchor) of the sizes, centres
    // it at (x, y, topZ - height / 2) by moving its actor, shows it and announces its X and Y
    // size. Returns the actor's bounds.
    AnchorBounds placeBlock(double x, double y, double topZ, double height, double xSize, double ySize);
    // Shows the shell; a missing or empty one is neither shown nor kept.
    void setShell(vtkSmartPointer<vtkPolyData> shell);

    bool hasBlock() const { return anchor_ != nullptr; }
    vtkActor* blockActor() const;
    vtkPolyData* blockPolyData() const;
    vtkPolyData* shell() const;
    vtkActor* shellActor() const;

private:
    mesh::ISceneView* scene_;
    core::EventBus* bus_;
    std::shared_ptr<mesh::Anchor> anchor_;
    vtkSmartPointer<vtkPolyData> shell_;
    vtkSmartPointer<vtkActor> shellActor_;
};

// X+, X-, Y+, Y- arrows 8 mm long at the block's top, 3 mm (the + arrows) or 11 mm (the -
// arrows, measured from their base) beyond its half sizes.
class AnchorArrowGizmo {
public:
    explicit AnchorArrowGizmo(mesh::ISceneView* scene);

    void showAt(double x, double y, double z, double halfX, double halfY);
    void moveTo(double x, double y, double z, double halfX, double halfY);
    void hide();

    bool shown() const { return shown_; }
    const std::array<vtkSmartPointer<vtkActor>, 4>& arrows() const { return arrows_; }

private:
    void positionArrows(double x, double y, double z, double halfX, double halfY);

    mesh::ISceneView* scene_;
    std::array<vtkSmartPointer<vtkActor>, 4> arrows_;
    bool shown_ = false;
};

} // namespace fendral::tools::limb
