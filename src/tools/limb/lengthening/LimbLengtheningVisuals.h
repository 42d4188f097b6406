#pragma once

#include <vtkSmartPointer.h>

#include <array>

class vtkActor;
class vtkPolyData;

namespace fendral::mesh {
class ISceneView;
} // namespace fendral::mesh

// The scene pieces of the limb lengthening tool: the grey cut plate, the coloured preview of
// the lengthened model and the two blue arrows beside the plate that move it. Props enter and
// leave the view through the scene view given (may be null: then nothing is shown). GUI
// thread only.

namespace fendral::tools::limb {

// A square 1.25 times the surface's X and Y extent (each at least 1 mm), centred on it, in
// the plane z; null for a null surface.
vtkSmartPointer<vtkPolyData> buildCutPlate(vtkPolyData* surface, double z);

// A hidden, pickable arrow of length 1 turned from +X by angleDeg about Y (-90 points +Z).
vtkSmartPointer<vtkActor> makeLimbArrowActor(const double rgb[3], double angleDeg);

class LimbLengtheningPreview {
public:
    explicit LimbLengtheningPreview(mesh::ISceneView* scene)
        : scene_(scene)
    { }

    // Replaces the plate; a null plate or one without cells only removes the old one.
    void showPlate(vtkPolyData* plate);
    // Replaces the preview actor and the polydata an apply commits; a result without cells
    // leaves no preview.
    void showPreview(vtkSmartPointer<vtkPolyData> result);
    // Removes both; renders only when something was shown.
    void clear();

    vtkActor* plateActor() const;
    vtkActor* previewActor() const;
    vtkPolyData* previewPolyData() const;

private:
    void removeActor(vtkSmartPointer<vtkActor>& actor);

    mesh::ISceneView* scene_;
    vtkSmartPointer<vtkActor> plateActor_;
    vtkSmartPointer<vtkActor> previewActor_;
    vtkSmartPointer<vtkPolyData> previewPolyData_;
};

class LimbLengtheningArrowGizmo {
public:
    explicit LimbLengtheningArrowGizmo(mesh::ISceneView* scene)
        : scene_(scene)
    { }

    // Sizes the arrows from the bounds (half the larger XY extent, at least 10 mm), puts them
    // just outside the plate's +X edge at height z and shows them. The actors are built once.
    void place(const double bounds[6], double z);
    void moveTo(double z);
    void moveIfShown(double z);
    void hide();

    bool shown() const { return shown_; }
    vtkActor* upArrow() const;
    vtkActor* downArrow() const;
    double arrowX() const { return arrowX_; }
    double arrowY() const { return arrowY_; }
    double arrowSize() const { return arrowSize_; }
    double arrowGap() const { return arrowGap_; }

private:
    mesh::ISceneView* scene_;
    vtkSmartPointer<vtkActor> upArrow_;
    vtkSmartPointer<vtkActor> downArrow_;
    bool shown_ = false;
    double arrowX_ = 0.0;
    double arrowY_ = 0.0;
    double arrowSize_ = 10.0;
    double arrowGap_ = 1.5;
};

} // namespace fendral::tools::limb
