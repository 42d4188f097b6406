/*
 * Draws screen-space lasso lines, an editable outline with round handles, and sphere markers in
 * the 3D scene. Lasso vertices stay in display coordinates, and a change to them rebuilds the
 * points and cells of a polydata that a 2D mapper reads, so camera moves leave the drawing in
 * place. Beginning an overlay builds its actors on first use and later calls reuse them; clearing
 * drops them, so the next begin starts afresh. Clearing must get the renderer that the actors were
 * added to. Nothing here triggers a render, so the caller has to redraw after a change.
 */
#include "tools/fingers/FingerRotationOverlays.h"

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCoordinate.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace fendral::tools::fingers {

namespace fingers = geometry::fingers;

namespace {

constexpr double kLineColour[3] = {0.12, 0.85, 0.45};
constexpr int kHandleSides = 16;
// In display pixels, so handles keep their size at any zoom.
constexpr double kHandleRadius = 6.0;

vtkSmartPointer<vtkPolyData> emptyLinePolyData()
{
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(vtkSmartPointer<vtkPoints>::New());
    poly->SetLines(vtkSmartPointer<vtkCellArray>::New());
    return poly;
}

// Points are read as absolute window pixels. Without the display coordinate the mapper would take
// them relative to the viewport, shifting the drawing in a renderer that does not start at the
// window's corner.
vtkSmartPointer<vtkPolyDataMapper2D> displayMapper(vtkPolyData* poly)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputData(poly);
    auto coordinate = vtkSmartPointer<vtkCoordinate>::New();
    coordinate->SetCoordinateSystemToDisplay();
    mapper->SetTransformCoordinate(coordinate);
    return mapper;
}

vtkSmartPointer<vtkActor2D> lineActor(vtkPolyDataMapper2D* mapper)
{
    auto actor = vtkSmartPointer<vtkActor2D>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(kLineColour[0], kLineColour[1], kLineColour[2]);
    actor->GetProperty()->SetLineWidth(2.0);
    return actor;
}

// Resets the polydata to the closed polyline through the vertices.
void writeClosedLine(vtkPolyData* poly, const fingers::DisplayPolygon& vertices)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // Fewer than two vertices leave both arrays empty, which erases the previous line.
    if (vertices.size() >= 2) {
        for (const fingers::DisplayPoint& v : vertices) {
            points->InsertNextPoint(v[0], v[1], 0.0);
        }
        // The first vertex is stored again at the end to close the loop. Three vertices give four
        // points and one cell with ids 0 to 3, hence the size plus one and the inclusive loop
        // bound.
        points->InsertNextPoint(vertices[0][0], vertices[0][1], 0.0);
        lines->InsertNextCell(static_cast<vtkIdType>(vertices.size() + 1));
        for (vtkIdType i = 0; i <= static_cast<vtkIdType>(vertices.size()); ++i) {
            lines->InsertCellPoint(i);
        }
    }
    poly->SetPoints(points);
    poly->SetLines(lines);
    poly->Modified();
}

// The reference is dropped even when nothing was removed, so the owner can build a new actor
// afterwards.
template <typename Actor> void removeFrom(vtkRenderer* renderer, vtkSmartPointer<Actor>& actor)
{
    if (renderer && actor && renderer->HasViewProp(actor)) {
        renderer->RemoveViewProp(actor);
    }
    actor = nullptr;
}

} // namespace

void FingerRotationLassoOverlay::ensureActor(vtkRenderer* renderer)
{
    // The actor stands for the whole pipeline: while it exists, the line and mapper do too, and a
    // second begin must not add another.
    if (!renderer || actor_) {
        return;
    }
    line_ = emptyLinePolyData();
    mapper_ = displayMapper(line_);
    actor_ = lineActor(mapper_);
    renderer->AddViewProp(actor_);
}

void FingerRotationLassoOverlay::begin(vtkRenderer* renderer, double x, double y)
{
    if (!renderer) {
        return;
    }
    ensureActor(renderer);
    vertices_.clear();
    vertices_.push_back({x, y});
    active_ = true;
    // One vertex is below the two that updateLine needs, so the line is first written by the next
    // addPoint.
    updateLine();
}

void FingerRotationLassoOverlay::addPoint(double x, double y)
{
    // Points arriving before begin or after clear are ignored.
    if (!active_ || !line_) {
        return;
    }
    vertices_.push_back({x, y});
    updateLine();
}

void FingerRotationLassoOverlay::updateLine()
{
    if (line_ && vertices_.size() >= 2) {
        writeClosedLine(line_, vertices_);
    }
}

void FingerRotationLassoOverlay::clear(vtkRenderer* renderer)
{
    active_ = false;
    vertices_.clear();
    removeFrom(renderer, actor_);
    actor_ = nullptr;
    mapper_ = nullptr;
    line_ = nullptr;
}

void FingerRotationLassoEditOverlay::ensureActors(vtkRenderer* renderer)
{
    if (!renderer || outlineActor_) {
        return;
    }
    outline_ = emptyLinePolyData();
    outlineMapper_ = displayMapper(outline_);
    outlineActor_ = lineActor(outlineMapper_);
    renderer->AddViewProp(outlineActor_);

    handles_ = vtkSmartPointer<vtkPolyData>::New();
    handles_->SetPoints(vtkSmartPointer<vtkPoints>::New());
    handles_->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("MarkerColors");
    colours->SetNumberOfComponents(3);
    // One RGB triple per handle polygon. updateHandles fetches this array back as the active cell
    // scalars, so it must stay an unsigned char array.
    handles_->GetCellData()->SetScalars(colours);
    handleMapper_ = displayMapper(handles_);
    handleMapper_->SetScalarModeToUseCellData();
    handleActor_ = vtkSmartPointer<vtkActor2D>::New();
    handleActor_->SetMapper(handleMapper_);
    renderer->AddViewProp(handleActor_);
}

