#include "torso/design/MouldPlan.h"

#include "core/geometry/UnionFind.h"
#include "mesh/geom/EdgeUses.h"
#include "torso/design/ClosePointMerge.h"
#include "torso/design/UnrolledTorso.h"

#include <vtkAlgorithm.h>
#include <vtkAppendPolyData.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkContourTriangulator.h>
#include <vtkCutter.h>
#include <vtkFillHolesFilter.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace fendral::scoliosis {

namespace {

constexpr int kTrimLineAngles = 120; // every 3 degrees

vtkSmartPointer<vtkPlane> horizontalPlane(double height)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, height);
    plane->SetNormal(0.0, 0.0, 1.0);
    return plane;
}

vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* input)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(input);
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(triangles->GetOutput());
    return out;
}

// Per angle a = 3k degrees, the untrimmed point within 4 mm of the trim height and 2 degrees
// of the angle that lies farthest from the axis (the first on ties), in one pass.
std::vector<std::array<double, 3>> trimLine(vtkPolyData* surface, const std::vector<char>& onPiece,
                                            const TorsoAxis& axis, const TrimHeights& trim, bool upper,
                                            const std::array<double, 3>& offset)
{
    std::array<double, kTrimLineAngles> heights{};
    for (int k = 0; k < kTrimLineAngles; ++k) {
        const TrimLine line = trimLineAt(3.0 * k, trim);
        heights[std::size_t(k)] = upper ? line.upper : line.lower;
    }
    std::array<double, kTrimLineAngles> best;
    best.fill(-1.0);
    std::array<vtkIdType, kTrimLineAngles> chosen;
    chosen.fill(-1);
    const vtkIdType n = surface->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        if (!onPiece[std::size_t(i)])
            continue;
        double p[3];
        surface->GetPoint(i, p);
        const auto c = axis.centerAt(p[2]);
        const double angle = std::atan2(p[1] - c[1], p[0] - c[0]) * kDegPerRad;
        const double radius = std::hypot(p[0] - c[0], p[1] - c[1]);
        const int first = int(std::floor((angle - 2.0) / 3.0));
        for (int j = first; j <= first + 2; ++j) {
            const int k = ((j % kTrimLineAngles) + kTrimLineAngles) % kTrimLineAngles;
            if (std::fabs(wrapTorsoAngle(angle - 3.0 * k)) > 2.0 || std::fabs(p[2] - heights[std::size_t(k)]) > 4.0)
                continue;
            if (radius > best[std::size_t(k)]) {
                best[std::size_t(k)] = radius;
                chosen[std::size_t(k)] = i;
            }
        }
    }
    std::vector<std::array<double, 3>> line;
    for (int k = 0; k < kTrimLineAngles; ++k) {
        if (chosen[std::size_t(k)] < 0)
            continue;
        double p[3];
        surface->GetPoint(chosen[std::size_t(k)], p);
        line.push_back({p[0] + offset[0], p[1] + offset[1], heights[std::size_t(k)] + offset[2]});
    }
    if (line.size() >= 5) {
        const std::vector<std::array<double, 3>> raw = line;
        const int m = int(raw.size());
        for (int i = 0; i < m; ++i)
            for (int d = 0; d < 2; ++d) {
                double sum = 0.0;
                for (int j = -2; j <= 2; ++j)
                    sum += raw[std::size_t(((i + j) % m + m) % m)][std::size_t(d)];
                line[std::size_t(i)][std::size_t(d)] = sum / 5.0;
            }
    }
    return line;
}

// The piece of the surface that is milled: of the triangles reaching into the range
// [zMin, zMax], those of the connected piece with the most of them (the solid keeps the
// largest region too, so bodies scanned apart from the torso, such as the arms, are neither
// milled nor measured). Its extent is that of its part within the range: the corners inside
// it and where its edges cross the range's planes.
struct MilledPiece {
    bool any = false;
    double lo[2] = {0.0, 0.0};
    double hi[2] = {0.0, 0.0};
    std::vector<char> onPiece; // per point: a corner of one of the piece's triangles in the range
};

