/*
 * Makes strap slots in a splint shell in two ways: by cutting stadium-shaped openings or by
 * uniting a template part with the shell at each slot. Both start from the same slot list and take
 * each slot's orientation from slotFrame. Cutting samples a scalar field over the mesh, refines it
 * near the walls and clips it; adding loads the template, scales and places a copy per slot and
 * runs one boolean union. Both report progress and poll an optional cancel flag between steps. The
 * parsed template is the only state shared between calls and sits behind a mutex.
 */
#include "tools/splint/StrapSlotGeometry.h"

#include "mesh/DeepCopyPolyData.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/geom/NearFieldRefinement.h"
#include "geometry/crop/vtkStadiumPrism.h"

#include <QByteArray>
#include <QFile>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkMassProperties.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace fendral::tools::splint {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr const char* kTemplateResource = ":/src/resources/splint_slot_add.stl";
// Name of the helper array that cutStrapSlots attaches to its working mesh and removes from the
// result; adding and removing must use the same name.
constexpr const char* kSlotFieldArray = "StrapSlotField";

SlotVector crossOf(const SlotVector& a, const SlotVector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A vector shorter than 1e-12 is returned unchanged instead of being divided by almost zero, so a
// zero input stays zero and callers do not get a unit vector in that case.
SlotVector normalised(SlotVector v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length >= 1e-12) {
        for (double& c : v) {
            c /= length;
        }
    }
    return v;
}

// A null flag means the job cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

void report(const SlotProgress& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

// The copy at the end detaches the mesh from the local filters. Cleaning merges coincident points,
// which turns separate triangles into a connected surface.
vtkSmartPointer<vtkPolyData> triangulateAndClean(vtkPolyData* mesh)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(mesh);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->Update();
    return mesh::deepCopyPolyData(clean->GetOutput());
}

// A binary STL read into triangles over merged points; null when it is not one.
vtkSmartPointer<vtkPolyData> parseBinaryStl(const QByteArray& bytes)
{
    // A binary STL starts with an 80-byte header and a 4-byte triangle count, so anything under 84
    // bytes cannot hold even the count.
    if (bytes.size() < 84) {
        return nullptr;
    }
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.constData() + 80, 4);
    // Each triangle takes 50 bytes, so two need at least 84 + 100 = 184. The 64-bit factor keeps a
    // huge count from overflowing the product; extra bytes at the end are accepted.
    if (count == 0 || static_cast<qint64>(bytes.size()) < 84 + 50LL * count) {
        return nullptr;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (std::uint32_t t = 0; t < count; ++t) {
        // Skips the 12-byte facet normal in front of the corners: for triangle 1 they begin at
        // byte 84 + 50 + 12 = 146.
        const char* record = bytes.constData() + 84 + 50 * static_cast<qint64>(t) + 12;
        vtkIdType ids[3];
        for (int corner = 0; corner < 3; ++corner) {
            float xyz[3];
            // Copied bytewise because the floats in the file are not guaranteed to be aligned.
            std::memcpy(xyz, record + 12 * corner, 12);
            ids[corner] = points->InsertNextPoint(xyz[0], xyz[1], xyz[2]);
        }
        polys->InsertNextCell(3, ids);
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    // Up to here every triangle owns three points of its own; this step merges the shared corners.
    return triangulateAndClean(soup);
}

// The union of the slotList' prisms: negative inside any of them.
class SlotUnion {
public:
    explicit SlotUnion(const std::vector<StrapSlot>& slotList)
    {
        for (const StrapSlot& slot : slotList) {
            const SlotFrame frame = slotFrame(slot);
            auto prism = vtkSmartPointer<vtkStadiumPrism>::New();
            prism->SetCenter(slot.center[0], slot.center[1], slot.center[2]);
            prism->SetAxis(frame.n[0], frame.n[1], frame.n[2]);
            prism->SetUpVector(frame.u[0], frame.u[1], frame.u[2]);
            prism->SetLength(slot.lengthMm);
            prism->SetWidth(slot.widthMm);
            prism->SetDepth(slot.extrusionMm);
            prisms_.push_back(prism);
        }
    }
    // Reads the prisms only, so several threads may evaluate at once.
    double operator()(const double p[3]) const
    {
        // Starting at infinity makes a union of no prisms lie outside everywhere. The smallest
        // value wins: a point at -0.4 in one prism and 3.0 in another gets -0.4 and counts as
        // inside.
        double value = std::numeric_limits<double>::infinity();
        // EvaluateFunction takes a non-const array, hence the local copy.
        double x[3] = {p[0], p[1], p[2]};
        for (const auto& prism : prisms_) {
            value = std::min(value, prism->EvaluateFunction(x));
        }
        return value;
    }

private:
    std::vector<vtkSmartPointer<vtkStadiumPrism>> prisms_;
};

// Replaces infinity, NaN, zero and negative values, so the sizes derived from the slots can be
// used as divisors and tolerances.
double finiteOr(double value, double fallback)
{
    return std::isfinite(value) && value > 0.0 ? value : fallback;
}

} // namespace

