/*
 * Puts rings straight into a RingHandler's map, then calls the handler or publishes events on a
 * test bus, and checks the label texts and removals it publishes in return. The fixture subscribes
 * the handler and starts recording label events before the test body runs, so a test reads its
 * results from labels. The measurement unit lives in QSettings, outside the fixture, and is
 * therefore set before and removed after each of its tests. The last test works on Ring alone: a
 * copy must have a tube of its own.
 */
#include "mesh/RingHandler.h"

#include "core/units/MeasurementFormat.h"
#include "mesh/Attachment.h"
#include "mesh/Mesh.h"
#include "mesh/MeshEvents.h"
#include "mesh/MeshTestSupport.h"
#include "mesh/NeighbourEvents.h"
#include "mesh/Ring.h"
#include "mesh/SceneEvents.h"
#include "mesh/geom/ConvexEnvelope.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <vtkProp.h>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// A square loop of the given side: its perimeter is 4 x side.
std::shared_ptr<Ring> squareRing(double side)
{
    // Corners are listed once, without repeating the first; the given perimeter counts the closing
    // edge too, so a side of 63.5 gives 254.
    return std::make_shared<Ring>(std::vector<Ring::Point>{{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}, 2.0,
                                  4 * side);
}

class CountingAttachment : public Attachment {
public:
    void subscribeEvents() override { ++subscribed; }
    vtkSmartPointer<vtkProp> prop() const override { return nullptr; }
    int subscribed = 0;
};

class RingHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fendral::test::coreApp();
        // QSettings() picks its storage from these two names, so they come before its first use.
        QCoreApplication::setOrganizationName(QStringLiteral("FendralLabs"));
        QCoreApplication::setApplicationName(QStringLiteral("Fendral"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
        handler.subscribeToMeshEvents();
        labels = meshtest::record<LabelTextChangeRequestedEvent>(*testBus.bus);
    }
    void TearDown() override { QSettings().remove(QStringLiteral("app/measurementUnit")); }

    // Declared before the handler, which takes its bus on construction; destruction runs the other
    // way, so the bus outlives the handler.
    meshtest::TestBus testBus;
    RingHandler handler{testBus.bus.get()};
    std::shared_ptr<std::vector<LabelTextChangeRequestedEvent>> labels;
};

} // namespace

TEST_F(RingHandlerTest, LabelShowsNamePerimeterAndShownConstriction)
{
    auto ring = squareRing(63.5); // perimeter 254 mm
    ring->constrictionPercent = 12.0;
    ring->constrictionApplied = true;
    handler.rings[3] = ring;
    handler.updateRingLabels();
    ASSERT_EQ(labels->size(), 1u);
    EXPECT_EQ(labels->back().labelName, "RingLabel_3");
    EXPECT_EQ(labels->back().text, "Ring 3\n254 mm\n% 12 daraltma");
}

TEST_F(RingHandlerTest, UnitChangeRepublishesEveryLabelInTheNewUnit)
{
    handler.rings[1] = squareRing(63.5);
    handler.rings[2] = squareRing(10);
    // The setting must hold the new unit before the notification, which alone triggers the labels
    // here: updateRingLabels is not called.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    fendral::core::measure::notifyUnitChanged();
    ASSERT_EQ(labels->size(), 2u);
    EXPECT_EQ(labels->at(0).labelName, "RingLabel_1");
    // 254 mm / 25.4 = 10 in; the search for 10 below keeps the check from resting on the formatter
    // alone.
    const std::string inches = fendral::core::measure::formatLength(254.0, 0).toStdString();
    EXPECT_EQ(labels->at(0).text, "Ring 1\n" + inches + " in");
    EXPECT_NE(inches.find("10"), std::string::npos);
}

