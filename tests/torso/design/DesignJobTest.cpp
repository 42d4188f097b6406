/*
 * Runs the whole design job on phantom torsos and checks the brace, its map and what the job
 * promises its caller. A job reads a shared scan without changing it, gives the same surface on
 * one thread or many, and answers an invalid torso with an error and otherwise empty results. The
 * longest test sends one input through a chain of edits with a shared cache and compares each
 * brace with one computed without it. Surfaces are compared exactly, since neither threads nor
 * cache may alter a value.
 */
#include "torso/design/DesignJob.h"

#include "BracePhantoms.h"
#include "torso/design/BraceMapBuilder.h"
#include "torso/design/BraceTemplates.h"
#include "torso/design/UnrolledTorso.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkSMPTools.h>

#include <cmath>
#include <functional>
#include <string>

using namespace fendral::scoliosis;
using namespace fendral::scoliosis::phantom;

namespace {

DesignJobInput scanLikeInput(int points)
{
    // Pattern 1 makes the job place holes, which the hole count checked later relies on; the id 7
    // has to come back in the result.
    DesignJobInput in = scanLikeDesignJob(scanLikeTorso(points));
    in.design.perforation.pattern = 1;
    in.requestId = 7;
    return in;
}

// Cells of a grid that some point of the surface falls into.
std::vector<bool> sampledCells(vtkPolyData* surface, const TorsoAxis& axis, const UnrolledGrid& g)
{
    std::vector<bool> sampled(g.values.size(), false);
    const double rowHeight = g.rowHeight();
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        Vec3 p;
        surface->GetPoint(i, p.data());
        // The height range is half open, because a point at zMax would fall one row past the last.
        // The clamp below catches the same overshoot when it comes from rounding.
        if (p[2] < g.zMin || p[2] >= g.zMax)
            continue;
        const int row = std::clamp(int((p[2] - g.zMin) / rowHeight), 0, g.rows - 1);
        // Angles from -180 to 180 degrees are spread over the columns: with 180 columns, 0 degrees
        // falls in column 90. At exactly 180 the formula gives 180, and the clamp pulls it back to
        // 179.
        const int column = std::clamp(int((axis.angleAt(p) + 180.0) / 360.0 * g.columns), 0, g.columns - 1);
        sampled[std::size_t(row) * std::size_t(g.columns) + std::size_t(column)] = true;
    }
    return sampled;
}

TEST(DesignJob, ScanLikeTorsoOfAMillionPointsGivesASurfaceAndAMapWithoutFalseGaps)
{
    const DesignJobInput in = scanLikeInput(1000000);
    ASSERT_GT(in.scan->GetNumberOfPoints(), 900000);
    // The time stamp reveals only changes announced through Modified. The first point and a full
    // copy of the normals are kept as well, to catch silent writes.
    const vtkMTimeType scanTime = in.scan->GetMTime();
    double firstPoint[3];
    in.scan->GetPoint(0, firstPoint);
    const std::vector<Vec3> normalsBefore = *in.scanNormals;

    const DesignJobResult r = runDesignJob(in);
    ASSERT_TRUE(r.mould.ok()) << r.mould.error;
    EXPECT_GT(r.mould.surface->GetNumberOfCells(), 100000);
    EXPECT_EQ(r.requestId, 7);
    EXPECT_TRUE(r.design == in.design);
    EXPECT_TRUE(r.sharedInputsUnchanged);
    EXPECT_GT(r.surfaceArea, 0.0);
    EXPECT_EQ(r.padHeights.size(), in.design.pads.size());
    EXPECT_GT(r.mould.deepestPressure, 0.0);
    EXPECT_GT(r.features.holeCount, 0);
    EXPECT_TRUE(r.plan.ok) << r.plan.error;

    // The shared inputs are read, never written.
    EXPECT_EQ(in.scan->GetMTime(), scanTime);
    double again[3];
    in.scan->GetPoint(0, again);
    EXPECT_EQ(std::vector<double>(again, again + 3), std::vector<double>(firstPoint, firstPoint + 3));
    EXPECT_TRUE(*in.scanNormals == normalsBefore);

    ASSERT_TRUE(r.mapData);
    const BraceMapData& map = *r.mapData;
    EXPECT_TRUE(map.valid);
    EXPECT_EQ(map.deviation.columns, 180);
    EXPECT_EQ(map.rowRadius.size(), std::size_t(map.deviation.rows));
    EXPECT_EQ(map.levelHeights[0], r.mould.landmarks.c7[2]);
    EXPECT_EQ(map.thoracicApexLevel, 8);
    // Each grid is paired with its own surface and axis: the deviation with the untrimmed mould,
    // the anatomy with the input scan. A wrong axis would shift the angles and count points in
    // neighbouring columns.
    for (const auto* grid : {&map.deviation, &map.anatomy}) {
        vtkPolyData* surface = grid == &map.deviation ? r.mould.fullSurface.Get() : in.scan.Get();
        const TorsoAxis& axis = grid == &map.deviation ? r.mould.axis : in.axis;
        const std::vector<bool> sampled = sampledCells(surface, axis, *grid);
        // A NaN cell is a gap in the map. Gaps are accepted only where no point falls, so a cell
        // with a point must hold a value.
        for (std::size_t k = 0; k < grid->values.size(); ++k)
            if (sampled[k])
                ASSERT_FALSE(std::isnan(grid->values[k])) << "cell " << k;
    }
    // The deviation map covers the untrimmed surface, beyond the trim band.
    double bounds[6];
    r.mould.fullSurface->GetBounds(bounds);
    EXPECT_EQ(map.deviation.zMin, bounds[4]);
    EXPECT_LT(map.deviation.zMin, *std::min_element(r.mould.trim.lower.begin(), r.mould.trim.lower.end()));
}

