/*
 * Checks how constricting a limb changes its mesh, ring loops, labels and ring numbering, and how
 * undo and redo bring back exact earlier states. A Limb fixture ties a 60 mm tube, its ring store
 * and a fake narrowing tool to a private event bus, and hands out commands that work on them. The
 * command fills the tool's state and runs it, the tool moves the mesh points, and the rings are
 * then labelled, numbered from the top and seated again. Later tests call the labelling, target
 * building and seating functions on their own.
 */
#include "mesh/commands/ConstrictionCommand.h"

#include "core/commands/CommandManager.h"
#include "mesh/MeshEvents.h"
#include "mesh/Ring.h"
#include "mesh/RingHandler.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/CommandTestSupport.h"
#include "mesh/commands/RingSeating.h"
#include "mesh/geom/ConvexEnvelope.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <vtkPoints.h>

#include <cmath>
#include <map>
#include <string>

using namespace fendral;
using namespace fendral::mesh;

using commandtest::TestBus;
using commandtest::Workspace;

namespace {

// Lengths are in millimetres. The limb radius is also the basis of the expected perimeters, so the
// tube and the checks change together.
constexpr double kLimbRadius = 20.0;
constexpr double kTubeRadius = 1.5;

// Narrows the points within 5 mm of a target's height towards the targets' mean axis, by
// the target's fraction fading out with the height difference.
class FakeRingTool : public IRingTool {
public:
    explicit FakeRingTool(RingHandler& store)
        : store_(store)
    { }

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }
    void execute() override
    {
        // Counted before the guard, so runs shows that the tool was called even when it had
        // nothing to do.
        ++runs;
        // The tool works only after it has been activated and its state holds a mesh and targets,
        // so a command that runs it too early leaves the surface as it was.
        if (!active_ || !state_.mesh || state_.targets.empty()) {
            return;
        }
        double cx = 0.0;
        double cy = 0.0;
        for (const ConstrictionTarget& t : state_.targets) {
            cx += t.centre[0] / static_cast<double>(state_.targets.size());
            cy += t.centre[1] / static_cast<double>(state_.targets.size());
        }
        // The axis is written back into the shared state, where the caller can read the centre
        // that was actually used.
        state_.constrictionCentre[0] = cx;
        state_.constrictionCentre[1] = cy;
        vtkPoints* points = state_.mesh->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            double w = 0.0;
            for (const ConstrictionTarget& t : state_.targets) {
                // The strongest target wins; overlapping bands do not add up. A fraction of 0.15
                // at height 20 gives 0.15 at z = 20, 0.09 at z = 22 and nothing from z = 25 on.
                w = std::max(w, t.fraction * std::max(0.0, 1.0 - std::abs(p[2] - t.height) / 5.0));
            }
            if (w > 0.0) {
                // Scales the distance from the axis by 1 - w and leaves z alone: with w = 0.15 and
                // the axis at 0, x = 20 becomes 17.
                points->SetPoint(i, (p[0] - cx) * (1 - w) + cx, (p[1] - cy) * (1 - w) + cy, p[2]);
            }
        }
        // SetPoint does not mark the points as changed; without this call VTK could go on using
        // bounds cached from the old shape.
        points->Modified();
    }
    // Handed out by reference: the caller writes the mesh and targets here before execute reads
    // them.
    ConstrictionState& constrictionState() override { return state_; }
    void applyRingSnapshot(const RingSnapshot& snapshot) override
    {
        // The ids are collected first because removing rings while walking the same map could
        // invalidate the iterator.
        std::vector<std::int32_t> ids;
        for (const auto& entry : store_.rings) {
            ids.push_back(entry.first);
        }
        for (std::int32_t id : ids) {
            store_.removeRing(id);
        }
        for (const auto& [id, ring] : snapshot.entries) {
            // Each entry becomes a new Ring object, so the store does not hold the snapshot's own
            // objects and the snapshot can be applied again.
            store_.rings[id] = std::make_shared<Ring>(*ring);
        }
        // Set last, so that nothing done while removing or adding rings can override the
        // snapshot's choice.
        store_.currentRingId = snapshot.currentRingId;
    }

    int runs = 0;