void FingerRotationLassoEditOverlay::begin(vtkRenderer* renderer, const fingers::DisplayPolygon& vertices)
{
    if (!renderer) {
        return;
    }
    ensureActors(renderer);
    vertices_ = vertices;
    // Handle indices start at 0, so -1 lights none.
    highlighted_ = -1;
    active_ = true;
    updateOutline();
    updateHandles();
}

void FingerRotationLassoEditOverlay::updateOutline()
{
    if (outline_) {
        writeClosedLine(outline_, vertices_);
    }
}

void FingerRotationLassoEditOverlay::updateHandles()
{
    if (!handles_) {
        return;
    }
    auto* colours = vtkUnsignedCharArray::SafeDownCast(handles_->GetCellData()->GetScalars());
    if (!colours) {
        return;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Colours are matched to polygons by position, so old entries must go before new ones are
    // appended.
    colours->Reset();
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        // Each handle owns 16 consecutive points: the third one starts at id 32 and uses 32 to 47.
        const vtkIdType first = points->GetNumberOfPoints();
        for (int j = 0; j < kHandleSides; ++j) {
            const double theta = j * 2.0 * M_PI / kHandleSides;
            points->InsertNextPoint(vertices_[i][0] + kHandleRadius * std::cos(theta),
                                    vertices_[i][1] + kHandleRadius * std::sin(theta), 0.0);
        }
        polys->InsertNextCell(kHandleSides);
        for (int j = 0; j < kHandleSides; ++j) {
            polys->InsertCellPoint(first + j);
        }
        const bool lit = static_cast<int>(i) == highlighted_;
        const unsigned char rgb[3] = {static_cast<unsigned char>(lit ? 249 : 255),
                                      static_cast<unsigned char>(lit ? 115 : 255),
                                      static_cast<unsigned char>(lit ? 22 : 255)};
        colours->InsertNextTypedTuple(rgb);
    }
    handles_->SetPoints(points);
    handles_->SetPolys(polys);
    // Inserting tuples does not update the array's modification time, so it is marked by hand for
    // the mapper to pick up new colours.
    colours->Modified();
    handles_->Modified();
}

// Returns the nearest handle within the radius, edge included, or -1. Squared distances are
// compared and the limit shrinks with each hit: with radius 10 and handles 8 and 6 away, it goes
// 100, 64, 36 and the second wins. On a tie the later index wins.
int FingerRotationLassoEditOverlay::handleAt(double x, double y, double radius) const
{
    double best = radius * radius;
    int found = -1;
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
        const double dx = vertices_[i][0] - x;
        const double dy = vertices_[i][1] - y;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= best) {
            best = d2;
            found = static_cast<int>(i);
        }
    }
    return found;
}

void FingerRotationLassoEditOverlay::setHighlightedHandle(int index)
{
    // Skips the rebuild while the highlight is unchanged, as on repeated mouse moves over one
    // handle.
    if (index != highlighted_) {
        highlighted_ = index;
        updateHandles();
    }
}

void FingerRotationLassoEditOverlay::moveHandle(int index, double x, double y)
{
    // Also absorbs the -1 that handleAt returns for a miss.
    if (index < 0 || index >= static_cast<int>(vertices_.size())) {
        return;
    }
    vertices_[static_cast<std::size_t>(index)] = {x, y};
    updateOutline();
    updateHandles();
}

void FingerRotationLassoEditOverlay::clear(vtkRenderer* renderer)
{
    active_ = false;
    vertices_.clear();
    highlighted_ = -1;
    removeFrom(renderer, outlineActor_);
    removeFrom(renderer, handleActor_);
    outlineMapper_ = nullptr;
    outline_ = nullptr;
    handleMapper_ = nullptr;
    handles_ = nullptr;
}

void FingerRotationJointMarkers::addMarker(vtkRenderer* renderer, const core::Vec3& centre, double radius)
{
    // Written as a negation so that a NaN radius is rejected along with zero and negative ones.
    if (!renderer || !(radius > 0.0)) {
        return;
    }
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(centre[0], centre[1], centre[2]);
    sphere->SetRadius(radius);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    sphere->Update();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The connection keeps the sphere source alive after the local pointer goes out of scope.
    mapper->SetInputConnection(sphere->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.85, 0.1);
    actor->GetProperty()->SetAmbient(0.7);
    actor->GetProperty()->SetDiffuse(0.4);
    // Keeps picks from landing on the marker instead of the geometry behind it.
    actor->PickableOff();
    renderer->AddActor(actor);
    markers_.push_back(actor);
}

void FingerRotationJointMarkers::clear(vtkRenderer* renderer)
{
    // With no renderer the list is still emptied, after which these markers can no longer be
    // removed through this object.
    if (renderer) {
        for (const auto& actor : markers_) {
            renderer->RemoveActor(actor);
        }
    }
    markers_.clear();
}

} // namespace fendral::tools::fingers
