/*
 * Checks the data model behind the scan comparison without opening a window: the order and
 * baseline of a scan series, the choice of the two compared panels, the slice heights, the
 * measured rows and the verdict on a change. Scans and rows are built by the small helpers entry
 * and row, and the cutting itself is replaced by lambdas that record what they were asked for.
 * Results of one step feed the next in the same way as in use: heights are filtered and merged,
 * cut into rows, turned into indices, and compared at a chosen level.
 */
#include "reports/compare/ScanSeries.h"
#include "reports/compare/SliceLevels.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace fendral::reports::compare {
namespace {

// The same-day rank is 5 minus the panel, so of two scans of one day the one in the higher panel
// sorts first; the time of adding is fixed to keep the order repeatable.
ScanSeriesEntry entry(const QString& id, const QDate& date, int panel)
{
    ScanSeriesEntry e;
    e.scanId = id;
    e.scanDate = date;
    e.addedAt = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
    e.loaded = true;
    e.sameDayOrder = 5 - panel;
    return e;
}

TEST(ScanSeries, SeventhScanIsRefusedAndLeavesTheSeriesAlone)
{
    ScanSeries series;
    for (int i = 0; i < 6; ++i)
        ASSERT_GE(series.add(entry(QString("local:%1").arg(i), QDate(2026, 1, 1 + i), 0)), 0);
    series.setBaseline(2);
    // The refused scan is dated before the others, so inserting it would have moved the baseline
    // from index 2.
    EXPECT_EQ(series.add(entry("local:x", QDate(2025, 1, 1), 0)), -1);
    EXPECT_EQ(series.entries.size(), 6);
    EXPECT_EQ(series.baselineIndex(), 2);
}

TEST(ScanSeries, SameDayScansSortByPanelAndUndatedOnesGoLast)
{
    ScanSeries series;
    series.add(entry("local:p0", QDate(2026, 3, 1), 0));
    series.add(entry("local:p2", QDate(2026, 3, 1), 2));
    ScanSeriesEntry undated = entry("local:none", QDate(), 1);
    undated.addedAt = QDateTime();
    series.add(undated);
    ScanSeriesEntry byAdded = entry("local:added", QDate(), 1); // added 2026-01-01
    series.add(byAdded);
    ASSERT_EQ(series.entries.size(), 4);
    // A scan without a date is placed by the day it was added, here 1 January, before the March
    // scans. With neither date it goes last.
    EXPECT_EQ(series.entries[0].scanId, "local:added");
    EXPECT_EQ(series.entries[1].scanId, "local:p2");
    EXPECT_EQ(series.entries[2].scanId, "local:p0");
    EXPECT_EQ(series.entries[3].scanId, "local:none");
}

TEST(ScanSeries, BaselineFollowsItsScanThroughReDatingAndRemoval)
{
    ScanSeries series;
    series.add(entry("local:a", QDate(2026, 1, 1), 0));
    series.add(entry("local:b", QDate(2026, 2, 1), 1));
    series.add(entry("local:c", QDate(2026, 3, 1), 2));
    series.setBaseline(0);
    // The baseline moves to the end.
    EXPECT_EQ(series.setScanDate(0, QDate(2026, 4, 1), true), 2);
    EXPECT_EQ(series.entries[series.baselineIndex()].scanId, "local:a");
    EXPECT_TRUE(series.entries[2].dateEdited);
    // Another scan moves past the baseline.
    series.setBaseline(1); // local:c
    // The order before this call is b, c, a. Dating b to 15 March puts it behind c, so the
    // returned index is its new place and the baseline index has to drop from 1 to 0.
    EXPECT_EQ(series.setScanDate(0, QDate(2026, 3, 15), false), 1);
    EXPECT_EQ(series.entries[series.baselineIndex()].scanId, "local:c");
    // An invalid manual date is stored but not marked edited.
    const int moved = series.setScanDate(2, QDate(), true);
    EXPECT_FALSE(series.entries[moved].dateEdited);
    // Removing the baseline clears it.
    series.removeAt(series.indexOf("local:c"));
    EXPECT_FALSE(series.hasBaseline);
    // Without a chosen baseline the index falls back to the oldest scan, so hasBaseline is what
    // tells a real choice from the default.
    EXPECT_EQ(series.baselineIndex(), 0);
}

TEST(ComparePair, SelectClampAndRemovalKeepTwoDifferentPanels)
{
    struct Case {
        int count, a, b;
        bool aChanged;
        int wantA, wantB;
    };
    // The side the user just changed keeps its panel and the other gives way: A at 1 pushes B to
    // 2, B at 2 pushes A to 1. With a single panel both have to be 0.
    for (const Case& c : {Case{3, 1, 1, true, 1, 2}, Case{3, 2, 2, false, 1, 2}, Case{1, 0, 1, true, 0, 0}}) {
        ComparePair pair;
        pair.select(c.count, c.a, c.b, c.aChanged);
        EXPECT_EQ(pair.a, c.wantA) << c.count << c.a << c.b;
        EXPECT_EQ(pair.b, c.wantB) << c.count << c.a << c.b;
    }
    ComparePair pair{1, 1};
    pair.clamp(2);
    EXPECT_EQ(pair.a, 1);
    EXPECT_EQ(pair.b, 0);
    ComparePair removed{0, 1};
    // Removing panel 0 leaves both sides on 0, since B moves down from 1; the clamp that follows
    // separates them again, so the two calls belong together in this order.
    removed.adjustAfterRemoval(0);
    EXPECT_EQ(removed.b, 0);
    removed.clamp(2);
    EXPECT_EQ(removed.a, 0);
    EXPECT_EQ(removed.b, 1);
}

TEST(ScanIds, AgeAndCloudKinds)
{
    EXPECT_NEAR(ageInMonths(QDate(2025, 1, 1), QDate(2026, 1, 1)), 11.99, 0.005);
    EXPECT_EQ(ageInMonths(QDate(2026, 1, 1), QDate(2025, 1, 1)), -1.0);
    EXPECT_EQ(ageInMonths(QDate(2026, 1, 1), QDate(2026, 1, 1)), 0.0);
    EXPECT_TRUE(isCloudScanId("8d1f"));
    EXPECT_FALSE(isCloudScanId("local:/tmp/a.ply"));
    EXPECT_FALSE(isCloudScanId("mainflow:pending"));
    EXPECT_FALSE(isCloudScanId(""));
}

TEST(SliceHeights, TopAt72DropsLevel70AndTheLowestZIsNotAHeight)
{
    // Semi-axis 36 in z, shifted so the mesh spans 0..72.
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(60.0, 70.0, 36.0, 24, 32);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] + 36.0);
    }
    // Writing the points directly does not mark the mesh as changed, and bounds computed earlier
    // would be reused.
    head->Modified();
    // With the top at 72 and a margin of 4 the highest usable level is 68, so 60 stays and 70
    // goes.
    EXPECT_EQ(filterSliceHeightsForMesh(head, defaultSliceHeightsMm(), 4.0), (QList<int>{30, 40, 50, 60}));
    EXPECT_EQ(filterSliceHeightsForMesh(head, {0, -5, 30, 30}, 4.0), (QList<int>{30, 30}));
    EXPECT_TRUE(filterSliceHeightsForMesh(nullptr, {30}, 4.0).isEmpty());
    EXPECT_EQ(mergeSliceHeights({50, 30}, {35, 30, 0}), (QList<int>{30, 35, 50}));
}

