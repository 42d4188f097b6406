/*
 * Draws the curl tool's edges, segments, split markers, drag arrows, hover sphere and text label
 * as VTK actors on top of the view. Actors are built once on first use and then reused: each
 * setter swaps in new geometry or a new transform and adjusts visibility, so setters work before
 * attach as well. Attaching adds the actors to the given renderer and, when that renderer has a
 * window, puts the arrows in a second layer that shares its camera. Detaching removes them but
 * keeps the actors and their content for a later attach. Point lists are flat x, y, z sequences.
 */
#include "tools/limb/legedge/LegEdgeCurlOverlay.h"

#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::legedge {

namespace {

// RGB in 0 to 1. paletteColour wraps with a literal 8, so a change in the number of entries must
// be made there too.
constexpr std::array<std::array<double, 3>, 8> kPalette{{{0.13, 0.83, 0.93},
                                                         {0.96, 0.45, 0.71},
                                                         {0.64, 0.9, 0.21},
                                                         {0.98, 0.57, 0.24},
                                                         {0.51, 0.55, 0.97},
                                                         {0.97, 0.44, 0.44},
                                                         {0.18, 0.83, 0.75},
                                                         {0.98, 0.8, 0.08}}};

// Starts with empty poly data so the mapper has an input before the first setPolylines call.
// Unlike pointActor, the result starts visible. Picking is off so that the lines never intercept a
// pick meant for the surface beneath.
vtkSmartPointer<vtkActor> lineActor(double r, double g, double b, double width)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    // The negative offset pulls the lines towards the camera in depth, so that lines lying exactly
    // on the mesh surface are not lost in depth fighting with it.
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0, -66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetLineWidth(width);
    actor->GetProperty()->LightingOff();
    actor->GetProperty()->SetRenderLinesAsTubes(true);
    actor->PickableOff();
    return actor;
}

// Starts hidden; setPoints turns visibility on once there is at least one point to draw.
vtkSmartPointer<vtkActor> pointActor(double r, double g, double b, double size)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
    mapper->SetRelativeCoincidentTopologyPointOffsetParameter(-66000);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(r, g, b);
    actor->GetProperty()->SetPointSize(size);
    actor->GetProperty()->SetRenderPointsAsSpheres(true);
    actor->GetProperty()->LightingOff();
    actor->PickableOff();
    actor->VisibilityOff();
    return actor;
}

// The cast yields null for another mapper type, and callers use the result unchecked, so pass only
// actors made by lineActor or pointActor.
vtkPolyDataMapper* mapperOf(vtkActor* actor)
{
    return vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
}

// Open polylines of at least 2 points, coloured per cell when every cell has a colour.
void setPolylines(vtkActor* actor, const std::vector<OverlayPoints>& lines,
                  const std::vector<std::array<double, 3>>& colours)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    auto scalars = vtkSmartPointer<vtkUnsignedCharArray>::New();
    scalars->SetName("SegmentColor");
    scalars->SetNumberOfComponents(3);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t n = lines[i].size() / 3;
        // A skipped line adds neither a cell nor a colour, which keeps the two counts comparable
        // further down.
        if (n < 2)
            continue;
        cells->InsertNextCell(static_cast<vtkIdType>(n));
        for (std::size_t k = 0; k < n; ++k)
            cells->InsertCellPoint(points->InsertNextPoint(&lines[i][3 * k]));
        if (i < colours.size()) {
            unsigned char rgb[3];
            // Rounds instead of truncating: 0.45 * 255 = 114.75 becomes 115. The clamp keeps
            // out-of-range components from wrapping in the byte.
            for (int c = 0; c < 3; ++c)
                rgb[c] = static_cast<unsigned char>(std::lround(std::clamp(colours[i][c], 0.0, 1.0) * 255.0));
            scalars->InsertNextTypedTuple(rgb);
        }
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetLines(cells);
    vtkPolyDataMapper* mapper = mapperOf(actor);
    // Cell colours are used for all lines or none. With 3 drawn lines and 2 colours the counts
    // differ, and every line falls back to the actor's own colour.
    const bool coloured =
        !colours.empty() && cells->GetNumberOfCells() >= 1 && scalars->GetNumberOfTuples() == cells->GetNumberOfCells();
    if (coloured) {
        data->GetCellData()->SetScalars(scalars);
        mapper->SetScalarModeToUseCellData();
        mapper->SetColorModeToDirectScalars();
    }
    // Set in both cases because the mapper is reused: an uncoloured call has to switch off what an
    // earlier coloured one switched on.
    mapper->SetScalarVisibility(coloured);
    mapper->SetInputData(data);
}

