/*
 * Checks how scans become the report's model. A test fills a ScanInput with slices, mesh, dates or
 * images, pairs it with HeadMeasures whose functions are replaced by fakes, and hands both to the
 * builders for one visit, an assessment or a comparison. The model's rows, widest plane and
 * summary level are then checked, and from it the notes and the CVAI trend. The fakes are lambdas
 * that refer to the local objects of a test, so those objects must outlive every build call.
 */
#include "reports/cranial/ReportModel.h"

#include "reports/cranial/ClinicalReport.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkPoints.h>

#include <cmath>
#include <limits>
#include <set>

using namespace fendral::reports::cranialreport;

namespace report_model_test {

// A mesh of points only, whose bounds make a head of the given height; the fake measures
// below stand in for the head analysis.
vtkSmartPointer<vtkPolyData> headOfHeight(double heightMm)
{
    // The lowest point is at z = 0, so the height of the bounds is heightMm itself and levels can
    // be read as z values.
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(-70, -85, 0);
    points->InsertNextPoint(70, 85, heightMm);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    return mesh;
}

// Cuts a round head of perimeter 400 mm at every level up to `top`; records the levels asked.
struct FakeHead {
    // Levels above this return a slice whose valid flag was never set, as a cut that misses the
    // head.
    int top = 120;
    int maxPlane = 0; // 0: the scan finds nothing
    std::set<int> asked;

    // The functions capture this object by pointer, so a FakeHead must stay alive and in place
    // while the measures are in use. Changes to top or maxPlane made after this call still take
    // effect, since both are read at each cut.
    HeadMeasures measures()
    {
        HeadMeasures m;
        m.sliceAt = [this](const vtkSmartPointer<vtkPolyData>&, int level) {
            asked.insert(level);
            MeasuredSlice s;
            if (level > top)
                return s;
            s.valid = true;
            s.cutZ = level;
            // The perimeter grows by 0.01 mm per level so that a cut can be told from the slicer's
            // own numbers: level 52 gives 400.52 mm.
            s.perimeterMm = 400.0 + level * 0.01;
            // Equal diagonals give a CVAI of 0; 127 is twice the contour's radius of 63.5, so
            // widths and outline describe the same circle.
            s.apMm = s.mlMm = 127.0;
            s.diagonal1Mm = s.diagonal2Mm = 127.0;
            for (int i = 0; i < 36; ++i)
                s.contour.emplace_back(63.5 * std::cos(i * M_PI / 18), 63.5 * std::sin(i * M_PI / 18));
            return s;
        };
        m.maxCircumference = [this](const vtkSmartPointer<vtkPolyData>& mesh) {
            MaxCircumferencePlane plane;
            if (maxPlane > 0) {
                plane.found = true;
                plane.heightMm = maxPlane;
                // The widest plane is cut by the same function as any other level, so its numbers
                // are those a row added at that level gets.
                plane.slice = sliceAtCopy(mesh, maxPlane);
            }
            return plane;
        };
        return m;
    }
    MeasuredSlice sliceAtCopy(const vtkSmartPointer<vtkPolyData>& mesh, int level)
    {
        return measures().sliceAt(mesh, level);
    }
};

// The equal default diagonals make a symmetrical head; a test passes its own to get an asymmetry.
ScanSlice slice(int level, double circumference, double d1 = 120.0, double d2 = 120.0)
{
    ScanSlice s;
    s.nominalMm = level;
    s.heightAboveZMinMm = level;
    s.circumference = circumference;
    s.ap = 140.0;
    s.ml = 120.0;
    s.diagonal1 = d1;
    s.diagonal2 = d2;
    return s;
}

// Diagonals giving that CVAI (negative: a missing diagonal).
ScanSlice sliceWithCvai(int level, double cvai)
{
    // The second diagonal stays at 120, so the difference over it gives the wanted index back: for
    // 7, the first is 128.4 and 8.4 / 120 = 7 %. A diagonal of 0 is what toSliceRow treats as not
    // measured.
    return cvai < 0 ? slice(level, 400.0, 0.0, 120.0) : slice(level, 400.0, 120.0 * (1.0 + cvai / 100.0), 120.0);
}

// Keeps the order of the rows, so comparing with a list checks the sorting as well as the
// selection.
QList<int> ids(const QList<SliceRow>& rows)
{
    QList<int> out;
    for (const SliceRow& r : rows)
        out << r.id;
    return out;
}

// Birth and evaluation dates enclose the scan dates used below, which keeps every dated age
// positive. The gender word is one that the model turns into sex 1.
Demographics patient()
{
    Demographics d;
    d.birthDate = QDate(2025, 1, 1);
    d.gender = QStringLiteral("Erkek");
    d.evalDate = QDate(2025, 9, 1);
    return d;
}

} // namespace report_model_test