private:
    RingHandler& store_;
    ConstrictionState state_;
    bool active_ = false;
};

// Member order matters: the workspace uses the bus, rings refers into the workspace, and the tool
// takes rings. Commands also hold pointers into this object, so it must stay in place and outlive
// the manager.
struct Limb {
    TestBus testBus;
    std::shared_ptr<std::vector<LabelTextChangeRequestedEvent>> labels =
        testBus.record<LabelTextChangeRequestedEvent>();
    Workspace workspace{commandtest::limbTube(kLimbRadius, 60), testBus.bus.get()};
    RingHandler& rings = *workspace.module.ringHandler();
    FakeRingTool tool{rings};
    // Stands for the tool's lifetime separately from the tool itself. Resetting it makes the tool
    // unreachable for commands, while the tool object lives on and its run count can still be
    // read.
    std::shared_ptr<IRingTool*> toolHandle = std::make_shared<IRingTool*>(&tool);
    int surfaceReplacements = 0;

    // The ring is centred on the tube's axis. The store owns the returned ring, so the pointer is
    // good only until that ring is replaced or removed.
    Ring* addRing(std::int32_t id, double z, double percent)
    {
        const double centre[3] = {0.0, 0.0, z};
        Ring* ring = addRingOnSurface(rings, id, centre, kTubeRadius, workspace.working()->polyData);
        ring->constrictionPercent = percent;
        return ring;
    }

    std::unique_ptr<ConstrictionCommand> command()
    {
        return std::make_unique<ConstrictionCommand>(&rings, &workspace.module, &workspace.scene,
                                                     RingToolHandle(toolHandle), [this]() { ++surfaceReplacements; });
    }

    // Returns the latest text sent for the ring, since later events overwrite earlier ones, or an
    // empty string if there was none.
    std::string label(std::int32_t id) const
    {
        std::string text;
        for (const auto& event : *labels) {
            if (event.labelName == "RingLabel_" + std::to_string(id)) {
                text = event.text;
            }
        }
        return text;
    }

    // Reduces each ring to its tube's centre height and its percentage, plain values that stay
    // comparable after the rings themselves have been replaced.
    std::map<std::int32_t, std::pair<double, double>> ringHeightsAndValues() const
    {
        std::map<std::int32_t, std::pair<double, double>> result;
        for (const auto& [id, ring] : rings.rings) {
            result[id] = {ring->tube->actor->GetCenter()[2], ring->constrictionPercent};
        }
        return result;
    }
};

// The tube is a 64-sided prism, so its cross-section is a polygon, slightly shorter than the
// circle: 125.61 mm against 125.66 mm at radius 20.
double regularPolygonPerimeter(double radius, int sides)
{
    return 2.0 * sides * radius * std::sin(M_PI / sides);
}

} // namespace