// Gives each point its own vertex cell, since VTK draws cells and bare points would stay
// invisible. Visibility follows the content, so an empty list hides the actor.
void setPoints(vtkActor* actor, const OverlayPoints& list)
{
    const std::size_t n = list.size() / 3;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto vertices = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t k = 0; k < n; ++k) {
        const vtkIdType id = points->InsertNextPoint(&list[3 * k]);
        vertices->InsertNextCell(1, &id);
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetVerts(vertices);
    mapperOf(actor)->SetInputData(data);
    actor->SetVisibility(n > 0);
}

} // namespace

LegEdgeCurlOverlay::LegEdgeCurlOverlay() = default;

// Takes the actors out of the renderer they are still attached to, which must therefore outlive
// this object or be detached first.
LegEdgeCurlOverlay::~LegEdgeCurlOverlay()
{
    if (renderer_)
        detach(renderer_);
}

vtkActor* LegEdgeCurlOverlay::loopsActor() const
{
    return loops_;
}

vtkActor* LegEdgeCurlOverlay::segmentsActor() const
{
    return segments_;
}

vtkActor* LegEdgeCurlOverlay::activeSegmentActor() const
{
    return activeSegment_;
}

vtkActor* LegEdgeCurlOverlay::markersActor() const
{
    return markers_;
}

vtkActor* LegEdgeCurlOverlay::splitPointsActor() const
{
    return splitPoints_;
}

vtkActor* LegEdgeCurlOverlay::hoverSphereActor() const
{
    return hoverSphere_;
}

vtkTextActor* LegEdgeCurlOverlay::labelActor() const
{
    return label_;
}

vtkRenderer* LegEdgeCurlOverlay::overlayRenderer() const
{
    return overlayRenderer_;
}

std::array<double, 3> LegEdgeCurlOverlay::paletteColour(int segmentIndex)
{
    // In C++ the remainder keeps the sign of the dividend, so 8 is added before the second modulo:
    // index 9 gives 1, and -1 gives -1 + 8 = 7.
    return kPalette[static_cast<std::size_t>(((segmentIndex % 8) + 8) % 8)];
}

// Runs at the start of attach and of the setters, so they can use the actors without null checks.
// Until the first such call the actor getters return null.
void LegEdgeCurlOverlay::ensureCreated()
{
    if (created_)
        return;
    loops_ = lineActor(0.45, 0.55, 0.7, 3);
    segments_ = lineActor(0.1, 0.6, 0.8, 5);
    activeSegment_ = lineActor(0.2, 0.9, 1.0, 8);
    markers_ = pointActor(1.0, 0.72, 0.2, 13);
    activeMarker_ = pointActor(1.0, 0.95, 0.65, 19);
    splitPoints_ = pointActor(0.25, 0.95, 0.55, 15);
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    // Unit radius, so the scale set in setHoverSphere is the sphere's radius in world units.
    sphere->SetRadius(1.0);
    sphere->SetThetaResolution(20);
    sphere->SetPhiResolution(20);
    sphere->Update();
    auto sphereMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    sphereMapper->SetInputConnection(sphere->GetOutputPort());
    hoverSphere_ = vtkSmartPointer<vtkActor>::New();
    hoverSphere_->SetMapper(sphereMapper);
    hoverSphere_->GetProperty()->SetColor(1.0, 1.0, 1.0);
    hoverSphere_->PickableOff();
    hoverSphere_->VisibilityOff();
    label_ = vtkSmartPointer<vtkTextActor>::New();
    vtkTextProperty* text = label_->GetTextProperty();
    text->SetFontSize(17);
    text->BoldOn();
    text->SetColor(0.06, 0.09, 0.16);
    text->SetBackgroundColor(1.0, 1.0, 1.0);
    text->SetBackgroundOpacity(0.88);
    text->FrameOn();
    text->SetFrameColor(0.2, 0.9, 0.45);
    label_->VisibilityOff();
    created_ = true;
}

