#pragma once

// A helmet-like scene for the hole handler tests: a noisy open dome with small holes punched
// into it as the working mesh, shown in an offscreen renderer looked at from above, so clicks
// at display positions pick the surface and the loop markers as in the 3D view. The hole
// layout is a small recording stand-in that puts a few spaced holes on the allowed cells.

#include "core/commands/ApplyJobGate.h"
#include "core/commands/CommandManager.h"
#include "mesh/MeshEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "tools/shellfeatures/holes/HsdHoleHandler.h"

#include <vtkCamera.h>
#include <vtkCell.h>
#include <vtkNew.h>
#include <vtkPolygon.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace fendral::test {

// What one layout call received.
struct HoleLayoutCall {
    bool hadAllowed = false;
    tools::shellfeatures::HoleCellSet allowed;
    std::vector<tools::shellfeatures::HoleCellSet> perRegion;
    tools::shellfeatures::HsdHoleParams params;
};

// Records every call (from the GUI thread or the cut's worker) and answers with up to
// `holesWanted` holes of radius maxRadiusMm on allowed cells, at least `spacing` apart.
struct RecordingHoleLayout {
    std::mutex mutex;
    std::vector<HoleLayoutCall> calls;
    int holesWanted = 4;
    double spacing = 14.0;

    std::vector<HoleLayoutCall> takeCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<HoleLayoutCall> taken = std::move(calls);
        calls.clear();
        return taken;
    }

    tools::shellfeatures::HoleLayoutFunction function()
    {
        return [this](vtkPolyData* surface, const tools::shellfeatures::HsdHoleParams& params,
                      const tools::shellfeatures::HoleCellSet* allowed,
                      const std::vector<tools::shellfeatures::HoleCellSet>& perRegion) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                calls.push_back(
                    {allowed != nullptr, allowed ? *allowed : tools::shellfeatures::HoleCellSet{}, perRegion, params});
            }
            std::vector<tools::PatternPoint> holes;
            const vtkIdType cells = surface->GetNumberOfCells();
            for (vtkIdType id = 0; id < cells && static_cast<int>(holes.size()) < holesWanted; id += 7) {
                if (allowed && allowed->count(id) == 0) {
                    continue;
                }
                vtkCell* cell = surface->GetCell(id);
                if (cell->GetNumberOfPoints() != 3) {
                    continue;
                }
                tools::PatternPoint hole;
                double corners[3][3];
                for (int c = 0; c < 3; ++c) {
                    cell->GetPoints()->GetPoint(c, corners[c]);
                    for (int k = 0; k < 3; ++k) {
                        hole.position[k] += corners[c][k] / 3.0;
                    }
                }
                bool farEnough = true;
                for (const tools::PatternPoint& other : holes) {
                    const double dx = other.position[0] - hole.position[0];
                    const double dy = other.position[1] - hole.position[1];
                    const double dz = other.position[2] - hole.position[2];
                    farEnough = farEnough && std::sqrt(dx * dx + dy * dy + dz * dz) >= spacing;
                }
                if (!farEnough) {
                    continue;
                }
                vtkPolygon::ComputeNormal(cell->GetPoints(), hole.normal);
                hole.radius = params.maxRadiusMm;
                holes.push_back(hole);
            }
            return holes;
        };
    }
};

// A noisy open dome of radius 60 mm (pole at +z, rim at z = 0) with a few small holes.
inline vtkSmartPointer<vtkPolyData> noisyPunchedHoleDome()
{
    vtkSmartPointer<vtkPolyData> dome = corpus::openDome(60.0, 24, 96);
    corpus::addScanNoise(dome, 0.2, 0.25, 11);
    corpus::HoleLayout punched;
    punched.holeCount = 6;
    punched.ringSteps = 1;
    return corpus::punchHoles(dome, punched, 5).mesh;
}

// The point of the ideal dome (radius 60) at the given polar angle from the pole and azimuth.
inline std::array<double, 3> domePoint(double polarDeg, double azimuthDeg, double radius = 60.0)
{
    const double polar = polarDeg * M_PI / 180.0;
    const double azimuth = azimuthDeg * M_PI / 180.0;
    return {radius * std::sin(polar) * std::cos(azimuth), radius * std::sin(polar) * std::sin(azimuth),
            radius * std::cos(polar)};
}

inline double polarAngleDeg(const double p[3])
{
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return std::acos(std::clamp(p[2] / r, -1.0, 1.0)) * 180.0 / M_PI;
}

struct HoleTestScene {
    commandtest::TestBus events;
    mesh::MeshModule module{events.bus.get()};
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    commandtest::RendererScene scene{renderer};
    core::CommandManager history{events.bus.get()};
    ManualDispatcher dispatcher;
    core::ApplyJobGate gate;
    RecordingHoleLayout layout;
    std::vector<std::int32_t> routerGrabs;
    std::function<tools::shellfeatures::VentCutTarget()> ventTarget; // taken by makeHandler
    std::function<tools::shellfeatures::LidSeatPlan()> plannedLidSeats; // taken by makeHandler
    std::unique_ptr<tools::shellfeatures::HsdHoleHandler> handler;

    explicit HoleTestScene(vtkSmartPointer<vtkPolyData> surface = noisyPunchedHoleDome())
    {
        window->SetOffScreenRendering(1);
        window->SetSize(800, 800);
        window->AddRenderer(renderer);
        renderer->GetActiveCamera()->SetPosition(0.0, 0.0, 400.0);
        renderer->GetActiveCamera()->SetFocalPoint(0.0, 0.0, 0.0);
        renderer->GetActiveCamera()->SetViewUp(0.0, 1.0, 0.0);
        renderer->ResetCameraClippingRange(-80, 80, -80, 80, -10, 80);
        history.dropCategoryOnEvent<mesh::MarkersBeingDeletedEvent>(*events.bus, "marker");
        module.meshHandler()->setMesh("default", mesh::Mesh(surface));
        scene.addProp(working()->actor);
        makeHandler();
    }

    ~HoleTestScene()
    {
        if (handler) {
            handler->waitForCut();
        }
    }

    void makeHandler()
    {
        tools::shellfeatures::HsdHoleHandlerDeps deps;
        deps.commandManager = &history;
        deps.bus = events.bus.get();
        deps.meshModule = &module;
        deps.view = &scene;
        deps.dispatcher = &dispatcher;
        deps.gate = &gate;
        deps.renderer = renderer;
        deps.setGrabbedMarker = [this](std::int32_t id) { routerGrabs.push_back(id); };
        deps.ventTarget = ventTarget;
        deps.plannedLidSeats = plannedLidSeats;
        handler.reset();
        handler = std::make_unique<tools::shellfeatures::HsdHoleHandler>(deps);
        handler->setLayoutFunctions(
            [](vtkPolyData* surface) {
                auto copy = vtkSmartPointer<vtkPolyData>::New();
                copy->DeepCopy(surface);
                return copy;
            },
            layout.function());
        handler->subscribeToEvents();
    }

    mesh::Mesh* working() const { return module.meshHandler()->getMesh("default"); }

    std::array<double, 2> display(const std::array<double, 3>& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {d[0], d[1]};
    }

    // Lets the running cut end and delivers what it posted.
    void finishCut()
    {
        handler->waitForCut();
        dispatcher.runAll();
    }
};

} // namespace fendral::test
