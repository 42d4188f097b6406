// Vents cut through a closed helmet shell must leave it closed: every vent a through-opening
// (one handle of the solid each), no open or wrongly wound edge, one piece, no crossing
// triangles, and no vent on the helmet's edge. Checked with the test's own edge, piece, Euler
// and crossing counts.
#include "tools/shellfeatures/holes/SolidVentCut.h"

#include "HelmetShellSolids.h"
#include "ScanCorpus.h"
#include "StlCrossingReading.h"
#include "WrittenStl.h"
#include "core/geometry/Vec3.h"
#include "tools/shellfeatures/holes/HoleLayout.h"
#include "tools/shellfeatures/holes/HoleTestShells.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

using namespace fendral;
using namespace fendral::tools;
using namespace fendral::tools::shellfeatures;

namespace {

// Directed edges used twice in one direction: a wrongly wound neighbour pair.
std::int64_t wronglyWoundEdges(vtkPolyData* mesh)
{
    std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            ++directed[{ids->GetId(k), ids->GetId((k + 1) % ids->GetNumberOfIds())}];
        }
    }
    std::int64_t wrong = 0;
    for (const auto& [edge, count] : directed) {
        wrong += count > 1 ? 1 : 0;
    }
    return wrong;
}

std::int64_t crossingsAsWritten(vtkPolyData* mesh)
{
    QTemporaryDir folder;
    const std::string path = folder.filePath(QStringLiteral("mesh.stl")).toStdString();
    test::writeBinaryStl(mesh, path);
    return test::countStlCrossings(path);
}

struct ShellCase {
    const char* name;
    double innerRadius;
    double wall;
    double noise; // normal amplitude, mm
    int rings = 70;
    int segments = 220;
};

class SolidVentCutCases : public ::testing::TestWithParam<ShellCase> { };

} // namespace

