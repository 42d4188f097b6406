#include "geometry/limb/LimbLengthening.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkClipPolyData.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace fendral::geometry::limb {

namespace {

// Cut points closer than this are one point (the weld's tolerance).
constexpr double kContourJoinTolerance = 1e-4;

struct Dir {
    double x = 0.0;
    double y = 0.0;
    double z = 1.0;
};

Dir normalised(double x, double y, double z, const Dir& fallback, double minimum)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length < minimum) {
        return fallback;
    }
    return {x / length, y / length, z / length};
}

// The up-slope direction: the Z axis projected onto the tangent plane of normal n.
Dir upSlope(const double* n)
{
    if (!n) {
        return {};
    }
    return normalised(-n[2] * n[0], -n[2] * n[1], 1.0 - n[2] * n[2], Dir{}, 1e-6);
}

// Two passes of neighbour averaging; an open strip averages its ends with their one
// neighbour only.
void smoothDirections(std::vector<Dir>& d, bool closed)
{
    const int n = static_cast<int>(d.size());
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Dir> previous = d;
        for (int k = 0; k < n; ++k) {
            int before = k - 1;
            int after = k + 1;
            if (closed) {
                before = (k + n - 1) % n;
                after = (k + 1) % n;
            } else {
                before = std::max(before, 0);
                after = std::min(after, n - 1);
            }
            const Dir& p = previous[before];
            const Dir& c = previous[k];
            const Dir& q = previous[after];
            d[k] = normalised(p.x + c.x + q.x, p.y + c.y + q.y, p.z + c.z + q.z, c, 1e-9);
        }
    }
}

struct Chain {
    std::vector<vtkIdType> ids;
    bool closed = false;
};

bool samePoint(vtkPolyData* contours, vtkIdType a, vtkIdType b, double tolerance)
{
    if (a == b) {
        return true;
    }
    double p[3];
    double q[3];
    contours->GetPoint(a, p);
    contours->GetPoint(b, q);
    return vtkMath::Distance2BetweenPoints(p, q) <= tolerance * tolerance;
}