TEST_F(RingHandlerTest, RingWithTooFewPointsGetsOnlyItsNameAndConstriction)
{
    auto ring = std::make_shared<Ring>(std::vector<Ring::Point>{{5, 5, 5}}, 2.0, 0.0);
    handler.rings[4] = ring;
    handler.updateRingLabels();
    EXPECT_EQ(labels->back().text, "Ring 4");
    // The map shares this ring, so the change reaches the handler; 7.6 is shown rounded as 8.
    ring->constrictionPercent = 7.6;
    ring->constrictionApplied = true;
    handler.updateRingLabels();
    EXPECT_EQ(labels->back().text, "Ring 4\n% 8 daraltma");
}

TEST_F(RingHandlerTest, NewConstrictionValueHidesTheConstrictionUntilAppliedAgain)
{
    auto ring = squareRing(25);
    ring->constrictionPercent = 5;
    ring->constrictionApplied = true;
    handler.rings[1] = ring;
    // The event carries a value but no ring id; the handler finds the ring through currentRingId.
    handler.currentRingId = 1;
    testBus.bus->publish(RingConstrictionValueChangedEvent{15.0});
    EXPECT_DOUBLE_EQ(ring->constrictionPercent, 15.0);
    EXPECT_FALSE(ring->constrictionApplied);
    handler.updateRingLabels();
    EXPECT_EQ(labels->back().text, "Ring 1\n100 mm");

    handler.currentRingId = 9;
    testBus.bus->publish(RingConstrictionValueChangedEvent{30.0});
    EXPECT_DOUBLE_EQ(ring->constrictionPercent, 15.0) << "no ring 9: nothing changes";
}

TEST_F(RingHandlerTest, AttachmentsGoOnlyToExistingRings)
{
    handler.rings[1] = squareRing(10);
    handler.rings[2] = squareRing(10);
    auto dropped = std::make_shared<CountingAttachment>();
    testBus.bus->publish(RingAttachmentRequestedEvent{7, 7, dropped});
    EXPECT_EQ(dropped->subscribed, 0);
    EXPECT_TRUE(handler.rings[1]->tube->attachments.empty());

    auto kept = std::make_shared<CountingAttachment>();
    testBus.bus->publish(RingAttachmentRequestedEvent{2, 2, kept});
    EXPECT_EQ(kept->subscribed, 1);
    ASSERT_EQ(handler.rings[2]->tube->attachments.size(), 1u);
    EXPECT_EQ(handler.rings[2]->tube->attachments.front().get(), kept.get());
}

TEST_F(RingHandlerTest, RemoveRingDropsItsLabelsAndItsActor)
{
    handler.rings[1] = squareRing(10);
    handler.rings[1]->tube->attachments.push_back(std::make_shared<CountingAttachment>());
    // The tube's list is the sole strong owner, so an expired pointer proves that the attachment
    // was released with the ring.
    const std::weak_ptr<Attachment> label = handler.rings[1]->tube->attachments.front();
    auto removed = meshtest::record<ActorRemoveRequestedEvent>(*testBus.bus);
    // Returns the number of rings removed; the single recorded event shows that the unknown id 4
    // published nothing.
    EXPECT_EQ(handler.removeRing(4), 0u);
    EXPECT_EQ(handler.removeRing(1), 1u);
    EXPECT_TRUE(label.expired());
    EXPECT_EQ(removed->size(), 1u);
    EXPECT_TRUE(handler.rings.empty());
}

TEST(Ring, CopyDrawsItsOwnTubeThroughTheShapedLoop)
{
    Ring original({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 2.0, 40.0);
    // The shaped loop differs from points so that the bounds tell which one is drawn: 30 + 2 x 2 =
    // 34, where points would give about 14.
    original.shapedPoints = {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0}};
    const Ring copy(original);
    ASSERT_TRUE(copy.tube);
    EXPECT_NE(copy.tube.get(), original.tube.get());
    double bounds[6];
    copy.tube->polyData->GetBounds(bounds);
    EXPECT_NEAR(bounds[1] - bounds[0], 34.0, 1.0) << "30 mm loop plus about the tube's radius on each side";
    EXPECT_DOUBLE_EQ(geom::tapeCircumference(copy.points), 40.0);
    EXPECT_DOUBLE_EQ(geom::tapeCircumference({{1, 1, 1}}), 0.0);
}
