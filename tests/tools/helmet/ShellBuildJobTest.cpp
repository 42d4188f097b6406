#include "tools/helmet/ShellBuildJob.h"

#include "ScanCorpus.h"
#include "ScanLikeInfantHead.h"
#include "tools/head/CurvatureFields.h"
#include "tools/helmet/HelmetTargetChain.h"
#include "tools/helmet/LinerCut.h"
#include "tools/helmet/LinerOffset.h"
#include "tools/helmet/ZoneClearance.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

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

} // namespace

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
    tools::headanalysis::computeCurvatureFields(target);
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

    // Offset along the raw normals of the scan's noise, the shell's inner surface turned half its
    // triangles over (97,097 of 199,600); what is left comes from the contact floor's distances.
    const int turned = shellJobTurnedOver(liner.shellInnerSurface, target);
    EXPECT_LT(turned, target->GetNumberOfCells() / 50) << turned << " triangles turned over";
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