TEST(DesignJob, OneThreadAndManyGiveTheSameBrace)
{
    const DesignJobInput in = scanLikeInput(60000);
    DesignJobResult one;
    // The limit of one thread lasts for this call only; the second run uses the normal setting.
    vtkSMPTools::LocalScope(vtkSMPTools::Config{1}, [&] { one = runDesignJob(in); });
    const DesignJobResult many = runDesignJob(in);
    ASSERT_TRUE(one.mould.ok());
    // The loop below reads both surfaces with the same index, so their point counts have to agree
    // first.
    ASSERT_EQ(one.mould.surface->GetNumberOfPoints(), many.mould.surface->GetNumberOfPoints());
    vtkDataArray* a = one.mould.surface->GetPointData()->GetArray(kDeviationArray);
    vtkDataArray* b = many.mould.surface->GetPointData()->GetArray(kDeviationArray);
    for (vtkIdType i = 0; i < a->GetNumberOfTuples(); ++i) {
        double p[3], q[3];
        one.mould.surface->GetPoint(i, p);
        many.mould.surface->GetPoint(i, q);
        ASSERT_EQ(std::vector<double>(p, p + 3), std::vector<double>(q, q + 3));
        // With no tolerance, even a sum whose rounding depends on how the threads split the work
        // would fail here.
        ASSERT_EQ(a->GetComponent(i, 0), b->GetComponent(i, 0));
    }
    EXPECT_EQ(one.features.holeCount, many.features.holeCount);
    EXPECT_EQ(one.mould.deepestPressure, many.mould.deepestPressure);
}

// Points and every point array of two surfaces, bit for bit; empty when equal.
std::string surfaceDifference(vtkPolyData* a, vtkPolyData* b)
{
    // Cells are only counted, so the same number of cells joined up differently goes unnoticed.
    // Equal point counts let the loops share one index.
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints() || a->GetNumberOfCells() != b->GetNumberOfCells())
        return "sizes differ";
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        // A NaN differs from itself under !=, so a NaN coordinate is reported even when both
        // surfaces have it.
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
            return "point " + std::to_string(i);
    }
    for (const char* name : {kDeviationArray, kClearanceArray, kPadIndexArray}) {
        vtkDataArray* x = a->GetPointData()->GetArray(name);
        vtkDataArray* y = b->GetPointData()->GetArray(name);
        // An array absent from both surfaces is reported too, so an empty result means that all
        // three arrays were really compared.
        if (!x || !y)
            return std::string("no ") + name;
        for (vtkIdType i = 0; i < x->GetNumberOfTuples(); ++i)
            if (x->GetComponent(i, 0) != y->GetComponent(i, 0))
                return std::string(name) + " at " + std::to_string(i);
    }
    return {};
}