// Turns the slot's direction about its normal by rotationDeg, then completes the frame with v = n
// x u. The rotation formula has no term along the normal, so it expects a direction perpendicular
// to it. With n = (0,0,1), direction (1,0,0) and 90 degrees, u becomes (0,1,0) and v becomes
// (-1,0,0).
SlotFrame slotFrame(const StrapSlot& slot)
{
    SlotFrame frame;
    frame.n = normalised(slot.normal);
    const SlotVector& d = slot.direction;
    const SlotVector nd = crossOf(frame.n, d);
    const double c = std::cos(slot.rotationDeg * kDegree);
    const double s = std::sin(slot.rotationDeg * kDegree);
    frame.u = normalised({d[0] * c + nd[0] * s, d[1] * c + nd[1] * s, d[2] * c + nd[2] * s});
    frame.v = normalised(crossOf(frame.n, frame.u));
    return frame;
}

// Returns null for a missing shell and after a cancel, so callers must check the flag to tell them
// apart. An empty slot list hands back the shell itself, not a copy; otherwise the shell stays
// untouched, since all work happens on a triangulated copy.
vtkSmartPointer<vtkPolyData> cutStrapSlots(vtkPolyData* shell, const std::vector<StrapSlot>& slotList,
                                           const SlotProgress& progress, const std::atomic<bool>* cancel,
                                           long long triangleBudget)
{
    if (!shell) {
        return nullptr;
    }
    if (slotList.empty()) {
        return shell;
    }
    report(progress, 5);
    if (cancelled(cancel)) {
        return nullptr;
    }
    // The smallest sizes over all slots steer refinement and tolerances, so one narrow slot makes
    // the whole cut finer.
    double minSize = std::numeric_limits<double>::infinity();
    double halfWidth = std::numeric_limits<double>::infinity();
    std::vector<mesh::geom::GuardSphere> guards;
    for (const StrapSlot& slot : slotList) {
        minSize = std::min(minSize, std::min(slot.lengthMm, slot.widthMm));
        halfWidth = std::min(halfWidth, 0.5 * slot.widthMm);
        // The radius is half the space diagonal of the slot's box, so the sphere reaches its
        // corners: 12 x 4 x 3 gives sqrt(169) / 2 = 6.5.
        mesh::geom::GuardSphere guard{{slot.center[0], slot.center[1], slot.center[2]},
                                      0.5 * std::sqrt(slot.lengthMm * slot.lengthMm + slot.widthMm * slot.widthMm +
                                                      slot.extrusionMm * slot.extrusionMm)};
        guards.push_back(guard);
    }
    minSize = finiteOr(minSize, 1.0);
    halfWidth = finiteOr(halfWidth, 1.0);
    vtkSmartPointer<vtkPolyData> working = triangulateAndClean(shell);
    const vtkIdType cells = working->GetNumberOfCells();
    // The mean edge from the triangles alone: cleaning leaves a collapsed triangle as a line or a
    // point, which has no area and which the area filter refuses with a warning per cell.
    const vtkIdType triangleCount = working->GetNumberOfPolys();
    double edge = 1.0;
    if (triangleCount > 0) {
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        surface->SetPoints(working->GetPoints());
        surface->SetPolys(working->GetPolys());
        auto mass = vtkSmartPointer<vtkMassProperties>::New();
        mass->SetInputData(surface);
        mass->Update();
        // The root of twice the mean triangle area is the leg of a right isosceles triangle of
        // that area: 200 over 100 triangles gives an edge of 2.
        edge = std::sqrt(2.0 * mass->GetSurfaceArea() / static_cast<double>(triangleCount));
    }
    const SlotUnion field(slotList);
    // Only triangles near the prisms' walls are split, so a fine target costs little.
    const double target = minSize / 8.0;
    // A mesh already close to the target is left alone. The logarithm counts halvings: a smallest
    // size of 4 gives a target of 0.5, and an edge of 3 is 6 times that, so log2 is about 2.58 and
    // 3 levels are used.
    if (edge > 1.5 * target) {
        const int levels = std::clamp(static_cast<int>(std::ceil(std::log2(edge / target))), 1, 8);
        // hardware_concurrency may return 0 when the number is unknown.
        const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        const mesh::geom::ScalarField function = [&field](const double p[3]) { return field(p); };
        // The limit is the present cell count plus the budget, so the budget covers growth only. A
        // null result keeps the unrefined mesh, and the cancel check below decides whether to go
        // on.
        if (auto refined = mesh::geom::clipPolyDataByField(working, guards, function, target, levels,
                                                           cells + triangleBudget, cancel, threads)) {
            working = refined;
        }
    }
    report(progress, 30);
    if (cancelled(cancel)) {
        return nullptr;
    }
    // Sampled only now because refinement changes the points; the array needs one value per point,
    // in point order.
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName(kSlotFieldArray);
    values->SetNumberOfTuples(working->GetNumberOfPoints());
    for (vtkIdType i = 0; i < working->GetNumberOfPoints(); ++i) {
        double p[3];
        working->GetPoint(i, p);
        values->SetValue(i, field(p));
    }
    working->GetPointData()->AddArray(values);
    // The clip filter gets no implicit function, so it cuts by the active point scalars; without
    // this line it would not see the field.
    working->GetPointData()->SetActiveScalars(kSlotFieldArray);
    report(progress, 45);
    if (cancelled(cancel)) {
        return nullptr;
    }
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(working);
    // Keeps what lies above the value, that is, outside the slots. The cut runs slightly inside
    // the prism walls: a narrowest width of 4 gives half width 2 and a value of -0.02.
    clip->SetValue(-0.01 * halfWidth);
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->Update();
    report(progress, 75);
    if (cancelled(cancel)) {
        return nullptr;
    }
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    // An absolute tolerance follows the narrowest slot instead of the size of the mesh. For a
    // width of 4 it is 0.01, half the clip offset, and it merges the closely spaced points a cut
    // can leave.
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(0.005 * halfWidth);
    clean->Update();
    report(progress, 88);
    if (cancelled(cancel)) {
        return nullptr;
    }
    vtkSmartPointer<vtkPolyData> result = mesh::deepCopyPolyData(clean->GetOutput());
    result->GetPointData()->RemoveArray(kSlotFieldArray);
    if (shell->GetPointData()->GetNormals() && !result->GetPointData()->GetNormals()) {
        // The refinement keeps no attributes: a shell that was shaded smooth stays so.
        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetInputData(result);
        normals->ComputePointNormalsOn();
        normals->ComputeCellNormalsOff();
        // Splitting would duplicate points along sharp edges and tear the connected mesh apart
        // there.
        normals->SplittingOff();
        normals->ConsistencyOn();
        // Automatic orientation presumes a closed surface, which a cut shell need not be.
        normals->AutoOrientNormalsOff();
        normals->Update();
        result = mesh::deepCopyPolyData(normals->GetOutput());
    }
    report(progress, 95);
    return result;
}