TEST_P(SolidVentCutCases, EveryVentGoesThroughTheWallAndTheShellStaysClosed)
{
    const ShellCase c = GetParam();
    vtkSmartPointer<vtkPolyData> raw = test::thickDomeShell(c.innerRadius, c.wall, 95.0, c.rings, c.segments);
    if (c.noise > 0.0) {
        corpus::addScanNoise(raw, 0.1, c.noise, 11u);
    }
    const vtkSmartPointer<vtkPolyData> shell = triangulateWithNormals(raw);
    const vtkSmartPointer<vtkPolyData> skin = outwardSkinOf(shell);
    ASSERT_TRUE(skin);
    ASSERT_GT(corpus::countEdges(skin).boundary, 0) << "the skin is open at the helmet's edge";

    HsdHoleParams params;
    params.minRadiusMm = 1.5;
    params.maxRadiusMm = 2.5;
    params.bridgeGapMm = 6.0;
    const std::vector<PatternPoint> vents = computeHoleLayout(skin, params, nullptr, {});
    ASSERT_GE(vents.size(), 10u);
    const double rimZ = (c.innerRadius + c.wall) * std::cos(95.0 * M_PI / 180.0);
    for (const PatternPoint& vent : vents) {
        EXPECT_GT(vent.position[2], rimZ + params.borderOffsetMm) << "a vent sits on the helmet's edge";
    }

    const double radius = (params.minRadiusMm + params.maxRadiusMm) / 2.0;
    std::vector<int> reported;
    const SolidVentCut cut = cutVentsThroughSolid(
        shell, vents, radius, 0.25, 1, 10.0, [&reported](int p) { reported.push_back(p); }, nullptr);
    ASSERT_TRUE(cut.solid) << c.name;
    EXPECT_EQ(cut.ventsCut + cut.ventsLeftOut, static_cast<int>(vents.size()));
    EXPECT_LE(cut.ventsLeftOut, static_cast<int>(vents.size()) / 30) << "few vents may be left out";
    ASSERT_EQ(cut.vents.size(), static_cast<std::size_t>(cut.ventsCut));
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 100);

    const corpus::EdgeCounts edges = corpus::countEdges(cut.solid);
    EXPECT_EQ(edges.boundary, 0) << c.name;
    EXPECT_EQ(edges.nonManifold, 0) << c.name;
    EXPECT_EQ(wronglyWoundEdges(cut.solid), 0) << c.name;
    EXPECT_EQ(corpus::countShells(cut.solid), 1);
    // A closed piece with g through-openings has Euler characteristic 2 - 2g.
    EXPECT_EQ(corpus::eulerCharacteristic(cut.solid), 2 - 2 * static_cast<std::int64_t>(cut.ventsCut)) << c.name;
    // Each vent takes a cylinder of the wall, as wide as the vent.
    double removed = 0.0;
    for (const PatternPoint& vent : cut.vents)
        removed += M_PI * vent.radius * vent.radius * c.wall;
    const double before = corpus::enclosedVolume(shell);
    const double after = corpus::enclosedVolume(cut.solid);
    EXPECT_GT(after, 0.0) << "still facing outwards";
    EXPECT_NEAR(before - after, removed, 0.1 * removed) << c.name;
    // The vents' walls cross nothing: on the noisy shells the walk round their two rims ran one rim
    // ahead of the other and the walls crossed themselves (1355 pairs on the noisy infant shell).
    ASSERT_EQ(crossingsAsWritten(shell), 0);
    EXPECT_EQ(crossingsAsWritten(cut.solid), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Shells, SolidVentCutCases,
                         ::testing::Values(ShellCase{"smooth infant shell", 72.0, 3.5, 0.0},
                                           ShellCase{"noisy infant shell", 72.0, 3.5, 0.25},
                                           ShellCase{"thin large shell", 95.0, 2.5, 0.15},
                                           // A scan's noise on 1 mm triangles tilts single facets by
                                           // tens of degrees, and puts the skins a few tenths of a
                                           // millimetre off the wall met on a vent's axis under its edge.
                                           ShellCase{"noisy fine infant shell", 72.0, 3.5, 0.3, 140, 440}),
                         [](const ::testing::TestParamInfo<ShellCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(SolidVentCut, AVentAcrossTheEdgeIsLeftOutAndTheOthersAreCut)
{
    const vtkSmartPointer<vtkPolyData> shell = triangulateWithNormals(test::thickDomeShell(72.0, 3.5, 90.0, 60, 200));
    std::vector<PatternPoint> vents;
    for (int k = 0; k < 4; ++k) {
        const double a = k * M_PI / 2.0;
        const double polar = 40.0 * M_PI / 180.0;
        PatternPoint vent;
        const double r = 75.5;
        vent.position[0] = r * std::sin(polar) * std::cos(a);
        vent.position[1] = r * std::sin(polar) * std::sin(a);
        vent.position[2] = r * std::cos(polar);
        for (int i = 0; i < 3; ++i)
            vent.normal[i] = vent.position[i] / r;
        vents.push_back(vent);
    }
    // Straddling the rim band, its axis along the wall: it cannot come out as one tube.
    PatternPoint edge;
    edge.position[0] = 73.75;
    edge.position[2] = 0.5;
    edge.normal[0] = 0.0;
    edge.normal[2] = -1.0;
    vents.push_back(edge);

    const SolidVentCut cut = cutVentsThroughSolid(shell, vents, 2.0, 0.25, 1, 10.0, {}, nullptr);
    ASSERT_TRUE(cut.solid);
    EXPECT_EQ(cut.ventsCut, 4);
    EXPECT_EQ(cut.ventsLeftOut, 1);
    EXPECT_EQ(corpus::countEdges(cut.solid).boundary, 0);
    EXPECT_EQ(corpus::eulerCharacteristic(cut.solid), 2 - 2 * 4);
}

namespace {

struct PushedSkin {
    const char* name;
    double skinRadius; // the skin a point is pushed on
    double push; // along the radius, mm: out of the outer skin or into the inner one
};

class SolidVentCutPushedSkin : public ::testing::TestWithParam<PushedSkin> { };

} // namespace

// One skin point under the vent, a little off its axis and between the rays read round its edge,
// pushed away from the wall by a millimetre and a half (a scan's noise does that): the vent still
// goes through as one opening. Before, the prism's end stopped short of the pushed point, the
// tip of the skin stayed in the vent as an island with a third rim, and the vent was left out.
TEST_P(SolidVentCutPushedSkin, AVentOverASkinPushedOutBetweenItsEdgeRaysStillGoesThrough)
{
    const PushedSkin c = GetParam();
    const double inner = 72.0;
    const double wall = 3.5;
    vtkSmartPointer<vtkPolyData> raw = test::thickDomeShell(inner, wall, 90.0, 140, 440);
    const double polar = 40.0 * M_PI / 180.0;
    // Between the dome's grid lines, so no ray runs along an edge of its triangles.
    const double azimuth = 0.3 * 2.0 * M_PI / 440.0;
    const core::Vec3 axis{std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar)};
    const core::Vec3 side{-std::sin(azimuth), std::cos(azimuth), 0.0};
    const core::Vec3 across = core::cross(side, axis);
    // 1 mm off the axis, half way between two of the eight edge rays.
    const double turn = M_PI / 8.0;
    const core::Vec3 offAxis = (std::cos(turn) * across + std::sin(turn) * side) * 1.0;
    const core::Vec3 wanted = axis * c.skinRadius + offAxis;
    vtkIdType nearest = -1;
    double best = 1e9;
    for (vtkIdType i = 0; i < raw->GetNumberOfPoints(); ++i) {
        double p[3];
        raw->GetPoint(i, p);
        const double d = core::distance(core::Vec3{p[0], p[1], p[2]}, wanted);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    ASSERT_LT(best, 0.6);
    double p[3];
    raw->GetPoint(nearest, p);
    const core::Vec3 moved =
        core::Vec3{p[0], p[1], p[2]} * ((core::length({p[0], p[1], p[2]}) + c.push) / core::length({p[0], p[1], p[2]}));
    raw->GetPoints()->SetPoint(nearest, moved.data());
    const vtkSmartPointer<vtkPolyData> shell = triangulateWithNormals(raw);

    PatternPoint vent;
    for (int i = 0; i < 3; ++i) {
        vent.position[i] = axis[i] * (inner + wall);
        vent.normal[i] = axis[i];
    }
    vent.radius = 2.0;
    const SolidVentCut cut = cutVentsThroughSolid(shell, {vent}, 2.0, 0.25, 1, 10.0, {}, nullptr);
    ASSERT_TRUE(cut.solid) << c.name << ": the vent was not cut";
    EXPECT_EQ(cut.ventsCut, 1) << c.name;
    EXPECT_EQ(cut.ventsLeftOut, 0) << c.name;
    EXPECT_EQ(corpus::countEdges(cut.solid).boundary, 0) << c.name;
    EXPECT_EQ(corpus::countShells(cut.solid), 1) << c.name << ": a piece of skin stayed in the vent";
    EXPECT_EQ(corpus::eulerCharacteristic(cut.solid), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Skins, SolidVentCutPushedSkin,
                         ::testing::Values(PushedSkin{"inner skin pushed in", 72.0, -1.5}),
                         [](const ::testing::TestParamInfo<PushedSkin>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(SolidVentCut, NothingToCutOrCancelledGivesNoSolid)
{
    const vtkSmartPointer<vtkPolyData> shell = triangulateWithNormals(test::thickDomeShell(72.0, 3.5, 90.0, 30, 90));
    EXPECT_FALSE(cutVentsThroughSolid(shell, {}, 2.0, 0.25, 1, 10.0, {}, nullptr).solid);
    EXPECT_FALSE(cutVentsThroughSolid(nullptr, {PatternPoint{}}, 2.0, 0.25, 1, 10.0, {}, nullptr).solid);
    PatternPoint far;
    far.position[2] = 500.0; // no wall within reach
    EXPECT_FALSE(cutVentsThroughSolid(shell, {far}, 2.0, 0.25, 1, 10.0, {}, nullptr).solid);
    PatternPoint top;
    top.position[2] = 75.5;
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(cutVentsThroughSolid(shell, {top}, 2.0, 0.25, 1, 10.0, {}, &cancelled).solid);
    EXPECT_FALSE(outwardSkinOf(nullptr));
}

// A stop at any report of the cut (the openings' refinement, the clip, the joining of the parts
// on their own thread, and after the last one, while the rims are paired and the closed
// surface is checked) gives no solid and no vent counted as cut.
TEST(SolidVentCut, AStopAtAnyStageOfTheCutGivesNoSolid)
{
    const vtkSmartPointer<vtkPolyData> shell = triangulateWithNormals(test::thickDomeShell(72.0, 3.5, 90.0, 40, 120));
    PatternPoint top;
    top.position[2] = 75.5;
    top.normal[2] = 1.0;
    std::vector<int> heard;
    const std::atomic<bool> never{false};
    const SolidVentCut whole = cutVentsThroughSolid(
        shell, {top}, 2.0, 0.25, 1, 10.0, [&heard](int percent) { heard.push_back(percent); }, &never);
    ASSERT_TRUE(whole.solid);
    ASSERT_EQ(whole.ventsCut, 1);
    ASSERT_GE(heard.size(), 5u);
    ASSERT_EQ(heard.back(), 100);
    for (std::size_t at = 0; at + 1 < heard.size(); ++at) {
        SCOPED_TRACE(testing::Message() << "stopped at " << heard[at] << " %");
        std::atomic<bool> stop{false};
        std::size_t reports = 0;
        const SolidVentCut stopped = cutVentsThroughSolid(
            shell, {top}, 2.0, 0.25, 1, 10.0,
            [&](int) {
                if (reports++ == at) {
                    stop.store(true);
                }
            },
            &stop);
        EXPECT_FALSE(stopped.solid);
        EXPECT_EQ(stopped.ventsCut, 0);
        EXPECT_EQ(reports, at + 1) << "no report after the stop";
    }
}

// An outward skin with a scan's fold: a sheet of it 0.1 mm under one vent and another 0.3 mm
// under a second. Those two are left out of the layout (the cut would find that sheet for the
// wall and cut one skin only); the vent over a single sheet and one whose skin lies farther in
// than the thickest wall stay, as laid out.
TEST(VentsClearOfTheirSkin, VentsOverAFoldOfTheSkinAreLeftOutOfTheLayout)
{
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> polys;
    const auto square = [&](double x, double z, double half) {
        const vtkIdType a = points->InsertNextPoint(x - half, -half, z);
        const vtkIdType b = points->InsertNextPoint(x + half, -half, z);
        const vtkIdType c = points->InsertNextPoint(x + half, half, z);
        const vtkIdType d = points->InsertNextPoint(x - half, half, z);
        const vtkIdType first[3] = {a, b, c};
        const vtkIdType second[3] = {a, c, d};
        polys->InsertNextCell(3, first);
        polys->InsertNextCell(3, second);
    };
    square(0.0, 0.0, 20.0);
    square(-10.0, -0.1, 1.0);
    square(0.0, -0.3, 1.0);
    square(10.0, -13.0, 1.0);
    vtkNew<vtkPolyData> skin;
    skin->SetPoints(points);
    skin->SetPolys(polys);
    const double across[4] = {-9.8, 0.2, 10.2, 15.2};
    std::vector<PatternPoint> vents(4);
    for (std::size_t k = 0; k < vents.size(); ++k) {
        vents[k].position[0] = across[k];
        vents[k].position[1] = 0.1;
        vents[k].normal[2] = 1.0;
        vents[k].radius = 1.0;
    }
    const std::vector<PatternPoint> kept = ventsClearOfTheirSkin(skin, vents, 12.0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_DOUBLE_EQ(kept[0].position[0], 10.2) << "the skin 13 mm in is no fold of the wall";
    EXPECT_DOUBLE_EQ(kept[1].position[0], 15.2);
    EXPECT_EQ(ventsClearOfTheirSkin(nullptr, vents, 12.0).size(), vents.size());

    // A locator kept for the skin gives the same vents, in the same order, as many times as it
    // is asked, and answers for the skin as it was built: moving the folds away in place (as an
    // edit of the shell would) changes a new locator's answer, not the kept one's.
    const VentSkinLocator keptLocator(skin);
    for (int ask = 0; ask < 2; ++ask) {
        EXPECT_TRUE(test::sameHoles(ventsClearOfTheirSkin(keptLocator, vents, 12.0), kept)) << "ask " << ask;
    }
    for (vtkIdType p = 4; p < 12; ++p) {
        double q[3];
        points->GetPoint(p, q);
        points->SetPoint(p, q[0], q[1], -20.0);
    }
    points->Modified();
    EXPECT_EQ(ventsClearOfTheirSkin(skin, vents, 12.0).size(), 4u) << "the folds now lie beyond the wall";
    EXPECT_TRUE(test::sameHoles(ventsClearOfTheirSkin(keptLocator, vents, 12.0), kept));
    EXPECT_EQ(ventsClearOfTheirSkin(VentSkinLocator(nullptr), vents, 12.0).size(), vents.size());
}