// A run of edits sharing one cache: the corrected scan is reused exactly while the scan and the
// correction stay, rebuilt after either changes, and every brace equals one computed afresh.
TEST(DesignJob, CorrectedScanIsReusedOnlyWhileTheScanAndTheCorrectionStay)
{
    DesignJobInput in = scanLikeInput(60000);
    in.correctedScans = std::make_shared<CorrectedScanCache>();
    // Kept by the test so the scan of the first runs stays the same object.
    const vtkSmartPointer<vtkPolyData> firstScan = in.scan;
    ASSERT_TRUE(runDesignJob(in).mould.ok());
    // Holding the old corrected scan keeps its memory in use. Otherwise a rebuilt one could get
    // the same address and pass for a reused one in the pointer comparison below.
    std::shared_ptr<const CorrectedScan> last = in.correctedScans->stored();
    ASSERT_TRUE(last);

    struct Edit {
        const char* name;
        std::function<void(DesignJobInput&)> apply;
        bool reused;
    };
    // Each edit works on the input left by the one before, so the order matters: a pad edit placed
    // after a rebuild shows that the new corrected scan is reused in its turn.
    const std::vector<Edit> edits = {
        {"pad deeper", [](DesignJobInput& i) { i.design.pads[0].depth -= 3.0; }, true},
        {"pad turned", [](DesignJobInput& i) { i.design.pads[0].angle += 30.0; }, true},
        {"pad wider", [](DesignJobInput& i) { i.design.pads[0].width += 40.0; }, true},
        {"trim margin", [](DesignJobInput& i) { i.design.trim.axillaRight += 12.0; }, true},
        {"opening and perforation",
         [](DesignJobInput& i) {
             i.design.opening.gap += 20.0;
             i.design.perforation.pattern = 0;
         },
         true},
        {"thoracic shift", [](DesignJobInput& i) { i.design.correction.thoracicShift += 4.0; }, false},
        {"pad after the shift", [](DesignJobInput& i) { i.design.pads[0].depth -= 1.0; }, true},
        {"pelvis unlocked and shifted",
         [](DesignJobInput& i) {
             // Both changes are needed, as a locked pelvis ignores its shift and the correction
             // would stay the same in effect.
             i.design.correction.lockPelvis = false;
             i.design.correction.pelvisShift = 5.0;
         },
         false},
        {"curve side in the analysis",
         [](DesignJobInput& i) { i.analysis.mt.convexRight = !i.analysis.mt.convexRight; }, false},
        {"the same scan written", [](DesignJobInput& i) { i.scan->Modified(); }, false},
        {"a new copy of the scan",
         [](DesignJobInput& i) {
             auto copy = vtkSmartPointer<vtkPolyData>::New();
             // The points are equal but the object is new, and a rebuild is expected: the cache
             // goes by the scan object, not by its contents.
             copy->DeepCopy(i.scan);
             i.scan = copy;
         },
         false},
        {"pad on the new copy", [](DesignJobInput& i) { i.design.pads[0].depth += 2.0; }, true},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.apply(in);
        const DesignJobResult cached = runDesignJob(in);
        // The copy still points to the same scan; with its cache pointer cleared, the job has to
        // correct that scan from scratch.
        DesignJobInput fresh = in;
        fresh.correctedScans = nullptr;
        const DesignJobResult uncached = runDesignJob(fresh);
        ASSERT_TRUE(cached.mould.ok()) << cached.mould.error;
        ASSERT_TRUE(uncached.mould.ok()) << uncached.mould.error;
        const std::shared_ptr<const CorrectedScan> now = in.correctedScans->stored();
        EXPECT_EQ(now == last, edit.reused);
        last = now;
        EXPECT_EQ(surfaceDifference(cached.mould.surface, uncached.mould.surface), "");
        EXPECT_EQ(surfaceDifference(cached.mould.fullSurface, uncached.mould.fullSurface), "");
        EXPECT_EQ(cached.mould.deepestPressure, uncached.mould.deepestPressure);
        EXPECT_EQ(cached.features.holeCount, uncached.features.holeCount);
        EXPECT_EQ(cached.mapData->deviation.values.size(), uncached.mapData->deviation.values.size());
        // The pad directions kept are those of every point a pad moved on this corrected scan:
        // after a rebuild only this edit's, after a reuse also those of the edits before.
        const std::shared_ptr<const PadDirectionMemo> memo = in.correctedScans->padDirections(now.get());
        ASSERT_TRUE(memo);
        vtkDataArray* clearance = cached.mould.fullSurface->GetPointData()->GetArray(kClearanceArray);
        std::size_t moved = 0, knownOfMoved = 0, known = 0;
        for (vtkIdType i = 0; i < clearance->GetNumberOfTuples(); ++i) {
            const bool m = clearance->GetComponent(i, 0) != 0.0;
            // A bool adds 0 or 1. A clearance other than 0 marks a point moved by a pad, and
            // memo->known has a flag for each point in the same order.
            moved += m;
            knownOfMoved += m && memo->known[std::size_t(i)];
        }
        for (std::uint8_t k : memo->known)
            known += k;
        EXPECT_GT(moved, 0u);
        EXPECT_EQ(knownOfMoved, moved);
        if (!edit.reused)
            EXPECT_EQ(known, moved);
        // Turning the pad by 30 degrees leaves behind points it covered before. Their directions
        // stay known although they are no longer moved, so known must exceed moved.
        if (std::string(edit.name) == "pad turned")
            EXPECT_GT(known, moved);
        // The stored surface is the corrected scan itself, untouched by the pads and the trim.
        EXPECT_EQ(now->surface->GetNumberOfPoints(), in.scan->GetNumberOfPoints());
        EXPECT_EQ(now->surface->GetPointData()->GetArray(kClearanceArray), nullptr);
    }
}

