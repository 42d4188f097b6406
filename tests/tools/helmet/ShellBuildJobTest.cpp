#include "geometry/helmet/ShellBuildJob.h"

#include "ScanCorpus.h"
#include "ScanLikeInfantHead.h"
#include "StlCrossingReading.h"
#include "ThrownPoleDome.h"
#include "WrittenStl.h"
#include "core/i18n/Lang.h"
#include "geometry/head/CurvatureFields.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "geometry/helmet/HelmetTargetChain.h"
#include "geometry/helmet/LinerCut.h"
#include "geometry/helmet/LinerOffset.h"
#include "geometry/helmet/ZoneClearance.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

std::vector<std::vector<vtkIdType>> shellJobTriangles(vtkPolyData* mesh)
{
    std::vector<std::vector<vtkIdType>> triangles;
    auto cells = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        triangles.emplace_back(ids, ids + size);
    }
    return triangles;
}

// Points whose triangles fall into more than one fan joined across shared edges: two cones
// or two sheets meeting at a point.
int shellJobFanPinches(vtkPolyData* mesh)
{
    const std::vector<std::vector<vtkIdType>> triangles = shellJobTriangles(mesh);
    std::vector<std::vector<std::size_t>> around(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (const vtkIdType id : triangles[t]) {
            around[static_cast<std::size_t>(id)].push_back(t);
        }
    }
    int pinches = 0;
    for (std::size_t v = 0; v < around.size(); ++v) {
        const std::vector<std::size_t>& fan = around[v];
        std::vector<std::size_t> group(fan.size());
        std::iota(group.begin(), group.end(), 0);
        const auto root = [&group](std::size_t i) {
            while (group[i] != i) {
                i = group[i];
            }
            return i;
        };
        // Two triangles round v are joined when they share a corner other than v.
        std::map<vtkIdType, std::size_t> firstWith;
        for (std::size_t k = 0; k < fan.size(); ++k) {
            for (const vtkIdType corner : triangles[fan[k]]) {
                if (corner == static_cast<vtkIdType>(v)) {
                    continue;
                }
                const auto [at, inserted] = firstWith.emplace(corner, k);
                if (!inserted) {
                    group[root(k)] = root(at->second);
                }
            }
        }
        const std::size_t first = fan.empty() ? 0 : root(0);
        for (std::size_t k = 1; k < fan.size(); ++k) {
            if (root(k) != first) {
                ++pinches;
                break;
            }
        }
    }
    return pinches;
}

