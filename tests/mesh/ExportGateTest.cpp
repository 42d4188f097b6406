#include "mesh/ExportGate.h"

#include "ScanCorpus.h"
#include "core/i18n/Lang.h"
#include "support/StlCrossingReading.h"
#include "support/TestEnvironment.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLWriter.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>

using namespace fendral;
using namespace fendral::mesh;

namespace {

constexpr double kPi = 3.14159265358979323846;

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

// The same surface with the corner order of the chosen triangles reversed.
vtkSmartPointer<vtkPolyData> reversed(vtkPolyData* mesh, const std::function<bool(vtkIdType)>& flip)
{
    auto out = copyOf(mesh);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfPolys(); ++cell) {
        mesh->GetCellPoints(cell, ids);
        if (flip(cell)) {
            std::swap(ids->GetPointer(0)[1], ids->GetPointer(0)[2]);
        }
        polys->InsertNextCell(ids);
    }
    out->SetPolys(polys);
    return out;
}

vtkSmartPointer<vtkPolyData> moved(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(dx, dy, dz);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    return copyOf(filter->GetOutput());
}

// A sphere with a fin: one extra triangle on one of its edges, whose two other edges are open.
vtkSmartPointer<vtkPolyData> sphereWithFin()
{
    auto sphere = copyOf(corpus::sphere(20.0, 10, 16));
    auto ids = vtkSmartPointer<vtkIdList>::New();
    sphere->GetCellPoints(40, ids);
    double a[3];
    double b[3];
    sphere->GetPoint(ids->GetId(0), a);
    sphere->GetPoint(ids->GetId(1), b);
    const vtkIdType tip =
        sphere->GetPoints()->InsertNextPoint((a[0] + b[0]) * 1.5, (a[1] + b[1]) * 1.5, (a[2] + b[2]) * 1.5);
    const vtkIdType fin[3] = {ids->GetId(0), ids->GetId(1), tip};
    sphere->GetPolys()->InsertNextCell(3, fin);
    return sphere;
}

struct GateCase {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> make;
    int parts; // what the product declares
    int pieces;
    bool closed;
    std::int64_t openEdges; // -1: some
    std::int64_t nonManifoldEdges;
    std::int64_t wronglyWoundEdges;
    int inwardPieces;
    bool crossings;
    bool passes;
};

class ExportGate : public ::testing::Test {
protected:
    ExportGate()
    {
        test::coreApp();
        test::useFreshSettings();
        test::setMeasurementUnit(QStringLiteral("mm"));
        core::Lang::setPublishedLanguage(QStringLiteral("en"));
    }
    ~ExportGate() override { core::Lang::clearPublishedLanguage(); }
};

TEST_F(ExportGate, MeasuresWhatAFileWouldHold)
{
    const double r = 20.0;
    const std::vector<GateCase> cases = {
        {"closed sphere", [&] { return corpus::sphere(r, 24, 32); }, 1, 1, true, 0, 0, 0, 0, false, true},
        {"open cylinder", [] { return corpus::openCylinder(10.0, 30.0, 8, 24); }, 1, 1, false, 48, 0, 0, 0, false,
         false},
        {"two pieces",
         [&] { return corpus::twoShells(corpus::sphere(r, 12, 16), moved(corpus::sphere(3.0, 6, 8), 60, 0, 0)); }, 1, 2,
         true, 0, 0, 0, 0, false, false},
        {"helmet and two locks declared",
         [&] {
             auto locks = corpus::twoShells(moved(corpus::sphere(3.0, 6, 8), 60, 0, 0),
                                            moved(corpus::sphere(3.0, 6, 8), -60, 0, 0));
             return corpus::twoShells(corpus::helmetShell(r, r - 3.0, 10, 24), locks);
         },
         3, 3, true, 0, 0, 0, 0, false, true},
        {"one flipped triangle",
         [&] { return reversed(corpus::sphere(r, 12, 16), [](vtkIdType c) { return c == 37; }); }, 1, 1, true, 0, 0, 3,
         0, false, false},
        {"sphere facing inwards", [&] { return reversed(corpus::sphere(r, 12, 16), [](vtkIdType) { return true; }); },
         1, 1, true, 0, 0, 0, 1, false, false},
        {"non-manifold fin", [] { return sphereWithFin(); }, 1, 1, false, 2, 1, 0, 0, false, false},
        {"crossing pair",
         [&] { return corpus::twoShells(corpus::sphere(r, 12, 16), moved(corpus::sphere(r, 12, 16), 13.1, 1.3, 0.7)); },
         2, 2, true, 0, 0, 0, 0, true, false},
        {"cavity inside a solid is no inward piece",
         [&] {
             return corpus::twoShells(corpus::sphere(r, 12, 16),
                                      reversed(corpus::sphere(r / 2, 8, 12), [](vtkIdType) { return true; }));
         },
         2, 2, true, 0, 0, 0, 0, false, true},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> mesh = c.make();
        ExportExpectations expected;
        expected.parts = c.parts;
        const ExportVerdict verdict = checkForExport(mesh, expected);
        const SolidMeasure& m = verdict.measure;
        EXPECT_EQ(m.pieceCount(), c.pieces);
        EXPECT_EQ(m.closed(), c.closed);
        EXPECT_EQ(m.openEdges, c.openEdges);
        EXPECT_EQ(m.nonManifoldEdges, c.nonManifoldEdges);
        EXPECT_EQ(m.wronglyWoundEdges, c.wronglyWoundEdges);
        EXPECT_EQ(m.inwardPieces, c.inwardPieces);
        EXPECT_EQ(m.crossingPairs > 0, c.crossings);
        EXPECT_EQ(verdict.passed(), c.passes) << verdict.failures.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(m.triangles, mesh->GetNumberOfPolys());
    }
}

