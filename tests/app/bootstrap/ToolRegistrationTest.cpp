// Every tool of a workspace subscribes through the tool container's one registration, and a
// second registration replaces the subscriptions instead of doubling them.
#include "app/bootstrap/ProgramToolRecipes.h"
#include "core/commands/CommandManager.h"
#include "core/events/EventBus.h"
#include "geometry/sculpt/SculptToolIds.h"
#include "mesh/MeshModule.h"
#include "support/CountingBus.h"
#include "support/TestEnvironment.h"
#include "tools/sculpt/SculptHandler.h"
#include "viewport/InputEvents.h"
#include "workspace/GlobalContext.h"
#include "workspace/ToolContainer.h"
#include "workspace/WorkspaceEvents.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <typeindex>

using namespace fendral;

namespace {

using test::CountingBus;

// Each flag is set by name, so no tool is left out because its product is off. A flag added to
// ProductFlags keeps its default until it is set here too.
workspace::ProductFlags everyProduct()
{
    workspace::ProductFlags flags;
    flags.generic = flags.lowerExtremity = flags.upperExtremity = flags.headSocketAnalyses = true;
    flags.headSocketDesign = flags.splint = flags.afo = flags.insoles = flags.scoliosis = true;
    return flags;
}

// What the program's tool container is built over, without a view.
struct ProgramContext {
    // The bus stands first because the mesh module and the command manager take its address.
    // Members are destroyed in reverse order, so it also outlives them.
    CountingBus bus;
    mesh::MeshModule meshModule{&bus};
    core::CommandManager commands{&bus};
    workspace::GlobalContext context;

    ProgramContext()
    {
        fendral::test::coreApp();
        // The context gets plain pointers to members of the same struct, so nothing here is handed
        // over or freed through it.
        context.eventBus = &bus;
        context.meshModule = &meshModule;
        context.commandManager = &commands;
    }
};

} // namespace

TEST(ToolRegistration, TheContainerRegistersEveryToolOnceAndAgainWithoutDoubling)
{
    ProgramContext program;
    CountingBus& bus = program.bus;
    core::CommandManager& commands = program.commands;
    // Counts are compared with what the bus holds before the container exists, not with zero, so
    // subscriptions of the mesh module or the command manager do not disturb the result.
    const auto baseline = bus.live();
    {
        workspace::ToolContainer container(&bus, &program.context, everyProduct(), app::programToolRecipes());
        EXPECT_EQ(bus.live(), baseline) << "building the tools subscribes nothing";
        ASSERT_NE(container.getTool<tools::SculptHandler>(core::ToolSculpt), nullptr);

        container.registerAllEvents();
        const auto first = bus.live();
        EXPECT_EQ(bus.liveOf(typeid(viewport::SculptPaintStartEvent)), 1);
        EXPECT_EQ(bus.liveOf(typeid(viewport::SculptMouseMoveEvent)), 1);
        EXPECT_EQ(bus.liveOf(typeid(viewport::SculptPaintEndEvent)), 1);
        EXPECT_EQ(bus.liveOf(typeid(viewport::CranialSandPaintStartEvent)), 1) << "the cranial symmetry handler";
        EXPECT_EQ(bus.liveOf(typeid(viewport::CranialSandMouseMoveEvent)), 1);
        EXPECT_EQ(bus.liveOf(typeid(viewport::ImportCleanupStartedEvent)), 1) << "the clean-up brush";
        EXPECT_EQ(bus.liveOf(typeid(viewport::ImportCleanupUpdatedEvent)), 1);
        // A lower bound: other tools may listen to this event as well, while the stroke events
        // above must have exactly one listener.
        EXPECT_GE(bus.liveOf(typeid(workspace::WorkspaceSelectedEvent)), 3)
            << "the sculpt, smoothing and import product hooks";

        container.registerAllEvents();
        const auto second = bus.live();
        std::string doubled;
        // Compared type by type, since a total could hide one event gained against another lost. A
        // type at 1 after the first call and 2 after the second is listed as its name followed by
        // (2).
        for (const auto& [type, count] : second) {
            const auto before = first.find(type);
            if (before == first.end() || before->second != count)
                doubled += std::string(" ") + type.name() + " (" + std::to_string(count) + ")";
        }
        EXPECT_TRUE(doubled.empty()) << "registering again replaces, never doubles; changed:" << doubled;

        // One stroke start reaches the sculpt handler once: one undo snapshot.
        bus.publish(viewport::SculptPaintStartEvent{false});
        bus.publish(viewport::SculptPaintEndEvent{});
        // With the subscriptions doubled, the single stroke would leave two snapshots and the user
        // would have to undo twice.
        EXPECT_EQ(commands.undoStack().size(), 1u);
    }
    // The container went with the inner scope, while the bus and the context still live.
    EXPECT_EQ(bus.live(), baseline) << "every tool's subscriptions end with the container";
    // Work the tools left in the global pool must finish before the locals it may use are
    // destroyed.
    QThreadPool::globalInstance()->waitForDone();
}

// A placed part whose recipe makes nothing is silently not made: its mode can still be switched on,
// and the view then feeds a tool that does not exist.
TEST(ToolRegistration, EveryPlacedPartIsMadeForTheProductsThatHaveIt)
{
    ProgramContext program;
    // The parts are made by the constructor, so no event registration is needed before asking
    // which ones it holds.
    workspace::ToolContainer container(&program.bus, &program.context, everyProduct(), app::programToolRecipes());
    std::string missing;
    // The plan comes from the same recipes the container was built from, and all missing parts are
    // gathered before the test fails, so one run names them together.
    for (const workspace::ToolContainer::BuildStep& planned :
         workspace::ToolContainer::buildOrder(app::programToolRecipes())) {
        if (!container.holds(planned.part))
            missing +=
                " (kind " + std::to_string(int(planned.part.kind)) + ", id " + std::to_string(planned.part.id) + ")";
    }
    EXPECT_TRUE(missing.empty()) << "planned but not made:" << missing;
    QThreadPool::globalInstance()->waitForDone();
}