std::array<double, 3> shellJobAreaNormal(vtkPolyData* mesh, const std::vector<vtkIdType>& t)
{
    double a[3], b[3], c[3];
    mesh->GetPoint(t[0], a);
    mesh->GetPoint(t[1], b);
    mesh->GetPoint(t[2], c);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

// Triangles of `moved` (the points of `reference` moved, the same cells) that face against
// the same triangle of `reference`.
int shellJobTurnedOver(vtkPolyData* moved, vtkPolyData* reference)
{
    int turned = 0;
    for (const std::vector<vtkIdType>& t : shellJobTriangles(reference)) {
        const std::array<double, 3> m = shellJobAreaNormal(moved, t);
        const std::array<double, 3> r = shellJobAreaNormal(reference, t);
        turned += m[0] * r[0] + m[1] * r[1] + m[2] * r[2] < 0.0 ? 1 : 0;
    }
    return turned;
}

// The wall of a closed shell by rays of the test's own, from points spread by area over its
// inner surface (triangles under 0.05 mm2, the slivers of a crown fan, are skipped), each
// shot along the inner surface's normal averaged over 3 mm and turned away from `centre`:
// the wall is the distance to the first crossing of the shell beyond 0.05 mm. Sorted; rays
// that leave through an opening give no wall.
std::vector<double> shellJobWalls(vtkPolyData* shell, vtkPolyData* inner, const std::array<double, 3>& centre,
                                  int samples, double rimClearanceMm)
{
    const std::vector<std::vector<vtkIdType>> triangles = shellJobTriangles(inner);
    std::vector<std::array<double, 3>> normals;
    vtkNew<vtkPoints> centroids;
    std::vector<double> cumulative;
    std::vector<std::size_t> kept;
    double total = 0.0;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const std::array<double, 3> n = shellJobAreaNormal(inner, triangles[t]);
        normals.push_back(n);
        double a[3], b[3], c[3];
        inner->GetPoint(triangles[t][0], a);
        inner->GetPoint(triangles[t][1], b);
        inner->GetPoint(triangles[t][2], c);
        centroids->InsertNextPoint((a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0);
        const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (area >= 0.05) {
            total += area;
            cumulative.push_back(total);
            kept.push_back(t);
        }
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(centroids);
    vtkNew<vtkStaticPointLocator> near;
    near->SetDataSet(cloud);
    near->BuildLocator();
    // Points on the openings' edges (the neck rim, slots, vents): rays near them leave through the
    // rounded rim, which is thinner than the wall on purpose.
    std::map<std::pair<vtkIdType, vtkIdType>, int> edgeUses;
    for (const std::vector<vtkIdType>& t : triangles) {
        for (std::size_t k = 0; k < t.size(); ++k) {
            const vtkIdType a = t[k];
            const vtkIdType b = t[(k + 1) % t.size()];
            ++edgeUses[{std::min(a, b), std::max(a, b)}];
        }
    }
    vtkNew<vtkPoints> rimPoints;
    for (const auto& [edge, uses] : edgeUses) {
        if (uses == 1) {
            rimPoints->InsertNextPoint(inner->GetPoint(edge.first));
        }
    }
    vtkNew<vtkPolyData> rimCloud;
    rimCloud->SetPoints(rimPoints);
    vtkNew<vtkStaticPointLocator> rim;
    rim->SetDataSet(rimCloud);
    rim->BuildLocator();
    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(shell);
    tree->BuildLocator();
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    vtkNew<vtkIdList> around;
    vtkNew<vtkPoints> hits;
    std::vector<double> walls;
    for (int s = 0; s < samples; ++s) {
        const std::size_t pick = static_cast<std::size_t>(
            std::lower_bound(cumulative.begin(), cumulative.end(), unit(random) * total) - cumulative.begin());
        const std::vector<vtkIdType>& t = triangles[kept[std::min(pick, kept.size() - 1)]];
        double u = unit(random);
        double v = unit(random);
        if (u + v > 1.0) {
            u = 1.0 - u;
            v = 1.0 - v;
        }
        double a[3], b[3], c[3], p[3];
        inner->GetPoint(t[0], a);
        inner->GetPoint(t[1], b);
        inner->GetPoint(t[2], c);
        for (int k = 0; k < 3; ++k) {
            p[k] = a[k] + u * (b[k] - a[k]) + v * (c[k] - a[k]);
        }
        if (rimPoints->GetNumberOfPoints() > 0) {
            double q[3];
            rimPoints->GetPoint(rim->FindClosestPoint(p), q);
            if (std::sqrt(vtkMath::Distance2BetweenPoints(p, q)) < rimClearanceMm) {
                continue;
            }
        }
        near->FindPointsWithinRadius(3.0, p, around);
        double n[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < around->GetNumberOfIds(); ++k) {
            const std::array<double, 3>& m = normals[static_cast<std::size_t>(around->GetId(k))];
            n[0] += m[0];
            n[1] += m[1];
            n[2] += m[2];
        }
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length <= 0.0) {
            continue;
        }
        const double away = n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) + n[2] * (p[2] - centre[2]);
        const double sign = away < 0.0 ? -1.0 : 1.0;
        const double far[3] = {p[0] + sign * n[0] / length * 30.0, p[1] + sign * n[1] / length * 30.0,
                               p[2] + sign * n[2] / length * 30.0};
        tree->IntersectWithLine(p, far, hits, nullptr);
        double nearest = 1e9;
        for (vtkIdType h = 0; h < hits->GetNumberOfPoints(); ++h) {
            const double* x = hits->GetPoint(h);
            const double d = std::sqrt((x[0] - p[0]) * (x[0] - p[0]) + (x[1] - p[1]) * (x[1] - p[1]) +
                                       (x[2] - p[2]) * (x[2] - p[2]));
            if (d > 0.05) {
                nearest = std::min(nearest, d);
            }
        }
        if (nearest < 1e8) {
            walls.push_back(nearest);
        }
    }
    std::sort(walls.begin(), walls.end());
    return walls;
}

// Crossing triangle pairs of the shell as a printer gets it, by the tests' own reader.
std::int64_t shellJobCrossingsAsWritten(vtkPolyData* shell)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("shell.stl")).toStdString();
    test::writeBinaryStl(shell, path);
    return test::countStlCrossings(path);
}

} // namespace

