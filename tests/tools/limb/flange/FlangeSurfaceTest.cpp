/*
 * The tests feed rims to the flange code and check the resulting geometry against closed-form
 * lengths, angles and counts. Most start from an exact circle of points and outward normals, the
 * others from a real tube or a noisy limb whose rim is picked by the edge selector. Preview builds
 * give a bare sheet addressed by row (base to tip) and column (around the rim), while full builds
 * add wall sides, a tip cap and a root. Solids are checked by counting how many triangles share an
 * edge, which needs coincident points welded first, either by merging into a null shell or by
 * reading the surface back from a file.
 */
#include "FlangeTestShells.h"
#include "mesh/FlangePart.h"
#include "support/StlSolidReading.h"
#include "tools/limb/flange/FlangeAssembly.h"
#include "tools/limb/flange/FlangeMidSurface.h"
#include "tools/limb/flange/FlangeSolid.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::flange;
using namespace fendral::tools::flange::pipeline;

namespace {

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double length(const Vec3& a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// Rounding can push the cosine of two parallel vectors just past 1, where acos gives NaN, so it is
// clamped first. Both vectors need a length above zero: otherwise 0/0 passes through the clamp as
// NaN and fails the caller's comparison.
double degreesBetween(const Vec3& a, const Vec3& b)
{
    const double c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (length(a) * length(b));
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI;
}

// Distance from the z axis, on which the test rims are centred, so a growing value means moving
// outwards.
double radial(const Vec3& p)
{
    return std::hypot(p[0], p[1]);
}

// Sets just the three values the tests vary. The other fields keep their defaults, and the
// expected 13 sheet rows and 7 cap rows rest on those.
workspace::FlangeProfileConfig settings(double flare, double curve, double extension)
{
    workspace::FlangeProfileConfig config;
    config.flareAngleDeg = flare;
    config.curveAngleDeg = curve;
    config.extensionLengthMm = extension;
    return config;
}

// Builds the preview sheet on a rim of radius 40 at z = 100. The run is passed as closed from an
// arcFraction of 1 upwards, the same threshold at which topRim stops one step short of its start
// instead of repeating the first point.
RunGeometry rimSheet(const workspace::FlangeProfileConfig& config, const FlangeProfileFields& fields = {},
                     int count = 64, double arcFraction = 1.0)
{
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
    flangetest::topRim(40.0, 100.0, count, points, normals, arcFraction);
    return FlangePipeline::buildPreview(points, normals, config, fields, arcFraction >= 1.0);
}

// Length of column c's centre line from base to tip.
double columnLength(const RunGeometry& g, int c)
{
    // Adds up straight chords, so a curved column measures slightly short: 6 mm bent through 45°
    // in 12 chords gives about 5.999, which is why curled sheets are compared with a looser
    // tolerance.
    double sum = 0.0;
    for (int r = 1; r < g.rows; ++r) {
        sum += length(minus(g.at(r, c), g.at(r - 1, c)));
    }
    return sum;
}

} // namespace

// With no curve angle each column is a straight line, so the vector from its base to its tip
// carries both the length and the direction, and the reported tip direction has to be parallel to
// it.
TEST(FlangeMidSurface, AStraightFlangeLeavesTheRimAtTheFlareAngleOutwardsWithItsLength)
{
    for (double flare : {0.0, 30.0, 60.0}) {
        const RunGeometry g = rimSheet(settings(flare, 0.0, 6.0));
        ASSERT_EQ(g.rows, 13);
        ASSERT_EQ(g.cols, 64);
        ASSERT_TRUE(g.surface);
        for (int c = 0; c < g.cols; ++c) {
            const Vec3 along = minus(g.at(g.rows - 1, c), g.at(0, c));
            EXPECT_NEAR(length(along), 6.0, 1e-9);
            EXPECT_NEAR(degreesBetween(along, {0.0, 0.0, 1.0}), flare, 0.5) << c;
            // The outward travel is the sine part of the length: 0 mm at 0°, 3 mm at 30° and about
            // 5.2 mm at 60°.
            EXPECT_NEAR(radial(g.at(g.rows - 1, c)) - radial(g.at(0, c)), 6.0 * std::sin(flare * M_PI / 180.0), 0.1);
            EXPECT_NEAR(degreesBetween(g.tipDirections[static_cast<std::size_t>(c)], along), 0.0, 1e-6);
        }
    }
}

// The sign of the curve angle has no effect: −45° must give the same grid as 45°, so both curl
// outwards. The sizes are asserted first because one index walks both grids.
TEST(FlangeMidSurface, TheCurveAngleCurlsTheSheetOutwardsAlongAnArcOfTheExtensionLength)
{
    const RunGeometry curled = rimSheet(settings(30.0, 45.0, 6.0));
    const RunGeometry mirrored = rimSheet(settings(30.0, -45.0, 6.0));
    const RunGeometry straight = rimSheet(settings(30.0, 0.0, 6.0));
    ASSERT_EQ(curled.grid.size(), mirrored.grid.size());
    for (std::size_t k = 0; k < curled.grid.size(); ++k) {
        EXPECT_NEAR(length(minus(curled.grid[k], mirrored.grid[k])), 0.0, 1e-12);
    }
    for (int c = 0; c < curled.cols; ++c) {
        EXPECT_NEAR(columnLength(curled, c), 6.0, 0.01);
        const Vec3 first = minus(curled.at(1, c), curled.at(0, c));
        const Vec3 last = minus(curled.at(curled.rows - 1, c), curled.at(curled.rows - 2, c));
        // Twelve chords share the 45° turn, 3.75° from one to the next. The first and last chords
        // are 11 turns apart, so they differ by 41.25° and not by the whole 45°.
        EXPECT_NEAR(degreesBetween(first, last), 45.0 * 11.0 / 12.0, 0.6);
        // The tip direction is the tangent at the very end of the arc, so it has the whole turn
        // behind it: 30° flare plus 45° curve is 75° from vertical.
        EXPECT_NEAR(degreesBetween(curled.tipDirections[static_cast<std::size_t>(c)], {0.0, 0.0, 1.0}), 75.0, 0.6);
        // An arc from 30° to 75° travels about 4.6 mm outwards against 3 mm for the straight
        // sheet, so the 0.5 mm margin is met only if the curl goes outwards.
        EXPECT_GT(radial(curled.at(curled.rows - 1, c)), radial(straight.at(straight.rows - 1, c)) + 0.5);
    }
}

TEST(FlangeMidSurface, BendingRowsAndTapersShapeTheSheet)
{
    FlangeProfileFields lifted;
    // The callback ignores its argument and lifts every column alike, so each grid point, base row
    // included, has to lie exactly 2 mm from its place in the unlifted sheet.
    lifted.bendingHeight = [](double) { return 2.0; };
    const RunGeometry flat = rimSheet(settings(30.0, 45.0, 6.0));
    const RunGeometry bent = rimSheet(settings(30.0, 45.0, 6.0), lifted);
    for (std::size_t k = 0; k < flat.grid.size(); ++k) {
        EXPECT_NEAR(length(minus(bent.grid[k], flat.grid[k])), 2.0, 1e-9);
    }

    // A segment count of zero still yields one segment, so the sheet keeps a base row and a tip
    // row.
    workspace::FlangeProfileConfig noRows = settings(30.0, 0.0, 6.0);
    noRows.profileSegments = 0;
    EXPECT_EQ(rimSheet(noRows).rows, 2);

    // An open run fading in over the first 4 % of its parameter and out over the last.
    FlangeProfileFields tapered;
    // The 201 evenly spaced points lie 0.005 apart in the run parameter, so each fade covers 8
    // steps and columns 8 to 192 keep the full length. The end columns stay in the grid with zero
    // length.
    tapered.taperStart = 0.04;
    tapered.taperEnd = 0.04;
    const RunGeometry open = rimSheet(settings(30.0, 0.0, 6.0), tapered, 201, 0.5);
    ASSERT_EQ(open.cols, 201);
    EXPECT_DOUBLE_EQ(open.columnParams.front(), 0.0);
    EXPECT_DOUBLE_EQ(open.columnParams.back(), 1.0);
    EXPECT_NEAR(columnLength(open, 0), 0.0, 1e-9);
    EXPECT_NEAR(columnLength(open, 200), 0.0, 1e-9);
    for (int c = 0; c < open.cols; ++c) {
        const double t = open.columnParams[static_cast<std::size_t>(c)];
        EXPECT_NEAR(columnLength(open, c), 6.0 * taperWeight(t, 0.04, 0.04), 1e-9);
        // The weight above comes from the code under test, so the untapered stretch is also
        // compared with the plain 6 mm.
        if (t >= 0.04 && t <= 0.96) {
            EXPECT_NEAR(columnLength(open, c), 6.0, 1e-9);
        }
    }
    // Column 2 sits at parameter 0.01, a quarter of the way into the fade, and must still be below
    // half length.
    EXPECT_LT(columnLength(open, 2), 3.0);
}

TEST(FlangeMidSurface, AClosedRunIsParameterisedOnceAroundAndItsSheetHasNoSlot)
{
    const RunGeometry g = rimSheet(settings(30.0, 45.0, 6.0));
    for (std::size_t i = 1; i < g.columnParams.size(); ++i) {
        EXPECT_GT(g.columnParams[i], g.columnParams[i - 1]);
    }
    // Every edge of the sheet is shared by two triangles except the base and tip rows.
    const corpus::EdgeCounts edges = corpus::countEdges(g.surface);
    // The base and tip rows have 64 edges each. A slot between the last column and the first would
    // add its two sides, 12 edges apiece, to the 128.
    EXPECT_EQ(edges.boundary, 2 * 64);
    EXPECT_EQ(edges.nonManifold, 0);
}

TEST(FlangeMidSurface, ResamplingSpacesPointsEvenlyAndKeepsShortRuns)
{
    std::vector<Vec3> points;
    // The squares bunch the points at the start: the first gap is about 0.07 mm and the last about
    // 5 mm. Thirty even points must then lie 100/29, about 3.45 mm, apart.
    for (int i = 0; i < 40; ++i) {
        points.push_back({std::pow(i / 39.0, 2.0) * 100.0, 0.0, 0.0});
    }
    const std::vector<Vec3> even = resampleByArcLength(points, 30, false);
    ASSERT_EQ(even.size(), 30u);
    for (std::size_t i = 0; i < even.size(); ++i) {
        EXPECT_NEAR(even[i][0], 100.0 * i / 29.0, 1e-9);
    }
    EXPECT_EQ(resampleByArcLength(points, 40, false).size(), 40u);
    // A target of 2 does not thin the run: all 40 input points come back.
    EXPECT_EQ(resampleByArcLength(points, 2, false).size(), 40u);
}

TEST(FlangeSolid, TheWallHasItsThicknessAndTheTipItsRadiusedCap)
{
    std::vector<Vec3> points;
    std::vector<Vec3> normals;
    flangetest::topRim(40.0, 100.0, 64, points, normals);
    // The thickness runs from a wall of zero, where both sides fall on the sheet, to one well
    // above the default tip radius.
    for (double wall : {0.0, 1.2, 3.0}) {
        workspace::FlangeProfileConfig config = settings(30.0, 45.0, 6.0);
        config.wallThicknessMm = wall;
        const RunGeometry g = FlangePipeline::buildFull(points, normals, config, {}, true);
        ASSERT_EQ(g.sides.rows, g.rows);
        for (std::size_t k = 0; k < g.grid.size(); ++k) {
            EXPECT_NEAR(length(minus(g.sides.frontSide[k], g.sides.backSide[k])), wall, 1e-9);
            const Vec3 middle{(g.sides.frontSide[k][0] + g.sides.backSide[k][0]) / 2.0,
                              (g.sides.frontSide[k][1] + g.sides.backSide[k][1]) / 2.0,
                              (g.sides.frontSide[k][2] + g.sides.backSide[k][2]) / 2.0};
            // The two sides lie half a wall either way from the grid, so the grid is the wall's
            // middle surface.
            EXPECT_NEAR(length(minus(middle, g.grid[k])), 0.0, 1e-9);
        }
        ASSERT_EQ(g.cap.rows, 7);
        for (int c = 0; c < g.cols; ++c) {
            // The cap's middle row reaches the chamfer radius beyond the sheet's tip.
            const Vec3 tip = g.at(g.rows - 1, c);
            // Cap points are stored row by row, so row 3 of 7 starts at 3 × cols: column 5 of 64
            // is point 197. The reach of 0.6 mm is the same for all three walls, so it does not
            // follow half the thickness.
            const Vec3& bulge = g.cap.points[static_cast<std::size_t>(3 * g.cols + c)];
            EXPECT_NEAR(length(minus(bulge, tip)), 0.6, 1e-9);
        }
        // Once the cap's end rows are merged with the faces' tips (as the merge into the shell
        // does) the flange is closed, its root included.
        const corpus::EdgeCounts edges = corpus::countEdges(mergeFlangeIntoShell(nullptr, {g.surface}));
        // With no wall the two sides share their positions, and once merged an edge can belong to
        // more than two triangles, so the counts are checked only for a real thickness.
        if (wall > 0.0) {
            EXPECT_EQ(edges.boundary, 0) << wall;
            EXPECT_EQ(edges.nonManifold, 0) << wall;
        }
    }

    // A zero radius leaves nothing to bulge: the middle one of the three cap rows must lie halfway
    // between the outer two.
    workspace::FlangeProfileConfig flatTip = settings(30.0, 0.0, 6.0);
    flatTip.filletRadiusMm = 0.0;
    flatTip.shellDetail = 1;
    const RunGeometry g = FlangePipeline::buildFull(points, normals, flatTip, {}, true);
    ASSERT_EQ(g.cap.rows, 3);
    for (int c = 0; c < g.cols; ++c) {
        const Vec3& a = g.cap.points[static_cast<std::size_t>(c)];
        const Vec3& b = g.cap.points[static_cast<std::size_t>(2 * g.cols + c)];
        const Vec3& m = g.cap.points[static_cast<std::size_t>(g.cols + c)];
        EXPECT_NEAR(length(minus(m, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2})), 0.0, 1e-9);
    }
}