using namespace report_model_test;

TEST(ReportModelRows, RowsFromSlicesSkipUnusableOnesAndKeepTheFirstOfALevel)
{
    FakeHead head;
    ScanInput input;
    input.mesh = headOfHeight(150.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Dropped are the levels 0 and -5, the girth of 99.9, the two values that are not finite, and
    // the second 60. Level 50 comes last on purpose: the rows must be sorted by level, not kept in
    // the order given.
    input.slices = {slice(60, 410), slice(0, 400),  slice(-5, 400), slice(40, 99.9), slice(30, 400),
                    slice(60, 500), slice(70, nan), slice(80, inf), slice(50, 420)};
    const VisitModel visit = buildVisitModel(head.measures(), input, patient(), QDate(2025, 7, 2), false);
    EXPECT_EQ(ids(visit.rows), (QList<int>{30, 50, 60}));
    EXPECT_DOUBLE_EQ(visit.findSlice(60)->circumferenceMm, 410.0);
    // The link goes to the next lower row that was kept: 50 points to 30 because 40 was dropped.
    // The lowest row has 0, which is no level.
    EXPECT_EQ(visit.findSlice(30)->lowerSliceId, 0);
    EXPECT_EQ(visit.findSlice(50)->lowerSliceId, 30);
    EXPECT_EQ(visit.findSlice(60)->lowerSliceId, 50);
    // The numbers stay the scan's; the contour comes from the mesh.
    EXPECT_EQ(visit.findSlice(50)->contour.size(), 36u);
    EXPECT_FALSE(visit.findSlice(50)->measuredForReport);
    // From 1 January to 2 July is 182 days; a month is 365.25 / 12 = 30.4375 days, so the age is
    // about 5.98 months.
    EXPECT_NEAR(visit.ageMonths, 182.0 / 30.4375, 1e-12);
    EXPECT_DOUBLE_EQ(visit.headHeightMm, 150.0);
    // The fake finds no widest plane while its maxPlane is 0, and the visit must then mark none.
    EXPECT_EQ(visit.maxPlaneSliceId, 0);
}

TEST(ReportModelRows, SliceIndicesFromTheDiagonalsAndWidths)
{
    // The index divides the 10 mm difference by 120, here the shorter diagonal, which gives 8.33
    // %; over 130 it would be 7.69 %.
    const SliceRow row = toSliceRow(slice(40, 400, 130.0, 120.0));
    EXPECT_NEAR(row.cephalicIndex, 120.0 / 140.0 * 100.0, 1e-12);
    EXPECT_NEAR(row.cvaMm, 10.0, 1e-12);
    EXPECT_NEAR(row.cvai, 10.0 / 120.0 * 100.0, 1e-12);
    EXPECT_FALSE(row.hasQuadrants);
    // A diagonal that was not measured gives -1 in both values, because 0 would read as a
    // perfectly symmetrical head.
    const SliceRow missing = toSliceRow(slice(40, 400, 0.0, 120.0));
    EXPECT_DOUBLE_EQ(missing.cvaMm, -1.0);
    EXPECT_DOUBLE_EQ(missing.cvai, -1.0);
}

// The maximum plane is the row at its own level, or that level cut and added: a row a millimetre
// or two away would give the scan another CVAI than its widest plane's, which the screens and
// the other reports print.
TEST(ReportModelRows, MaximumPlaneIsTheRowAtItsLevelOrIsMeasured)
{
    struct Case {
        QList<int> levels;
        int marked;
        QList<int> rows;
        bool measured;
    } cases[] = {
        {{52, 54}, 52, {52, 54}, false},
        {{50, 54}, 52, {50, 52, 54}, true}, // a neighbour is not the plane
        {{48, 56}, 52, {48, 52, 56}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        FakeHead head;
        head.maxPlane = 52;
        ScanInput input;
        input.mesh = headOfHeight(150.0);
        // The rows get far larger girths than the fake's cuts, 452 mm against 400.52 at level 52,
        // so the two sources cannot be confused.
        for (int level : c.levels)
            input.slices << slice(level, 400.0 + level);
        const VisitModel visit = buildVisitModel(head.measures(), input, patient(), QDate(2025, 7, 2), true);
        EXPECT_EQ(ids(visit.rows), c.rows);
        EXPECT_EQ(visit.maxPlaneSliceId, c.marked);
        const SliceRow* marked = visit.findSlice(c.marked);
        ASSERT_NE(marked, nullptr);
        EXPECT_TRUE(marked->atMaxPlane);
        EXPECT_EQ(marked->measuredForReport, c.measured);
        ASSERT_TRUE(visit.maxCircumferenceCm.has_value());
        // 40.052 cm is the plane's own cut. Even where the scan has a row at 52, the visit's
        // largest girth is not taken from that row, which would give 45.2.
        EXPECT_NEAR(*visit.maxCircumferenceCm, 40.052, 1e-9);
        if (c.measured) {
            // An added row stays outside the chain of lower levels: in the second case 54 still
            // points to 50, not to the new 52. Code that follows the links therefore sees the
            // scan's own levels only.
            EXPECT_EQ(marked->lowerSliceId, 0);
            EXPECT_EQ(visit.findSlice(c.levels[1])->lowerSliceId, c.levels[0]);
        }
    }
}

TEST(ReportModelRows, TheLargestCircumferenceIsTheHeadsWhereverItsPlaneLies)
{
    // The widest plane below, at and above the ear plane (z = 0): its circumference is the
    // visit's in every case and printed in both reports; only a plane above the ear plane is
    // one of the report's levels.
    struct Case {
        int plane;
        QList<int> rows;
        int marked;
    } cases[] = {{-8, {30, 50}, 0}, {0, {30, 50}, 0}, {1, {1, 30, 50}, 1}, {12, {12, 30, 50}, 12}};
    // Level 1 is the lowest that may become a row; at 0 and below the plane gives its girth but no
    // row and no mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        FakeHead head;
        HeadMeasures measures = head.measures();
        // Replaces the fake's own function, which reports a plane only above 0 and so could not
        // play the first two cases. It captures the case by reference and is used only within this
        // pass.
        measures.maxCircumference = [&c](const vtkSmartPointer<vtkPolyData>&) {
            MaxCircumferencePlane plane;
            plane.found = true;
            plane.heightMm = c.plane;
            plane.slice.valid = true;
            plane.slice.cutZ = c.plane;
            // 431.4 mm is 43.14 cm, printed as 43.1. It is larger than both rows, so the printed
            // number cannot come from one of them.
            plane.slice.perimeterMm = 431.4;
            plane.slice.apMm = plane.slice.mlMm = plane.slice.diagonal1Mm = plane.slice.diagonal2Mm = 137.0;
            return plane;
        };
        ScanInput input;
        input.mesh = headOfHeight(150.0);
        input.slices = {slice(30, 400.0), slice(50, 420.0)};
        const ScanReportModel model = buildAssessmentModel(measures, patient(), input);
        ASSERT_TRUE(model.current.maxCircumferenceCm.has_value());
        EXPECT_NEAR(*model.current.maxCircumferenceCm, 43.14, 1e-9);
        EXPECT_EQ(ids(model.current.rows), c.rows);
        EXPECT_EQ(model.current.maxPlaneSliceId, c.marked);
        EXPECT_TRUE(renderClinicalReportHtml(model, Lang::English).contains("43.1")) << "the clinician's";
        EXPECT_TRUE(renderParentsReportHtml(model, Lang::English).contains("43.1")) << "the parents'";
    }
}

// The model prints the ear shift its measures give for the placed landmarks, and none without
// the three landmarks or without the measure; it estimates nothing from the surface.
TEST(ReportModelRows, TheEarShiftIsTheMeasureOfThePlacedLandmarks)
{
    // FakeHead sets no earShift function, which the last build of this test relies on.
    FakeHead head;
    HeadMeasures measures = head.measures();
    std::vector<internal::PlacedLandmarks> asked;
    // Records what it is asked, so the test can show that the measure was called once and with the
    // placed points, not only that a result came back.
    measures.earShift = [&asked](const internal::PlacedLandmarks& placed) {
        asked.push_back(placed);
        return internal::TpdEstimate{true, 0.7, 1.4, true};
    };
    ScanInput input;
    input.mesh = headOfHeight(150.0);
    // Without landmarks the result is invalid and, as the empty list shows, the measure is not
    // even called.
    EXPECT_FALSE(buildVisitModel(measures, input, patient(), QDate(), false).tpd.valid);
    EXPECT_TRUE(asked.empty());
    input.landmarks = {true, {-60.0, 0.0, 0.0}, {60.0, 1.4, 0.0}, {0.0, 80.0, 0.0}};
    const VisitModel visit = buildVisitModel(measures, input, patient(), QDate(), false);
    ASSERT_TRUE(visit.tpd.valid);
    EXPECT_DOUBLE_EQ(visit.tpd.offsetMm, 1.4);
    EXPECT_TRUE(visit.tpd.rightForward);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked[0].rightEar[1], 1.4);
    EXPECT_FALSE(buildVisitModel(head.measures(), input, patient(), QDate(), false).tpd.valid) << "no measure";
    // The scan date passed was an invalid QDate, and an age that cannot be computed is -1, not 0,
    // which would mean a newborn.
    EXPECT_DOUBLE_EQ(visit.ageMonths, -1.0);
}

