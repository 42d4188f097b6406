#pragma once

#include "core/events/EventBus.h"
#include "mesh/ISceneView.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/ScanCorpus.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace fendral;

namespace commandtest {

// The scene as the commands see it: which props are shown, how often it rendered.
class FakeSceneView : public fendral::mesh::ISceneView {
public:
    void render() override { ++renders; }
    void addProp(vtkProp* prop) override
    {
        if (prop) {
            props.insert(prop);
        }
    }
    void removeProp(vtkProp* prop) override { props.erase(prop); }
    bool hasProp(vtkProp* prop) override { return prop && props.count(prop) > 0; }
    void centerOn(const double bounds[6]) override
    {
        ++centerings;
        std::copy(bounds, bounds + 6, lastCentredBounds.begin());
    }

    std::set<vtkProp*> props;
    int renders = 0;
    int centerings = 0;
    std::array<double, 6> lastCentredBounds{};
};

// A scene that shows props in a test's renderer, so what the commands add can be picked.
class RendererScene : public fendral::mesh::ISceneView {
public:
    explicit RendererScene(vtkRenderer* renderer)
        : renderer_(renderer)
    { }
    void render() override { ++renders; }
    void addProp(vtkProp* prop) override { renderer_->AddViewProp(prop); }
    void removeProp(vtkProp* prop) override { renderer_->RemoveViewProp(prop); }
    bool hasProp(vtkProp* prop) override { return renderer_->HasViewProp(prop); }
    void centerOn(const double*) override { }
    int renders = 0;

private:
    vtkRenderer* renderer_;
};

// The bus one test hands to the objects under test. It is deliberately not the
// process-wide bus, so an object that publishes there instead is caught.
struct TestBus {
    std::shared_ptr<core::EventBus> bus = std::make_shared<core::EventBus>();

    template <typename E> std::shared_ptr<std::vector<E>> record()
    {
        auto events = std::make_shared<std::vector<E>>();
        bus->subscribe<E>([events](E& event) { events->push_back(event); }, core::SubscriptionLifetime::Application);
        return events;
    }
};

inline vtkSmartPointer<vtkPolyData> sphereSurface(double radius, double cx = 0, double cy = 0, double cz = 0)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(radius);
    source->SetCenter(cx, cy, cz);
    source->SetThetaResolution(16);
    source->SetPhiResolution(12);
    source->Update();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(source->GetOutput());
    return surface;
}

// An open vertical tube of radius r from z = 0 to z = height (rows 1 mm apart, 64 sides):
// a limb for the ring tools.
inline vtkSmartPointer<vtkPolyData> limbTube(double radius, int height, double cx = 0.0, double cy = 0.0)
{
    constexpr int sides = 64;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int row = 0; row <= height; ++row) {
        for (int s = 0; s < sides; ++s) {
            const double angle = 2.0 * M_PI * s / sides;
            points->InsertNextPoint(cx + radius * std::cos(angle), cy + radius * std::sin(angle), row);
        }
    }
    return corpus::stitchedTube(points, sides);
}

// Every coordinate of the polydata in order, for exact comparisons.
inline std::vector<double> coordinates(vtkPolyData* polyData)
{
    std::vector<double> values;
    if (!polyData || !polyData->GetPoints()) {
        return values;
    }
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        const double* p = polyData->GetPoint(i);
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// A workspace's mesh model with a working mesh "default" and a scene showing it.
struct Workspace {
    // Where the model and the commands built for it publish; null publishes nothing.
    core::EventBus* bus;
    mesh::MeshModule module;
    FakeSceneView scene;

    explicit Workspace(vtkSmartPointer<vtkPolyData> surface = sphereSurface(10.0), core::EventBus* busIn = nullptr)
        : bus(busIn)
        , module(busIn)
    {
        if (surface) {
            module.meshHandler()->setMesh("default", mesh::Mesh(surface));
            scene.addProp(working()->actor);
        }
    }

    mesh::Mesh* working() const { return module.meshHandler()->getMesh("default"); }
    std::vector<double> workingPoints() const
    {
        return working() ? coordinates(working()->polyData) : std::vector<double>{};
    }
};

} // namespace commandtest