// The contour's polylines as chains of point ids. Pieces whose ends meet (a loop the stripper
// left in parts, or one broken at a duplicated cut point) are joined; a chain whose ends meet
// is closed and lists its start once. What stays open ends at a hole of the surface.
std::vector<Chain> contourChains(vtkPolyData* contours, double tolerance)
{
    std::vector<Chain> chains;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = contours->GetLines();
    lines->InitTraversal();
    while (lines->GetNextCell(ids)) {
        Chain chain;
        for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
            chain.ids.push_back(ids->GetId(i));
        }
        if (chain.ids.size() >= 2) {
            chains.push_back(std::move(chain));
        }
    }
    bool joined = true;
    while (joined) {
        joined = false;
        for (std::size_t i = 0; i < chains.size() && !joined; ++i) {
            if (chains[i].closed) {
                continue;
            }
            for (std::size_t j = i + 1; j < chains.size() && !joined; ++j) {
                if (chains[j].closed) {
                    continue;
                }
                std::vector<vtkIdType>& a = chains[i].ids;
                std::vector<vtkIdType> b = chains[j].ids;
                if (samePoint(contours, a.back(), b.back(), tolerance) ||
                    samePoint(contours, a.front(), b.front(), tolerance)) {
                    std::reverse(b.begin(), b.end());
                }
                if (samePoint(contours, a.back(), b.front(), tolerance)) {
                    a.insert(a.end(), b.begin() + 1, b.end());
                } else if (samePoint(contours, b.back(), a.front(), tolerance)) {
                    b.insert(b.end(), a.begin() + 1, a.end());
                    a = std::move(b);
                } else {
                    continue;
                }
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    for (Chain& chain : chains) {
        if (chain.ids.size() >= 2 && samePoint(contours, chain.ids.front(), chain.ids.back(), tolerance)) {
            chain.ids.pop_back();
            chain.closed = true;
        }
    }
    return chains;
}

// Joins the points of the two seams (z = a - b and z = a) that lie within the weld tolerance of
// each other, drops the triangles that collapse and the points no cell uses. Only seam points
// are compared: elsewhere the pieces keep their points as the clip made them.
vtkSmartPointer<vtkPolyData> weldSeams(vtkPolyData* pieces, double a, double b)
{
    const double tolerance = kContourJoinTolerance;
    const vtkIdType count = pieces->GetNumberOfPoints();
    std::vector<vtkIdType> target(static_cast<std::size_t>(count));
    std::unordered_map<long long, std::vector<vtkIdType>> buckets;
    const auto keyOf = [](long long ix, long long iy, int seam) {
        return (ix * 73856093LL) ^ (iy * 19349663LL) ^ static_cast<long long>(seam);
    };
    for (vtkIdType i = 0; i < count; ++i) {
        target[static_cast<std::size_t>(i)] = i;
        double p[3];
        pieces->GetPoint(i, p);
        int seam = -1;
        if (std::abs(p[2] - a) <= tolerance) {
            seam = 1;
        } else if (std::abs(p[2] - (a - b)) <= tolerance) {
            seam = 0;
        }
        if (seam < 0) {
            continue;
        }
        const long long ix = std::llround(std::floor(p[0] / tolerance));
        const long long iy = std::llround(std::floor(p[1] / tolerance));
        vtkIdType found = -1;
        for (long long dx = -1; dx <= 1 && found < 0; ++dx) {
            for (long long dy = -1; dy <= 1 && found < 0; ++dy) {
                const auto bucket = buckets.find(keyOf(ix + dx, iy + dy, seam));
                if (bucket == buckets.end()) {
                    continue;
                }
                for (vtkIdType other : bucket->second) {
                    double q[3];
                    pieces->GetPoint(other, q);
                    if (vtkMath::Distance2BetweenPoints(p, q) <= tolerance * tolerance) {
                        found = other;
                        break;
                    }
                }
            }
        }
        if (found >= 0) {
            target[static_cast<std::size_t>(i)] = found;
        } else {
            buckets[keyOf(ix, iy, seam)].push_back(i);
        }
    }

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(pieces->GetNumberOfPolys(), 3);
    std::vector<vtkIdType> newId(static_cast<std::size_t>(count), -1);
    auto kept = vtkSmartPointer<vtkIdList>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->GetPointData()->CopyAllocate(pieces->GetPointData(), count);
    result->GetCellData()->CopyAllocate(pieces->GetCellData(), pieces->GetNumberOfCells());
    vtkCellArray* source = pieces->GetPolys();
    const vtkIdType firstPoly = pieces->GetNumberOfVerts() + pieces->GetNumberOfLines();
    vtkIdType cell = firstPoly;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    std::vector<vtkIdType> corners;
    for (source->InitTraversal(); source->GetNextCell(size, ids); ++cell) {
        corners.clear();
        for (vtkIdType k = 0; k < size; ++k) {
            const vtkIdType id = target[static_cast<std::size_t>(ids[k])];
            if (std::find(corners.begin(), corners.end(), id) == corners.end()) {
                corners.push_back(id);
            }
        }
        if (corners.size() < 3) {
            continue;
        }
        for (vtkIdType& id : corners) {
            vtkIdType& mapped = newId[static_cast<std::size_t>(id)];
            if (mapped < 0) {
                mapped = points->InsertNextPoint(pieces->GetPoint(id));
                result->GetPointData()->CopyData(pieces->GetPointData(), id, mapped);
            }
            id = mapped;
        }
        const vtkIdType made = polys->InsertNextCell(static_cast<vtkIdType>(corners.size()), corners.data());
        result->GetCellData()->CopyData(pieces->GetCellData(), cell, made);
    }
    result->SetPoints(points);
    result->SetPolys(polys);
    result->Squeeze();
    return result;
}

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* surface)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    return copy;
}

// A cut plane through points of the surface (a row of a scanner's grid lying exactly at the
// chosen height) makes the cutter emit coincident contour points and broken chains, which
// leave slits and duplicate points at the bridge. The plane is moved off the points by a few
// ten-thousandths of a millimetre instead, far below what the cut height shows.
double cutHeightClearOfPoints(vtkPolyData* surface, double a)
{
    constexpr double kClearance = 1e-4;
    vtkPoints* points = surface->GetPoints();
    const vtkIdType count = points ? points->GetNumberOfPoints() : 0;
    const auto clear = [&](double height) {
        for (vtkIdType i = 0; i < count; ++i) {
            double p[3];
            points->GetPoint(i, p);
            if (std::abs(p[2] - height) < kClearance) {
                return false;
            }
        }
        return true;
    };
    for (int step = 0; step <= 20; ++step) {
        const double offset = 3.0 * kClearance * ((step + 1) / 2) * (step % 2 == 1 ? 1.0 : -1.0);
        if (clear(a + offset)) {
            return a + offset;
        }
    }
    return a;
}

} // namespace

int lengtheningBridgeRows(double averageEdge, double b)
{
    if (averageEdge <= 1e-6) {
        return 1;
    }
    const long rows = std::lround(b / averageEdge);
    return static_cast<int>(std::clamp<long>(rows, 1, kMaxLengtheningRows));
}

