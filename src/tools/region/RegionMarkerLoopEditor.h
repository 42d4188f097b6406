#pragma once

#include "core/geometry/Vec3.h"
#include "mesh/MarkerHandler.h"
#include "tools/region/RegionLoopVisual.h"
#include "tools/region/RegionMarkerActors.h"
#include "tools/region/RegionToolDeps.h"

#include <vtkSmartPointer.h>

#include <cstdint>
#include <string>
#include <vector>

class vtkCellPicker;
class vtkRenderer;

namespace fendral::tools {

// A marker loop edited by presses, drags and releases in the 3D view, as the region tools that
// paint a dragged marker share it: a press on a marker starts dragging it (painted orange until
// the release), a press on the working surface inserts a marker or closes the loop (undoable,
// with the tool's category), a drag moves the marker along the surface and redraws the curve,
// a moved release records the move, and hovering near the first marker of an open loop shows
// the closing hint. The dependencies belong to the tool and outlive the editor. GUI thread only.
class RegionMarkerLoopEditor {
public:
    RegionMarkerLoopEditor(const RegionToolDeps& deps, int markerShape, double markerRadius, std::string category);

    void press(double x, double y, vtkRenderer* renderer);
    void drag(double x, double y, vtkRenderer* renderer);
    void release();
    void hover(double x, double y, vtkRenderer* renderer);
    // Takes the markers out (and their actors out of the renderer, when given), and resets the
    // curve to an open, empty loop. The history is the tool's business.
    void clear(vtkRenderer* renderer);
    // Gives the curve the working mesh to drape on.
    void attachSurface();

    // Id of the marker under the display position, or -1.
    std::int32_t pickMarker(double x, double y, vtkRenderer* renderer);
    std::vector<core::Vec3> centres() const;

    bool closed() const { return closed_; }
    const mesh::MarkerHandler& markers() const { return markers_; }
    RegionLoopVisual& visual() { return visual_; }
    const RegionLoopVisual& visual() const { return visual_; }
    std::int32_t draggedId() const { return drag_.id; }

private:
    const RegionToolDeps& deps_;
    double markerRadius_;
    std::string category_;
    bool closed_ = false;
    mesh::MarkerHandler markers_;
    RegionLoopVisual visual_;
    PaintedMarkerDrag drag_;
    vtkSmartPointer<vtkCellPicker> markerPicker_;
};

} // namespace fendral::tools
