#pragma once

#include "geometry/splint/RegionCurves.h"
#include "tools/region/RegionToolDeps.h"
#include "viewport/ISplintPatternOverlay.h"

#include <vtkSmartPointer.h>

#include <unordered_map>
#include <vector>

class vtkActor;

namespace fendral::tools::splint {

// The region curves of the pattern tool on the working mesh "default": green lines with a red
// sphere on every control point; a dragged sphere follows the pointer over the surface and
// reshapes its curve. regionPointIds answers which mesh points lie in the parts of the surface
// the curves enclose. Clearing removes the lines and spheres and keeps the curves. Nothing
// here reports errors: a missing mesh, renderer or pick ends the operation without change.
// GUI thread only.
class PatternRegionOverlay : public viewport::ISplintPatternOverlay {
public:
    explicit PatternRegionOverlay(RegionToolDeps deps);
    ~PatternRegionOverlay() override;

    // Curves along every rim of the working mesh (four rings without rim), their lines and
    // markers; publishes RegionSplinesGeneratedEvent. Nothing without a working mesh.
    void rebuildRegionCurves();
    void clearMarkers();
    void clearCurveActors();
    int markerIndexForActor(vtkProp* prop) const override;
    // The marker turns yellow, every other red; an unknown id leaves them all red.
    void selectMarker(int id);
    // (x, y): display position of the pointer. Off the surface nothing moves.
    void onMarkerDrag(int id, double x, double y);
    // The working mesh's point ids, ascending, of the cells that are reachable from each other
    // without crossing a band of max(borderOffset, 2.5 x typical edge) around the curves,
    // leaving out, on a surface with rims, every such part that touches a rim. Empty without
    // curves or mesh. Linear in the cells, plus a kd-tree query per point.
    std::vector<vtkIdType> regionPointIds(double borderOffset) const;

    const std::vector<geometry::splint::RegionCurve>& regionCurves() const { return regionCurves_; }
    std::size_t markerCount() const { return markerActors_.size(); }
    std::size_t curveActorCount() const { return curveActors_.size(); }
    vtkActor* markerActor(int id) const;

private:
    void rebuildMarkers();
    void rebuildCurveActors();

    RegionToolDeps deps_;
    std::vector<geometry::splint::RegionCurve> regionCurves_;
    std::vector<vtkSmartPointer<vtkActor>> markerActors_;
    std::vector<vtkSmartPointer<vtkActor>> curveActors_;
    std::unordered_map<const vtkProp*, int> markerIndexByActor_;
    std::unordered_map<int, vtkSmartPointer<vtkActor>> markerActorByIndex_;
};

} // namespace fendral::tools::splint
