#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

// A flat generated hand in the XY plane (millimetres): a palm 80 x 40 and five fingers 8 wide
// and 60 long (the thumb 40) pointing along +Y, 10 apart, on a 1 mm triangle lattice; and
// its scan-like copy with noise across the plate, holes in the palm, a pinch vertex between
// ring and pinky, slivers in the index finger and a stray shell.
namespace handtest {

struct Finger {
    double x0;
    double x1;
    double y1;
};

inline const std::array<Finger, 5>& fingers()
{
    static const std::array<Finger, 5> f = {{{0, 8, 80}, {18, 26, 100}, {36, 44, 100}, {54, 62, 100}, {72, 80, 100}}};
    return f;
}

constexpr double kPalmTop = 40.0;

inline bool insideHand(double x, double y)
{
    if (x >= 0 && x <= 80 && y >= 0 && y <= kPalmTop) {
        return true;
    }
    for (const Finger& f : fingers()) {
        if (x >= f.x0 && x <= f.x1 && y >= kPalmTop && y <= f.y1) {
            return true;
        }
    }
    return false;
}

struct Hand {
    vtkSmartPointer<vtkPolyData> surface;
    // Lattice points of each finger strictly above the palm (y > palm top), thumb first.
    std::array<std::vector<vtkIdType>, 5> fingerPoints;
};

inline Hand makeHand(bool scanLike)
{
    std::mt19937 random(59);
    std::uniform_real_distribution<double> noise(-0.25, 0.25);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    std::map<std::pair<int, int>, vtkIdType> ids;
    Hand hand;
    const auto idOf = [&](int i, int j) {
        const auto key = std::make_pair(i, j);
        const auto found = ids.find(key);
        if (found != ids.end()) {
            return found->second;
        }
        const double z = scanLike ? noise(random) : 0.0;
        const vtkIdType id = points->InsertNextPoint(i, j, z);
        ids.emplace(key, id);
        for (std::size_t f = 0; f < 5; ++f) {
            if (i >= fingers()[f].x0 && i <= fingers()[f].x1 && j > kPalmTop) {
                hand.fingerPoints[f].push_back(id);
            }
        }
        return id;
    };
    for (int j = 0; j < 100; ++j) {
        for (int i = 0; i < 80; ++i) {
            if (!insideHand(i + 0.5, j + 0.5)) {
                continue;
            }
            // Holes: two missing palm squares, well away from the fingers.
            if (scanLike && ((i == 30 && j == 10) || (i == 50 && j == 12))) {
                continue;
            }
            const vtkIdType a = idOf(i, j), b = idOf(i + 1, j), c = idOf(i + 1, j + 1), d = idOf(i, j + 1);
            // Slivers: some index squares get a vertex 0.001 from their diagonal.
            if (scanLike && i == 21 && j % 7 == 3 && j > 50) {
                const vtkIdType s = points->InsertNextPoint(i + 0.5005, j + 0.4995, 0.0);
                hand.fingerPoints[1].push_back(s);
                const vtkIdType t1[3] = {a, b, s}, t2[3] = {b, c, s}, t3[3] = {c, d, s}, t4[3] = {d, a, s};
                polys->InsertNextCell(3, t1);
                polys->InsertNextCell(3, t2);
                polys->InsertNextCell(3, t3);
                polys->InsertNextCell(3, t4);
                continue;
            }
            const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    if (scanLike) {
        // Pinch: one vertex between ring and pinky shared by a triangle of each.
        const vtkIdType pinch = points->InsertNextPoint(68.0, 90.0, 0.0);
        const vtkIdType ring[3] = {idOf(62, 90), idOf(62, 91), pinch};
        const vtkIdType pinky[3] = {idOf(72, 91), idOf(72, 90), pinch};
        polys->InsertNextCell(3, ring);
        polys->InsertNextCell(3, pinky);
        // A stray shell beside the hand.
        const vtkIdType s0 = points->InsertNextPoint(120, 20, 0), s1 = points->InsertNextPoint(122, 20, 0),
                        s2 = points->InsertNextPoint(121, 22, 0);
        const vtkIdType stray[3] = {s0, s1, s2};
        polys->InsertNextCell(3, stray);
    }
    hand.surface = vtkSmartPointer<vtkPolyData>::New();
    hand.surface->SetPoints(points);
    hand.surface->SetPolys(polys);
    return hand;
}

} // namespace handtest
