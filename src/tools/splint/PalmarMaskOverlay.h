#pragma once

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkLookupTable;
class vtkScalarsToColors;

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools::splint {

// Colours the working mesh in place by what the palmar cut keeps (blue, 0) and cuts away
// (red, 1) through a point array "PalmarCutMask", and puts the mapper's colouring and the
// active point scalars back exactly as they were. GUI thread only: it changes the live mesh.
class PalmarMaskOverlay {
public:
    static constexpr const char* kArrayName = "PalmarCutMask";

    // Captures the mapper state once (a second show before restore captures nothing) and
    // colours by the mask, adding a zeroed mask when it is missing or of the wrong size.
    void show(mesh::Mesh* mesh);
    // One value per point; the wrong count changes nothing.
    void setValues(mesh::Mesh* mesh, const std::vector<double>& values);
    // Removes the mask and puts the captured state back; nothing when not shown.
    void restore(mesh::Mesh* mesh);

    bool showing() const { return saved_; }

private:
    bool saved_ = false;
    vtkSmartPointer<vtkLookupTable> maskTable_;
    vtkSmartPointer<vtkScalarsToColors> savedTable_;
    int savedScalarVisibility_ = 0;
    int savedScalarMode_ = 0;
    int savedColorMode_ = 0;
    int savedInterpolate_ = 0;
    std::string savedActiveScalars_;
    std::string savedColorArray_;
    int savedArrayAccessMode_ = 0;
    int savedArrayId_ = -1;
    double savedRange_[2] = {0.0, 1.0};
};

} // namespace fendral::tools::splint