// The actors that belong in the main renderer. Arrows are left out because they may live in the
// overlay layer, and the label because it is added as a view prop. The entries are null before
// ensureCreated.
std::vector<vtkActor*> LegEdgeCurlOverlay::mainActors() const
{
    return {loops_, segments_, activeSegment_, markers_, activeMarker_, splitPoints_, hoverSphere_};
}

void LegEdgeCurlOverlay::addHandle()
{
    auto source = vtkSmartPointer<vtkArrowSource>::New();
    source->SetTipLength(0.45);
    source->SetTipRadius(0.24);
    source->SetTipResolution(28);
    source->SetShaftRadius(0.095);
    source->SetShaftResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(source->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.35, 0.6, 1.0);
    actor->GetProperty()->SetAmbient(0.55);
    actor->GetProperty()->SetDiffuse(0.55);
    actor->GetProperty()->SetSpecular(0.0);
    actor->PickableOff();
    actor->VisibilityOff();
    // Without any renderer yet, the arrow is only stored, and attach adds it later.
    if (overlayRenderer_)
        overlayRenderer_->AddActor(actor);
    else if (renderer_)
        renderer_->AddActor(actor);
    handles_.push_back(actor);
    handleSources_.push_back(source);
}

void LegEdgeCurlOverlay::attach(vtkRenderer* renderer)
{
    if (!renderer)
        return;
    ensureCreated();
    if (!overlayRenderer_ && renderer->GetRenderWindow()) {
        vtkRenderWindow* window = renderer->GetRenderWindow();
        // The window must have two layers before a renderer on layer 1 can be drawn; a higher
        // existing count is left alone.
        if (window->GetNumberOfLayers() < 2)
            window->SetNumberOfLayers(2);
        overlayRenderer_ = vtkSmartPointer<vtkRenderer>::New();
        overlayRenderer_->SetLayer(1);
        overlayRenderer_->InteractiveOff();
        // Sharing the camera object keeps the arrows aligned with the mesh as the view moves. The
        // layer takes no interaction of its own.
        overlayRenderer_->SetActiveCamera(renderer->GetActiveCamera());
        // Depth is cleared before this layer draws, so the mesh never hides the arrows.
        overlayRenderer_->PreserveDepthBufferOff();
        window->AddRenderer(overlayRenderer_);
    }
    renderer_ = renderer;
    for (vtkActor* actor : mainActors())
        renderer->AddActor(actor);
    // Catches arrows created before attaching or kept from an earlier attachment. Without a render
    // window there is no overlay layer and they go into the main renderer.
    for (const auto& handle : handles_)
        (overlayRenderer_ ? overlayRenderer_.Get() : renderer)->AddActor(handle);
    renderer->AddViewProp(label_);
}

void LegEdgeCurlOverlay::detach(vtkRenderer* renderer)
{
    if (!renderer || !created_)
        return;
    for (vtkActor* actor : mainActors())
        renderer->RemoveActor(actor);
    renderer->RemoveViewProp(label_);
    if (overlayRenderer_) {
        for (const auto& handle : handles_)
            overlayRenderer_->RemoveActor(handle);
        if (renderer->GetRenderWindow())
            renderer->GetRenderWindow()->RemoveRenderer(overlayRenderer_);
        // Dropping the layer makes the next attach build a new one for the window it finds then.
        overlayRenderer_ = nullptr;
    } else {
        for (const auto& handle : handles_)
            renderer->RemoveActor(handle);
    }
    renderer_ = nullptr;
}

