#pragma once

// Scan-like meshes of the import step, generated in code.

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace importtest {

// A cap cut out of a sphere: the triangles within angle (radians) of the direction.
struct Hole {
    double x;
    double y;
    double z;
    double angle;
};

// A closed, noisy UV sphere (radius jitter up to noise mm, deterministic) of about
// 2 x resolution^2 triangles, with a cap of triangles removed for each hole.
inline vtkSmartPointer<vtkPolyData> noisySphereWithHoles(double radius, int resolution, const std::vector<Hole>& holes,
                                                         double noise = 0.05, std::array<double, 3> centre = {0, 0, 0})
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radius);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(source->GetOutputPort());
    auto tri = vtkSmartPointer<vtkTriangleFilter>::New();
    tri->SetInputConnection(clean->GetOutputPort());
    tri->Update();
    vtkPolyData* sphere = tri->GetOutput();

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::uint32_t state = 12345u;
    for (vtkIdType i = 0; i < sphere->GetNumberOfPoints(); ++i) {
        double p[3];
        sphere->GetPoint(i, p);
        state = state * 1664525u + 1013904223u;
        const double jitter = 1.0 + noise / radius * ((state >> 8) / double(1u << 24) - 0.5) * 2.0;
        points->InsertNextPoint(centre[0] + p[0] * jitter, centre[1] + p[1] * jitter, centre[2] + p[2] * jitter);
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < sphere->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        sphere->GetCellPoints(c, n, ids);
        double m[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < n; ++k) {
            double p[3];
            sphere->GetPoint(ids[k], p);
            m[0] += p[0];
            m[1] += p[1];
            m[2] += p[2];
        }
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        bool removed = false;
        for (const auto& h : holes) {
            const double hl = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
            if ((m[0] * h.x + m[1] * h.y + m[2] * h.z) / (len * hl) > std::cos(h.angle)) {
                removed = true;
            }
        }
        if (!removed) {
            polys->InsertNextCell(n, ids);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Three separate small holes (about 30 mm around) on a scan-like sphere of radius 40 mm,
// away from the poles, where the sphere's fans would make the rims zig-zag.
inline vtkSmartPointer<vtkPolyData> scanWithThreeHoles()
{
    return noisySphereWithHoles(40.0, 64, {{1, 0, 0, 0.12}, {0, 1, 0, 0.12}, {-1, -1, 0.5, 0.12}});
}

// A sheet folded back over itself so that its second half passes through the first: one
// connected surface with crossing triangles, like a badly scanned splint.
inline vtkSmartPointer<vtkPolyData> selfIntersectingFold()
{
    const int nu = 40;
    const int nv = 10;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            const double u = 20.0 * i / nu;
            const double v = 5.0 * j / nv;
            const double x = u <= 10.0 ? u : 19.87 - u; // off the grid, so the crossing is not at shared corners
            const double t = u - 10.0;
            const double z = u <= 10.0 ? 0.0 : 0.5 * t - 0.1 * t * t;
            points->InsertNextPoint(x, v, z);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const vtkIdType a = j * (nu + 1) + i;
            const vtkIdType b = a + 1;
            const vtkIdType c = a + nu + 1;
            const vtkIdType d = c + 1;
            const vtkIdType t1[3] = {a, b, d};
            const vtkIdType t2[3] = {a, d, c};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

} // namespace importtest
