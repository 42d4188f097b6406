/*
 * Checks the run that turns a head scan into a transverse section and cranial measurements. A test
 * copies the scan with copyForCranialPreparation, hands the copy to runCranialPreparation and
 * looks at the status, the result and the progress steps. The run asks its hooks between steps
 * whether it is still wanted, so PrepObserver can end it at a chosen point, while FixedMeasurer
 * replaces the slice search with known widths. The expected values come from ellipsoid formulas,
 * so the tests need no recorded scan data.
 */
#include "tools/shellfeatures/cranial/CranialPreparation.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "support/CutRecord.h"
#include "tools/shellfeatures/cranial/CranialTestHeads.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::geometry::head;
using namespace fendral::tools::shellfeatures;

namespace {

using PrepStep = std::pair<int, std::string>;

// Records what a run reports; the run stops being current once `currentSteps` checks passed.
struct PrepObserver {
    std::vector<PrepStep> steps;
    int checks = 0;
    // High enough that a run never goes stale unless a test lowers it.
    int currentSteps = 1000;

    // The hooks keep a pointer to this observer, so it must stay in place and outlive the run that
    // uses them.
    CranialPreparationHooks hooks()
    {
        CranialPreparationHooks h;
        // The old count is compared before it goes up: with currentSteps = 2 the first two checks
        // pass and the third fails. Setting currentSteps to 0 during a run makes the next check
        // fail, whatever the count has reached.
        h.isCurrent = [this] { return checks++ < currentSteps; };
        h.progress = [this](int percent, const char* key) { steps.emplace_back(percent, key); };
        return h;
    }
};

const std::vector<PrepStep> prepAllSteps{
    {35, "hel_slice_cutting"}, {60, "hel_slice_measuring"}, {90, "hel_slice_applying"}};

CranialPreparationInput prepInput(vtkPolyData* head, double sliceHeight)
{
    CranialPreparationInput input;
    CranialPreparationCopy copy = copyForCranialPreparation(head);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(copy.ok()) << copy.failureKey;
    input.copy = copy.copy;
    // The time stamp is that of the source head, not of the copy, so a result can be matched to
    // the scan version it was made from.
    input.modified = head->GetMTime();
    input.sliceHeight = sliceHeight;
    return input;
}

// A measurer that answers with fixed widths and counts its calls.
struct FixedMeasurer {
    std::optional<SliceWidths> widest;
    SliceWidths aboveBase;
    // Counts the searches for the widest slice; sliceAboveBase leaves it alone.
    int calls = 0;

    // The lambdas read the widths through this object when they are called, so widths set after
    // measurer() still count, and the object must outlive the measurer.
    SliceMeasurer measurer()
    {
        SliceMeasurer m;
        m.widestSlice = [this](const vtkSmartPointer<vtkPolyData>&) {
            ++calls;
            return widest;
        };
        m.sliceAboveBase = [this](const vtkSmartPointer<vtkPolyData>&, double) { return aboveBase; };
        return m;
    }
};

TEST(CranialPreparationCopy, MissingOrEmptyMeshesAreRefusedWithTheirKeys)
{
    const CranialPreparationCopy missing = copyForCranialPreparation(nullptr);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.failureKey, "hel_slice_mesh_missing");
    EXPECT_EQ(missing.copy, nullptr);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const CranialPreparationCopy none = copyForCranialPreparation(empty);
    EXPECT_EQ(none.failureKey, "hel_slice_mesh_empty");
    EXPECT_EQ(none.copy, nullptr);

