// The helmet design belongs to its workspace, its scan and its patient: every head workspace's
// tool container makes a design of its own that its helmet steps write, a scan loaded through
// the program's loader or another patient starts it afresh, and nothing given for the first
// scan (target, suture confirmation, approval, the stored head) is shown or used for the next.
#include "app/bootstrap/ProgramToolRecipes.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshFileLoader.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "mesh/NeighbourEvents.h"
#include "support/ManualDispatcher.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetDesignOwner.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "ui/panels/HelmetTargetPageEvents.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPolyData.h>

#include <memory>
#include <vector>

using namespace fendral;
using tools::helmet::session::DesignSession;
using tools::helmet::session::DesignSnapshot;

namespace {

// One open workspace of a product: its services and its tool container, subscribed as the
// bootstrap subscribes them.
struct OpenWorkspace {
    explicit OpenWorkspace(core::EventBus& bus, const QString& product)
        : meshModule(&bus)
        , commands(&bus)
        , loader(&bus, nullptr)
    {
        // The context is filled before the container is built, because the container takes its
        // address and runs the recipes during construction. The container's own address can be
        // added only once it exists, and goes in before the events are registered.
        context.eventBus = &bus;
        context.meshModule = &meshModule;
        context.commandManager = &commands;
        context.dispatcher = &dispatcher;
        // The connection names no receiver object, so it lasts as long as the loader. The lambda
        // reaches the mesh module through this, which holds because the loader is declared after
        // the mesh module and is therefore destroyed first.
        QObject::connect(&loader, &mesh::MeshFileLoader::fileLoaded,
                         [this](const std::string&, vtkSmartPointer<vtkPolyData> polyData) {
                             meshModule.meshHandler()->setMesh("default", mesh::Mesh(polyData));
                         });
        tools = std::make_unique<workspace::ToolContainer>(&bus, &context, workspace::makeProductFlags(product),
                                                           app::programToolRecipes());
        context.toolContainer = tools.get();
        tools->registerAllEvents();
    }
    // Destroys the container while the services its context points to are still alive. As the last
    // declared member it would go first anyway; the explicit reset keeps that true if the members
    // are reordered.
    ~OpenWorkspace() { tools.reset(); }

    // Writes the scan as a PLY file and reads it back, so the design is started through the
    // program's loader and the file name ends up as its ownerScanName.
    bool load(vtkPolyData* scan, const QString& name)
    {
        const QString path = folder.filePath(name);
        vtkNew<vtkPLYWriter> writer;
        writer->SetFileName(path.toStdString().c_str());
        writer->SetInputData(scan);
        writer->SetFileTypeToBinary();
        writer->Write();
        return loader.loadMesh(path.toStdString(), std::string(), "head_scan").ok();
    }

    // Null when the product has no helmet design. The caller gets a share in the session, so it
    // can still read it after the workspace is closed.
    std::shared_ptr<DesignSession> design() const { return tools::helmet::helmetDesignOf(tools.get()); }

    mesh::MeshModule meshModule;
    core::CommandManager commands;
    test::ManualDispatcher dispatcher;
    mesh::MeshFileLoader loader;
    workspace::GlobalContext context;
    QTemporaryDir folder;
    std::unique_ptr<workspace::ToolContainer> tools;
};

// The helmet target committed by the target step's Confirm, the sutures confirmed and the design
// approved by the signed-in physician, the way the validate page records them.
void designedAndApproved(OpenWorkspace& open, core::EventBus& bus)
{
    vtkPolyData* scan = open.meshModule.meshHandler()->getMesh("default")->polyData;
    open.meshModule.meshHandler()->setMesh("helmetTarget", mesh::Mesh(corpus::sphere(90.0, 24, 48)));
    DesignSession& design = *open.design();
    design.setHeadSurface(scan);
    design.setTargetResult(true, 0.9, true, "GrowthShell");
    // The commit goes over the bus and not straight into the session, so it is the target step in
    // the workspace's container that has to write it. The target mesh and its result must be in
    // place first.
    bus.publish(ui::HelmetTargetCommitRequestedEvent{});
    ASSERT_TRUE(design.setSutureConfirmation(true, {"Dr. Aydın", "u-aydin"}));
    ASSERT_TRUE(design.setOrthotistApproval(true, "uygun", {"Dr. Aydın", "u-aydin"}));
}

void expectNothingOfTheFirstDesign(const DesignSession& design, const char* what)
{
    const DesignSnapshot s = design.snapshot();
    EXPECT_FALSE(s.hasTarget) << what;
    EXPECT_FALSE(s.targetCommitted) << what;
    EXPECT_FALSE(s.sutureConfirmed) << what;
    EXPECT_FALSE(s.sutureConfirmationHolds()) << what;
    EXPECT_TRUE(s.sutureConfirmedBy.empty()) << what;
    EXPECT_FALSE(s.approved) << what;
    EXPECT_TRUE(s.approvedBy.empty()) << what;
    EXPECT_FALSE(s.hasUnexportedChanges()) << what;
    EXPECT_EQ(design.headSurface(), nullptr) << what;
    // A fresh design names helmetTarget as its target mesh and a committed one names default, so
    // this also shows that the earlier commit is gone.
    EXPECT_EQ(design.targetMeshName(), "helmetTarget") << what;
}

} // namespace