std::vector<std::array<int, 3>> ringStripTriangles(int N, int rows, bool closed)
{
    std::vector<std::array<int, 3>> triangles;
    const int columns = closed ? N : N - 1;
    if (rows <= 0 || (closed && N <= 2) || (!closed && N <= 1)) {
        return triangles;
    }
    triangles.reserve(static_cast<std::size_t>(2) * columns * rows);
    for (int i = 0; i < rows; ++i) {
        const int A = i * N;
        const int B = A + N;
        for (int k = 0; k < columns; ++k) {
            const int next = (k + 1) % N;
            const int d = A + k;
            const int l = A + next;
            const int g = B + k;
            const int h = B + next;
            if ((k + i) % 2 == 1) {
                triangles.push_back({d, l, g});
                triangles.push_back({l, h, g});
            } else {
                triangles.push_back({d, l, h});
                triangles.push_back({d, h, g});
            }
        }
    }
    return triangles;
}

double averageEdgeLength(vtkPolyData* surface)
{
    if (!surface) {
        return 0.0;
    }
    const vtkIdType cells = surface->GetNumberOfCells();
    if (cells == 0) {
        return 0.0;
    }
    surface->BuildCells();
    const vtkIdType stride = std::max<vtkIdType>(1, cells / 2000);
    double sum = 0.0;
    vtkIdType count = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cells; c += stride) {
        surface->GetCellPoints(c, ids);
        const vtkIdType m = ids->GetNumberOfIds();
        if (m < 2) {
            continue;
        }
        for (vtkIdType i = 0; i < m; ++i) {
            double p[3];
            double q[3];
            surface->GetPoint(ids->GetId(i), p);
            surface->GetPoint(ids->GetId((i + 1) % m), q);
            sum += std::sqrt(vtkMath::Distance2BetweenPoints(p, q));
        }
        count += m;
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

vtkSmartPointer<vtkPolyData> translatedCopyZ(vtkPolyData* surface, double dz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(0.0, 0.0, dz);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetTransform(transform);
    filter->Update();
    return copyOf(filter->GetOutput());
}

void paintCellColors(vtkPolyData* surface, const unsigned char rgb[3])
{
    if (!surface) {
        return;
    }
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(surface->GetNumberOfCells());
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        colours->SetTypedTuple(c, rgb);
    }
    surface->GetCellData()->SetScalars(colours);
}

vtkSmartPointer<vtkPolyData> buildLengtheningBridge(vtkPolyData* contours, double a, double b, int rowsWanted)
{
    auto bridge = vtkSmartPointer<vtkPolyData>::New();
    const int rows = std::max(rowsWanted, 1);
    vtkCellArray* lines = contours ? contours->GetLines() : nullptr;
    if (!lines || lines->GetNumberOfCells() == 0) {
        return bridge;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkDataArray* sourceScalars = contours->GetPointData()->GetScalars();
    vtkSmartPointer<vtkDataArray> scalars;
    if (sourceScalars) {
        scalars.TakeReference(sourceScalars->NewInstance());
        scalars->SetName(sourceScalars->GetName());
        scalars->SetNumberOfComponents(sourceScalars->GetNumberOfComponents());
    }
    vtkDataArray* normals = contours->GetPointData()->GetNormals();

    for (const Chain& chain : contourChains(contours, kContourJoinTolerance)) {
        const bool closed = chain.closed;
        const int N = static_cast<int>(chain.ids.size());
        if ((closed && N < 3) || (!closed && N < 2)) {
            continue;
        }
        std::vector<std::array<double, 3>> bottom(N);
        std::vector<std::array<double, 3>> top(N);
        std::vector<Dir> d(N);
        for (int k = 0; k < N; ++k) {
            const vtkIdType id = chain.ids[k];
            double p[3];
            contours->GetPoint(id, p);
            bottom[k] = {p[0], p[1], a - b};
            top[k] = {p[0], p[1], a};
            d[k] = normals ? upSlope(normals->GetTuple3(id)) : Dir{};
        }
        smoothDirections(d, closed);
        const vtkIdType base = points->GetNumberOfPoints();
        for (int j = 0; j <= rows; ++j) {
            const double t = static_cast<double>(j) / rows;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
            const double h10 = t3 - 2.0 * t2 + t;
            const double h01 = 3.0 * t2 - 2.0 * t3;
            const double h11 = t3 - t2;
            for (int k = 0; k < N; ++k) {
                const double m[3] = {0.5 * b * d[k].x, 0.5 * b * d[k].y, b};
                double q[3];
                for (int c = 0; c < 3; ++c) {
                    q[c] = h00 * bottom[k][c] + h10 * m[c] + h01 * top[k][c] + h11 * m[c];
                }
                points->InsertNextPoint(q);
                if (scalars) {
                    scalars->InsertNextTuple(sourceScalars->GetTuple(chain.ids[k]));
                }
            }
        }
        for (const auto& triangle : ringStripTriangles(N, rows, closed)) {
            const vtkIdType cell[3] = {base + triangle[0], base + triangle[1], base + triangle[2]};
            polys->InsertNextCell(3, cell);
        }
    }
    bridge->SetPoints(points);
    bridge->SetPolys(polys);
    if (scalars && scalars->GetNumberOfTuples() == points->GetNumberOfPoints()) {
        bridge->GetPointData()->SetScalars(scalars);
    }
    return bridge;
}

vtkSmartPointer<vtkPolyData> prepareLengtheningSurface(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    auto surfaceNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
    surfaceNormals->SetInputConnection(triangles->GetOutputPort());
    surfaceNormals->SplittingOff();
    surfaceNormals->ConsistencyOn();
    surfaceNormals->ComputePointNormalsOn();
    surfaceNormals->ComputeCellNormalsOff();
    surfaceNormals->Update();
    return copyOf(surfaceNormals->GetOutput());
}

vtkSmartPointer<vtkPolyData> buildLengthenedPreview(vtkPolyData* surface, double a, double b)
{
    if (!surface || surface->GetNumberOfPoints() == 0) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(surface);
    }
    return buildLengthenedPreviewFromPrepared(prepareLengtheningSurface(surface), surface, a, b);
}