TEST(ConstrictionCommand, NarrowsTheLimbRelabelsAndReseatsTheRingsFromTheTop)
{
    // The rings are at least 10 mm apart and the tool reaches less than 5 mm, so no ring's band
    // touches another ring's height.
    Limb limb;
    limb.addRing(1, 20.0, 15.0);
    limb.addRing(2, 40.0, 0.0);
    limb.addRing(3, 50.0, 12.5);
    limb.rings.currentRingId = 1;
    const std::vector<double> before = limb.workspace.workingPoints();

    core::CommandManager manager;
    ASSERT_TRUE(manager.executeCommand(limb.command()));
    ASSERT_EQ(manager.undoStack().size(), 1u);
    EXPECT_EQ(limb.tool.runs, 1);
    EXPECT_TRUE(limb.tool.isActive());
    EXPECT_NE(limb.workspace.workingPoints(), before);

    // Radius 17.5 gives 109.91 mm, shown as 110, and 12.5 % is shown as 13. The labels keep the
    // numbers from before the renumbering: the text for 3 belongs to the ring at 50 mm, which ends
    // up as ring 1.
    const double narrowed = regularPolygonPerimeter(kLimbRadius * (1 - 0.125), 64);
    EXPECT_EQ(limb.label(3), "Ring 3\n" + std::to_string(std::lround(narrowed)) + " mm\n% 13 daraltma");
    EXPECT_EQ(limb.label(2), "Ring 2\n" + std::to_string(std::lround(regularPolygonPerimeter(kLimbRadius, 64))) + " mm")
        << "a ring at 0 % is not narrowed and shows no percentage";

    // Renumbered from the top: 50 -> 1, 40 -> 2, 20 -> 3; the current ring moves along.
    const auto seated = limb.ringHeightsAndValues();
    ASSERT_EQ(seated.size(), 3u);
    EXPECT_NEAR(seated.at(1).first, 50.0, 1e-6);
    EXPECT_DOUBLE_EQ(seated.at(1).second, 12.5);
    EXPECT_NEAR(seated.at(3).first, 20.0, 1e-6);
    EXPECT_DOUBLE_EQ(seated.at(3).second, 15.0);
    EXPECT_EQ(limb.rings.currentRingId, 3);
    for (const auto& [id, ring] : limb.rings.rings) {
        EXPECT_TRUE(ring->constrictionApplied) << id;
    }
    // The loop drawn at 20 mm is the narrowed surface's cross-section.
    EXPECT_NEAR(geom::tapeCircumference(limb.rings.rings.at(3)->points),
                regularPolygonPerimeter(kLimbRadius * 0.85, 64), 0.5);
    // Still the 125.61 mm of the limb before narrowing, although the loop itself has shrunk to
    // about 106.8 mm.
    EXPECT_DOUBLE_EQ(limb.rings.rings.at(3)->initialPerimeter, regularPolygonPerimeter(kLimbRadius, 64))
        << "the perimeter recorded at placement travels with the ring";
}

TEST(ConstrictionCommand, UndoRedoUndoRestoresTheExactMeshAndRingSets)
{
    Limb limb;
    limb.addRing(1, 20.0, 10.0);
    limb.addRing(2, 45.0, 20.0);
    limb.rings.currentRingId = 2;
    const std::vector<double> before = limb.workspace.workingPoints();
    const auto ringsBefore = limb.ringHeightsAndValues();

    core::CommandManager manager;
    manager.executeCommand(limb.command());
    const std::vector<double> after = limb.workspace.workingPoints();
    const auto ringsAfter = limb.ringHeightsAndValues();
    // The ring at 45 mm is the higher one and is renumbered from 2 to 1, so the current id differs
    // between the two states and both directions have to restore it.
    const std::int32_t currentAfter = limb.rings.currentRingId;

    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(limb.workspace.workingPoints(), before);
    EXPECT_EQ(limb.ringHeightsAndValues(), ringsBefore);
    EXPECT_EQ(limb.rings.currentRingId, 2);
    EXPECT_TRUE(limb.workspace.scene.hasProp(limb.workspace.working()->actor));
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(limb.workspace.workingPoints(), after);
    EXPECT_EQ(limb.ringHeightsAndValues(), ringsAfter);
    EXPECT_EQ(limb.rings.currentRingId, currentAfter);
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(limb.workspace.workingPoints(), before);
    // Three swaps have taken place by now, and a mesh left behind by one of them would show up as
    // a second prop.
    EXPECT_EQ(limb.workspace.scene.props.size(), 1u) << "only the current working mesh is shown";
}