TEST(DesignJob, AFailedJobCarriesNoFeaturesMapOrPlan)
{
    DesignJobInput in;
    in.scan = cylinder();
    in.torso = cylinderLandmarks();
    // The rest of the input is usable, so this flag alone must stop the job.
    in.torso.valid = false;
    in.analysis = rightThoracicAnalysis();
    in.design = neutralDesign();
    const DesignJobResult r = runDesignJob(in);
    EXPECT_FALSE(r.mould.ok());
    EXPECT_EQ(r.mould.error, "scs_design_needs_analysis");
    EXPECT_FALSE(r.mapData);
    EXPECT_TRUE(r.features.features.empty());
    EXPECT_EQ(r.surfaceArea, 0.0);
    EXPECT_TRUE(r.padHeights.empty());
    EXPECT_FALSE(r.plan.ok);
    // An empty error beside ok = false shows that the plan was never attempted, as opposed to
    // attempted and failed.
    EXPECT_TRUE(r.plan.error.empty());

    // A map built without a scan is empty with the default apex levels.
    MouldResult ok = computeMould(cylinder(), cylinderLandmarks(), rightThoracicAnalysis(), neutralDesign(),
                                  straightAxis(), nullptr);
    // The mould itself succeeds, so the empty map below comes from the missing scan and not from a
    // failed mould.
    ASSERT_TRUE(ok.ok());
    const BraceMapDataPtr empty = buildBraceMapData(ok, nullptr, straightAxis(), neutralDesign(), CurveAnalysis{});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->valid);
    EXPECT_TRUE(empty->deviation.values.empty());
    EXPECT_EQ(empty->thoracicApexLevel, 8);
    EXPECT_EQ(empty->lumbarApexLevel, 14);
}

TEST(DesignJob, MapLevelsFallBackToTheSacrum)
{
    TorsoLandmarks l = cylinderLandmarks();
    l.lumbar.clear();
    MouldResult m = computeMould(cylinder(), l, rightThoracicAnalysis(), neutralDesign(), straightAxis(), nullptr);
    ASSERT_TRUE(m.ok());
    const BraceMapDataPtr map =
        buildBraceMapData(m, cylinder(), straightAxis(), neutralDesign(), rightThoracicAnalysis());
    for (int j = 13; j <= 17; ++j)
        EXPECT_EQ(map->levelHeights[std::size_t(j)], l.sacrum[2]);
    EXPECT_EQ(map->landmarkHeight(BraceMapLandmark::Asis), 0.0);
    EXPECT_EQ(map->baseTrim.upper[2], 400.0);
    EXPECT_FALSE(map->lumbarConvexRight);
    // On the cylinder the deviation is 0 and the anatomy (radius 120 about an axis of 120) too.
    for (float v : map->deviation.values)
        ASSERT_NEAR(v, 0.0f, 1e-5);
    // The anatomy may have gaps, so NaN passes here. The deviation may not: ASSERT_NEAR above
    // fails on NaN, so each of its cells must be filled.
    for (float v : map->anatomy.values)
        ASSERT_TRUE(std::isnan(v) || std::fabs(v) < 1e-4);
}

} // namespace