bool LengtheningCut::empty() const
{
    return upper == nullptr;
}

LengtheningCut cutLengtheningSurface(vtkPolyData* prepared, double a)
{
    LengtheningCut cut;
    if (!prepared) {
        return cut;
    }
    cut.requestedHeight = a;
    cut.height = cutHeightClearOfPoints(prepared, a);
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, cut.height);
    plane->SetNormal(0.0, 0.0, 1.0);

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(prepared);
    clip->SetClipFunction(plane);
    clip->SetValue(0.0);
    clip->InsideOutOff();
    clip->GenerateClippedOutputOn();
    clip->Update();
    cut.upper = copyOf(clip->GetOutput());
    cut.lower = copyOf(clip->GetClippedOutput());

    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(prepared);
    cutter->SetCutFunction(plane);
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    cut.contours = copyOf(stripper->GetOutput());
    cut.averageEdge = averageEdgeLength(prepared);
    return cut;
}

vtkSmartPointer<vtkPolyData> buildLengthenedPreviewFromPrepared(vtkPolyData* cutSurface, vtkPolyData* original,
                                                                double a, double b)
{
    if (!cutSurface || !original) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(original);
    }
    return buildLengthenedPreviewFromCut(cutLengtheningSurface(cutSurface, a), original, b);
}

vtkSmartPointer<vtkPolyData> buildLengthenedPreviewFromCut(const LengtheningCut& cut, vtkPolyData* original, double b)
{
    if (cut.empty() || !original) {
        return nullptr;
    }
    if (b <= 0.0) {
        return copyOf(original);
    }
    const double a = cut.height;
    vtkSmartPointer<vtkPolyData> upper = translatedCopyZ(cut.upper, 0.0);
    vtkSmartPointer<vtkPolyData> lower = translatedCopyZ(cut.lower, -b);
    const int rows = lengtheningBridgeRows(cut.averageEdge, b);
    vtkSmartPointer<vtkPolyData> bridge = buildLengtheningBridge(cut.contours, a, b, rows);

    paintCellColors(lower, kLengtheningBodyRgb);
    paintCellColors(upper, kLengtheningBodyRgb);
    paintCellColors(bridge, kLengtheningBridgeRgb);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(lower);
    append->AddInputData(upper);
    if (bridge->GetNumberOfCells() > 0) {
        append->AddInputData(bridge);
    }
    append->Update();
    auto resultNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
    resultNormals->SetInputData(weldSeams(append->GetOutput(), a, b));
    resultNormals->SplittingOff();
    resultNormals->ConsistencyOn();
    resultNormals->AutoOrientNormalsOn();
    resultNormals->ComputePointNormalsOn();
    resultNormals->ComputeCellNormalsOff();
    resultNormals->Update();

    vtkSmartPointer<vtkPolyData> result = copyOf(resultNormals->GetOutput());
    if (vtkDataArray* colours = result->GetCellData()->GetArray("Colors")) {
        result->GetCellData()->SetScalars(colours);
    }
    return result;
}

} // namespace fendral::geometry::limb