TEST(ConstrictionCommand, EveryChangeOfTheSurfaceIsAnnouncedAndAGoneToolIsNotReached)
{
    Limb limb;
    limb.addRing(1, 30.0, 10.0);
    const std::vector<double> before = limb.workspace.workingPoints();
    core::CommandManager manager;
    manager.executeCommand(limb.command());
    EXPECT_EQ(limb.surfaceReplacements, 1);
    const std::vector<double> after = limb.workspace.workingPoints();
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(limb.surfaceReplacements, 2);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(limb.surfaceReplacements, 3);

    // The tool goes away (its step's handler destroyed); the history entry still swaps the
    // surfaces and puts the rings back into the store itself.
    limb.toolHandle.reset();
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(limb.workspace.workingPoints(), before);
    EXPECT_EQ(limb.rings.rings.size(), 1u);
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(limb.workspace.workingPoints(), after);
    // Execution, undo and redo made 3; the undo and redo without the tool add two more, so the
    // announcement does not depend on the tool.
    EXPECT_EQ(limb.surfaceReplacements, 5);
    // A new command without a tool changes nothing.
    const int runs = limb.tool.runs;
    manager.executeCommand(limb.command());
    EXPECT_EQ(limb.tool.runs, runs);
    EXPECT_EQ(limb.workspace.workingPoints(), after);
}

TEST(ConstrictionCommand, WithoutRingsNothingIsAppliedOrRecorded)
{
    Limb limb;
    const std::vector<double> before = limb.workspace.workingPoints();
    core::CommandManager manager;
    manager.executeCommand(limb.command());
    EXPECT_TRUE(manager.undoStack().empty());
    // The command stops before it reaches the tool, not merely with a run that changes nothing.
    EXPECT_EQ(limb.tool.runs, 0);
    EXPECT_EQ(limb.workspace.workingPoints(), before);
}

TEST(ConstrictionSteps, LabelsOfShortLoopsAndInches)
{
    TestBus testBus;
    auto labels = testBus.record<LabelTextChangeRequestedEvent>();
    RingHandler store(testBus.bus.get());
    store.rings[4] = std::make_shared<Ring>(std::vector<Ring::Point>{{1, 0, 0}}, 1.0, 0.0);
    // Ring 4 above has a single point and so no length to show, which leaves its label with the
    // name alone. Ring 5 is a square with its corners 10 mm from the centre.
    store.rings[5] =
        std::make_shared<Ring>(std::vector<Ring::Point>{{10, 0, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}}, 1.0, 0.0);
    const double centre[2] = {0.0, 0.0};
    QSettings().setValue("app/measurementUnit", "in");
    applyRingConstrictions(store, centre, {{4, 0.0}, {5, 0.5}});
    // The setting is shared by the whole process, so it is removed before the first assertion; an
    // early exit would otherwise leave inches switched on for other tests.
    QSettings().remove("app/measurementUnit");

    ASSERT_EQ(labels->size(), 2u);
    EXPECT_EQ(labels->at(0).text, "Ring 4");
    EXPECT_TRUE(store.rings[4]->constrictionApplied) << "shown even at 0 %";
    // Loop of four points at radius 5: 4 * 5 * sqrt(2) = 28.28 mm = 1.11 in.
    EXPECT_EQ(labels->at(1).text, "Ring 5\n1.11 in\n% 50 daraltma");
    // Fractions run from 0 to 1 and pull towards the given centre: 10 * (1 - 0.5) = 5.
    EXPECT_DOUBLE_EQ(store.rings[5]->shapedPoints[0][0], 5.0);
}

TEST(ConstrictionSteps, TargetsAreSortedHighestFirstWithIdsOrPositions)
{
    std::vector<std::shared_ptr<Ring>> rings;
    for (double z : {10.0, 30.0, 20.0}) {
        std::vector<Ring::Point> loop;
        for (int i = 0; i < 8; ++i) {
            loop.push_back({5 * std::cos(i * M_PI / 4), 5 * std::sin(i * M_PI / 4), z});
        }
        rings.push_back(std::make_shared<Ring>(loop, 1.0, 0.0));
        rings.back()->constrictionPercent = z;
    }
    // There are three rings but only two ids. Ids are matched by position before sorting: 10 mm
    // gets 7, 30 mm gets 8, and the ring at 20 mm falls back to its index 2.
    const std::vector<ConstrictionTarget> targets = buildConstrictionTargets(rings, {7, 8});
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_NEAR(targets[0].height, 30.0, 1e-6);
    EXPECT_EQ(targets[0].ringId, 8);
    // The percentage becomes a fraction: 30 % at height 30 gives 0.3.
    EXPECT_DOUBLE_EQ(targets[0].fraction, 0.3);
    EXPECT_EQ(targets[1].ringId, 2) << "without an id the ring's position stands in";
    EXPECT_EQ(targets[2].ringId, 7);
}