TEST(SliceHeights, MeasureCutsEachHeightOnceAscendingAndDropsMisses)
{
    QList<int> asked;
    cranialreport::HeadMeasures measures;
    measures.sliceAt = [&asked](const vtkSmartPointer<vtkPolyData>&, int h) {
        asked.push_back(h);
        cranialreport::MeasuredSlice s;
        s.valid = h != 40;
        s.perimeterMm = 400.0 + h;
        s.apMm = 140.0;
        s.mlMm = 120.0;
        s.diagonal1Mm = s.diagonal2Mm = 130.0;
        return s;
    };
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(60.0, 70.0, 65.0, 12, 16);
    // The heights are sorted and made unique before cutting, so 50 is cut once; the failed cut at
    // 40 is asked for but yields no row.
    const SliceRows rows = measureHeadSlices(measures, head, {50, 30, 50, 40});
    EXPECT_EQ(asked, (QList<int>{30, 40, 50}));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].nominalMm, 30);
    EXPECT_EQ(rows[1].nominalMm, 50);
    EXPECT_DOUBLE_EQ(rows[1].circumference, 450.0);
    EXPECT_DOUBLE_EQ(rows[0].vol, 0.0) << "no band volumes without their measure";
    EXPECT_TRUE(measureHeadSlices({}, head, {30}).isEmpty());

    // The bands are asked for at the kept rows only: the missed 40 mm cut bounds none.
    std::vector<int> bandsAsked;
    measures.bandVolumes = [&bandsAsked](const vtkSmartPointer<vtkPolyData>&, const std::vector<int>& heights) {
        bandsAsked = heights;
        std::vector<cranialreport::BandVolume> bands;
        // Volumes are multiples of the height, so a value shows which row it landed in: 50 gives
        // 500 in total and 200 in the fourth quadrant.
        for (int h : heights)
            bands.push_back({10.0 * h, {1.0 * h, 2.0 * h, 3.0 * h, 4.0 * h}});
        return bands;
    };
    const SliceRows withVolumes = measureHeadSlices(measures, head, {50, 30, 40});
    EXPECT_EQ(bandsAsked, (std::vector<int>{30, 50}));
    ASSERT_EQ(withVolumes.size(), 2);
    EXPECT_DOUBLE_EQ(withVolumes[1].vol, 500.0);
    EXPECT_DOUBLE_EQ(withVolumes[1].q1, 50.0);
    EXPECT_DOUBLE_EQ(withVolumes[1].q4, 200.0);
    EXPECT_DOUBLE_EQ(withVolumes[0].q3, 90.0);
}