// The inner-volume check runs on the shell step's figures once the head's circumference is
// given, its openings (vents, strap slots) closed for it: a helmet of 80 mm inner radius holds a
// 60 mm head and three weeks of its growth; a head of 79.5 mm leaves no room for the growth,
// and the design then blocks manufacturing with the check's reason. Without the circumference
// the check is not made and blocks nothing.
TEST(ShellBuildJob, TheInnerVolumeCheckRunsWithTheHeadsCircumferenceAndBlocksAHelmetTooSmall)
{
    test::coreApp();
    const vtkSmartPointer<vtkPolyData> dome = corpus::openDome(80.0, 30, 96);
    const struct {
        const char* name;
        double headRadiusMm;
        double circumferenceCm;
        bool checked;
        bool fits;
    } cases[] = {
        {"a head that fits", 60.0, 2.0 * M_PI * 6.0, true, true},
        {"a head too large for the helmet", 79.5, 2.0 * M_PI * 7.95, true, false},
        {"no circumference", 79.5, 0.0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> head = corpus::sphere(c.headRadiusMm, 40, 80);
        ShellBuildJobInput input{dome, nullptr, head, 4.0, 12.0};
        input.headCircumferenceCm = c.circumferenceCm;
        const ShellBuildJobResult job = runShellBuildJob(input, nullptr);
        ASSERT_TRUE(job.assembly.valid);
        ASSERT_GT(job.assembly.keptVentCount, 0) << "the openings are cut";
        const shell::SolidHelmetResult& solid = job.assembly.solidResult;
        EXPECT_EQ(job.checks.volumeChecked, c.checked) << (solid.log.empty() ? std::string() : solid.log.back());
        EXPECT_EQ(job.checks.volumeOk, c.fits);
        if (c.checked) {
            // The growth estimated from the circumference; the cavity about the dome's half ball
            // above the plane 2 mm inside its rim.
            EXPECT_TRUE(solid.growthEstimated);
            EXPECT_NEAR(solid.growthAllowanceCc, 21.0 / 30.4375 / c.circumferenceCm * solid.headVolumeCc * 3.0, 1e-9);
            EXPECT_NEAR(solid.cavityVolumeCc, 2.0 / 3.0 * M_PI * 512.0 - M_PI * 64.0 * 0.2,
                        0.03 * solid.cavityVolumeCc);
            EXPECT_EQ(solid.cavityVolumeCc + 1e-6 >= solid.requiredVolumeCc, c.fits);
        }
        tools::helmet::session::DesignSession design;
        design.setShellChecks(job.checks);
        const QStringList blockers = design.snapshot().blockerTexts();
        EXPECT_EQ(blockers.contains(core::Lang::s("hel_blk_shell_volume")), c.checked && !c.fits)
            << blockers.join('|').toStdString();
    }
}

TEST(ShellBuildJob, AShellThatCrossesItselfFailsItsCheckWithTheCount)
{
    for (const bool folded : {false, true}) {
        SCOPED_TRACE(folded ? "folded crown" : "smooth dome");
        const vtkSmartPointer<vtkPolyData> dome = test::domeWithThrownPole(folded);
        const ShellBuildJobResult job = runShellBuildJob({dome, nullptr, nullptr, 4.0, 12.0}, nullptr);
        ASSERT_NE(job.assembly.shell, nullptr);
        ASSERT_FALSE(job.cancelled);
        EXPECT_TRUE(job.checks.watertight);
        const std::int64_t written = shellJobCrossingsAsWritten(job.assembly.shell);
        ASSERT_GE(written, 0);
        if (folded) {
            EXPECT_GT(written, 0);
            EXPECT_GT(job.checks.crossingPairs, 0) << written << " crossings in the written shell";
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(job.checks.crossingPairs, 0);
        }
    }
}

TEST(ShellBuildJob, AScanLikeHeadWithACrownFanAndARoughNeckGetsOneClosedUnpinchedShell)
{
    // The helmet road below the pages: target, zones, liner, then the shell with its strap slots.
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(250, 400, 78);
    const HelmetTargetOutcome outcome = generateHelmetTarget(head, HelmetTargetSettings{});
    ASSERT_TRUE(outcome.target);
    vtkPolyData* target = outcome.target;
    HelmetZoneFrame frame;
    frame.headScan = head;
    const ZoneClearanceParams bands = sanitizeZoneClearanceParams(ZoneClearanceParams{});
    ASSERT_TRUE(classifyHelmetZones(target, frame, ZoneClassifyThresholds{60.0, 50.0, 0.35}));
    ASSERT_TRUE(computeGrowthMm(target, head));
    ASSERT_TRUE(applyHelmetZones(target, bands));
    computeClearanceMm(target, bands);
    geometry::head::computeCurvatureFields(target);
    LinerOffsetParams linerParams;
    linerParams.foamThicknessMm = 10.0;
    const LinerOffsetResult liner = applyLinerContactFloor(target, linerParams, head);
    ASSERT_TRUE(liner.ok);

    const ShellBuildJobResult job =
        runShellBuildJob({liner.shellInnerSurface, liner.contactSurface, head, 4.0, 12.0}, nullptr);
    const HelmetAssemblyResult& assembly = job.assembly;
    ASSERT_NE(assembly.shell, nullptr);
    EXPECT_GE(assembly.keptSlotCount, 1);
    const corpus::EdgeCounts edges = corpus::countEdges(assembly.shell);
    EXPECT_EQ(edges.boundary, 0);
    EXPECT_EQ(edges.nonManifold, 0);
    EXPECT_EQ(shellJobFanPinches(assembly.shell), 0);
    EXPECT_EQ(shellJobFanPinches(assembly.perforatedLiner), 0);
    EXPECT_EQ(corpus::countShells(assembly.shell), 1);
    EXPECT_TRUE(assembly.valid);
    EXPECT_TRUE(job.checks.shellBuilt);
    EXPECT_TRUE(job.checks.watertight);
    // The crown fan's rings pressed onto its axis and the neck rim wandering over the rings above
    // it folded the target (13,673 crossing pairs), and both skins carried the folds into the
    // shell (46,355), which its step refused; then its rim strip still crossed the inner skin's
    // last rows (37). Target, liner and shell cross nowhere, and the shell's check passes.
    EXPECT_EQ(shellJobCrossingsAsWritten(target), 0);
    EXPECT_EQ(shellJobCrossingsAsWritten(liner.shellInnerSurface), 0);
    EXPECT_EQ(shellJobCrossingsAsWritten(assembly.shell), 0);
    EXPECT_EQ(job.checks.crossingPairs, 0);
    EXPECT_TRUE(job.checks.wallOk) << job.checks.minWallMm;

    // Offset along the raw normals of the scan's noise, the shell's inner surface turned half its
    // triangles over (97,097 of 199,600); along averaged normals but by distances that jumped
    // with the curvature cap on the noise 2,141, and with the crown fan's slivers' ring normals
    // kept against their neighbourhood's 98 (its crown pushed 11 mm into the head).
    const int turned = shellJobTurnedOver(liner.shellInnerSurface, target);
    EXPECT_LT(turned, target->GetNumberOfCells() / 5000) << turned << " triangles turned over";

    // The wall by the test's own rays, away from the head's centre, clear of the openings' rims:
    // 3 mm at the rim rising to 4 mm over the crown. A few rays in a thousand meet a wrinkle of
    // the inner surface itself within a tenth of a millimetre; the 1st percentile looks past them.
    const std::vector<double> walls =
        shellJobWalls(assembly.shell, assembly.solidResult.linerSurface, {0.0, 0.0, 20.0}, 4000, 6.0);
    ASSERT_GT(walls.size(), 3000u);
    EXPECT_GE(walls[walls.size() / 100], 3.0 - 0.2) << "1st percentile of " << walls.size() << " rays";
    EXPECT_GE(walls[walls.size() / 2], 3.0);
    EXPECT_LE(walls[walls.size() / 2], 4.0 + 0.2);
    EXPECT_LE(walls[walls.size() * 99 / 100], 4.0 + 0.5);
    // The shell's own figure, the page's "thinnest wall": 2.59 mm while the liner folded.
    EXPECT_GE(job.checks.minWallMm, 3.0 - 0.2);
    // The foam keeps 0.5 mm off the head; three head points on the flattened back at ear height
    // read as pressing 1.1-4.4 mm into it, their closest foam point up the slope of the narrowing gap.
    EXPECT_TRUE(job.checks.noCompression) << job.checks.minClearanceMm;
    EXPECT_GT(job.checks.minClearanceMm, 0.0);
}

TEST(LinerCut, ASlotCutLeavesTheLinersOwnClosePointsApart)
{
    // A crown fan of 400 slivers whose rim points lie 0.007 mm apart, and a slot cut on the
    // side: the cut snaps its own points, the fan keeps every point and stays one disc.
    const vtkSmartPointer<vtkPolyData> head = test::scanLikeInfantHead(250, 400, 5);
    std::vector<shell::Tool> tools{
        shell::makeSlotTool({62.0, 0.0, 20.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, 20.0, 4.0, 15.0)};
    int regions = 0;
    const vtkSmartPointer<vtkPolyData> cut = shell::cutPrepared(head, tools, &regions);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(regions, 1);
    EXPECT_EQ(shellJobFanPinches(cut), 0);
    const corpus::EdgeCounts edges = corpus::countEdges(cut);
    EXPECT_EQ(edges.nonManifold, 0);
    // The neck and the slot: two openings.
    EXPECT_GT(edges.boundary, 400);
    const auto pointsAbove = [](vtkPolyData* mesh, double z) {
        int count = 0;
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            count += mesh->GetPoint(i)[2] > z ? 1 : 0;
        }
        return count;
    };
    // Far from the slot every point is kept, the crown's 401 among them.
    EXPECT_EQ(pointsAbove(cut, 60.0), pointsAbove(head, 60.0));
}