    // The copy is the scan's own, not shared with it.
    auto head = test::cranialScan(60.0, 75.0, 70.0, {0.0, 0.0, 0.0}, 0.1, 0.002, 2);
    const CranialPreparationCopy copy = copyForCranialPreparation(head);
    ASSERT_TRUE(copy.ok());
    ASSERT_NE(copy.copy, nullptr);
    EXPECT_NE(copy.copy.Get(), head.Get());
    // Different point containers prove a deep copy: a shallow copy would be a new vtkPolyData that
    // still shares its points with the scan.
    EXPECT_NE(copy.copy->GetPoints(), head->GetPoints());
    EXPECT_EQ(copy.copy->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_EQ(copy.copy->GetNumberOfPolys(), head->GetNumberOfPolys());
    double before[3];
    head->GetPoint(5, before);
    // Moving a point of the copy far away must leave the same point of the scan where it was.
    copy.copy->GetPoints()->SetPoint(5, 1000.0, 1000.0, 1000.0);
    double after[3];
    head->GetPoint(5, after);
    EXPECT_EQ(after[0], before[0]);

    // A run handed no copy, or an empty one, fails with the empty-mesh key and reports nothing.
    for (vtkPolyData* input : {static_cast<vtkPolyData*>(nullptr), static_cast<vtkPolyData*>(empty)}) {
        PrepObserver observer;
        CranialPreparationInput request;
        request.copy = input;
        FixedMeasurer fixed;
        const CranialPreparationResult result = runCranialPreparation(request, fixed.measurer(), observer.hooks());
        EXPECT_EQ(result.status, CranialPreparationStatus::Failed);
        EXPECT_EQ(result.failureKey, "hel_slice_mesh_empty");
        EXPECT_TRUE(observer.steps.empty());
        EXPECT_EQ(fixed.calls, 0);
    }
}

TEST(CranialPreparationCopy, MeasurementIsReusedOnlyForTheMeasuredMeshVersion)
{
    // Reuse needs equal time stamps and a valid earlier measurement. Equal stamps of 0 are refused
    // too, so a mesh that was never measured can't pass as measured.
    EXPECT_TRUE(cranialMeasurementReusable(42, 42, true));
    EXPECT_FALSE(cranialMeasurementReusable(43, 42, true));
    EXPECT_FALSE(cranialMeasurementReusable(42, 42, false));
    EXPECT_FALSE(cranialMeasurementReusable(0, 0, true));
}

// One scan variant: a turn about z in degrees, surface noise in mm, and the share of the surface
// lost to holes, where 0.004 means 0.4 %.
struct HeadCase {
    std::string name;
    double rotationDeg;
    double noiseMm;
    double holeShare;
};

TEST(CranialPreparation, EllipsoidHeadsGiveTheirIndicesDiagonalsAndSection)
{
    // Head-sized ellipsoids (ML 2 x 62, AP 2 x 78 mm) as scans: smooth, noisy with small holes,
    // and turned about z, which skews the diagonals like a positional plagiocephaly.
    constexpr double a = 62.0;
    constexpr double b = 78.0;
    constexpr double c = 72.0;
    const HeadCase cases[] = {
        {"symmetric", 0.0, 0.0, 0.0},
        {"noisy scan with holes", 0.0, 0.15, 0.004},
        {"turned 12 degrees", 12.0, 0.1, 0.002},
        {"turned -20 degrees", -20.0, 0.0, 0.0},
    };
    for (const HeadCase& headCase : cases) {
        SCOPED_TRACE(headCase.name);
        auto head = test::cranialScan(a, b, c, {4.0, -3.0, 90.0}, headCase.noiseMm, headCase.holeShare, 21,
                                      headCase.rotationDeg);
        // The head's middle is at z = 90 and its half height is 72, so the slice at 110 runs 20 mm
        // above the middle.
        CranialPreparationInput input = prepInput(head, 110.0);
        input.centreX = 4.0;
        input.centreY = -3.0;
        PrepObserver observer;
        // This overload takes no measurer, so the widths come from slices of the copy itself and
        // can be held against the ellipse formulas.
        const CranialPreparationResult result = runCranialPreparation(input, observer.hooks());
        ASSERT_EQ(result.status, CranialPreparationStatus::Ready);
        EXPECT_EQ(observer.steps, prepAllSteps);
        EXPECT_EQ(result.preparedCopy, input.copy);
        // Its height index comes back built for the copy as the run left it (after the
        // measurement), and the section cut through it is the plain cut of the copy.
        EXPECT_TRUE(result.preparedSlicer.builtFor(result.preparedCopy));
        ASSERT_NE(result.transverseCut, nullptr);
        const auto plain = geometry::helmet::sliceMeshToPolylines(input.copy, {4.0, -3.0, 110.0}, {0.0, 0.0, 1.0});
        EXPECT_EQ(test::cutRecord(result.transverseCut), test::cutRecord(plain));
        EXPECT_EQ(result.sliceHeight, 110.0);
        // The stamp given with the input comes back unchanged.
        EXPECT_EQ(result.modified, head->GetMTime());

        // Widths are chords through the centre: ML at 0 degrees, AP at 90, the diagonals at 60 and
        // 120. Turned by 12 degrees, the diagonals are about 138.9 and 151.8 mm.
        const double ml = 2.0 * test::ellipseHalfChord(a, b, headCase.rotationDeg, 0.0);
        const double ap = 2.0 * test::ellipseHalfChord(a, b, headCase.rotationDeg, 90.0);
        const double d1 = 2.0 * test::ellipseHalfChord(a, b, headCase.rotationDeg, 60.0);
        const double d2 = 2.0 * test::ellipseHalfChord(a, b, headCase.rotationDeg, 120.0);
        // The difference is taken relative to the shorter diagonal: 12.9 / 138.9 gives about 9.3 %
        // for the 12 degree turn. Unturned heads have equal diagonals and give 0.
        const double cvai = std::abs(d1 - d2) / std::min(d1, d2) * 100.0;
        const CranialMeasurement& m = result.measurement;
        ASSERT_TRUE(m.valid);
        EXPECT_NEAR(m.diagonal1Mm, d1, 0.5);
        EXPECT_NEAR(m.diagonal2Mm, d2, 0.5);
        EXPECT_NEAR(m.cvaiPercent, cvai, 0.4);
        EXPECT_NEAR(m.cephalicIndex, ml / ap * 100.0, 0.4);
        EXPECT_EQ(m.reserved, 0.0);
        // The sign of the turn decides which diagonal is longer, so a swap of the two would fail
        // here even though the CVAI stays the same.
        if (headCase.rotationDeg > 5.0) {
            EXPECT_GT(m.diagonal2Mm, m.diagonal1Mm + 3.0);
        }
        if (headCase.rotationDeg < -5.0) {
            EXPECT_GT(m.diagonal1Mm, m.diagonal2Mm + 3.0);
        }

        // The transverse section at the slice height is the ellipse of that height (the longest
        // piece only where a hole breaks it).
        const double scale = test::ellipsoidSectionScale(110.0 - 90.0, c);
        const double perimeter = test::ellipsePerimeter(a * scale, b * scale);
        const double length = test::polylineLength(result.transverseContour);
        ASSERT_NE(result.transverseCut, nullptr);
        EXPECT_GE(result.transverseCut->GetNumberOfLines(), 1);
        // A hole can cut the outline into pieces of unknown length, so a scan with holes has just
        // an upper limit here.
        if (headCase.holeShare == 0.0) {
            EXPECT_NEAR(length, perimeter, 0.005 * perimeter);
        } else {
            EXPECT_LE(length, perimeter * 1.005);
        }
        // Contour points are in scan coordinates. Taking off the centre (4, -3) and turning back
        // by the head's rotation puts them on an ellipse along the axes, where the scaled radius
        // must be 1.
        const double turn = -headCase.rotationDeg * test::cranialPi / 180.0;
        for (const SectionPoint2D& p : result.transverseContour) {
            const double x = p[0] - 4.0;
            const double y = p[1] + 3.0;
            const double u = std::cos(turn) * x - std::sin(turn) * y;
            const double v = std::sin(turn) * x + std::cos(turn) * y;
            ASSERT_NEAR(std::hypot(u / (a * scale), v / (b * scale)), 1.0, 0.006);
        }
    }
}

TEST(CranialPreparation, HeadSlicesOfTheMeasurementAreTheWidestAndTheOneAboveTheBase)
{
    constexpr double a = 62.0, b = 78.0, c = 72.0, centreZ = 90.0;
    auto head = test::cranialScan(a, b, c, {0.0, 0.0, centreZ}, 0.1, 0.0, 8);
    const SliceMeasurer measurer = headSliceMeasurer();

    const std::optional<SliceWidths> widest = measurer.widestSlice(head);
    ASSERT_TRUE(widest.has_value());
    ASSERT_TRUE(widest->valid);
    // The widest slice runs through the middle, where the full widths are 124 and 156 mm.
    EXPECT_NEAR(widest->mlWidth, 2.0 * a, 0.5);
    EXPECT_NEAR(widest->apWidth, 2.0 * b, 0.5);

    // 40 mm above the base, the 1 % quantile of the point heights.
    const double base = geometry::head::heightQuantile(mesh::triangleSoupOf(head), 0.01);
    const double scale = test::ellipsoidSectionScale(base + 40.0 - centreZ, c);
    const SliceWidths above = measurer.sliceAboveBase(head, 40.0);
    ASSERT_TRUE(above.valid);
    EXPECT_NEAR(above.mlWidth, 2.0 * a * scale, 0.5);
    EXPECT_NEAR(above.apWidth, 2.0 * b * scale, 0.5);
    EXPECT_NEAR(above.diagonal1, 2.0 * test::ellipseHalfChord(a * scale, b * scale, 0.0, 60.0), 0.5);
}

TEST(CranialPreparation, UnchangedMeshReusesItsMeasurementWithoutMeasuring)
{
    auto head = test::cranialScan(60.0, 75.0, 70.0, {0.0, 0.0, 0.0}, 0.0, 0.0, 2);
    CranialPreparationInput input = prepInput(head, 10.0);
    input.measurementReusable = true;
    // The fields are CVAI, cephalic index, the reserved value, both diagonals and the valid flag.
    // They differ from what the fixed widths would give (index 80, CVAI 0), so the result shows
    // which source was used.
    input.lastMeasurement = {4.5, 81.0, 0.0, 140.0, 146.3, true};
    FixedMeasurer fixed;
    fixed.widest = SliceWidths{true, 150.0, 120.0, 130.0, 130.0};
    PrepObserver observer;
    const CranialPreparationResult result = runCranialPreparation(input, fixed.measurer(), observer.hooks());
    ASSERT_EQ(result.status, CranialPreparationStatus::Ready);
    EXPECT_EQ(fixed.calls, 0);
    // The progress steps are the same as for a run that measures, including the measuring step.
    EXPECT_EQ(observer.steps, prepAllSteps);
    EXPECT_TRUE(result.measurement.valid);
    EXPECT_EQ(result.measurement.cvaiPercent, 4.5);
    EXPECT_EQ(result.measurement.cephalicIndex, 81.0);
    EXPECT_EQ(result.measurement.diagonal1Mm, 140.0);
    EXPECT_EQ(result.measurement.diagonal2Mm, 146.3);

    // Not reusable: measured again from the slice the measurer gives.
    input.measurementReusable = false;
    const CranialPreparationResult fresh = runCranialPreparation(input, fixed.measurer(), observer.hooks());
    EXPECT_EQ(fixed.calls, 1);
    EXPECT_TRUE(fresh.measurement.valid);
    // 120 / 150 gives an index of 80, and equal diagonals of 130 give a CVAI of 0.
    EXPECT_NEAR(fresh.measurement.cephalicIndex, 80.0, 1e-12);
    EXPECT_EQ(fresh.measurement.cvaiPercent, 0.0);
}

TEST(CranialPreparation, HeadWithoutMeasurableSliceStillEndsReady)
{
    auto head = test::cranialScan(60.0, 75.0, 70.0, {0.0, 0.0, 0.0}, 0.0, 0.0, 2);
    struct MeasureCase {
        std::string name;
        SliceMeasurer measurer;
    };
    FixedMeasurer noSlice; // no widest slice, and an invalid one 40 mm above the base
    SliceMeasurer throwing;
    // An exception from the measurer must not leave the run; it counts as a head without a
    // measurement.
    throwing.widestSlice = [](const vtkSmartPointer<vtkPolyData>&) -> std::optional<SliceWidths> {
        throw std::runtime_error("scan failed");
    };
    const MeasureCase cases[] = {{"no slice", noSlice.measurer()}, {"measurer throws", throwing}};
    for (const MeasureCase& measureCase : cases) {
        SCOPED_TRACE(measureCase.name);
        CranialPreparationInput input = prepInput(head, 10.0);
        // An old measurement is on hand but not marked reusable, so none of its values may turn up
        // in the result when measuring fails.
        input.lastMeasurement = {4.5, 81.0, 0.0, 140.0, 146.3, true};
        PrepObserver observer;
        const CranialPreparationResult result = runCranialPreparation(input, measureCase.measurer, observer.hooks());
        ASSERT_EQ(result.status, CranialPreparationStatus::Ready);
        EXPECT_EQ(observer.steps, prepAllSteps);
        EXPECT_FALSE(result.measurement.valid);
        EXPECT_EQ(result.measurement.cvaiPercent, 0.0);
        EXPECT_EQ(result.measurement.cephalicIndex, 0.0);
        EXPECT_EQ(result.measurement.diagonal1Mm, 0.0);
        EXPECT_EQ(result.measurement.diagonal2Mm, 0.0);
        // The section doesn't depend on the measurement and is still delivered.
        EXPECT_FALSE(result.transverseContour.empty());
    }

    // A slice height above the head: no section, but the head is still measured.
    CranialPreparationInput above = prepInput(head, 500.0);
    // Empty hooks are allowed: nobody is told of progress and the run is never stopped.
    const CranialPreparationResult result = runCranialPreparation(above, CranialPreparationHooks{});
    EXPECT_EQ(result.status, CranialPreparationStatus::Ready);
    EXPECT_TRUE(result.transverseContour.empty());
    EXPECT_TRUE(result.measurement.valid);
    EXPECT_NEAR(result.measurement.cephalicIndex, 80.0, 0.3);
}

TEST(CranialPreparation, RunThatIsNoLongerWantedEndsSilently)
{
    auto head = test::cranialScan(60.0, 75.0, 70.0, {0.0, 0.0, 0.0}, 0.0, 0.0, 2);
    // How many "still current?" checks pass before the owner moves on, and what is reported.
    const struct {
        int currentSteps;
        std::vector<PrepStep> steps;
        int measurements;
    } cases[] = {
        {0, {}, 0},
        {1, {}, 0},
        {2, {{35, "hel_slice_cutting"}}, 0},
        {3, {{35, "hel_slice_cutting"}, {60, "hel_slice_measuring"}}, 1},
    };
    // The first two checks come before the 35 % step, the third before the 60 % step, and the
    // fourth after the measurement. That is why three passed checks still cost one measurement
    // although the run ends stale.
    for (const auto& stopCase : cases) {
        SCOPED_TRACE(stopCase.currentSteps);
        PrepObserver observer;
        observer.currentSteps = stopCase.currentSteps;
        FixedMeasurer fixed;
        fixed.widest = SliceWidths{true, 150.0, 120.0, 130.0, 130.0};
        const CranialPreparationResult result =
            runCranialPreparation(prepInput(head, 10.0), fixed.measurer(), observer.hooks());
        EXPECT_EQ(result.status, CranialPreparationStatus::Stale);
        EXPECT_EQ(observer.steps, stopCase.steps);
        EXPECT_EQ(fixed.calls, stopCase.measurements);
        // A stale run hands back neither the copy nor a measurement, so its result can't be
        // applied by mistake.
        EXPECT_EQ(result.preparedCopy, nullptr);
        EXPECT_FALSE(result.measurement.valid);
    }

    // Left while measuring: no 90 % step and no result.
    PrepObserver observer;
    SliceMeasurer leaving;
    leaving.widestSlice = [&observer](const vtkSmartPointer<vtkPolyData>&) -> std::optional<SliceWidths> {
        // The run drops out while the slice is being measured, so the check after the measurement
        // has to discard even these valid widths.
        observer.currentSteps = 0;
        return SliceWidths{true, 150.0, 120.0, 130.0, 130.0};
    };
    const CranialPreparationResult result = runCranialPreparation(prepInput(head, 10.0), leaving, observer.hooks());
    EXPECT_EQ(result.status, CranialPreparationStatus::Stale);
    EXPECT_EQ(observer.steps, (std::vector<PrepStep>{{35, "hel_slice_cutting"}, {60, "hel_slice_measuring"}}));
}

} // namespace