TEST(HelmetDesignOwnership, EachHeadWorkspaceHasADesignOfItsOwnThatItsHelmetStepsWrite)
{
    test::coreApp();
    core::EventBus bus;
    std::shared_ptr<DesignSession> first;
    {
        OpenWorkspace helmet(bus, QStringLiteral("Vava Vuvavi Rodezi"));
        ASSERT_TRUE(helmet.load(corpus::sphere(80.0, 24, 48), QStringLiteral("a.ply")));
        first = helmet.design();
        ASSERT_NE(first, nullptr);
        designedAndApproved(helmet, bus);
        EXPECT_TRUE(first->snapshot().targetCommitted) << "the workspace's target step wrote its design";
        EXPECT_EQ(first->targetMeshName(), "default");
    }
    EXPECT_TRUE(first->snapshot().sutureConfirmed) << "a design outlives its workspace only for late readers";

    OpenWorkspace reopened(bus, QStringLiteral("Vava Vuvavi Rodezi"));
    ASSERT_NE(reopened.design(), nullptr);
    // The first session is still held here, so its memory cannot have been reused for the new one;
    // differing addresses therefore do mean two separate designs.
    EXPECT_NE(reopened.design(), first);
    expectNothingOfTheFirstDesign(*reopened.design(), "the reopened workspace");

    OpenWorkspace brace(bus, QStringLiteral("Scoliosis"));
    EXPECT_EQ(brace.design(), nullptr) << "a product without a helmet has no helmet design";
    // Jobs the steps may have put on the global pool have to end while the workspaces and the bus
    // still exist.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(HelmetDesignOwnership, ANewScanOrAnotherPatientStartsTheDesignAfreshAndTheRailStepHasNoOldHead)
{
    test::coreApp();
    core::EventBus bus;
    OpenWorkspace helmet(bus, QStringLiteral("Vava Vuvavi Rodezi"));
    // The counter is shared with the handler by value, because the subscription stays in the bus,
    // which is destroyed after the locals declared below it.
    auto statuses = std::make_shared<int>(0);
    bus.subscribe<tools::helmet::HelmetDesignStatusChangedEvent>(
        [statuses](tools::helmet::HelmetDesignStatusChangedEvent&) { ++*statuses; });
    std::vector<tools::helmet::RailShellMeasureFinishedEvent> rails;
    bus.subscribe<tools::helmet::RailShellMeasureFinishedEvent>(
        [&rails](tools::helmet::RailShellMeasureFinishedEvent& e) { rails.push_back(e); });
    std::shared_ptr<DesignSession> design = helmet.design();
    ASSERT_NE(design, nullptr);

    bus.publish(mesh::CurrentPatientChangedEvent{"patient-1"});
    ASSERT_TRUE(helmet.load(corpus::sphere(80.0, 24, 48), QStringLiteral("a.ply")));
    designedAndApproved(helmet, bus);
    const DesignSnapshot given = design->snapshot();
    ASSERT_TRUE(given.sutureConfirmationHolds());
    EXPECT_EQ(given.sutureConfirmedForPatientId, "patient-1");
    EXPECT_EQ(given.ownerScanName, "a.ply");
    // The approval keeps the serial of the scan it was given for; the serial grows with the next
    // load, as checked further down.
    EXPECT_EQ(given.approvedForScanSerial, given.ownerScanSerial);

    const int before = *statuses;
    ASSERT_TRUE(helmet.load(corpus::sphere(70.0, 20, 40), QStringLiteral("b.ply")));
    EXPECT_GT(*statuses, before) << "the pages are told to show the fresh design";
    // This is the same session object fetched before the first load: within one workspace the
    // design is emptied in place, so holders of the pointer see the fresh state. Only a reopened
    // workspace gets another object.
    expectNothingOfTheFirstDesign(*design, "a new scan");
    EXPECT_EQ(design->snapshot().ownerScanName, "b.ply");
    EXPECT_EQ(design->snapshot().ownerPatientId, "patient-1");
    EXPECT_GT(design->snapshot().ownerScanSerial, given.ownerScanSerial);

    // The rail measurement has no head of its own for the new scan: it does not measure the
    // new shell against the first scan's head.
    helmet.meshModule.meshHandler()->setMesh("default", mesh::Mesh(corpus::sphere(84.0, 24, 48)));
    // The mesh above went straight into the mesh handler and not through the loader, so the design
    // still has no head surface. The refusal is expected as soon as publish returns, with nothing
    // waited for in between.
    bus.publish(tools::helmet::RailShellMeasureRequestedEvent{});
    ASSERT_EQ(rails.size(), 1u);
    EXPECT_FALSE(rails.back().success);
    EXPECT_EQ(rails.back().errorKey, "hel_err_rail_no_scan");
    EXPECT_FALSE(design->snapshot().railMeasured);

    // Another patient on the same scan: the confirmations given for the first do not follow.
    designedAndApproved(helmet, bus);
    // The scan b.ply had emptied the design, so it is filled again and shown to hold an approval
    // first; otherwise the checks after the change of patient would pass on a design that was
    // empty already.
    ASSERT_TRUE(design->snapshot().approvalHolds());
    bus.publish(mesh::CurrentPatientChangedEvent{"patient-2"});
    expectNothingOfTheFirstDesign(*design, "another patient");
    EXPECT_EQ(design->snapshot().ownerPatientId, "patient-2");
    QThreadPool::globalInstance()->waitForDone();
}