TEST_F(ExportGate, PieceVolumesAreTheEnclosedVolumes)
{
    // A latitude-longitude sphere encloses a little less than the round one.
    auto mesh = corpus::twoShells(corpus::sphere(20.0, 60, 90), moved(corpus::sphere(5.0, 30, 45), 100, 100, 100));
    const SolidMeasure m = measureSolid(mesh);
    ASSERT_EQ(m.pieceCount(), 2);
    EXPECT_NEAR(m.pieces[0].volumeMm3, 4.0 / 3.0 * kPi * 8000.0, 0.01 * 4.0 / 3.0 * kPi * 8000.0);
    EXPECT_NEAR(m.pieces[1].volumeMm3, 4.0 / 3.0 * kPi * 125.0, 0.01 * 4.0 / 3.0 * kPi * 125.0);
    EXPECT_NEAR(m.pieces[1].bounds[0], 95.0, 0.05);
    EXPECT_TRUE(m.pieces[0].closed && m.pieces[1].closed);
    EXPECT_EQ(m.crossingPairs, 0);
}

namespace {

// The triangles of mesh as an STL holds them, each with three corners of its own; place (may
// be empty) may move a corner, given the triangle's cell id.
vtkSmartPointer<vtkPolyData> cornerSoup(vtkPolyData* mesh, const std::function<void(vtkIdType, double*)>& place)
{
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType cell = 0; cell < mesh->GetNumberOfPolys(); ++cell) {
        mesh->GetCellPoints(cell, ids);
        vtkIdType corners[3];
        for (int k = 0; k < 3; ++k) {
            double p[3];
            mesh->GetPoint(ids->GetId(k), p);
            if (place) {
                place(cell, p);
            }
            corners[k] = points->InsertNextPoint(p);
        }
        polys->InsertNextCell(3, corners);
    }
    soup->SetPoints(points);
    soup->SetPolys(polys);
    return soup;
}

} // namespace

TEST_F(ExportGate, CornersAtOnePositionAreOnePointAsInAFile)
{
    // A sphere whose triangles each own their three corners (as an STL holds them) is still
    // one closed piece.
    const auto soup = cornerSoup(corpus::sphere(20.0, 12, 16), {});
    const ExportVerdict verdict = checkForExport(soup, {});
    EXPECT_TRUE(verdict.passed()) << verdict.failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(verdict.measure.pieceCount(), 1);
}