TEST(ReportModelRows, ImagesAreScaledToTheirLongestSide)
{
    FakeHead head;
    ScanInput input;
    // Views are limited to 900 on the longest side and photos to 1200, with the proportions kept:
    // 2000 x 1000 becomes 900 x 450. A smaller photo is not enlarged, and an image without content
    // is left out of the map.
    input.views.insert(QStringLiteral("top"), QImage(2000, 1000, QImage::Format_RGB32));
    input.views.insert(QStringLiteral("empty"), QImage());
    input.photos.insert(QStringLiteral("p"), QImage(1000, 800, QImage::Format_RGB32));
    input.photos.insert(QStringLiteral("big"), QImage(1000, 2400, QImage::Format_RGB32));
    const VisitModel visit = buildVisitModel(head.measures(), input, patient(), QDate(), false);
    EXPECT_EQ(visit.views.value(QStringLiteral("top")).size(), QSize(900, 450));
    EXPECT_FALSE(visit.views.contains(QStringLiteral("empty")));
    EXPECT_EQ(visit.photos.value(QStringLiteral("p")).size(), QSize(1000, 800));
    EXPECT_EQ(visit.photos.value(QStringLiteral("big")).size(), QSize(500, 1200));
}

TEST(ReportModelRows, SummaryLevelIsTheLargestFiniteCircumference)
{
    // Only the id and the girth are filled in, as the choice of the summary level rests on them.
    auto row = [](int id, double c) {
        SliceRow r;
        r.id = id;
        r.circumferenceMm = c;
        return r;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The second argument limits the levels that may be chosen; an empty list allows all of them.
    // With {30} the larger girth at 50 no longer counts.
    EXPECT_EQ(summarySliceId({row(30, 400), row(50, 420), row(40, 410)}, {}), 50);
    EXPECT_EQ(summarySliceId({row(50, 420), row(40, 420)}, {}), 40); // equal: the lower level
    EXPECT_EQ(summarySliceId({row(30, 400), row(50, 420)}, {30}), 30);
    EXPECT_EQ(summarySliceId({row(30, 400), row(50, nan), row(60, inf)}, {}), 30);
    // Id 0 is no level and a girth of 0 is no measurement, so nothing is left and the answer is 0,
    // the value for no summary level.
    EXPECT_EQ(summarySliceId({row(0, 500), row(20, 0)}, {}), 0);
}

TEST(ReportModelAssessment, OneVisitHasNoNotesAndItsOwnLevels)
{
    FakeHead head;
    // The widest plane falls on a level the scan already has, so no row is added and sliceIds
    // stays at 40 and 60.
    head.maxPlane = 60;
    ScanInput input;
    input.mesh = headOfHeight(150.0);
    input.scanDate = QDate(2025, 7, 2);
    input.slices = {slice(40, 400), slice(60, 420)};
    Demographics d = patient();
    d.tapeOfcCm = 42.5;
    const ScanReportModel model = buildAssessmentModel(head.measures(), d, input);
    EXPECT_FALSE(model.comparison);
    EXPECT_EQ(model.sex, 1);
    EXPECT_EQ(model.currentSummarySliceId, 60);
    EXPECT_EQ(model.previousSummarySliceId, 0);
    // A single visit counts as sharing its level, otherwise modelNotes would have reason to speak
    // of scans without a common plane.
    EXPECT_TRUE(model.summarySliceShared);
    EXPECT_EQ(model.sliceIds, (QList<int>{40, 60}));
    EXPECT_TRUE(modelNotes(model, Lang::English).isEmpty());
    EXPECT_EQ(model.current.tapeOfcCm, 42.5);
    EXPECT_TRUE(model.current.mirror.valid);
    // Trend 0 means that no statement is made; with one scan there is nothing to compare.
    EXPECT_EQ(cvaiTrend(model), 0);
}

TEST(ReportModelComparison, LevelsAreFilledFromEachMeshAndSummarisedTogether)
{
    FakeHead earlierHead, laterHead;
    laterHead.maxPlane = 60;
    ScanInput earlier, later;
    earlier.mesh = headOfHeight(150.0);
    later.mesh = headOfHeight(150.0);
    earlier.scanDate = QDate(2025, 6, 1);
    later.scanDate = QDate(2025, 7, 1);
    earlier.slices = {slice(30, 400), slice(40, 410), slice(50, 420)};
    later.slices = {slice(40, 405), slice(50, 430), slice(60, 420)};
    // One set of measures serves both scans. This fake ignores which mesh it is given, so the
    // scans differ only in their lists of slices.
    HeadMeasures measures = laterHead.measures();
    const ScanReportModel model = buildComparisonModel(measures, patient(), earlier, later);
    EXPECT_TRUE(model.comparison);
    // Each scan gets the levels the other one has: the earlier is cut at 60 and the later at 30,
    // which makes the two lists equal.
    EXPECT_EQ(ids(model.previous.rows), (QList<int>{30, 40, 50, 60}));
    EXPECT_EQ(ids(model.current.rows), (QList<int>{30, 40, 50, 60}));
    EXPECT_TRUE(model.previous.findSlice(60)->measuredForReport);
    EXPECT_EQ(model.sliceIds, (QList<int>{30, 40, 50, 60}));
    // Both are read at the later scan's widest plane, where the earlier one was cut too, even
    // though a row of the head slicer lists a larger girth: the later scan reads as in its own
    // report.
    EXPECT_EQ(model.currentSummarySliceId, 60);
    EXPECT_EQ(model.previousSummarySliceId, 60);
    EXPECT_TRUE(model.summarySliceShared);
    EXPECT_EQ(model.daysBetween, 30);
    // The earlier scan gets its largest girth but no mark for a widest plane, although the fake
    // finds one for its mesh too. In a comparison only the later scan's plane is marked.
    EXPECT_EQ(model.previous.maxPlaneSliceId, 0);
    for (const SliceRow& row : model.previous.rows)
        EXPECT_FALSE(row.atMaxPlane);
    EXPECT_TRUE(model.previous.maxCircumferenceCm.has_value());
    EXPECT_EQ(model.current.maxPlaneSliceId, 60);
    EXPECT_EQ(model.growthInput.intervalDays, 30);
    // The growth check starts from all four rows, including the one that was cut for the report.
    EXPECT_EQ(model.growthInput.baselineRows.size(), 4);
    EXPECT_NEAR(model.growthInput.ageFromMonths, model.previous.ageMonths, 1e-12);
}

// A comparison reads both scans at the later one's widest plane. Where the earlier scan's CVAI
// there differs from its own widest plane's (what its own report printed) beyond the noise
// band, the report says so with both values and levels; within the band it says nothing.
TEST(ReportModelComparison, AScanReadAtAnotherLevelThanItsOwnWidestIsNamedWithBothValues)
{
    // With a first diagonal of 150, 139.6 gives 7.4 % and 137.0 gives 9.5 %. The earlier scan's
    // own widest plane gives 10 / 140 = 7.1 %, so only the second case differs clearly.
    for (const double earlierAtLaterWidest : {139.6, 137.0}) {
        SCOPED_TRACE(earlierAtLaterWidest);
        ScanInput earlier, later;
        earlier.mesh = headOfHeight(150.0);
        later.mesh = headOfHeight(150.0);
        earlier.label = QStringLiteral("T1");
        later.label = QStringLiteral("T2");
        earlier.scanDate = QDate(2025, 6, 1);
        later.scanDate = QDate(2025, 7, 1);
        // Diagonals by scan and level: the earlier scan's widest plane is at 50, the later's at 60.
        const auto diagonal2 = [&](vtkPolyData* mesh, int level) {
            // The two meshes have the same points, so only the identity of the pointer tells the
            // scans apart.
            if (mesh == later.mesh.Get())
                return level == 60 ? 146.0 : 145.0;
            return level == 60 ? earlierAtLaterWidest : 140.0;
        };
        HeadMeasures measures;
        measures.sliceAt = [&](const vtkSmartPointer<vtkPolyData>& mesh, int level) {
            MeasuredSlice cut;
            cut.valid = true;
            cut.cutZ = level;
            cut.perimeterMm = 400.0 + level;
            cut.apMm = 150.0;
            cut.mlMm = 125.0;
            cut.diagonal1Mm = 150.0;
            cut.diagonal2Mm = diagonal2(mesh, level);
            for (int i = 0; i < 36; ++i)
                cut.contour.emplace_back(63.0 * std::cos(i * M_PI / 18), 75.0 * std::sin(i * M_PI / 18));
            return cut;
        };
        // This function calls sliceAt through the local variable it is itself stored in, captured
        // by reference; measures must stay in scope for as long as any copy of it is used.
        measures.maxCircumference = [&](const vtkSmartPointer<vtkPolyData>& mesh) {
            MaxCircumferencePlane plane;
            plane.found = true;
            plane.heightMm = mesh == later.mesh ? 60 : 50;
            plane.slice = measures.sliceAt(mesh, plane.heightMm);
            return plane;
        };
        // The slicer's rows are made from the same cuts as the report's, so a difference between
        // two values can only come from the level.
        earlier.slices = {internal::makeSliceRow(40, measures.sliceAt(earlier.mesh, 40)), internal::makeSliceRow(50, measures.sliceAt(earlier.mesh, 50))};
        later.slices = {internal::makeSliceRow(50, measures.sliceAt(later.mesh, 50)), internal::makeSliceRow(60, measures.sliceAt(later.mesh, 60))};
        const ScanReportModel model = buildComparisonModel(measures, patient(), earlier, later);
        EXPECT_EQ(model.currentSummarySliceId, 60);
        // The earlier scan keeps its own widest level and CVAI beside the shared summary level;
        // the note below is built from both pairs.
        EXPECT_EQ(model.previous.widestLevel, 50);
        ASSERT_TRUE(model.previous.widestCvai.has_value());
        EXPECT_NEAR(*model.previous.widestCvai, 100.0 * 10.0 / 140.0, 1e-9);
        QList<ReportNote> other;
        // Other kinds of note may appear for these scans as well, so the one tested is picked by
        // its kind.
        for (const ReportNote& note : modelNotes(model, Lang::English))
            if (note.kind == 5)
                other << note;
        if (earlierAtLaterWidest > 139.0) { // 7.4 % against 7.1 %: within the band
            EXPECT_TRUE(other.isEmpty());
            continue;
        }
        ASSERT_EQ(other.size(), 1);
        // The text takes the scan's label, then the CVAI and level it is read at here, then the
        // CVAI and level of its own widest plane.
        EXPECT_EQ(other[0].text, reportText(Lang::English, "csr_cvai_read_at_another_level")
                                     .arg(QStringLiteral("T1"), QStringLiteral("9.5%"), QStringLiteral("60"),
                                          QStringLiteral("7.1%"), QStringLiteral("50")));
    }
}

TEST(ReportModelComparison, DisjointLevelsOnEmptyMeshesShareNoSummary)
{
    // Neither input gets a mesh, so the levels 30 and 60 cannot be filled in on the other side.
    // Each scan falls back to its own largest girth, and sliceIds still lists both levels.
    FakeHead head;
    ScanInput earlier, later;
    earlier.scanDate = QDate(2025, 6, 1);
    later.scanDate = QDate(2025, 7, 1);
    earlier.slices = {slice(30, 400)};
    later.slices = {slice(60, 420)};
    const ScanReportModel model = buildComparisonModel(head.measures(), patient(), earlier, later);
    EXPECT_FALSE(model.summarySliceShared);
    EXPECT_EQ(model.previousSummarySliceId, 30);
    EXPECT_EQ(model.currentSummarySliceId, 60);
    EXPECT_EQ(model.sliceIds, (QList<int>{30, 60}));
    const QList<ReportNote> notes = modelNotes(model, Lang::English);
    ASSERT_FALSE(notes.isEmpty());
    EXPECT_EQ(notes.last().kind, 4);
    EXPECT_EQ(notes.last().text, reportText(Lang::English, "csr_the_scans_share_no_slice_plane"));
    EXPECT_FALSE(model.current.volumes.valid);
    EXPECT_FALSE(model.current.tpd.valid);
    // Two values read at different levels are not compared, even though both scans have one.
    EXPECT_EQ(cvaiTrend(model), 0);
}

TEST(ReportModelComparison, DatesDecideTheOrderTheIntervalAndTheNotes)
{
    FakeHead head;
    ScanInput a, b;
    a.label = QStringLiteral("a");
    b.label = QStringLiteral("b");
    // Both scans have the same level, so the notes tested here come from the dates and not from
    // the planes.
    a.slices = b.slices = {slice(40, 400)};
    a.scanDate = QDate(2025, 8, 1);
    b.scanDate = QDate(2025, 6, 1);
    EXPECT_EQ(orderByScanDate(a, b).first.label, QStringLiteral("b"));
    // With one date unknown nothing can be sorted, and the scans stay in the order they were
    // passed.
    b.scanDate = QDate();
    EXPECT_EQ(orderByScanDate(a, b).first.label, QStringLiteral("a"));

    // Same day: test-retest note, interval 0, no trend.
    a.scanDate = b.scanDate = QDate(2025, 7, 1);
    ScanReportModel same = buildComparisonModel(head.measures(), patient(), a, b);
    // 0 is a known interval of no days, while -1 further down stands for an unknown one; the two
    // lead to different notes.
    EXPECT_EQ(same.daysBetween, 0);
    ASSERT_FALSE(modelNotes(same, Lang::English).isEmpty());
    EXPECT_EQ(modelNotes(same, Lang::English).first().kind, 1);
    EXPECT_EQ(cvaiTrend(same), 0);

    // The earlier scan without a date: no age, no interval, the order is assumed.
    a.scanDate = QDate();
    const ScanReportModel undated = buildComparisonModel(head.measures(), patient(), a, b);
    EXPECT_DOUBLE_EQ(undated.previous.ageMonths, -1.0);
    EXPECT_EQ(undated.daysBetween, -1);
    // Both growth ages become -1 together although the later scan has a date: an age range with
    // one end is of no use.
    EXPECT_DOUBLE_EQ(undated.growthInput.ageFromMonths, -1.0);
    EXPECT_DOUBLE_EQ(undated.growthInput.ageToMonths, -1.0);
    EXPECT_EQ(modelNotes(undated, Lang::English).first().kind, 0);

    // The later scan without a date: its age comes from the evaluation date.
    a.scanDate = QDate(2025, 6, 1);
    b.scanDate = QDate();
    const ScanReportModel laterUndated = buildComparisonModel(head.measures(), patient(), a, b);
    // Only the later scan may borrow the evaluation date: 1 January to 1 September is 243 days,
    // about 7.98 months. The undated earlier scan above kept -1.
    EXPECT_NEAR(laterUndated.current.ageMonths, QDate(2025, 1, 1).daysTo(QDate(2025, 9, 1)) / 30.4375, 1e-12);
    EXPECT_EQ(modelNotes(laterUndated, Lang::English).first().kind, 0);
}

TEST(ReportModelComparison, CvaiTrendAtASharedLevel)
{
    struct Case {
        double previous;
        double current;
        int trend;
    } cases[] = {{7.0, 4.1, 2}, {4.1, 7.0, 3}, {6.0, 5.1, 1}, {-1.0, 5.0, 0}, {5.0, -1.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current);
        FakeHead head;
        ScanInput earlier, later;
        earlier.scanDate = QDate(2025, 6, 1);
        later.scanDate = QDate(2025, 7, 1);
        earlier.slices = {sliceWithCvai(40, c.previous)};
        later.slices = {sliceWithCvai(40, c.current)};
        const ScanReportModel model = buildComparisonModel(head.measures(), patient(), earlier, later);
        ASSERT_TRUE(model.summarySliceShared);
        // Checked first because a suppressed growth comparison also forces the trend to 0 and
        // would hide the reason for a wrong result.
        EXPECT_FALSE(model.growth.suppressStable);
        EXPECT_EQ(cvaiTrend(model), c.trend);
    }
}

TEST(ReportModelComparison, AScaleMismatchIsNotedAndStopsTheTrend)
{
    // 20 % more circumference in 30 days at the same levels: a scale or date mismatch, not growth.
    FakeHead head;
    ScanInput earlier, later;
    earlier.scanDate = QDate(2025, 6, 1);
    later.scanDate = QDate(2025, 7, 1);
    earlier.slices = {sliceWithCvai(40, 7.0), sliceWithCvai(50, 7.0)};
    later.slices = {sliceWithCvai(40, 4.1), sliceWithCvai(50, 4.1)};
    // Only the girth is scaled, from 400 to 480 mm. The diagonals still give 7.0 and 4.1, which
    // alone would be trend 2, so the 0 below comes from the growth check.
    for (ScanSlice& s : later.slices)
        s.circumference *= 1.2;
    const ScanReportModel model = buildComparisonModel(head.measures(), patient(), earlier, later);
    ASSERT_TRUE(model.growth.suppressStable);
    EXPECT_EQ(cvaiTrend(model), 0);
    // Without this flag the test would pass when no note of kind 2 exists, since the checks inside
    // the loop would never run.
    bool noted = false;
    for (Lang lang : {Lang::Turkish, Lang::English}) {
        for (const ReportNote& note : modelNotes(model, lang)) {
            if (note.kind == 2) {
                noted = true;
                // Tested on its own because two empty texts would satisfy the comparison on the
                // next line.
                EXPECT_FALSE(note.text.isEmpty());
                EXPECT_EQ(note.text, growthPlausibility(model.growthInput, lang).warning);
            }
        }
    }
    EXPECT_TRUE(noted);
}

TEST(ReportModelComparison, SexWords)
{
    // Surrounding spaces and case do not matter, and the word for girl is accepted with a dotted i
    // too, which is what "KIZ" becomes when it is lowered without Turkish rules. A word that names
    // neither sex gives -1 and is not assigned to one.
    EXPECT_EQ(parseSex(QStringLiteral(" Kadın ")), 0);
    EXPECT_EQ(parseSex(QStringLiteral("KIZ")), 0);
    EXPECT_EQ(parseSex(QStringLiteral("kiz")), 0);
    EXPECT_EQ(parseSex(QStringLiteral("female")), 0);
    EXPECT_EQ(parseSex(QStringLiteral("Maschio")), 1);
    EXPECT_EQ(parseSex(QStringLiteral("Diğer")), -1);
}