// The volume step unites the flange with the wall it builds outwards from the shell: so each
// run's flange is a closed solid, wound one way and facing out, whose root reaches 2 mm back
// down the shell and keeps off its surface on the outer side (inside that wall), whether the
// run is the whole rim, fades out at its ends or stops square.
TEST(FlangeSolid, EveryRunsFlangeIsAClosedSolidWhoseRootReachesIntoTheShellsWall)
{
    // One arcFraction sets both the length of the rim and whether the run is closed, and one taper
    // value serves both ends.
    struct RunCase {
        const char* name;
        double arcFraction;
        double taper;
    };
    const RunCase cases[] = {
        {"whole rim", 1.0, 0.0}, {"half rim fading out", 0.5, 0.04}, {"half rim cut square", 0.5, 0.0}};
    QTemporaryDir folder;
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec3> points;
        std::vector<Vec3> normals;
        flangetest::topRim(40.0, 100.0, 64, points, normals, c.arcFraction);
        FlangeProfileFields fields;
        fields.taperStart = fields.taperEnd = c.taper;
        const RunGeometry g =
            FlangePipeline::buildFull(points, normals, settings(30.0, 45.0, 6.0), fields, c.arcFraction >= 1.0);
        ASSERT_TRUE(g.surface);
        // As built, before any merging: the reader takes corners at one position as one point.
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".stl"));
        vtkNew<vtkSTLWriter> writer;
        writer->SetFileName(path.toLocal8Bit().constData());
        writer->SetInputData(g.surface);
        writer->SetFileTypeToBinary();
        ASSERT_EQ(writer->Write(), 1);
        const test::StlSolidCounts file = test::readStlSolid(path.toStdString());
        EXPECT_TRUE(file.oneClosedSolid()) << file.text();

        double lowest = 1e9;
        double innermost = 1e9;
        for (vtkIdType i = 0; i < g.surface->GetNumberOfPoints(); ++i) {
            const double* p = g.surface->GetPoint(i);
            lowest = std::min(lowest, p[2]);
            // Only points more than 1 mm below the rim at z = 100 count as root here. Those nearer
            // the rim are not held to the clearance.
            if (p[2] < 99.0) {
                innermost = std::min(innermost, std::hypot(p[0], p[1]));
            }
        }
        // The base's cross-section leans with the flare, so the root reaches a little lower.
        EXPECT_LE(lowest, 98.0);
        EXPECT_GE(lowest, 97.5);
        // The shell's radius is 40 mm, so the root must clear it by at least 0.25 mm and by no
        // more than 1 mm.
        EXPECT_GE(innermost, 40.25) << "the root keeps off the shell's outer surface";
        EXPECT_LE(innermost, 41.0);
    }
}

