/*
 * Drives the head measurement tools through a real event bus: a test publishes a request, the
 * subscribed tool calls the kernels it was given, and a recorder on the same bus keeps the answer
 * for the checks. Replacing the kernels with simple formulas over the mesh bounds lets each test
 * work out the figures it expects. A tool hears requests only between subscribeToEvents and its
 * destruction, so the order of subscribing, publishing and leaving a scope matters. The last tests
 * skip the tools and call computeBasicAnthropometry and publishHeadSlicerSlicesReady directly.
 */
#include "tools/head/HeadAnalysisBackendTools.h"

#include "core/events/EventBus.h"
#include "geometry/head/BasicAnthropometry.h"
#include "mesh/HeadAnalysisEvents.h"
#include "support/ScanCorpus.h"
#include "tools/head/HeadSlicerRows.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

// Kernels that answer from the mesh's bounds, so the first and second values of a pair
// differ exactly when the meshes do.
HeadMeasurementKernels boundsKernels()
{
    HeadMeasurementKernels kernels;
    kernels.trigonocephaly = [](vtkSmartPointer<vtkPolyData> mesh, double height, double arc) {
        TrigonocephalyFigures f;
        const double* b = mesh->GetBounds();
        f.valid = mesh->GetNumberOfPoints() > 0;
        // Adding height and arc to the Y extent lets a test read back which two settings the tool
        // passed in.
        f.frontalAngleDeg = height + arc + (b[3] - b[2]);
        f.mlToMeanDiagonal = b[1] - b[0];
        f.chordToArc = 0.5;
        f.apToMl = (b[3] - b[2]) / (b[1] - b[0]);
        f.apToMeanDiagonal = 1.25;
        f.radialProfile = {1.0, 0.9, 0.8, 0.7, 0.8, 0.9, 1.0};
        return f;
    };
    kernels.asymmetry = [](vtkSmartPointer<vtkPolyData> mesh) {
        AsymmetryFigures f;
        const double* b = mesh->GetBounds();
        f.valid = true;
        f.diagonal1Mm = b[1] - b[0];
        f.diagonal2Mm = b[3] - b[2];
        f.cvaMm = std::abs(f.diagonal1Mm - f.diagonal2Mm);
        // The difference is taken relative to the smaller diagonal: extents of 120 and 180 give 60
        // / 120 * 100 = 50 percent.
        f.cvaiPercent = f.cvaMm / std::min(f.diagonal1Mm, f.diagonal2Mm) * 100.0;
        return f;
    };
    kernels.dynamicSlice = [](vtkSmartPointer<vtkPolyData> mesh, double height) {
        DynamicSliceFigures f;
        f.baseZ = mesh->GetBounds()[4];
        f.cutZ = f.baseZ + height;
        // A fixed non-zero perimeter, and two contour points below, tell a measured side from an
        // absent one, which stays at zero and empty.
        f.perimeterMm = 400.0;
        f.apMm = mesh->GetBounds()[3] - mesh->GetBounds()[2];
        f.contour = {{0.0, 1.0}, {1.0, 0.0}};
        return f;
    };
    kernels.maxCircumferenceSlice = [](vtkSmartPointer<vtkPolyData> mesh) -> std::optional<SliceFigures> {
        const double* b = mesh->GetBounds();
        // The values are positional: valid flag, base height, perimeter, AP length from the Y
        // extent, then ML width from the X extent. Swapping the last two would turn the cephalic
        // index upside down.
        return SliceFigures{true, b[4], 3.0 * (b[3] - b[2]), b[3] - b[2], b[1] - b[0]};
    };
    return kernels;
}

// The noise goes on after the ellipsoid is built, so tests compare with the mesh's own bounds
// instead of working from a, b and c.
vtkSmartPointer<vtkPolyData> noisyHead(double a, double b, double c)
{
    vtkSmartPointer<vtkPolyData> mesh = corpus::ellipsoid(a, b, c, 24, 32);
    corpus::addScanNoise(mesh, 0.1, 0.3, 7);
    return mesh;
}

// Keeps the latest answer of one event type and counts how many came, so a test can tell no answer
// from a repeated one. The handler captures this and is not removed here, so the object must stay
// where it was built and the bus must not publish the event after it is gone.
template <typename Event> struct LastAnswer {
    explicit LastAnswer(core::EventBus& bus)
    {
        bus.subscribe<Event>([this](Event& e) {
            ++count;
            value = e;
        });
    }
    int count = 0;
    Event value;
};

