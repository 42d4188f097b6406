#pragma once

// Report pictures from the 3D view: camera presets that aim the view at a dataset from a
// named direction or fit a parallel projection over it, and the capture that renders the view
// on white with only the wanted props visible, grabs the frame and trims its white margins.
// GUI thread only (VTK rendering and the OpenGL frame buffer). The presets change the active
// camera for good; callers that need the previous camera copy it first. Without a main
// renderer the presets do nothing and the capture grabs the view as it is.

#include "ui/ImageBorder.h"

#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class vtkDataSet;
class vtkProp;

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools::helmet::report {

struct NamedViewImage {
    std::string name;
    QImage image;
};

// The helmet report's pictures: created by whoever asks for them, filled by the shell
// pipeline, printed by the report; handed on as std::shared_ptr. A view whose capture gave a
// null image is left out, so a list may hold fewer than four.
struct CapturedViews {
    std::vector<NamedViewImage> headViews; // "front", "back", "right", "left"
    std::vector<NamedViewImage> clearanceViews; // "top", "back", "right", "left"
    double clearanceMinMm = -2.0; // low end of the clearance colour scale
    double clearanceMaxMm = 10.0; // high end
};

// Looks at the dataset's bounding-box centre from "front" (+y), "back" (-y), "right" (+x),
// "left" (-x) with z up, or "top" (+z) with y up, in perspective; the camera is then refitted
// to the visible props, zoomed by 1.05 and a frame asked for. A name beginning with "slice"
// takes setStandardTopView. Names are case-sensitive; any other name, a null dataset or a
// renderer without an active camera change nothing.
void applyNamedCameraView(viewport::VtkWidget* view, vtkDataSet* dataset, const QString& name);

// Parallel projection whose scale is 1.2 x half the larger of the dataset's x and y extents
// (240 for a dataset flat in both); the camera's position and direction stay. Asks for a frame.
void setStandardTopView(viewport::VtkWidget* view, vtkDataSet* dataset);

// The view rendered on white with `primary` and the props of `alsoVisible` as they are and
// every other prop of the main renderer hidden, the performance overlay and navigation cube
// off; trimmed by trimImageBorder(image, 248, 8). Afterwards props, background and gradient
// are as before, the cube is shown and the performance overlay stays hidden. A null image
// when the view is null or the frame-buffer grab gives none.
QImage captureViewportImage(viewport::VtkWidget* view, vtkProp* primary, const std::vector<vtkProp*>& alsoVisible);

// One picture of captureNamedViews: `primary` alone, the camera aimed at `dataset` from `name`.
struct NamedViewRequest {
    std::string name;
    vtkDataSet* dataset = nullptr;
    vtkProp* primary = nullptr;
};

// For each request in turn, the picture applyNamedCameraView(view, dataset, name) followed by
// captureViewportImage(view, primary, {}) gives, with one render per picture; the view is put
// back once at the end as captureViewportImage puts it back. A request whose grab gives a null
// image is left out.
std::vector<NamedViewImage> captureNamedViews(viewport::VtkWidget* view, const std::vector<NamedViewRequest>& requests);

using ui::trimImageBorder;

} // namespace fendral::tools::helmet::report