// Unlike cutStrapSlots, reports a cancel as a failure with its own key. An empty list succeeds
// with the shell itself. The boolean is not given the cancel flag, so a cancel during it takes
// effect only once it has returned.
core::Result<vtkSmartPointer<vtkPolyData>> addStrapSlots(vtkPolyData* shell, const std::vector<StrapSlot>& slotList,
                                                         const SlotProgress& progress, const std::atomic<bool>* cancel)
{
    using Outcome = core::Result<vtkSmartPointer<vtkPolyData>>;
    if (!shell) {
        return Outcome::failure(mesh::kBooleanNoInputKey);
    }
    if (slotList.empty()) {
        return Outcome::success(shell);
    }
    report(progress, 5);
    vtkSmartPointer<vtkPolyData> part = loadStrapSlotTemplate();
    if (!part) {
        return Outcome::failure("strap_slot_no_template");
    }
    std::vector<vtkSmartPointer<vtkPolyData>> parts;
    for (const StrapSlot& slot : slotList) {
        if (cancelled(cancel)) {
            return Outcome::failure("status_cancelled_fmt");
        }
        vtkSmartPointer<vtkPolyData> placed = placeStrapSlotTemplate(part, slot);
        if (placed->GetNumberOfCells() > 0) {
            parts.push_back(placed);
        }
    }
    report(progress, 20);
    // Plain pointers into the meshes owned by parts, which must therefore outlive the boolean
    // call.
    std::vector<vtkPolyData*> tools;
    for (const auto& placed : parts) {
        tools.push_back(placed);
    }
    mesh::BooleanResult united = mesh::booleanMeshesCgal(shell, nullptr, tools);
    if (!united.ok()) {
        return Outcome::failure(united.errorKey.c_str());
    }
    if (cancelled(cancel)) {
        return Outcome::failure("status_cancelled_fmt");
    }
    report(progress, 95);
    return Outcome::success(united.value);
}