// The three pair calculators on one bus, each with its last answer.
struct ThreeBackendTools : ::testing::Test {
    // The body runs once every member is built, so the recorders are already listening by the time
    // a tool can answer.
    ThreeBackendTools()
    {
        trig.subscribeToEvents();
        asym.subscribeToEvents();
        anthro.subscribeToEvents();
    }
    // Must stay the first member: the tools take its address and the recorders subscribe to it
    // while they are built, and as members die in reverse order it outlives them all.
    core::EventBus bus;
    trigonocephaly::TrigonocephalyBackendTool trig{&bus, boundsKernels()};
    asymmetry::AsymmetryBackendTool asym{&bus, boundsKernels()};
    basicanthropometry::BasicAnthropometryBackendTool anthro{&bus, boundsKernels()};
    LastAnswer<mesh::TrigonocephalyCalculatedEvent> trigResult{bus};
    LastAnswer<mesh::AsymmetryCalculatedEvent> asymResult{bus};
    LastAnswer<mesh::BasicAnthropometryCalculatedEvent> anthroResult{bus};
};

} // namespace

// The missing mesh is the second one for two tools and the first one for the other. Each tool has
// its own error text, and a failure still has to produce an answer, with its figures left at zero.
TEST_F(ThreeBackendTools, OneMissingMeshFailsWithTheRequestedTextAndZeroValues)
{
    const vtkSmartPointer<vtkPolyData> mesh = noisyHead(80, 95, 70);
    bus.publish(mesh::TrigonocephalyCalculationRequestedEvent{"t1", mesh, nullptr});
    bus.publish(mesh::AsymmetryCalculationRequestedEvent{"a1", nullptr, mesh});
    bus.publish(mesh::BasicAnthropometryCalculationRequestedEvent{"b1", mesh, nullptr});

    // The count is read straight after publishing, so the answers have to arrive before publish
    // returns.
    ASSERT_EQ(trigResult.count, 1);
    EXPECT_EQ(trigResult.value.requestId, "t1");
    EXPECT_FALSE(trigResult.value.success);
    EXPECT_EQ(trigResult.value.errorMessage, "Meshes are empty.");
    EXPECT_EQ(trigResult.value.frontalAngleDeg[0], 0.0);
    EXPECT_TRUE(trigResult.value.firstRadialProfile.empty());
    ASSERT_EQ(asymResult.count, 1);
    EXPECT_FALSE(asymResult.value.success);
    EXPECT_EQ(asymResult.value.errorMessage, "One or both meshes are null");
    EXPECT_EQ(asymResult.value.secondAsymmetry[0], 0.0);
    ASSERT_EQ(anthroResult.count, 1);
    EXPECT_FALSE(anthroResult.value.success);
    // The text has non-ASCII letters and is compared exactly, so this file and the tool's source
    // need the same encoding.
    EXPECT_EQ(anthroResult.value.errorMessage, "Geçersiz mesh referansı");
    EXPECT_EQ(anthroResult.value.apLengthMm[0], 0.0);
}

