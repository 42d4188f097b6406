#pragma once

// The helmet design pipeline's handlers over a scan-like head: an open, noisy dome squashed
// into a head's proportions (70 mm wide, 85 mm long, 80 mm high, open at the neck, with
// small holes) as the working mesh, the same head grown 3 mm as the helmet target, the ear
// and nasion landmarks placed, the design session of its own, a real history and a
// dispatcher the test drains.

#include "core/commands/CommandManager.h"
#include "mesh/Marker.h"
#include "mesh/MeshModelStores.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include <vtkPoints.h>

#include <memory>

namespace fendral::test {

// Every point scaled about the origin.
inline vtkSmartPointer<vtkPolyData> scaled(vtkPolyData* surface, double sx, double sy, double sz)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(surface);
    for (vtkIdType i = 0; i < copy->GetNumberOfPoints(); ++i) {
        double p[3];
        copy->GetPoint(i, p);
        copy->GetPoints()->SetPoint(i, p[0] * sx, p[1] * sy, p[2] * sz);
    }
    return copy;
}

inline vtkSmartPointer<vtkPolyData> scanLikeHead(double grownMm = 0.0)
{
    vtkSmartPointer<vtkPolyData> dome = corpus::openDome(80.0, 18, 72);
    vtkSmartPointer<vtkPolyData> head =
        scaled(dome, (70.0 + grownMm) / 80.0, (85.0 + grownMm) / 80.0, (80.0 + grownMm) / 80.0);
    if (grownMm == 0.0) {
        corpus::addScanNoise(head, 0.2, 0.2, 7);
    }
    return head;
}

struct HelmetPipelineScene {
    commandtest::TestBus events;
    mesh::MeshModule module{events.bus.get()};
    commandtest::FakeSceneView view;
    core::CommandManager history{events.bus.get()};
    ManualDispatcher dispatcher;
    tools::helmet::session::DesignSession design;
    std::unique_ptr<tools::helmet::HelmetShellPipelineHandler> handler;

    HelmetPipelineScene()
    {
        module.meshHandler()->setMesh("default", mesh::Mesh(scanLikeHead()));
        module.meshHandler()->setMesh("helmetTarget", mesh::Mesh(scanLikeHead(3.0)));
        design.setHeadSurface(module.meshHandler()->getMesh("default")->polyData);
        placeLandmarks();
        handler = std::make_unique<tools::helmet::HelmetShellPipelineHandler>(deps());
        handler->subscribeToEvents();
    }

    ~HelmetPipelineScene()
    {
        if (handler) {
            handler->waitForStep();
        }
    }

    tools::helmet::HelmetPipelineDeps deps()
    {
        tools::helmet::HelmetPipelineDeps d;
        d.bus = events.bus.get();
        d.design = &design;
        d.meshModule = &module;
        d.commands = &history;
        d.dispatcher = &dispatcher;
        d.view = &view;
        return d;
    }

    void placeLandmarks()
    {
        mesh::HeadMarkerHandler& markers = *module.headMarkerHandler();
        mesh::placeHeadMarker(markers, 3, -70.0, 0.0, 5.0);
        mesh::placeHeadMarker(markers, 4, 70.0, 0.0, 5.0);
        mesh::placeHeadMarker(markers, 5, 0.0, 85.0, 5.0);
    }

    mesh::Mesh* mesh(const char* name) const { return module.meshHandler()->getMesh(name); }

    // Lets the running step end and delivers what it posted.
    void finishStep()
    {
        handler->waitForStep();
        dispatcher.runAll();
    }
};

} // namespace fendral::test