TEST(FlangeSolid, JunctionSheetsCloseTheSlotBetweenRegionsOnlyWhenAskedFor)
{
    vtkSmartPointer<vtkPolyData> tube = flangetest::tubeAt(40.0, 120.0, 25, 72);
    workspace::EdgeRegion left;
    left.startDeg = 0.0;
    left.endDeg = 180.0;
    workspace::EdgeRegion right = left;
    right.startDeg = 180.0;
    right.endDeg = 360.0;
    for (bool fill : {false, true}) {
        // The flag is set on one region only, yet both places where the regions meet, at 0° and at
        // 180°, must get a sheet. It has to be set before the regions are copied into the vector
        // below.
        right.fillTransition = fill;
        const std::vector<workspace::EdgeRegion> regions{left, right};
        // The mesh and the regions must be in place before selectLoop, which fills the point ids
        // and angle maps that extractRuns reads.
        FlangeEdgeSelector selector;
        selector.mesh = tube;
        selector.regions = regions;
        selector.selectLoop();
        const std::vector<RunExtraction> runs = extractRuns(tube, selector.loopPointIds, selector.angleMaps, regions);
        ASSERT_EQ(runs.size(), 2u);
        const std::vector<FlangeRunPiece> pieces = buildRunGeometries(runs, workspace::FlangeProfileConfig{}, false);
        ASSERT_EQ(pieces.size(), 2u);
        const std::vector<FlangeJunctionSheet> sheets = buildJunctionSheets(pieces);
        ASSERT_EQ(sheets.size(), fill ? 2u : 0u);
        for (const FlangeJunctionSheet& sheet : sheets) {
            // A sheet is a strip two columns wide and 13 rows high: 26 points, and 12 quads split
            // into 24 triangles.
            EXPECT_EQ(sheet.sheet->GetNumberOfPoints(), 2 * 13);
            EXPECT_EQ(sheet.sheet->GetNumberOfCells(), 2 * 12);
        }
    }
}