// The copies of a corner differ in their double positions but not in the floats a file keeps
// (a hair apart, or +0 against -0): still one closed piece. A thousandth of their distance
// from the centre apart they are other points, and the sphere falls apart into open pieces.
TEST_F(ExportGate, CornerCopiesAtOneSinglePrecisionPositionAreOnePoint)
{
    auto sphere = corpus::sphere(20.0, 12, 16);
    const struct {
        double apart;
        bool onePiece;
    } cases[] = {{1e-12, true}, {1e-3, false}}; // shares of each coordinate
    for (const auto& c : cases) {
        const auto soup = cornerSoup(sphere, [&c](vtkIdType cell, double* p) {
            for (int axis = 0; axis < 3; ++axis) {
                double& v = p[axis];
                v = v == 0.0 && cell % 2 == 1 ? -0.0 : v * (1.0 + c.apart * static_cast<double>(cell % 3));
            }
        });
        SolidMeasureOptions edgesOnly;
        edgesOnly.crossings = false;
        const SolidMeasure measure = measureSolid(soup, edgesOnly);
        if (c.onePiece) {
            EXPECT_EQ(measure.pieceCount(), 1) << c.apart;
            EXPECT_EQ(measure.openEdges, 0) << c.apart;
        } else {
            EXPECT_GT(measure.pieceCount(), 1) << c.apart;
            EXPECT_GT(measure.openEdges, 0) << c.apart;
        }
    }
}

namespace {

using Point3 = std::array<double, 3>;

// Above (> 0) or below (< 0) the plane through a, b and c, in long double.
long double sideOf(const Point3& a, const Point3& b, const Point3& c, const Point3& p)
{
    long double u[3], v[3], w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = (long double)b[k] - a[k];
        v[k] = (long double)c[k] - a[k];
        w[k] = (long double)p[k] - a[k];
    }
    return w[0] * (u[1] * v[2] - u[2] * v[1]) - w[1] * (u[0] * v[2] - u[2] * v[0]) + w[2] * (u[0] * v[1] - u[1] * v[0]);
}

Point3 asFloat(const Point3& p)
{
    return {double(float(p[0])), double(float(p[1])), double(float(p[2]))};
}

// Two tetrahedra: the tip of the second lies a hair outside a face of the first at the
// positions given in double precision, and inside it at the single-precision positions a file
// stores. Empty when no such hair was found.
vtkSmartPointer<vtkPolyData> tetrahedraTouchingOnlyInDoublePrecision()
{
    const Point3 a{0.0, 0.0, 10.1}, b{10.0, 0.2, 0.37}, c{0.3, 10.0, 0.71}, under{-3.0, -3.0, -8.0};
    Point3 n{};
    {
        const Point3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double towards = sideOf(a, b, c, under) > 0 ? -1.0 : 1.0; // away from the first's inside
        for (double& x : n)
            x *= towards / length;
    }
    const Point3 q{(a[0] + b[0] + c[0]) / 3.0 + 0.123, (a[1] + b[1] + c[1]) / 3.0 - 0.077, (a[2] + b[2] + c[2]) / 3.0};
    // q on the plane: move it along the normal onto it.
    const double off = double(sideOf(a, b, c, q)) / double(sideOf(a, b, c, {a[0] + n[0], a[1] + n[1], a[2] + n[2]}));
    const Point3 onPlane{q[0] - off * n[0], q[1] - off * n[1], q[2] - off * n[2]};
    const long double outside = sideOf(a, b, c, {a[0] + n[0], a[1] + n[1], a[2] + n[2]});
    for (double d = 1e-9; d < 1e-5; d *= 1.03) {
        const Point3 tip{onPlane[0] + d * n[0], onPlane[1] + d * n[1], onPlane[2] + d * n[2]};
        const bool outsideInDouble = sideOf(a, b, c, tip) * outside > 0;
        const bool insideInFloat = sideOf(asFloat(a), asFloat(b), asFloat(c), asFloat(tip)) * outside < 0;
        if (!outsideInDouble || !insideInFloat)
            continue;
        Point3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& x : u)
            x /= ul;
        const Point3 v{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        auto base = [&](double su, double sv) {
            return Point3{tip[0] + 4.0 * n[0] + su * u[0] + sv * v[0], tip[1] + 4.0 * n[1] + su * u[1] + sv * v[1],
                          tip[2] + 4.0 * n[2] + su * u[2] + sv * v[2]};
        };
        const std::array<Point3, 8> corners{a, b, c, under, tip, base(2.0, 0.0), base(-1.0, 1.7), base(-1.0, -1.7)};
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        for (const Point3& p : corners)
            points->InsertNextPoint(p.data());
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        // Each tetrahedron's faces wound so that they face away from its fourth corner.
        for (const int first : {0, 4}) {
            const int t[4] = {first, first + 1, first + 2, first + 3};
            const int faces[4][4] = {
                {t[0], t[1], t[2], t[3]}, {t[0], t[1], t[3], t[2]}, {t[0], t[2], t[3], t[1]}, {t[1], t[2], t[3], t[0]}};
            for (const auto& f : faces) {
                const bool away = sideOf(corners[std::size_t(f[0])], corners[std::size_t(f[1])],
                                         corners[std::size_t(f[2])], corners[std::size_t(f[3])]) < 0;
                const vtkIdType ids[3] = {f[0], away ? f[1] : f[2], away ? f[2] : f[1]};
                polys->InsertNextCell(3, ids);
            }
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        return mesh;
    }
    return nullptr;
}

} // namespace