TEST_F(ThreeBackendTools, PairsAreInterleavedFirstMeshFirstAndEqualForTheSameMesh)
{
    const vtkSmartPointer<vtkPolyData> narrow = noisyHead(60, 90, 70);
    const vtkSmartPointer<vtkPolyData> round = noisyHead(80, 85, 70);
    bus.publish(mesh::TrigonocephalyCalculationRequestedEvent{"t", narrow, round});
    ASSERT_TRUE(trigResult.value.success);
    // Index 0 belongs to the first mesh of the request and index 1 to the second. The two heads
    // differ in width, so swapped sides would fail here.
    EXPECT_NEAR(trigResult.value.mlToMeanDiagonal[0], narrow->GetBounds()[1] - narrow->GetBounds()[0], 1e-9);
    EXPECT_NEAR(trigResult.value.mlToMeanDiagonal[1], round->GetBounds()[1] - round->GetBounds()[0], 1e-9);
    // The analysed slice is 40 mm up and the walk 30 mm each way.
    EXPECT_NEAR(trigResult.value.frontalAngleDeg[0], 70.0 + (narrow->GetBounds()[3] - narrow->GetBounds()[2]), 1e-9);
    EXPECT_EQ(trigResult.value.secondRadialProfile.size(), 7u);

    bus.publish(mesh::AsymmetryCalculationRequestedEvent{"p-asym-1-2", narrow, narrow});
    ASSERT_TRUE(asymResult.value.success);
    EXPECT_EQ(asymResult.value.requestId, "p-asym-1-2");
    // With one mesh on both sides the whole arrays must match exactly, not just within a
    // tolerance.
    EXPECT_EQ(asymResult.value.firstAsymmetry, asymResult.value.secondAsymmetry);
    // Guards against two arrays that are equal only because both are zero: this head is about 120
    // by 180 mm, which gives a CVAI near 50.
    EXPECT_GT(asymResult.value.firstAsymmetry[3], 0.0);

    bus.publish(mesh::BasicAnthropometryCalculationRequestedEvent{"p-anthro-1-2", narrow, round});
    ASSERT_TRUE(anthroResult.value.success);
    EXPECT_NEAR(anthroResult.value.apLengthMm[0], narrow->GetBounds()[3] - narrow->GetBounds()[2], 1e-9);
    EXPECT_NEAR(anthroResult.value.mlWidthMm[1], round->GetBounds()[1] - round->GetBounds()[0], 1e-9);
    EXPECT_NEAR(anthroResult.value.cephalicIndex[0],
                anthroResult.value.mlWidthMm[0] / anthroResult.value.apLengthMm[0] * 100.0, 1e-9);
}

// A kernel can fail in two ways, by throwing or by returning figures not marked valid. Both must
// end as an ordinary failed answer.
TEST(HeadAnalysisBackendTools, InvalidFiguresOrThrowingKernelsFailWithoutEscapingTheHandler)
{
    core::EventBus bus;
    HeadMeasurementKernels kernels = boundsKernels();
    kernels.trigonocephaly = [](vtkSmartPointer<vtkPolyData>, double, double) -> TrigonocephalyFigures {
        throw std::runtime_error("cut failed");
    };
    // Default figures count as not valid, which is what makes the tool report a failure.
    kernels.asymmetry = [](vtkSmartPointer<vtkPolyData>) { return AsymmetryFigures{}; };
    trigonocephaly::TrigonocephalyBackendTool trig(&bus, kernels);
    asymmetry::AsymmetryBackendTool asym(&bus, kernels);
    trig.subscribeToEvents();
    asym.subscribeToEvents();
    LastAnswer<mesh::TrigonocephalyCalculatedEvent> trigResult(bus);
    LastAnswer<mesh::AsymmetryCalculatedEvent> asymResult(bus);

    const vtkSmartPointer<vtkPolyData> mesh = noisyHead(70, 90, 70);
    // An exception leaving the handler would surface here, in the code that published the request.
    // The answer carries the tool's own message and not the kernel's "cut failed".
    EXPECT_NO_THROW(bus.publish(mesh::TrigonocephalyCalculationRequestedEvent{"t", mesh, mesh}));
    EXPECT_EQ(trigResult.value.errorMessage, "Mesh analysis returned invalid bounds.");
    EXPECT_TRUE(trigResult.value.firstRadialProfile.empty());
    bus.publish(mesh::AsymmetryCalculationRequestedEvent{"a", mesh, mesh});
    EXPECT_FALSE(asymResult.value.success);
    EXPECT_EQ(asymResult.value.errorMessage, "Failed to calculate asymmetry metrics for one or both meshes");
}

TEST(HeadAnalysisBackendTools, DynamicSliceAnswersEvenWithoutMeshes)
{
    core::EventBus bus;
    DynamicSliceBackendTool tool(&bus, boundsKernels());
    LastAnswer<mesh::DynamicSliceCalculatedEvent> result(bus);
    // The tool exists but has not subscribed yet, so this request must go unanswered.
    bus.publish(mesh::DynamicSliceCalculationRequestedEvent{nullptr, nullptr, 55.0, "unheard"});
    EXPECT_EQ(result.count, 0) << "nothing is subscribed before registration";
    tool.subscribeToEvents();

    // Unlike the pair calculators, this tool treats missing meshes as sides without figures: the
    // answer still repeats the request id and height.
    bus.publish(mesh::DynamicSliceCalculationRequestedEvent{nullptr, nullptr, 55.0, "d0"});
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(result.value.requestId, "d0");
    EXPECT_EQ(result.value.heightMm, 55.0);
    EXPECT_EQ(result.value.cutZ[0], 0.0);
    EXPECT_TRUE(result.value.secondContour.empty());

    const vtkSmartPointer<vtkPolyData> mesh = noisyHead(70, 90, 70);
    // Each side is handled on its own: the missing first mesh keeps zeros while the second is cut
    // at its base plus 55 mm, around z = -15 for this head.
    bus.publish(mesh::DynamicSliceCalculationRequestedEvent{nullptr, mesh, 55.0, "d1"});
    EXPECT_EQ(result.value.firstLengths[0], 0.0);
    EXPECT_NEAR(result.value.cutZ[1], mesh->GetBounds()[4] + 55.0, 1e-9);
    EXPECT_EQ(result.value.secondLengths[0], 400.0);
    EXPECT_EQ(result.value.secondContour.size(), 2u);
}