MilledPiece milledPiece(vtkPolyData* surface, double zMin, double zMax)
{
    MilledPiece piece;
    const vtkIdType n = surface->GetNumberOfPoints();
    piece.onPiece.assign(std::size_t(n), 0);
    vtkCellArray* polys = surface->GetPolys();
    if (polys == nullptr)
        return piece;
    core::UnionFind<vtkIdType> joined(static_cast<std::size_t>(n));
    const auto reaches = [surface, zMin, zMax](vtkIdType size, const vtkIdType* ids) {
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (vtkIdType k = 0; k < size; ++k) {
            const double z = surface->GetPoint(ids[k])[2];
            low = std::min(low, z);
            high = std::max(high, z);
        }
        return size >= 3 && high >= zMin && low <= zMax;
    };
    std::vector<vtkIdType> inRange; // first corner of every cell reaching into the range
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        if (!reaches(size, ids))
            continue;
        inRange.push_back(ids[0]);
        for (vtkIdType k = 1; k < size; ++k)
            joined.unite(ids[0], ids[k]);
    }
    if (inRange.empty())
        return piece;
    // Pieces in the order of their lowest point, so of two as large the first is kept.
    const std::vector<vtkIdType> pieceOf = joined.setNumbers();
    std::map<vtkIdType, std::size_t> cellsOf;
    for (const vtkIdType first : inRange)
        ++cellsOf[pieceOf[std::size_t(first)]];
    const vtkIdType largest = std::max_element(cellsOf.begin(), cellsOf.end(), [](const auto& a, const auto& b) {
                                  return a.second < b.second;
                              })->first;
    piece.lo[0] = piece.lo[1] = std::numeric_limits<double>::max();
    piece.hi[0] = piece.hi[1] = std::numeric_limits<double>::lowest();
    const auto include = [&piece](double x, double y) {
        piece.any = true;
        piece.lo[0] = std::min(piece.lo[0], x);
        piece.lo[1] = std::min(piece.lo[1], y);
        piece.hi[0] = std::max(piece.hi[0], x);
        piece.hi[1] = std::max(piece.hi[1], y);
    };
    for (polys->InitTraversal(); polys->GetNextCell(size, ids);) {
        if (!reaches(size, ids) || pieceOf[std::size_t(ids[0])] != largest)
            continue;
        for (vtkIdType k = 0; k < size; ++k) {
            piece.onPiece[std::size_t(ids[k])] = 1;
            double p[3], q[3];
            surface->GetPoint(ids[k], p);
            surface->GetPoint(ids[(k + 1) % size], q);
            if (p[2] >= zMin && p[2] <= zMax)
                include(p[0], p[1]);
            for (const double plane : {zMin, zMax}) {
                if ((p[2] - plane) * (q[2] - plane) < 0.0) {
                    const double t = (plane - p[2]) / (q[2] - p[2]);
                    include(p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]));
                }
            }
        }
    }
    return piece;
}

double sheetFor(double wall)
{
    for (const double sheet : {3.0, 4.0, 5.0, 6.0, 8.0})
        if (sheet >= wall / 0.75 - 1e-6)
            return sheet;
    return 10.0;
}

} // namespace

vtkIdType boundaryEdgeCount(vtkPolyData* surface)
{
    return static_cast<vtkIdType>(mesh::geom::countEdgeUses(surface).openEdges);
}

namespace {

// Sets the filter's abort flag at its next progress report once cancel is set; the filters
// used here look at it between their reports, and a stopped filter's output is incomplete.
void stopOnCancel(vtkAlgorithm* filter, const std::atomic<bool>* cancel)
{
    if (cancel == nullptr)
        return;
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetClientData(const_cast<std::atomic<bool>*>(cancel));
    observer->SetCallback([](vtkObject* caller, unsigned long, void* flag, void*) {
        if (static_cast<const std::atomic<bool>*>(flag)->load())
            static_cast<vtkAlgorithm*>(caller)->SetAbortExecute(1);
    });
    filter->AddObserver(vtkCommand::ProgressEvent, observer);
}

} // namespace