// Parses the resource on first use and keeps it. The lock is held through loading and copying, so
// two threads cannot parse at once. A failure returns null and is not remembered, so the next call
// tries again.
vtkSmartPointer<vtkPolyData> loadStrapSlotTemplate()
{
    static std::mutex lock;
    static vtkSmartPointer<vtkPolyData> cached;
    const std::lock_guard<std::mutex> guard(lock);
    if (!cached) {
        QFile file(QString::fromLatin1(kTemplateResource));
        if (!file.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        vtkSmartPointer<vtkPolyData> parsed = parseBinaryStl(file.readAll());
        if (!parsed || parsed->GetNumberOfCells() == 0) {
            return nullptr;
        }
        cached = parsed;
    }
    // Every caller gets its own copy: the GUI preview and the workers never share one.
    return mesh::deepCopyPolyData(cached);
}

vtkSmartPointer<vtkPolyData> placeStrapSlotTemplate(vtkPolyData* part, const StrapSlot& slot)
{
    double b[6];
    part->GetBounds(b);
    // The anchor is the middle of the template's footprint at its lowest z: bounds 0..10, 0..4 and
    // 0..2 give (5, 2, 0).
    const double c[3] = {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), b[4]};
    double e[3] = {b[1] - b[0], b[3] - b[2], b[5] - b[4]};
    for (double& extent : e) {
        // Written as a negated comparison so that NaN is caught along with flat or inverted
        // extents, all of which would spoil the division below.
        if (!(extent > 1e-6)) {
            extent = 1e-6;
        }
    }
    const SlotFrame frame = slotFrame(slot);
    auto rotation = vtkSmartPointer<vtkMatrix4x4>::New();
    // The columns carry the template's x, y and z onto u, v and n, that is, length, width and
    // extrusion. With perpendicular axes the frame is right-handed, so the part is not mirrored.
    for (int row = 0; row < 3; ++row) {
        rotation->SetElement(row, 0, frame.u[row]);
        rotation->SetElement(row, 1, frame.v[row]);
        rotation->SetElement(row, 2, frame.n[row]);
    }
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Makes the steps apply in the order written: centre, scale along the template's own axes,
    // rotate, move. Scaling after the rotation would distort a tilted slot.
    transform->PostMultiply();
    transform->Translate(-c[0], -c[1], -c[2]);
    transform->Scale(slot.lengthMm / e[0], slot.widthMm / e[1], slot.extrusionMm / e[2]);
    transform->Concatenate(rotation);
    // The base ends up one unit below the slot's centre along the normal, so the part starts
    // beneath that point rather than just touching it.
    transform->Translate(slot.center[0] - frame.n[0], slot.center[1] - frame.n[1], slot.center[2] - frame.n[2]);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(part);
    moved->SetTransform(transform);
    moved->Update();
    return triangulateAndClean(moved->GetOutput());
}

// Uses the same placement as addStrapSlots, so the shape matches the part that is united with the
// shell; null when the template cannot be loaded.
vtkSmartPointer<vtkPolyData> makeStrapSlotShape(const StrapSlot& slot)
{
    vtkSmartPointer<vtkPolyData> part = loadStrapSlotTemplate();
    return part ? placeStrapSlotTemplate(part, slot) : nullptr;
}

} // namespace fendral::tools::splint