TEST(RingSeating, RingFollowsTheSurfaceCrossSectionOrFallsBackToACircle)
{
    TestBus testBus;
    RingHandler store(testBus.bus.get());
    auto limb = commandtest::limbTube(kLimbRadius, 60, 5.0, -3.0);
    const double inside[3] = {5.0, -3.0, 30.0};
    Ring* ring = addRingOnSurface(store, 2, inside, kTubeRadius, limb);
    ASSERT_TRUE(ring);
    EXPECT_EQ(store.rings.at(2).get(), ring);
    EXPECT_NEAR(ring->initialPerimeter, regularPolygonPerimeter(kLimbRadius, 64), 1e-6);
    EXPECT_NEAR(ring->tube->actor->GetCenter()[2], 30.0, 1e-6);
    EXPECT_EQ(ring->tubeRadius, kTubeRadius);

    // Recording starts after the first ring is placed, so the single event counted below can only
    // come from its replacement.
    auto removed = testBus.record<ActorRemoveRequestedEvent>();
    const double above[3] = {0.0, 0.0, 100.0};
    // The point lies above the 60 mm tube, so there is no cross-section to follow, and the radius
    // argument sets the size of a 100-point circle, about 25.13 mm around. Id 2 is reused, so the
    // earlier ring pointer must not be used from here on.
    Ring* circle = addRingOnSurface(store, 2, above, 4.0, limb);
    EXPECT_EQ(removed->size(), 1u) << "the ring it replaced leaves the scene";
    EXPECT_EQ(circle->points.size(), 100u);
    EXPECT_NEAR(geom::tapeCircumference(circle->points), regularPolygonPerimeter(4.0, 100), 1e-9);
    EXPECT_EQ(circle->initialPerimeter, 0.0) << "a circle in the air is no circumference of the limb";
}

TEST(RingSeating, ReorderNumbersFromTheTopAndKeepsIdOrderForEqualHeights)
{
    TestBus testBus;
    RingHandler store(testBus.bus.get());
    auto limb = commandtest::limbTube(kLimbRadius, 60);
    // The percentage is set to the original id, which makes each ring recognisable after
    // renumbering.
    for (const auto& [id, z] : std::vector<std::pair<std::int32_t, double>>{{4, 10.0}, {6, 30.0}, {9, 30.0}}) {
        const double centre[3] = {0.0, 0.0, z};
        addRingOnSurface(store, id, centre, kTubeRadius, limb)->constrictionPercent = id;
    }
    store.currentRingId = 9;
    // The rings at 30 mm come first in id order, so 6 becomes 1 and 9 becomes 2, and the ring at
    // 10 mm goes from 4 to 3. The current ring 9 is followed to 2.
    EXPECT_TRUE(reorderRingsByHeight(store));
    ASSERT_EQ(store.rings.size(), 3u);
    EXPECT_EQ(store.rings.at(1)->constrictionPercent, 6.0);
    EXPECT_EQ(store.rings.at(2)->constrictionPercent, 9.0);
    EXPECT_EQ(store.rings.at(3)->constrictionPercent, 4.0);
    EXPECT_EQ(store.currentRingId, 2);
    // The numbering already matches the heights, so a second call reports no change.
    EXPECT_FALSE(reorderRingsByHeight(store));

    RingHandler empty;
    empty.currentRingId = 5;
    reorderRingsByHeight(empty);
    // With no rings left, a stale current id is reset to -1.
    EXPECT_EQ(empty.currentRingId, -1);
}
