/*
 * Checks how two head-shape figures, cvai and ci, are worked out from slice widths, sorted into
 * groups 0 to 3 and announced on the event bus. The fixture puts a mesh named "default" into a
 * mesh module, hands the handler fake slice measurers and collects the predictions it publishes. A
 * test publishes a measure request and reads the answer straight after, so the request has to be
 * handled before publish returns. Failing measurements must still be answered, with an invalid
 * prediction of zeros.
 */
#include "tools/helmet/HsdDeformityHandler.h"

#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModule.h"
#include "support/SmoothingTestMeshes.h"
#include "tools/helmet/HelmetSmoothingEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::head;

namespace {

// A cvai from 3.5 up counts 1, a ci below 75 or from 90 up counts 2, and the group is their sum.
// So 3.49 with 89.99 gives 0, while 4.0 with 90.0 gives 3.
TEST(DeformityGroupTest, AsymmetryAndRatioThresholds)
{
    struct Case {
        double cvai;
        double ci;
        std::int32_t group;
    };
    const Case cases[] = {
        {3.5, 80.0, 1}, {2.0, 74.9, 2},   {4.0, 90.0, 3},   {3.49, 89.99, 0},
        {0.0, 75.0, 0}, {3.4999, 0.0, 2}, {10.0, 120.0, 3}, {0.0, 89.999, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(predictDeformityGroup(c.cvai, c.ci), c.group) << "cvai " << c.cvai << ", ci " << c.ci;
    }
}

// A valid slice; the leading true is the flag that the invalid case further down sets to false.
SliceWidths slice(double ap, double ml, double diagonal1, double diagonal2)
{
    return SliceWidths{true, ap, ml, diagonal1, diagonal2};
}

class HsdDeformityHandlerTest : public ::testing::Test {
protected:
    HsdDeformityHandlerTest()
    {
        module.meshHandler()->setMesh("default", mesh::Mesh(smoothing_test::icosphere(70.0, 1)));
        bus.subscribe<HsdDeformityPredictionReadyEvent>(
            [this](HsdDeformityPredictionReadyEvent& event) { predictions.push_back(event); });
    }

    // A measurer whose widest slice is the given one (none: the scan finds no slice) and
    // whose slice above the base is the fallback, recording the height it was asked for.
    SliceMeasurer measurer(std::optional<SliceWidths> widest, SliceWidths aboveBase = {})
    {
        // The lambda holds its own share of the pointer, so the height it writes reaches the
        // fixture even though the measurer is moved into a handler that is gone by the time the
        // test looks.
        auto height = fallbackHeight;
        return SliceMeasurer{[widest](const vtkSmartPointer<vtkPolyData>&) { return widest; },
                             [aboveBase, height](const vtkSmartPointer<vtkPolyData>&, double heightMm) {
                                 *height = heightMm;
                                 return aboveBase;
                             }};
    }

    HsdDeformityPredictionReadyEvent measureWith(SliceMeasurer slices)
    {
        // Earlier answers are dropped first, so the count of one below belongs to this request
        // even when a test measures several times.
        predictions.clear();
        HsdDeformityHandler handler(&deps, std::move(slices));
        handler.registerEvents();
        bus.publish(HsdDeformityMeasureRequestedEvent{});
        EXPECT_EQ(predictions.size(), 1u);
        // EXPECT_EQ lets the test go on after a failure, and back() on an empty vector is
        // undefined, hence the default event.
        return predictions.empty() ? HsdDeformityPredictionReadyEvent{} : predictions.back();
    }

    static void expectInvalid(const HsdDeformityPredictionReadyEvent& prediction)
    {
        EXPECT_FALSE(prediction.valid);
        EXPECT_EQ(prediction.cvai, 0.0);
        EXPECT_EQ(prediction.ci, 0.0);
        EXPECT_EQ(prediction.predictedGroup, 0);
    }

    core::EventBus bus;
    mesh::MeshModule module;
    HsdDeformityHandlerDeps deps{&bus, &module};
    std::vector<HsdDeformityPredictionReadyEvent> predictions;
    // Starts at -1, so a test can tell that the fallback slice was asked for.
    std::shared_ptr<double> fallbackHeight = std::make_shared<double>(-1.0);
};

// cvai is the difference of the diagonals over the shorter one, in percent: 150 and 160 give 10 /
// 150 = 6.67 in either order. ci is ml over ap in percent: 130 / 160 = 81.25.
TEST_F(HsdDeformityHandlerTest, PredictionOfMeasuredHeads)
{
    struct Case {
        const char* head;
        SliceWidths widest;
        double cvai;
        double ci;
        std::int32_t group;
    };
    const Case cases[] = {
        {"typical", slice(160.0, 130.0, 150.0, 150.0), 0.0, 81.25, 0},
        {"asymmetric, longer first diagonal", slice(160.0, 130.0, 160.0, 150.0), 100.0 / 15.0, 81.25, 1},
        {"asymmetric, longer second diagonal", slice(160.0, 130.0, 150.0, 160.0), 100.0 / 15.0, 81.25, 1},
        {"wide", slice(140.0, 140.0, 150.0, 151.0), 100.0 / 150.0, 100.0, 2},
        {"wide and asymmetric", slice(150.0, 140.0, 140.0, 150.0), 100.0 / 14.0, 280.0 / 3.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const HsdDeformityPredictionReadyEvent prediction = measureWith(measurer(c.widest));
        EXPECT_TRUE(prediction.valid);
        EXPECT_NEAR(prediction.cvai, c.cvai, 1e-9);
        EXPECT_NEAR(prediction.ci, c.ci, 1e-9);
        EXPECT_EQ(prediction.predictedGroup, c.group);
    }
}

// The fallback slice is asked for at a height of 40 and then judged like a widest one: 6 / 150 is
// a cvai of 4, 144 / 160 a ci of 90, hence group 3.
TEST_F(HsdDeformityHandlerTest, AHeadWithoutAWidestSliceIsMeasuredAboveItsBase)
{
    const HsdDeformityPredictionReadyEvent prediction =
        measureWith(measurer(std::nullopt, slice(160.0, 144.0, 150.0, 156.0)));
    EXPECT_EQ(*fallbackHeight, 40.0);
    EXPECT_TRUE(prediction.valid);
    EXPECT_NEAR(prediction.cvai, 4.0, 1e-9);
    EXPECT_NEAR(prediction.ci, 90.0, 1e-9);
    EXPECT_EQ(prediction.predictedGroup, 3);
}

TEST_F(HsdDeformityHandlerTest, UnmeasurableHeadsGiveAnInvalidAllZeroPrediction)
{
    // These widths would give a cvai of 6.67 if they were used, so the zeros show that the flag is
    // heeded. The traces share one scope and add up: a failure further down also prints the
    // earlier labels.
    SCOPED_TRACE("invalid slice");
    expectInvalid(measureWith(measurer(SliceWidths{false, 160.0, 130.0, 150.0, 160.0})));

    SCOPED_TRACE("measurer throws");
    expectInvalid(measureWith(SliceMeasurer{
        [](const vtkSmartPointer<vtkPolyData>&) -> std::optional<SliceWidths> { throw std::runtime_error("scan"); },
        {}}));

    SCOPED_TRACE("no measurer");
    expectInvalid(measureWith(SliceMeasurer{}));

    // This case comes last because it takes the mesh away from the fixture's module.
    SCOPED_TRACE("no working mesh");
    module.meshHandler()->removeMesh("default");
    expectInvalid(measureWith(measurer(slice(160.0, 130.0, 150.0, 160.0))));
}

TEST_F(HsdDeformityHandlerTest, OnlyTheMeasureRequestIsAnsweredAndNotAfterTheHandlerIsGone)
{
    {
        HsdDeformityHandler handler(&deps, measurer(slice(160.0, 130.0, 150.0, 160.0)));
        handler.registerEvents();
        EXPECT_FALSE(handler.isActive());
        bus.publish(HsdDeformityGroupSelectedEvent{2});
        EXPECT_TRUE(predictions.empty());
    }
    // The inner scope has destroyed the handler, while the fixture's own subscription is still
    // there to catch an answer.
    bus.publish(HsdDeformityMeasureRequestedEvent{});
    EXPECT_TRUE(predictions.empty());
}

} // namespace