vtkSmartPointer<vtkPolyData> clipAtHeight(vtkPolyData* surface, double height, bool keepAbove,
                                          const std::atomic<bool>* cancel)
{
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    stopOnCancel(clip, cancel);
    clip->SetInputData(surface);
    clip->SetClipFunction(horizontalPlane(height));
    clip->SetInsideOut(!keepAbove);
    clip->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(clip->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> sectionPolylines(vtkDataSet* dataset, double height)
{
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(dataset);
    cutter->SetCutFunction(horizontalPlane(height));
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(stripper->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> capAtHeight(vtkPolyData* surface, double height)
{
    // Where the plane meets the surface at one of its points, the section passes that point
    // twice with no length between: the triangulator would fold the cap there.
    auto merged = vtkSmartPointer<vtkCleanPolyData>::New();
    merged->SetInputData(sectionPolylines(surface, height));
    merged->ToleranceIsAbsoluteOn();
    merged->SetAbsoluteTolerance(1e-6);
    auto joined = vtkSmartPointer<vtkStripper>::New();
    joined->SetInputConnection(merged->GetOutputPort());
    joined->JoinContiguousSegmentsOn();
    joined->Update();
    auto triangulator = vtkSmartPointer<vtkContourTriangulator>::New();
    triangulator->SetInputData(joined->GetOutput());
    triangulator->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(triangulator->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> dropDegenerateTriangles(vtkPolyData* surface)
{
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    if (vtkCellArray* polys = surface->GetPolys()) {
        auto cell = vtkSmartPointer<vtkIdList>::New();
        for (polys->InitTraversal(); polys->GetNextCell(cell);) {
            if (cell->GetNumberOfIds() != 3)
                continue;
            const vtkIdType a = cell->GetId(0), b = cell->GetId(1), c = cell->GetId(2);
            if (a != b && b != c && a != c)
                kept->InsertNextCell(cell);
        }
    }
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->SetPoints(surface->GetPoints());
    copy->GetPointData()->ShallowCopy(surface->GetPointData());
    copy->SetPolys(kept);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(copy);
    clean->PointMergingOff();
    clean->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(clean->GetOutput());
    return out;
}

namespace {

// The stock block round the milled piece: its size with the allowance on every side, the
// offset that places the piece in it, whether it fits the block (turned or not), how many
// layers it takes, and the girth of the widest section.
void sizeTheStock(const MilledPiece& piece, const MouldBlock& block, const TorsoAxis& axis, ManufacturingPlan& plan)
{
    const double* lo = piece.lo;
    const double* hi = piece.hi;
    plan.sizeX = hi[0] - lo[0];
    plan.sizeY = hi[1] - lo[1];
    plan.sizeZ = plan.zMax - plan.zMin;
    plan.stockX = plan.sizeX + 2.0 * block.allowance;
    plan.stockY = plan.sizeY + 2.0 * block.allowance;
    plan.stockZ = plan.sizeZ + 2.0 * block.allowance;
    plan.offsetX = block.allowance - lo[0];
    plan.offsetY = block.allowance - lo[1];
    plan.offsetZ = block.allowance - plan.zMin;
    if (plan.stockX <= block.width && plan.stockY <= block.depth) {
        plan.fits = true;
    } else if (plan.stockY <= block.width && plan.stockX <= block.depth) {
        plan.fits = true;
        plan.fitsRotated = true;
    }
    plan.layers = int(std::ceil(plan.stockZ / std::max(block.height, 1.0)));
    double largestRadius = 0.0;
    for (double z = plan.zMin; z <= plan.zMax; z += 10.0)
        largestRadius = std::max(largestRadius, axis.radiusAt(z));
    plan.girth = 2.0 * kTorsoPi * largestRadius;
}

// The sheet and the oven for the shell's material. Printed polyamides are not formed from a
// sheet: no sheet, oven or heating values.
void setForming(std::uint8_t material, double wall, ManufacturingPlan& plan)
{
    plan.thermoformable = material != 2 && material != 3;
    if (plan.thermoformable) {
        plan.sheetThickness = sheetFor(wall);
        plan.sheetWidth = plan.girth + 80.0 + 100.0;
        plan.sheetHeight = plan.sizeZ + 200.0;
        plan.heatMinutes = int(std::lround(plan.sheetThickness * 1.5));
    }
    switch (material) {
    case 0:
        plan.ovenMin = 180, plan.ovenMax = 200;
        break;
    case 1:
        plan.ovenMin = 160, plan.ovenMax = 180;
        break;
    case 4:
        plan.ovenMin = 140, plan.ovenMax = 160;
        break;
    default:
        break;
    }
}

// The mould's solid between the plan's heights: the surface clipped and capped at both, its
// points merged, the torso alone (loose bodies in the range, arms scanned apart from it, are
// not milled with it), triangulated without degenerate triangles, its holes filled and wound
// outwards, without point data. Null once stopped (which reports each stage's percentage) says
// so, or when the merge failed.
vtkSmartPointer<vtkPolyData> closedMouldSolid(vtkPolyData* full, const ManufacturingPlan& plan,
                                              const std::atomic<bool>* cancel,
                                              const std::function<bool(int percent)>& stopped)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    const vtkSmartPointer<vtkPolyData> above = clipAtHeight(full, plan.zMin, true, cancel);
    if (stopped(15))
        return nullptr;
    append->AddInputData(clipAtHeight(above, plan.zMax, false, cancel));
    if (stopped(25))
        return nullptr;
    append->AddInputData(capAtHeight(full, plan.zMin));
    if (stopped(30))
        return nullptr;
    append->AddInputData(capAtHeight(full, plan.zMax));
    if (stopped(35))
        return nullptr;
    append->Update();
    const vtkSmartPointer<vtkPolyData> merged = mergeClosePoints(append->GetOutput(), 0.01, cancel);
    if (stopped(40) || !merged)
        return nullptr;
    auto torso = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    stopOnCancel(torso, cancel);
    torso->SetInputData(merged);
    torso->SetExtractionModeToLargestRegion();
    torso->Update();
    if (stopped(45))
        return nullptr;
    const vtkSmartPointer<vtkPolyData> torsoTriangles = triangulated(torso->GetOutput());
    if (stopped(48))
        return nullptr;
    vtkSmartPointer<vtkPolyData> solid = dropDegenerateTriangles(torsoTriangles);
    if (stopped(50))
        return nullptr;
    if (boundaryEdgeCount(solid) > 0) {
        auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
        stopOnCancel(fill, cancel);
        fill->SetInputData(solid);
        fill->SetHoleSize(1000000.0);
        fill->Update();
        solid = vtkSmartPointer<vtkPolyData>::New();
        solid->ShallowCopy(fill->GetOutput());
        if (stopped(60))
            return nullptr;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    stopOnCancel(normals, cancel);
    normals->SetInputData(solid);
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->ComputeCellNormalsOff();
    normals->Update();
    if (stopped(75))
        return nullptr;
    const vtkSmartPointer<vtkPolyData> orientedTriangles = triangulated(normals->GetOutput());
    if (stopped(78))
        return nullptr;
    solid = dropDegenerateTriangles(orientedTriangles);
    solid->GetPointData()->Initialize();
    if (stopped(81))
        return nullptr;
    return solid;
}

// The solid moved by the plan's offset into the stock block.
vtkSmartPointer<vtkPolyData> placedInStock(vtkPolyData* solid, const ManufacturingPlan& plan)
{
    auto moved = vtkSmartPointer<vtkPoints>::New();
    moved->SetDataTypeToDouble();
    moved->SetNumberOfPoints(solid->GetNumberOfPoints());
    for (vtkIdType i = 0; i < solid->GetNumberOfPoints(); ++i) {
        double p[3];
        solid->GetPoint(i, p);
        moved->SetPoint(i, p[0] + plan.offsetX, p[1] + plan.offsetY, p[2] + plan.offsetZ);
    }
    auto placed = vtkSmartPointer<vtkPolyData>::New();
    placed->SetPoints(moved);
    placed->SetPolys(solid->GetPolys());
    return placed;
}

// The mould's and the stock's volumes, the share of the stock milled away and the foam's mass.
void weighTheStock(vtkPolyData* placed, const MouldBlock& block, ManufacturingPlan& plan)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(placed);
    mass->Update();
    plan.mouldVolume = mass->GetVolume() / 1000.0;
    plan.stockVolume = plan.stockX * plan.stockY * plan.stockZ / 1000.0;
    plan.wastePercent = plan.stockVolume > 0.0 ? (1.0 - plan.mouldVolume / plan.stockVolume) * 100.0 : 0.0;
    plan.foamMass = plan.stockVolume * 1e-6 * (block.foam == 1 ? 30.0 : 160.0);
}

} // namespace

ManufacturingPlan computeMouldPlan(const MouldResult& mould, const BraceDesign& design, bool buildSolid,
                                   const std::atomic<bool>* cancel, const std::function<void(int percent)>& progress)
{
    ManufacturingPlan plan;
    vtkPolyData* full = mould.fullSurface;
    if (!mould.ok() || full == nullptr || full->GetNumberOfPoints() == 0) {
        plan.error = "scs_mfg_err_no_mould";
        return plan;
    }
    const MouldBlock& block = design.mouldBlock;
    double bounds[6];
    full->GetBounds(bounds);
    const double zLow = *std::min_element(mould.trim.lower.begin(), mould.trim.lower.end());
    const double zHigh = *std::max_element(mould.trim.upper.begin(), mould.trim.upper.end());
    plan.zMin = std::max(zLow - block.margin, bounds[4] + 2.0);
    plan.zMax = std::min(zHigh + block.margin, bounds[5] - 2.0);
    if (plan.zMax - plan.zMin < 50.0) {
        plan.error = "scs_mfg_err_too_short";
        return plan;
    }
    // The block is sized from what is milled: the loose arms are not.
    const MilledPiece piece = milledPiece(full, plan.zMin, plan.zMax);
    if (!piece.any) {
        plan.error = "scs_mfg_err_no_mould";
        return plan;
    }
    sizeTheStock(piece, block, mould.axis, plan);
    setForming(design.shell.material, design.shell.wall, plan);
    if (!buildSolid) {
        plan.ok = true;
        return plan;
    }
    // True, with the plan marked cancelled, once the flag is set; otherwise the stage's
    // percentage is reported.
    const auto stopped = [&plan, cancel, &progress](int percent) {
        if (cancel && cancel->load()) {
            plan.error = kMouldPlanCancelledKey;
            plan.solid = nullptr;
            return true;
        }
        if (progress)
            progress(percent);
        return false;
    };
    if (stopped(0))
        return plan;
    const vtkSmartPointer<vtkPolyData> solid = closedMouldSolid(full, plan, cancel, stopped);
    if (!solid)
        return plan;
    plan.watertight = boundaryEdgeCount(solid) == 0;
    if (stopped(85))
        return plan;
    plan.solid = placedInStock(solid, plan);
    weighTheStock(plan.solid, block, plan);

    if (stopped(90))
        return plan;
    const std::array<double, 3> offset{plan.offsetX, plan.offsetY, plan.offsetZ};
    plan.lowerLine = trimLine(full, piece.onPiece, mould.axis, mould.trim, false, offset);
    plan.upperLine = trimLine(full, piece.onPiece, mould.axis, mould.trim, true, offset);
    if (stopped(100))
        return plan;
    plan.ok = true;
    return plan;
}

} // namespace fendral::scoliosis