// Showing brings back only the line actors. Markers, arrows, label and hover sphere reappear when
// their own setters next run, so stale ones do not flash up.
void LegEdgeCurlOverlay::setVisible(bool visible)
{
    ensureCreated();
    loops_->SetVisibility(visible);
    segments_->SetVisibility(visible);
    activeSegment_->SetVisibility(visible);
    if (!visible) {
        markers_->VisibilityOff();
        activeMarker_->VisibilityOff();
        hideHandles();
        hideLabel();
        hideHoverSphere();
    }
}

void LegEdgeCurlOverlay::setLoops(const std::vector<OverlayPoints>& loops)
{
    ensureCreated();
    std::vector<OverlayPoints> closed;
    for (const OverlayPoints& loop : loops) {
        if (loop.size() / 3 <= 2)
            continue;
        OverlayPoints ring = loop;
        // Repeats the first point at the end to close the ring: a loop of 3 points becomes a
        // polyline of 4. The iterators come from the source loop because inserting a vector's own
        // range into itself is undefined.
        ring.insert(ring.end(), loop.begin(), loop.begin() + 3);
        closed.push_back(std::move(ring));
    }
    setPolylines(loops_, closed, {});
}

// Splits the active segment into its own actor, which is wider. An index outside the list, such as
// -1, leaves every segment in the inactive group.
void LegEdgeCurlOverlay::setSegments(const std::vector<OverlayPoints>& segments, int activeIndex)
{
    ensureCreated();
    std::vector<OverlayPoints> inactive, active;
    std::vector<std::array<double, 3>> colours;
    for (int i = 0; i < static_cast<int>(segments.size()); ++i) {
        if (i == activeIndex) {
            active.push_back(segments[i]);
        } else {
            inactive.push_back(segments[i]);
            // The colour follows the original index, so a segment keeps its colour when another
            // one becomes active.
            colours.push_back(paletteColour(i));
        }
    }
    setPolylines(segments_, inactive, colours);
    setPolylines(activeSegment_, active, {});
    if (!active.empty()) {
        const auto c = paletteColour(activeIndex);
        // Mixes in 35 % white to lift the active segment from its palette colour: a component of
        // 0.13 becomes 0.13 + 0.87 * 0.35 = 0.4345.
        activeSegment_->GetProperty()->SetColor(c[0] + (1 - c[0]) * 0.35, c[1] + (1 - c[1]) * 0.35,
                                                c[2] + (1 - c[2]) * 0.35);
    }
    // Visibility follows the content here, so this call can show lines again after
    // setVisible(false).
    segments_->SetVisibility(!inactive.empty());
    activeSegment_->SetVisibility(!active.empty());
}

void LegEdgeCurlOverlay::setMarkers(const OverlayPoints& points, int activeIndex)
{
    ensureCreated();
    OverlayPoints others, highlighted;
    for (int i = 0; i < static_cast<int>(points.size() / 3); ++i)
        (i == activeIndex ? highlighted : others)
            .insert((i == activeIndex ? highlighted : others).end(), points.begin() + 3 * i,
                    points.begin() + 3 * i + 3);
    setPoints(markers_, others);
    setPoints(activeMarker_, highlighted);
}

void LegEdgeCurlOverlay::setSplitPoints(const OverlayPoints& points)
{
    ensureCreated();
    setPoints(splitPoints_, points);
}

void LegEdgeCurlOverlay::hideSplitPoints()
{
    ensureCreated();
    splitPoints_->VisibilityOff();
}