// A device file stores single-precision positions: two parts that nearly touch may cross in
// the file though they do not at the double-precision positions the program built them at.
// The gate counts the crossings the file holds, and the tests' own reader finds them there.
TEST_F(ExportGate, CrossingsAreCountedAtThePositionsTheFileStores)
{
    const vtkSmartPointer<vtkPolyData> parts = tetrahedraTouchingOnlyInDoublePrecision();
    ASSERT_TRUE(parts) << "no hair found between double and single precision";
    ExportExpectations two;
    two.parts = 2;
    const ExportVerdict verdict = checkForExport(parts, two);
    EXPECT_GT(verdict.measure.crossingPairs, 0);
    EXPECT_FALSE(verdict.passed());

    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("parts.stl")).toStdString();
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(parts);
    writer->SetFileTypeToBinary();
    writer->SetFileName(path.c_str());
    writer->Write();
    EXPECT_GT(test::countStlCrossings(path), 0) << "the file holds the crossing";
}

TEST_F(ExportGate, TheSummaryNamesWhatWasMeasuredAndNoMore)
{
    ExportExpectations expected;
    ExportVerdict verdict = checkForExport(corpus::sphere(20.0, 12, 16), expected);
    EXPECT_EQ(verdict.summary, QStringLiteral("closed, 1 piece, 0 crossings"));

    expected.wall.thinnestMm = 2.94;
    expected.wall.thickestMm = 3.08;
    expected.minimumWallMm = 2.0;
    verdict = checkForExport(corpus::sphere(20.0, 12, 16), expected);
    EXPECT_EQ(verdict.summary, QStringLiteral("closed, 1 piece, 0 crossings, wall 2.9–3.1 mm"));
    EXPECT_TRUE(verdict.passed());

    expected.minimumWallMm = 3.0;
    verdict = checkForExport(corpus::sphere(20.0, 12, 16), expected);
    ASSERT_EQ(verdict.failures.size(), 1);
    EXPECT_TRUE(verdict.failures.front().contains(QStringLiteral("2.9"))) << verdict.failures.front().toStdString();

    // Crossings not measured are not named.
    SolidMeasureOptions quick;
    quick.crossings = false;
    verdict = judgeForExport(measureSolid(corpus::openCylinder(10.0, 30.0, 8, 24), quick), {});
    EXPECT_EQ(verdict.summary, QStringLiteral("open (48 open edges), 1 piece"));
    EXPECT_EQ(verdict.failures.size(), 1);

    // A surface that need not be a solid is described but not refused.
    ExportExpectations asItIs;
    asItIs.solidRequired = false;
    EXPECT_TRUE(checkForExport(corpus::openCylinder(10.0, 30.0, 8, 24), asItIs).passed());

    const ExportVerdict empty = checkForExport(nullptr, {});
    EXPECT_FALSE(empty.passed());
    EXPECT_EQ(empty.measure.triangles, 0);
}

