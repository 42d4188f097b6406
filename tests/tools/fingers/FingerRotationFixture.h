/*
 * Builds everything a finger rotation test needs: a bus with event recorders, a generated hand in
 * a workspace, an off-screen view, a command history and the two handlers wired to them. Tests
 * speak in world millimetres; display() turns these into pixels, which the helpers feed to the
 * selection handler as a user's cursor would. The members depend on one another, so their order of
 * declaration sets a valid order of construction and destruction.
 */
#pragma once

#include "HandTestMeshes.h"
#include "core/commands/CommandManager.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/fingers/FingerRotationEvents.h"
#include "tools/fingers/FingerRotationHandler.h"
#include "tools/fingers/FingerRotationSelectionHandler.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fingertest {

using namespace fendral;

// The selection and rotation handlers of one workspace over a generated hand, seen from
// above (+Z) in an 800 x 800 view. The step starts at once for a product, or with startStep
// once whatever listens is subscribed when the product is null.
class FingerRotationFixture {
public:
    explicit FingerRotationFixture(bool scanLike, const char* product = "Splint")
        : hand(handtest::makeHand(scanLike))
        , workspace(hand.surface, events.bus.get())
        , added(events.record<tools::fingers::FingerRotationSelectionAddedEvent>())
        , statuses(events.record<tools::fingers::FingerRotationStatusEvent>())
    {
        window->SetSize(800, 800);
        window->OffScreenRenderingOn();
        window->AddRenderer(renderer);
        renderer->AddActor(workspace.working()->actor);
        lookFromAbove(1.0);
        // The callbacks hold a plain pointer, which adds no reference. It stays valid because the
        // renderer member is declared before both handlers and so is destroyed after them.
        vtkRenderer* shown = renderer;
        tools::fingers::FingerRotationSelectionDeps selectionDeps;
        selectionDeps.bus = events.bus.get();
        selectionDeps.meshModule = &workspace.module;
        selectionDeps.mainRenderer = [shown]() { return shown; };
        selection = std::make_unique<tools::fingers::FingerRotationSelectionHandler>(selectionDeps);
        selection->subscribeEvents();
        tools::fingers::FingerRotationDeps deps;
        deps.bus = events.bus.get();
        deps.meshModule = &workspace.module;
        deps.commandManager = &history;
        deps.sceneView = &workspace.scene;
        deps.mainRenderer = [shown]() { return shown; };
        rotation = std::make_unique<tools::fingers::FingerRotationHandler>(deps);
        rotation->setSelectionHandler(selection.get());
        rotation->subscribeEvents();
        // This comes last, so the recorders and both handlers are already subscribed when the step
        // publishes its first segments.
        if (product) {
            startStep(product);
        }
    }

    void startStep(const char* product)
    {
        selection->selectWorkspace(product);
        selection->activate();
        selection->setStepActive(true);
    }

    vtkPolyData* mesh() const { return workspace.working()->polyData; }

    void lookFromAbove(double zoom)
    {
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(40, 50, 0);
        camera->SetPosition(40, 50, 400);
        camera->SetViewUp(0, 1, 0);
        // ResetCamera keeps only the direction set above and chooses the distance itself. It also
        // restores the view angle, so the zoom is counted from the same start on each call and
        // does not build up.
        renderer->ResetCamera();
        camera->Zoom(zoom);
        renderer->ResetCameraClippingRange();
    }

    std::array<double, 2> display(const core::Vec3& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {d[0], d[1]};
    }

    // Confirms a lasso drawn around the world rectangle [x0, x1] x [y0, y1] for the segment.
    void lassoRectangle(int segmentId, double x0, double x1, double y0, double y1)
    {
        selection->selectRegion(segmentId);
        const auto a = display({x0, y0, 0}), b = display({x1, y0, 0}), c = display({x1, y1, 0}),
                   d = display({x0, y1, 0});
        selection->startLasso(a[0], a[1]);
        for (const auto& p : {b, c, d}) {
            selection->extendLasso(p[0], p[1]);
        }
        selection->finishLasso();
        // A finished lasso waits in edit mode and gives the segment its points only when
        // confirmed. If this assertion fails it leaves only this helper, and the calling test runs
        // on.
        ASSERT_TRUE(selection->lassoEditMode());
        selection->confirmLasso();
    }

    const tools::fingers::FingerRotationSegment& segment(int id) const
    {
        for (const auto& s : selection->segments()) {
            if (s.id == id) {
                return s;
            }
        }
        // The function returns a reference, so an unknown id has nothing to return; the exception
        // makes the test fail at once.
        throw std::runtime_error("no segment");
    }

    void lassoIndex() { lassoRectangle(3, 17.5, 26.5, 40.5, 101); }

    // The bus comes first because the workspace, history and handlers take a pointer to it. The
    // rotation handler comes last because it holds a plain pointer to the selection handler and
    // must be destroyed before it.
    commandtest::TestBus events;
    handtest::Hand hand;
    commandtest::Workspace workspace;
    core::CommandManager history{events.bus.get()};
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    std::shared_ptr<std::vector<tools::fingers::FingerRotationSelectionAddedEvent>> added;
    std::shared_ptr<std::vector<tools::fingers::FingerRotationStatusEvent>> statuses;
    std::unique_ptr<tools::fingers::FingerRotationSelectionHandler> selection;
    std::unique_ptr<tools::fingers::FingerRotationHandler> rotation;
};

} // namespace fingertest