TEST(FlangeMerge, PiecesTakeTheShellsMeanColourAndSharedPointsAreMerged)
{
    vtkSmartPointer<vtkPolyData> tube = flangetest::tubeAt(40.0, 120.0, 5, 16);
    auto piece = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default. Doubles keep the two copied corners at the coordinates
    // read from the tube, so the merge can recognise them as shared.
    points->SetDataTypeToDouble();
    for (vtkIdType i : {0, 1}) {
        points->InsertNextPoint(tube->GetPoint(i));
    }
    points->InsertNextPoint(100.0, 0.0, 0.0);
    auto triangle = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    triangle->InsertNextCell(3, ids);
    piece->SetPoints(points);
    piece->SetPolys(triangle);

    vtkSmartPointer<vtkPolyData> plain = mergeFlangeIntoShell(tube, {piece});
    // Two of the triangle's corners already exist in the tube, so the merge adds one point and one
    // cell.
    EXPECT_EQ(plain->GetNumberOfPoints(), tube->GetNumberOfPoints() + 1);
    EXPECT_EQ(plain->GetNumberOfCells(), tube->GetNumberOfCells() + 1);
    EXPECT_EQ(plain->GetPointData()->GetArray("Colors"), nullptr);

    auto red = vtkSmartPointer<vtkUnsignedCharArray>::New();
    red->SetName("Colors");
    red->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        red->InsertNextTuple3(255, 0, 0);
    }
    // The tube is changed in place and merged again with the same piece. As every point is red,
    // the mean is exactly red too, and the piece's added point must carry it.
    tube->GetPointData()->SetScalars(red);
    vtkSmartPointer<vtkPolyData> coloured = mergeFlangeIntoShell(tube, {piece});
    auto colours = vtkUnsignedCharArray::SafeDownCast(coloured->GetPointData()->GetArray("Colors"));
    ASSERT_NE(colours, nullptr);
    for (vtkIdType i = 0; i < coloured->GetNumberOfPoints(); ++i) {
        EXPECT_EQ(colours->GetValue(3 * i), 255);
        EXPECT_EQ(colours->GetValue(3 * i + 1), 0);
    }
}