TEST_F(ExportGate, AScanWithManyHolesAndACrumbIsListedPieceByPiece)
{
    auto body = corpus::ellipsoid(60.0, 45.0, 90.0, 40, 64);
    corpus::addScanNoise(body, 0.2, 0.3, 7);
    corpus::HoleLayout layout;
    layout.holeCount = 40;
    layout.pinchCount = 1;
    auto holed = corpus::punchHoles(body, layout, 11).mesh;
    auto scan = corpus::twoShells(holed, moved(corpus::sphere(3.0, 6, 8), 0, 0, 120));
    const ExportVerdict verdict = checkForExport(scan, {});
    const corpus::EdgeCounts edges = corpus::countEdges(scan);
    EXPECT_EQ(verdict.measure.openEdges, edges.boundary);
    EXPECT_EQ(verdict.measure.nonManifoldEdges, edges.nonManifold);
    EXPECT_EQ(verdict.measure.pieceCount(), corpus::countShells(scan));
    EXPECT_EQ(verdict.measure.wronglyWoundEdges, 0);
    EXPECT_FALSE(verdict.passed());
    EXPECT_TRUE(verdict.failures.join(QLatin1Char('\n')).contains(QStringLiteral("2 separate pieces")))
        << verdict.failures.join(QLatin1Char('\n')).toStdString();

    ExportExpectations shellAndLid;
    shellAndLid.parts = 2;
    const QStringList onePiece = checkForExport(body, shellAndLid).failures;
    EXPECT_EQ(onePiece.filter(QRegularExpression(QStringLiteral("^1 piece where the device has 2 \\("))).size(), 1)
        << onePiece.join(QLatin1Char('|')).toStdString();
}

} // namespace

namespace {

// A dome-shaped shell of the given wall (outer radius 40 mm) with an exact wall everywhere
// but at its flat rim band.
vtkSmartPointer<vtkPolyData> domeWall(double wallMm)
{
    return corpus::helmetShell(40.0, 40.0 - wallMm, 24, 64);
}

struct WallCase {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> make;
    WallFigures built;
    double p5Low, p95High; // where the measured percentiles must lie
    bool layered; // rays meet another layer inside the wall
    bool passes;
};

} // namespace

// The wall the product built is measured by rays in the file's surface: the 5th to 95th
// percentile is named, a wall well under the built one fails with its figures, a second
// body inside the wall is seen by the rays, and a surface without a built wall is not probed.
TEST_F(ExportGate, TheWallIsMeasuredByRaysAgainstTheWallTheProductBuilt)
{
    const std::vector<WallCase> cases = {
        {"3 mm wall built 3", [] { return domeWall(3.0); }, {3.0, 3.0}, 2.9, 3.05, false, true},
        {"3 mm wall built graded 2-5", [] { return domeWall(3.0); }, {2.0, 5.0}, 2.9, 3.05, false, true},
        {"1.2 mm wall built 3", [] { return domeWall(1.2); }, {3.0, 3.0}, 1.1, 1.25, false, false},
        {"3 mm wall with a second shell inside it",
         [] { return corpus::twoShells(domeWall(3.0), corpus::helmetShell(38.5, 37.5, 12, 32)); },
         {3.0, 3.0},
         0.3,
         3.05,
         true,
         false},
    };
    for (const WallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExportExpectations expected;
        expected.parts = 0;
        expected.builtWall = c.built;
        const ExportVerdict verdict = checkForExport(c.make(), expected);
        const WallRayFigures& wall = verdict.measure.wall;
        ASSERT_TRUE(wall.measured()) << wall.samples << " samples";
        EXPECT_GE(wall.percentile5Mm, c.p5Low);
        EXPECT_LE(wall.percentile95Mm, c.p95High);
        EXPECT_LE(wall.thinnestMm, wall.percentile5Mm);
        EXPECT_LE(wall.percentile5Mm, wall.medianMm);
        EXPECT_LE(wall.medianMm, wall.percentile95Mm);
        EXPECT_EQ(wall.layeredRays > 0, c.layered) << wall.layeredRays;
        EXPECT_EQ(verdict.passed(), c.passes) << verdict.failures.join(QLatin1Char('\n')).toStdString();
        // The text names the measured figures.
        const QString named =
            QStringLiteral("wall %1–%2 mm").arg(wall.percentile5Mm, 0, 'f', 1).arg(wall.percentile95Mm, 0, 'f', 1);
        EXPECT_TRUE(verdict.summary.contains(named)) << verdict.summary.toStdString();
        if (!c.passes) {
            const QString failures = verdict.failures.join(QLatin1Char('\n'));
            EXPECT_TRUE(failures.contains(QStringLiteral("wall thinner than built: 5 % of it under %1 mm, built 3.0 mm")
                                              .arg(wall.percentile5Mm, 0, 'f', 1)))
                << failures.toStdString();
        }
    }

    // Without a built wall the gate measures no wall and names none.
    const ExportVerdict plain = checkForExport(domeWall(1.2), {});
    EXPECT_EQ(plain.measure.wall.samples, 0);
    EXPECT_FALSE(plain.summary.contains(QStringLiteral("wall")));
    EXPECT_TRUE(plain.passed());

    // A built wall on a surface no ray crosses (a single sheet) is said to be unmeasured.
    ExportExpectations sheet;
    sheet.solidRequired = false;
    sheet.builtWall = {3.0, 3.0};
    const ExportVerdict open = checkForExport(corpus::openDome(40.0, 12, 32), sheet);
    EXPECT_FALSE(open.measure.wall.measured());
    EXPECT_TRUE(open.summary.endsWith(QStringLiteral("wall not measured"))) << open.summary.toStdString();
}

