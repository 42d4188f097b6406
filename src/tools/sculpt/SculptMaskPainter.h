#pragma once

#include "geometry/sculpt/Brush.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class vtkDataArray;
class vtkFloatArray;
class vtkIdList;
class vtkLookupTable;
class vtkMapper;
class vtkPolyData;
class vtkScalarsToColors;
class vtkStaticPointLocator;
class vtkUnsignedCharArray;

namespace fendral::mesh {
class Mesh;
} // namespace fendral::mesh

namespace fendral::tools {

// Paints a Raise/Carve brush's mask onto the working mesh while the user drags, shows the
// painted area in the brush colour and turns the mask into the brush's region at the end of a
// stroke. It never moves a vertex. A dab costs a few point-locator queries and touches only the
// vertices under the brush; building the locator (once per mesh) and committing a region are
// linear in the mesh size. Painted vertices are shown through the point array
// "sculptPaintMask" (meshes without colours, via a two-colour lookup table) or
// "sculptPaintDisplay" (scans with their own colours). The mapper's colouring is saved before
// the first change and put back when the display is hidden. Dabs keep the arrays in step with
// the mask incrementally: after changing a brush's mask elsewhere, call show() again.
// GUI thread only.
class SculptMaskPainter {
public:
    SculptMaskPainter();
    ~SculptMaskPainter();
    SculptMaskPainter(const SculptMaskPainter&) = delete;
    SculptMaskPainter& operator=(const SculptMaskPainter&) = delete;

    void beginStroke(geometry::sculpt::Brush* brush);
    void endStroke(geometry::sculpt::Brush* brush);
    // Marks the vertices within the brush size of the picked point (and of the points between
    // it and the previous dab of the stroke).
    void paintDab(mesh::Mesh* mesh, geometry::sculpt::Brush* brush, const double picked[3]);
    // Softens the mask under the brush (two Taubin iterations over the mask values).
    void softenDab(mesh::Mesh* mesh, geometry::sculpt::Brush* brush, const double picked[3]);
    // The brush's regions become the one region of its current mask (none when nothing is marked).
    void commitRegion(mesh::Mesh* mesh, geometry::sculpt::Brush* brush);
    // Shows the mask of brushes[index]; an index outside the list hides any display.
    void show(mesh::Mesh* mesh, const std::vector<std::unique_ptr<geometry::sculpt::Brush>>& brushes, int index);

    bool hasLocatorFor(vtkPolyData* polyData) const;
    void adoptLocator(vtkPolyData* polyData, vtkSmartPointer<vtkStaticPointLocator> locator);
    void restoreMapper();

private:
    struct MapperSettings {
        int scalarVisibility = 0;
        int scalarMode = 0;
        int colorMode = 0;
        int interpolateScalarsBeforeMapping = 0;
        int useLookupTableScalarRange = 0;
        int arrayAccessMode = 0;
        int arrayId = -1;
        int arrayComponent = 0;
    };

    bool ensureMaskSize(geometry::sculpt::Brush* brush, vtkIdType n);
    void ensureLocator(vtkPolyData* polyData);
    vtkFloatArray* maskArray(vtkPolyData* polyData, vtkIdType n);
    // Steps shared by painting and softening: returns the dab centres, or false when the dab
    // is dropped before it starts.
    bool prepareDab(mesh::Mesh* mesh, geometry::sculpt::Brush* brush, const double picked[3],
                    std::vector<std::array<double, 3>>& centres);
    void verticesWithin(vtkPolyData* polyData, const std::array<double, 3>& centre, double radius,
                        std::vector<vtkIdType>& found);
    void smoothMaskStep(vtkPolyData* polyData, geometry::sculpt::Brush* brush, const std::vector<vtkIdType>& vertices,
                        float factor);
    void applyColouring(mesh::Mesh* mesh, geometry::sculpt::Brush* brush);
    void updateDisplayColours(vtkPolyData* polyData, geometry::sculpt::Brush* brush,
                              const std::vector<vtkIdType>* only);
    void writeMask(vtkPolyData* polyData, geometry::sculpt::Brush* brush, const std::vector<vtkIdType>* touched);
    void rememberLastDab(geometry::sculpt::Brush* brush, const double picked[3]);
    void saveMapperState(vtkMapper* mapper);
    void rebuildLookupTableIfNeeded(geometry::sculpt::Brush* brush, const double base[3]);

    vtkSmartPointer<vtkStaticPointLocator> locator_;
    vtkSmartPointer<vtkIdList> ids_;
    vtkWeakPointer<vtkPolyData> locatorPolyData_;
    vtkWeakPointer<vtkDataArray> locatorPointsData_;
    vtkSmartPointer<vtkLookupTable> lookupTable_;
    int tableColour_[3] = {-1, -1, -1};
    double tableBase_[3] = {-1.0, -1.0, -1.0};
    vtkWeakPointer<vtkDataArray> sourceColours_;
    vtkWeakPointer<vtkUnsignedCharArray> displayArray_;
    vtkWeakPointer<vtkMapper> savedMapper_;
    bool settingsSaved_ = false;
    MapperSettings savedSettings_;
    std::string savedArrayName_;
    vtkSmartPointer<vtkScalarsToColors> savedLookupTable_;
    double savedScalarRange_[2] = {0.0, 1.0};
    double lastDab_[3] = {0.0, 0.0, 0.0};
    geometry::sculpt::Brush* lastBrush_ = nullptr;
    bool hasLastDab_ = false;
    geometry::sculpt::Brush* currentBrush_ = nullptr;

    // What the last write-out filled, so a dab only rewrites the vertices it touched.
    vtkWeakPointer<vtkPolyData> linksPolyData_;
    geometry::sculpt::Brush* writtenBrush_ = nullptr;
    vtkWeakPointer<vtkDataArray> writtenArray_;
    vtkMTimeType writtenTime_ = 0;
    int writtenColour_[3] = {-1, -1, -1};
};

} // namespace fendral::tools