// The limb's noise, holes and jagged rim come from fixed seeds, so each run sees the same shape.
// No regions are set, so the whole rim must give a single piece.
TEST(FlangeMerge, AFlangeOnAScanLikeShellAddsOneSolidAlongTheWholeRim)
{
    vtkSmartPointer<vtkPolyData> limb = flangetest::scanLikeLimb(1.0, 5);
    FlangeApplyInput input;
    FlangeEdgeSelector selector;
    selector.mesh = limb;
    selector.selectLoop();
    input.loopPointIds = selector.loopPointIds;
    input.angleMaps = selector.angleMaps;
    const std::vector<vtkSmartPointer<vtkPolyData>> pieces = buildFlangePieces(limb, input);
    ASSERT_EQ(pieces.size(), 1u);
    vtkSmartPointer<vtkPolyData> merged = mergeFlangeIntoShell(limb, pieces);
    EXPECT_EQ(merged->GetNumberOfCells(), limb->GetNumberOfCells() + pieces.front()->GetNumberOfCells());
    // The flange stays a separate body: the merge adds one shell and does not join it to the
    // limb's surface.
    EXPECT_EQ(corpus::countShells(merged), corpus::countShells(limb) + 1);
    const corpus::EdgeCounts edges = corpus::countEdges(mergeFlangeIntoShell(nullptr, {pieces.front()}));
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    // Its cells are flagged as the flange's for the volume step, the shell's as the shell's.
    auto flags = vtkUnsignedCharArray::SafeDownCast(merged->GetCellData()->GetArray(mesh::kFlangePartArray));
    ASSERT_NE(flags, nullptr);
    vtkIdType flagged = 0;
    for (vtkIdType i = 0; i < flags->GetNumberOfTuples(); ++i) {
        // A flag of 1 marks a flange cell. The total has to match the piece's own cell count, so
        // no limb cell may carry it.
        flagged += flags->GetValue(i) == 1 ? 1 : 0;
    }
    EXPECT_EQ(flagged, pieces.front()->GetNumberOfCells());
    // The flange rises above the jagged rim and leans outwards over it.
    double bounds[6];
    merged->GetBounds(bounds);
    double rimTop[6];
    limb->GetBounds(rimTop);
    // Indices 5 and 1 are the largest z and x. The limb's bounds already include the highest tooth
    // of the jagged rim, so the 2 mm are measured above that.
    EXPECT_GT(bounds[5], rimTop[5] + 2.0);
    EXPECT_GT(bounds[1], rimTop[1] + 2.0);
}
