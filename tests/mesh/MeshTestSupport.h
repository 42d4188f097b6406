#pragma once

#include "core/events/EventBus.h"
#include "viewport/CountingRenderWindow.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace fendral;

namespace meshtest {

// `count` triangles in rows of up to 128 in the plane z, each cell 1 x 1 mm, starting at
// (x0, y0). Small enough to build fast, any cell count.
inline vtkSmartPointer<vtkPolyData> makeTriangles(int count, double x0 = 0.0, double y0 = 0.0, double z = 0.0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const int perRow = 128;
    for (int i = 0; i < count; ++i) {
        const int quad = i / 2;
        const double x = x0 + quad % (perRow / 2);
        const double y = y0 + quad / (perRow / 2);
        const vtkIdType base = points->GetNumberOfPoints();
        if (i % 2 == 0) {
            points->InsertNextPoint(x, y, z);
            points->InsertNextPoint(x + 1, y, z);
            points->InsertNextPoint(x + 1, y + 1, z);
        } else {
            points->InsertNextPoint(x, y, z);
            points->InsertNextPoint(x + 1, y + 1, z);
            points->InsertNextPoint(x, y + 1, z);
        }
        const vtkIdType ids[3] = {base, base + 1, base + 2};
        polys->InsertNextCell(3, ids);
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(polys);
    return polyData;
}

// A square of side `size` centred at (cx, cy) in the plane z, two triangles.
inline vtkSmartPointer<vtkPolyData> makeSquare(double size, double cx = 0.0, double cy = 0.0, double z = 0.0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double h = size / 2;
    points->InsertNextPoint(cx - h, cy - h, z);
    points->InsertNextPoint(cx + h, cy - h, z);
    points->InsertNextPoint(cx + h, cy + h, z);
    points->InsertNextPoint(cx - h, cy + h, z);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType a[3] = {0, 1, 2};
    const vtkIdType b[3] = {0, 2, 3};
    polys->InsertNextCell(3, a);
    polys->InsertNextCell(3, b);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(polys);
    return polyData;
}

// A renderer in a 400 x 400 window (no display needed) looking down -z at the origin
// from z = 500.
struct PickScene {
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();

    PickScene()
    {
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(0, 0, 500);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1, 2000);
    }

    std::array<double, 2> displayOf(double x, double y, double z) const
    {
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double display[3];
        renderer->GetDisplayPoint(display);
        return {display[0], display[1]};
    }
};

// The bus one test hands to the objects under test. It is deliberately not the
// process-wide bus, so an object that publishes there instead is caught.
struct TestBus {
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();
};

// Records every event of type E (a copy) and, in `order`, its label.
template <typename E>
std::shared_ptr<std::vector<E>> record(core::EventBus& bus, std::vector<std::string>* order = nullptr,
                                       std::string label = {})
{
    auto events = std::make_shared<std::vector<E>>();
    bus.subscribe<E>(
        [events, order, label](E& event) {
            events->push_back(event);
            if (order) {
                order->push_back(label);
            }
        },
        core::SubscriptionLifetime::Application);
    return events;
}

// Points the per-user cache location (and so the mesh cache) at a private folder.
struct PrivateHome {
    QTemporaryDir home;
    QByteArray previous = qgetenv("HOME");
    PrivateHome() { qputenv("HOME", home.path().toUtf8()); }
    ~PrivateHome() { qputenv("HOME", previous); }
};

} // namespace meshtest