// Arrow i stands at base i and points along direction i. The pool of arrows grows to the largest
// number needed and never shrinks; surplus ones are hidden and reused. Directions need not be unit
// length, as only their orientation counts.
void LegEdgeCurlOverlay::setHandles(const OverlayPoints& bases, const OverlayPoints& directions, double size,
                                    int activeIndex)
{
    ensureCreated();
    const std::size_t n = std::min(bases.size(), directions.size()) / 3;
    while (handles_.size() < n)
        addHandle();
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        vtkActor* arrow = handles_[i];
        if (i >= n) {
            arrow->VisibilityOff();
            continue;
        }
        const double* dir = &directions[3 * i];
        const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        const bool active = static_cast<int>(i) == activeIndex;
        const double arrowLength = (active ? 2.4 : 2.0) * size;
        // Written as negated comparisons so that NaN is also caught and hides the arrow instead of
        // reaching the matrix.
        if (!(l > 1e-12) || !(arrowLength > 0.0)) {
            arrow->VisibilityOff();
            continue;
        }
        const double d[3] = {dir[0] / l, dir[1] / l, dir[2] / l};
        // Helper axis for the cross product: x, or y once the direction lies within |d[0]| >= 0.9
        // of the x axis. It is thus never nearly parallel to the direction, and y cannot collapse
        // to zero length.
        const double q[3] = {std::abs(d[0]) < 0.9 ? 1.0 : 0.0, std::abs(d[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        double y[3] = {d[1] * q[2] - d[2] * q[1], d[2] * q[0] - d[0] * q[2], d[0] * q[1] - d[1] * q[0]};
        const double yl = std::sqrt(y[0] * y[0] + y[1] * y[1] + y[2] * y[2]);
        if (!(yl > 1e-12)) {
            arrow->VisibilityOff();
            continue;
        }
        for (double& c : y)
            c /= yl;
        const double z[3] = {d[1] * y[2] - d[2] * y[1], d[2] * y[0] - d[0] * y[2], d[0] * y[1] - d[1] * y[0]};
        // VTK's arrow runs from 0 to 1 along x, so this centres it 1.6 * size from the base
        // whatever its length. With size 1 a normal arrow spans 0.6 to 2.6 and the active one 0.4
        // to 2.8, leaving a gap at the edge.
        const double start = 1.6 * size - 0.5 * arrowLength;
        auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
        for (int r = 0; r < 3; ++r) {
            // The columns are the arrow's axis and two perpendiculars, all scaled by the same
            // length so its proportions hold, followed by the shifted base as translation.
            matrix->SetElement(r, 0, d[r] * arrowLength);
            matrix->SetElement(r, 1, y[r] * arrowLength);
            matrix->SetElement(r, 2, z[r] * arrowLength);
            matrix->SetElement(r, 3, bases[3 * i + r] + d[r] * start);
        }
        arrow->SetUserMatrix(matrix);
        arrow->GetProperty()->SetOpacity(active ? 1.0 : 0.9);
        arrow->VisibilityOn();
    }
}

void LegEdgeCurlOverlay::hideHandles()
{
    ensureCreated();
    for (const auto& handle : handles_)
        handle->VisibilityOff();
}

void LegEdgeCurlOverlay::setHoverSphere(const std::optional<std::array<double, 3>>& point, double radius)
{
    ensureCreated();
    if (!point) {
        hoverSphere_->VisibilityOff();
        return;
    }
    hoverSphere_->SetPosition((*point)[0], (*point)[1], (*point)[2]);
    hoverSphere_->SetScale(radius);
    hoverSphere_->VisibilityOn();
}

void LegEdgeCurlOverlay::hideHoverSphere()
{
    ensureCreated();
    hoverSphere_->VisibilityOff();
}

void LegEdgeCurlOverlay::setLabel(const std::optional<std::string>& text, double x, double y)
{
    ensureCreated();
    if (!text) {
        label_->VisibilityOff();
        return;
    }
    label_->SetInput(text->c_str());
    // Position in display pixels, measured from the lower left. The offset puts the text right of
    // and above the given point: (100.4, 50.6) gives (118, 65).
    label_->SetDisplayPosition(static_cast<int>(std::lround(x + 18)), static_cast<int>(std::lround(y + 14)));
    label_->VisibilityOn();
}

void LegEdgeCurlOverlay::hideLabel()
{
    ensureCreated();
    label_->VisibilityOff();
}

// Empties the segment lines and hides what belongs to them. The edge loops and the hover sphere
// are left as they are.
void LegEdgeCurlOverlay::clearSegments()
{
    ensureCreated();
    setPolylines(segments_, {}, {});
    setPolylines(activeSegment_, {}, {});
    markers_->VisibilityOff();
    activeMarker_->VisibilityOff();
    splitPoints_->VisibilityOff();
    hideHandles();
    hideLabel();
}

} // namespace fendral::tools::legedge