TEST(HeadAnalysisBackendTools, SubscribingAgainReplacesAndDestructionUnsubscribes)
{
    core::EventBus bus;
    LastAnswer<mesh::AsymmetryCalculatedEvent> result(bus);
    const vtkSmartPointer<vtkPolyData> mesh = noisyHead(70, 90, 70);
    {
        asymmetry::AsymmetryBackendTool tool(&bus, boundsKernels());
        tool.subscribeToEvents();
        // If a second call added a handler instead of replacing the first, the single request
        // below would be answered twice.
        tool.subscribeToEvents();
        bus.publish(mesh::AsymmetryCalculationRequestedEvent{"a", mesh, mesh});
        EXPECT_EQ(result.count, 1);
    }
    // The tool went out of scope while the bus and the recorder live on. The count staying at 1
    // shows that no handler was left behind to run on a destroyed object.
    bus.publish(mesh::AsymmetryCalculationRequestedEvent{"a", mesh, mesh});
    EXPECT_EQ(result.count, 1);
}

TEST(BasicAnthropometry, FallsBackToTheWidestApSliceThenToTheBoundingBox)
{
    const vtkSmartPointer<vtkPolyData> mesh = noisyHead(70, 90, 80); // z from -80 to 80
    HeadMeasurementKernels kernels;
    // Answers for 25 cuts only, so finding 512 in the record proves that this number of cuts was
    // asked for.
    kernels.largestContourPerimeter = [](vtkSmartPointer<vtkPolyData>, int cuts) -> std::optional<double> {
        return cuts == 25 ? std::optional<double>(512.0) : std::nullopt;
    };
    std::vector<double> heightsAsked;
    // AP rises to 150 mm at 60 mm above the base and stays there; the contours above 100 mm
    // have a larger AP but are too short to be a head.
    kernels.measureSlice = [&heightsAsked](vtkSmartPointer<vtkPolyData> m, double h, std::optional<double> base) {
        SliceFigures slice;
        slice.baseZ = base.value_or(m->GetBounds()[4] + 4.0);
        // A call without a base only asks where the base is. It returns before the height is
        // recorded, so heightsAsked holds just the scan itself.
        if (!base)
            return slice;
        heightsAsked.push_back(h);
        slice.valid = true;
        slice.perimeterMm = h > 100.0 ? 90.0 : 400.0;
        // Below 60 mm the AP shrinks by the distance to 60, so a slice at 50 gives 140. Above 100
        // mm it is 500, which would win if the short 90 mm perimeter did not rule those slices
        // out.
        slice.apMm = h > 100.0 ? 500.0 : 150.0 - std::abs(h - 60.0) * (h < 60.0 ? 1.0 : 0.0);
        // The width repeats the height, so the record reveals which slice was chosen. With a
        // height of about 156 the scan starts near 31.2 and goes up by 2, making 61.2 the first
        // slice with an AP of 150.
        slice.mlMm = h;
        return slice;
    };
    const BasicAnthropometry record = computeBasicAnthropometry(mesh, kernels);
    // Measured from the base the kernel reported, 4 mm above the lowest point, and not from the
    // bounding box.
    const double height = mesh->GetBounds()[5] - (mesh->GetBounds()[4] + 4.0);
    ASSERT_FALSE(heightsAsked.empty());
    EXPECT_NEAR(heightsAsked.front(), 0.2 * height, 1e-9);
    // The scan covers 20 to 80 percent of the height. The last slice may not pass the upper limit,
    // and one more 2 mm step would.
    EXPECT_LE(heightsAsked.back(), 0.8 * height);
    EXPECT_GT(heightsAsked.back() + 2.0, 0.8 * height);
    EXPECT_EQ(record.headCircumferenceMm, 512.0);
    EXPECT_EQ(record.apLengthMm, 150.0);
    // The lowest of the equal AP slices stays.
    EXPECT_NEAR(record.mlWidthMm, heightsAsked.front() + 2.0 * std::ceil((60.0 - heightsAsked.front()) / 2.0), 1e-9);
    EXPECT_TRUE(record.valid);

    // Every slice is now valid but too short to be a head, so AP and ML have to come from the
    // bounding box.
    kernels.measureSlice = [](vtkSmartPointer<vtkPolyData> m, double, std::optional<double> base) {
        SliceFigures slice;
        slice.baseZ = base.value_or(m->GetBounds()[4]);
        slice.valid = true;
        slice.perimeterMm = 60.0; // a flat, slice-free shape
        return slice;
    };
    const BasicAnthropometry boxed = computeBasicAnthropometry(mesh, kernels);
    EXPECT_NEAR(boxed.apLengthMm, mesh->GetBounds()[3] - mesh->GetBounds()[2], 1e-9);
    EXPECT_NEAR(boxed.mlWidthMm, mesh->GetBounds()[1] - mesh->GetBounds()[0], 1e-9);
    EXPECT_NEAR(boxed.cephalicIndex, boxed.mlWidthMm / boxed.apLengthMm * 100.0, 1e-9);
}

