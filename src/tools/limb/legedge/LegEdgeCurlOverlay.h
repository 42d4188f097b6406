#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

class vtkActor;
class vtkArrowSource;
class vtkPolyData;
class vtkRenderer;
class vtkTextActor;

namespace fendral::tools::legedge {

// Points as x, y, z triples.
using OverlayPoints = std::vector<double>;

// The leg edge curl tool's aids in the 3D view: the open edges' outlines, the segments in
// palette colours with the active one highlighted, amber split markers, green pending split
// points, a white sphere under the cursor, the blue angle arrows and a framed read-out.
// The arrows live on a second renderer layer that shares the main camera, so the mesh never
// hides them; lines and points are pulled in front of the surface by mapper offsets. Actors
// are made on first use and kept until destruction; no tool logic. GUI thread only.
class LegEdgeCurlOverlay {
public:
    LegEdgeCurlOverlay();
    ~LegEdgeCurlOverlay();
    LegEdgeCurlOverlay(const LegEdgeCurlOverlay&) = delete;
    LegEdgeCurlOverlay& operator=(const LegEdgeCurlOverlay&) = delete;

    void attach(vtkRenderer* renderer);
    void detach(vtkRenderer* renderer);
    // Shows or hides the outlines and segments; hiding also hides markers, arrows, label and
    // sphere, which come back only through their own setters.
    void setVisible(bool visible);
    void setLoops(const std::vector<OverlayPoints>& loops);
    void setSegments(const std::vector<OverlayPoints>& segments, int activeIndex);
    void setMarkers(const OverlayPoints& points, int activeIndex);
    void setSplitPoints(const OverlayPoints& points);
    void hideSplitPoints();
    void setHandles(const OverlayPoints& bases, const OverlayPoints& directions, double size, int activeIndex);
    void hideHandles();
    void setHoverSphere(const std::optional<std::array<double, 3>>& point, double radius);
    void hideHoverSphere();
    void setLabel(const std::optional<std::string>& text, double x, double y);
    void hideLabel();
    void clearSegments();

    // For tests.
    vtkActor* loopsActor() const;
    vtkActor* segmentsActor() const;
    vtkActor* activeSegmentActor() const;
    vtkActor* markersActor() const;
    vtkActor* splitPointsActor() const;
    vtkActor* hoverSphereActor() const;
    const std::vector<vtkSmartPointer<vtkActor>>& handleActors() const { return handles_; }
    vtkTextActor* labelActor() const;
    vtkRenderer* overlayRenderer() const;

    static std::array<double, 3> paletteColour(int segmentIndex);

private:
    void ensureCreated();
    void addHandle();
    std::vector<vtkActor*> mainActors() const;

    vtkSmartPointer<vtkActor> loops_, segments_, activeSegment_, markers_, activeMarker_, splitPoints_, hoverSphere_;
    std::vector<vtkSmartPointer<vtkActor>> handles_;
    std::vector<vtkSmartPointer<vtkArrowSource>> handleSources_;
    vtkRenderer* renderer_ = nullptr;
    vtkSmartPointer<vtkTextActor> label_;
    vtkSmartPointer<vtkRenderer> overlayRenderer_;
    bool created_ = false;
};

} // namespace fendral::tools::legedge