// On a device built with an even wall, a patch of it thinner than built fails the export even
// where it covers too little of the wall to move the 5th percentile (a 2.6 mm patch on a 3 mm
// helmet); the whole 3 mm dome passes, a patch that covers more than 5 % fails by the
// percentile as before, and a device whose wall is not declared even is judged by the
// percentile alone.
TEST_F(ExportGate, AThinPatchOfAnEvenWallFailsThoughThePercentilesDoNotSeeIt)
{
    ExportExpectations expected;
    expected.parts = 0;
    expected.builtWall = {3.0, 3.0};
    expected.evenWall = true;

    const ExportVerdict patched = checkForExport(corpus::helmetShellWithThinPatch(40.0, 3.0, 2.6, 8.0), expected);
    const WallRayFigures& wall = patched.measure.wall;
    ASSERT_TRUE(wall.measured()) << wall.samples << " samples";
    EXPECT_GE(wall.percentile5Mm, 2.9) << "the patch is to cover under 5 % of the rays";
    EXPECT_NEAR(wall.thinPatchMm, 2.6, 0.05);
    EXPECT_LE(wall.thinnestMm, wall.thinPatchMm);
    EXPECT_FALSE(patched.passed());
    const QString failures = patched.failures.join(QLatin1Char('\n'));
    EXPECT_TRUE(failures.contains(
        QStringLiteral("wall thinner than built in a patch: %1 mm, built 3.0 mm").arg(wall.thinPatchMm, 0, 'f', 1)))
        << failures.toStdString();

    const ExportVerdict whole = checkForExport(corpus::helmetShell(40.0, 37.0, 48, 128), expected);
    EXPECT_GE(whole.measure.wall.thinPatchMm, 2.9);
    EXPECT_TRUE(whole.passed()) << whole.failures.join(QLatin1Char('\n')).toStdString();

    const ExportVerdict wide = checkForExport(corpus::helmetShellWithThinPatch(40.0, 3.0, 2.6, 30.0), expected);
    EXPECT_LT(wide.measure.wall.percentile5Mm, 2.7);
    const QStringList wideFailures = wide.failures;
    EXPECT_EQ(wideFailures.filter(QStringLiteral("5 % of it under")).size(), 1) << wideFailures.join('|').toStdString();
    EXPECT_TRUE(wideFailures.filter(QStringLiteral("in a patch")).isEmpty()) << "one failure names the thin wall";

    ExportExpectations uneven = expected;
    uneven.evenWall = false;
    EXPECT_TRUE(checkForExport(corpus::helmetShellWithThinPatch(40.0, 3.0, 2.6, 8.0), uneven).passed());
}