TEST(BasicAnthropometry, DegenerateAndEmptyMeshesGiveInvalidRecords)
{
    HeadMeasurementKernels kernels; // no slices found anywhere
    vtkNew<vtkPoints> points;
    // All three points lie at x = 0, so the box is 50 mm long but has no width. The length is
    // still reported, while the index stays 0 and the record is invalid.
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(0, 50, 10);
    points->InsertNextPoint(0, 20, 40);
    vtkSmartPointer<vtkPolyData> wall = vtkSmartPointer<vtkPolyData>::New();
    wall->SetPoints(points);
    const BasicAnthropometry flat = computeBasicAnthropometry(wall, kernels);
    EXPECT_FALSE(flat.valid);
    EXPECT_EQ(flat.mlWidthMm, 0.0);
    EXPECT_EQ(flat.apLengthMm, 50.0);
    EXPECT_EQ(flat.cephalicIndex, 0.0);

    EXPECT_FALSE(computeBasicAnthropometry(nullptr, kernels).valid);
    // These kernels report a valid widest slice for any mesh, so the invalid record cannot come
    // from that flag.
    EXPECT_FALSE(computeBasicAnthropometry(vtkSmartPointer<vtkPolyData>::New(), boundsKernels()).valid);
}

TEST(HeadSlicerRows, RowsKeepTheSlicerOrderAndNothingGoesOutWithoutSlicerOrBus)
{
    core::EventBus bus;
    LastAnswer<mesh::HeadSlicerSlicesReadyEvent> ready(bus);
    std::vector<core::HeadSlicerSliceRow> rows(3);
    rows[0].nominalMm = 20;
    rows[1].nominalMm = 40;
    // Set on the middle row only, to show that a row's values travel with it.
    rows[1].q4 = 4.0;
    rows[2].nominalMm = 60;
    publishHeadSlicerSlicesReady([&rows]() { return rows; }, &bus);

    ASSERT_EQ(ready.count, 1);
    ASSERT_EQ(ready.value.slices.size(), 3u);
    EXPECT_EQ(ready.value.slices[0].nominalMm, 20);
    EXPECT_EQ(ready.value.slices[2].nominalMm, 60);
    EXPECT_EQ(ready.value.slices[1].q4, 4.0);

    // The supplier captures rows by reference, so the next call sees them gone. An empty list is
    // still announced, which raises the count to 2.
    rows.clear();
    publishHeadSlicerSlicesReady([&rows]() { return rows; }, &bus);
    EXPECT_EQ(ready.count, 2);
    EXPECT_TRUE(ready.value.slices.empty());

    // Without a bus, or with an empty supplier function, the call must return quietly, and the
    // count stays at 2.
    publishHeadSlicerSlicesReady([&rows]() { return rows; }, nullptr);
    publishHeadSlicerSlicesReady({}, &bus);
    EXPECT_EQ(ready.count, 2);
}