SliceRow row(int level, double perimeter, double d1 = 120.0, double d2 = 114.0)
{
    SliceRow r;
    r.nominalMm = level;
    r.circumference = perimeter;
    r.ap = 140.0;
    r.ml = 120.0;
    r.diagonal1 = d1;
    r.diagonal2 = d2;
    return r;
}

TEST(SliceIndices, DiagonalsAndDegenerateCuts)
{
    // The default diagonals 120 and 114 give a difference of 6 and 6/114 = 5.263%; width over
    // length is 120/140 = 85.714%.
    const SliceIndices i = computeSliceIndices(row(50, 420.0));
    ASSERT_TRUE(i.valid);
    EXPECT_NEAR(i.cva, 6.0, 1e-9);
    EXPECT_NEAR(i.cvai, 5.263, 5e-4);
    EXPECT_NEAR(i.cephalicIndex, 85.714, 1e-3);
    // A missing diagonal spoils both asymmetry values, marked -1, but not the cephalic index,
    // which does not use the diagonals.
    const SliceIndices oneDiagonal = computeSliceIndices(row(50, 420.0, 0.0, 114.0));
    EXPECT_EQ(oneDiagonal.cvai, -1.0);
    EXPECT_EQ(oneDiagonal.cva, -1.0);
    EXPECT_GT(oneDiagonal.cephalicIndex, 0.0);
    SliceRow flat = row(50, 420.0);
    flat.ap = 0.0;
    EXPECT_EQ(computeSliceIndices(flat).cephalicIndex, 0.0);
    EXPECT_FALSE(computeSliceIndices(row(0, 420.0)).valid);
    EXPECT_FALSE(computeSliceIndices(row(50, 0.0)).valid);
}

TEST(SliceLevelChoice, CommonLevelThenBaselineAndCurrentThenOwn)
{
    const SliceRows a{row(40, 400.0), row(50, 405.0)};
    const SliceRows b{row(40, 405.0), row(50, 410.0)};
    const SliceRows c{row(40, 410.0), row(50, 415.0)};
    EXPECT_EQ(chooseSliceLevels({a, b, c}, 2, 0), (QList<int>{50, 50, 50}));
    const SliceRows only35{row(35, 430.0)};
    // The 35 mm scan shares no level with the others, so it keeps its own while the other two
    // still meet at 50. A scan without rows gets 0.
    EXPECT_EQ(chooseSliceLevels({a, only35, c}, 2, 0), (QList<int>{50, 35, 50}));
    EXPECT_EQ(chooseSliceLevels({a, {}, c}, 2, 0), (QList<int>{50, 0, 50}));
    EXPECT_EQ(pickMaxCircumferenceLevel({{60, 415.0}, {40, 415.0 + 1e-12}}), 40);
}

TEST(CvaiVerdict, ClassesOfTheChange)
{
    struct Case {
        double b, c;
        const char* key;
    };
    // A change of 0.4 is noise, or a boundary case around 6; 0.5 is a measurement change without
    // direction, and from 1.0 on the verdict says better or worse. A negative value means there is
    // no data.
    const Case cases[] = {
        {5.0, 5.4, "clr_stable_noise_band"},  {6.0, 6.4, "crp_stable_class_boundary"},
        {4.0, 4.5, "clr_measurement_change"}, {4.0, 6.0, "cri_worsening"},
        {6.0, 4.0, "cri_improving"},          {6.0, 7.0, "cri_worsening"},
        {7.0, 6.0, "cri_improving"},          {-1.0, 6.0, "crp_no_data"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cvaiVerdictKey({c.b, true}, {c.c, true}, true, false), c.key) << c.b << " -> " << c.c;
    EXPECT_EQ(cvaiVerdictKey({4.0, true}, {6.0, true}, true, true), "crp_measurement_uncertainty_same_day");
    EXPECT_EQ(cvaiVerdictKey({4.0, false}, {6.0, true}, true, false), "crp_different_slice_planes_direction_uncertain");
    EXPECT_EQ(cvaiVerdictKey({4.0, true}, {6.0, true}, false, false), "crp_different_slice_planes_direction_uncertain");
}

} // namespace
} // namespace fendral::reports::compare