// The wall measured alone is the one the check measures; carried beside the very surface it
// stands for the rays (a thin patch carried fails it as measured), and a surface edited since
// is measured again.
TEST_F(ExportGate, AWallMeasuredBeforeStandsForTheRaysOnlyOnTheSurfaceItWasMeasuredOn)
{
    ExportExpectations expected;
    expected.parts = 0;
    expected.builtWall = {3.0, 3.0};
    expected.evenWall = true;
    const vtkSmartPointer<vtkPolyData> patched = corpus::helmetShellWithThinPatch(40.0, 3.0, 2.6, 8.0);
    const WallRayFigures alone = measureWallForExport(patched, expected);
    const ExportVerdict checked = checkForExport(patched, expected);
    ASSERT_TRUE(alone.measured());
    EXPECT_EQ(alone.samples, checked.measure.wall.samples);
    EXPECT_DOUBLE_EQ(alone.percentile5Mm, checked.measure.wall.percentile5Mm);
    EXPECT_DOUBLE_EQ(alone.percentile95Mm, checked.measure.wall.percentile95Mm);
    EXPECT_DOUBLE_EQ(alone.thinPatchMm, checked.measure.wall.thinPatchMm);
    EXPECT_FALSE(measureWallForExport(patched, ExportExpectations{}).measured()) << "no built wall, no rays";

    // The patch carried onto the even dome: taken there while it is that surface.
    const vtkSmartPointer<vtkPolyData> whole = corpus::helmetShell(40.0, 37.0, 48, 128);
    const MeasuredWall carried{alone, surfaceFingerprint(whole)};
    const ExportVerdict taken = checkForExport(whole, expected, {}, {}, carried);
    EXPECT_DOUBLE_EQ(taken.measure.wall.thinPatchMm, alone.thinPatchMm);
    EXPECT_FALSE(taken.passed());

    whole->GetPoints()->SetPoint(0, 0.0, 0.0, 40.001);
    whole->Modified();
    const ExportVerdict measuredAgain = checkForExport(whole, expected, {}, {}, carried);
    EXPECT_GE(measuredAgain.measure.wall.thinPatchMm, 2.9);
    EXPECT_TRUE(measuredAgain.passed()) << measuredAgain.failures.join(QLatin1Char('\n')).toStdString();
}

// A stop asked at any report (in the crossing test too, whose reports come from the pool's
// threads) or before the start gives a stopped measure with no figures and no later report;
// a flag that stays clear measures as no flag does.
TEST_F(ExportGate, AStopAtAnyStageOfTheMeasureLeavesItStoppedWithNothingMeasured)
{
    const vtkSmartPointer<vtkPolyData> solid =
        corpus::twoShells(domeWall(3.0), moved(corpus::sphere(8.0, 24, 32), 0, 0, 20));
    ExportExpectations expected;
    expected.builtWall = {3.0, 3.0};
    SolidMeasureOptions options = measureOptionsFor(expected);
    std::vector<int> heard;
    options.progress = [&heard](int percent) { heard.push_back(percent); };
    const SolidMeasure whole = measureSolid(solid, options);
    ASSERT_GE(heard.size(), 7u);
    ASSERT_TRUE(whole.wall.measured());
    ASSERT_GE(whole.crossingPairs, 0);
    ASSERT_FALSE(whole.stopped);

    std::atomic<bool> clear{false};
    options.cancel = &clear;
    options.progress = {};
    const SolidMeasure unstopped = measureSolid(solid, options);
    EXPECT_FALSE(unstopped.stopped);
    EXPECT_EQ(unstopped.pieceCount(), whole.pieceCount());
    EXPECT_EQ(unstopped.crossingPairs, whole.crossingPairs);
    EXPECT_EQ(unstopped.wall.samples, whole.wall.samples);

    std::atomic<bool> before{true};
    options.cancel = &before;
    int reportsAfterAStopBefore = 0;
    options.progress = [&](int) { ++reportsAfterAStopBefore; };
    const SolidMeasure notStarted = measureSolid(solid, options);
    EXPECT_TRUE(notStarted.stopped);
    EXPECT_EQ(reportsAfterAStopBefore, 0);

    for (std::size_t at = 0; at + 1 < heard.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "stopped at report " << at << " (" << heard[at] << " %)");
        // The crossing test's reports depend on how its threads share the work, so the stop is
        // asked at the first report that reaches the percentage heard, not at the same count.
        std::atomic<bool> stop{false};
        std::atomic<int> afterStop{0};
        options.cancel = &stop;
        const int stopAt = heard[at];
        options.progress = [&](int percent) {
            if (stop.load()) {
                ++afterStop;
            } else if (percent >= stopAt) {
                stop.store(true);
            }
        };
        const SolidMeasure stopped = measureSolid(solid, options);
        EXPECT_TRUE(stopped.stopped);
        EXPECT_EQ(stopped.triangles, 0);
        EXPECT_TRUE(stopped.pieces.empty());
        EXPECT_EQ(stopped.wall.samples, 0);
        EXPECT_EQ(afterStop.load(), 0);
    }
}
