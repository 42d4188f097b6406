#pragma once

// The scoliosis handler on a code-built torso, turned and moved, as the working mesh: the
// test drives it by the pick requests and picked points the panel and the view send. The
// design fixture adds the design job's answers.
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "mesh/commands/CommandTestSupport.h"
#include "torso/analysis/CodeBuiltTorso.h"
#include "support/ManualDispatcher.h"
#include "tools/MeshEditEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisHandler.h"
#include "viewport/InputEvents.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace scoliosis_handler_fixture {

using namespace fendral;
using namespace fendral::scoliosis;
using fendral::scoliosis::fixture::TorsoShape;

inline std::string tr(const char* key)
{
    return core::Lang::s(key).toStdString();
}

inline TorsoShape sineGroove(double amplitude)
{
    TorsoShape shape;
    shape.grooveX = [amplitude](double z) { return amplitude * std::sin(M_PI * (z - 110.0) / 450.0); };
    return shape;
}

// A click on the torso for one landmark, as the view publishes it after the panel's request.
inline void pickLandmarkAt(core::EventBus& bus, int landmark, const Vec3& at)
{
    bus.publish(ScoliosisLandmarkPickRequestedEvent{landmark});
    viewport::ScoliosisPointPickedEvent picked;
    picked.position = at;
    bus.publish(picked);
}

// C7, ASIS-L and ASIS-R picked where the landmarks lie: the handler aligns the scan.
inline void pickRequiredLandmarks(core::EventBus& bus, const UserLandmarks& at)
{
    for (int i = 0; i < 3; ++i)
        pickLandmarkAt(bus, i, at.points[std::size_t(i)]);
}

// A patient standing anywhere in the scanner, facing any way and leaning by up to 7.5° each
// way: a pose the alignment applies without asking.
inline vtkSmartPointer<vtkTransform> randomPose(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> angle(-25, 25);
    std::uniform_real_distribution<double> shift(-200, 200);
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(shift(random), shift(random), shift(random));
    t->RotateZ(angle(random) * 4);
    t->RotateX(angle(random) * 0.3);
    t->RotateY(angle(random) * 0.3);
    return t;
}

inline vtkSmartPointer<vtkPolyData> moved(vtkPolyData* surface, vtkTransform* pose)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetTransform(pose);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

inline Vec3 movedPoint(vtkTransform* pose, const Vec3& p)
{
    double out[3];
    pose->TransformPoint(p.data(), out);
    return {out[0], out[1], out[2]};
}

// A code-built torso, turned and moved, as the working mesh of a handler that the test
// drives by the pick requests and picked points the panel and the view send.
class ScoliosisHandlerTest : public ::testing::Test {
protected:
    explicit ScoliosisHandlerTest(TorsoShape shape = sineGroove(20), unsigned seed = 3, bool turned = true,
                                  vtkSmartPointer<vtkTransform> givenPose = nullptr)
        : shape_(shape)
        , pose(givenPose ? givenPose
               : turned  ? randomPose(seed)
                         : vtkSmartPointer<vtkTransform>::New())
        , workspace(moved(fixture::buildTorso(shape), pose), events.bus.get())
        , history(events.bus.get())
        , renderer(vtkSmartPointer<vtkRenderer>::New())
        , states(events.record<ScoliosisLandmarkStateEvent>())
        , alignedEvents(events.record<ScoliosisAlignedEvent>())
        , active(events.record<ScoliosisActiveLandmarkEvent>())
        , statuses(events.record<ScoliosisStepStatusEvent>())
        , analyses(events.record<ScoliosisAnalysisReadyEvent>())
        , questions(events.record<ScoliosisAlignmentQuestionEvent>())
        , replaced(events.record<tools::DefaultMeshSurfaceReplacedEvent>())
    {
        ScoliosisHandlerDeps deps;
        deps.bus = events.bus.get();
        deps.commandManager = &history;
        deps.meshModule = &workspace.module;
        deps.sceneView = &workspace.scene;
        vtkRenderer* shown = renderer;
        deps.renderer = [shown]() { return shown; };
        deps.dispatcher = &dispatcher;
        handler = std::make_unique<ScoliosisHandler>(deps);
        handler->subscribeEvents();
        events.bus->publish(fendral::workspace::WorkflowStepEnteredEvent{"Scoliosis", "spine_alignment"});
        const UserLandmarks upright = fixture::torsoLandmarks(shape_);
        for (int i = 0; i < 3; ++i)
            scanPoints[i] = movedPoint(pose, upright.points[std::size_t(i)]);
    }

    void pick(int landmark, const Vec3& at) { pickLandmarkAt(*events.bus, landmark, at); }
    void pickRequired()
    {
        for (int i = 0; i < 3; ++i)
            pick(i, scanPoints[i]);
    }
    // The person's answer to the alignment's question, as the panel's box sends it.
    void answerAlignment(bool confirmed) { events.bus->publish(ScoliosisAlignmentAnsweredEvent{confirmed}); }

    TorsoShape shape_;
    vtkSmartPointer<vtkTransform> pose;
    commandtest::TestBus events;
    commandtest::Workspace workspace;
    core::CommandManager history;
    test::ManualDispatcher dispatcher;
    vtkSmartPointer<vtkRenderer> renderer;
    std::shared_ptr<std::vector<ScoliosisLandmarkStateEvent>> states;
    std::shared_ptr<std::vector<ScoliosisAlignedEvent>> alignedEvents;
    std::shared_ptr<std::vector<ScoliosisActiveLandmarkEvent>> active;
    std::shared_ptr<std::vector<ScoliosisStepStatusEvent>> statuses;
    std::shared_ptr<std::vector<ScoliosisAnalysisReadyEvent>> analyses;
    std::shared_ptr<std::vector<ScoliosisAlignmentQuestionEvent>> questions;
    std::shared_ptr<std::vector<tools::DefaultMeshSurfaceReplacedEvent>> replaced;
    std::unique_ptr<ScoliosisHandler> handler;
    std::array<Vec3, 3> scanPoints{};
};

// The design steps on the aligned, analysed torso: the automatic design, a committed pad
// move and its undo, each recomputed by the real background job.
class ScoliosisDesignHandlerTest : public ScoliosisHandlerTest {
protected:
    explicit ScoliosisDesignHandlerTest(TorsoShape shape = sineGroove(20))
        : ScoliosisHandlerTest(shape)
        , designs(events.record<ScoliosisDesignChangedEvent>())
        , maps(events.record<ScoliosisMapDataEvent>())
        , validations(events.record<ScoliosisValidationEvent>())
        , busy(events.record<ScoliosisDesignBusyEvent>())
    { }

    // Lets every started job finish and hands its result to the GUI side.
    void settle()
    {
        for (int round = 0; round < 20 && (handler->designJobs().running() || dispatcher.hasTasks()); ++round) {
            handler->designJobs().waitForWorker();
            dispatcher.runAll();
        }
        ASSERT_FALSE(handler->designJobs().running());
    }

    std::shared_ptr<std::vector<ScoliosisDesignChangedEvent>> designs;
    std::shared_ptr<std::vector<ScoliosisMapDataEvent>> maps;
    std::shared_ptr<std::vector<ScoliosisValidationEvent>> validations;
    std::shared_ptr<std::vector<ScoliosisDesignBusyEvent>> busy;
};

} // namespace scoliosis_handler_fixture
