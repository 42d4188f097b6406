// clang-format off
// First: TBB behind vtkSMPTools must not see Qt's emit macro.
#include <vtkSMPTools.h>
// clang-format on

#include "geometry/shellfeatures/CranialSandBrush.h"

#include "tools/shellfeatures/symmetry/SymmetryTestHeads.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

using namespace fendral;
using namespace fendral::geometry::shellfeatures;

namespace {

core::Vec3 sandTestPoint(vtkPolyData* mesh, vtkIdType id)
{
    double p[3];
    mesh->GetPoint(id, p);
    return {p[0], p[1], p[2]};
}

std::vector<core::Vec3> sandTestPositions(vtkPolyData* mesh)
{
    std::vector<core::Vec3> positions;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        positions.push_back(sandTestPoint(mesh, i));
    }
    return positions;
}

double sandTestLargestMove(vtkPolyData* mesh, const std::vector<core::Vec3>& before)
{
    double largest = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        largest = std::max(largest, core::distance(sandTestPoint(mesh, i), before[static_cast<std::size_t>(i)]));
    }
    return largest;
}

// A head (the flattened quarter at x > 0, y < 0) with its symmetry state: plane x = 0, the
// start shape a copy of the head, the reference built, symmetry on inside the cranial step.
class CranialSandTest : public ::testing::Test {
protected:
    void makeScene(const test::FlatHeadShape& shape)
    {
        head = test::makeFlatHead(shape);
        symmetry = SymmetryDeviationState{};
        symmetry.plane.origin = {shape.centreX, 0.0, 60.0};
        symmetry.plane.normal = {1.0, 0.0, 0.0};
        symmetry.plane.captured = true;
        symmetry.startShape = vtkSmartPointer<vtkPolyData>::New();
        symmetry.startShape->DeepCopy(head);
        computeSymmetryDeviation(symmetry, head, nullptr);
        sand = CranialSandState{};
        sand.enabled = true;
        sand.stepActive = true;
        hooks.render = [this] { ++renders; };
        hooks.announceLayersChanged = [this] {
            ++notices;
            paintingAtNotice = sand.painting;
        };
    }

    // A sphere of 60 mm inside a reference sphere of 62 mm: a 2 mm deficit everywhere.
    void makeConcentricScene()
    {
        head = test::makeSphereAt(60.0, 90, 180, 0.0);
        symmetry = SymmetryDeviationState{};
        symmetry.plane.captured = true;
        symmetry.referenceField.build(test::makeSphereAt(62.0, 180, 360, 0.0), nullptr, nullptr);
        sand = CranialSandState{};
        sand.enabled = true;
        sand.stepActive = true;
    }

    double reference(const core::Vec3& p) const { return symmetry.referenceField.evaluate(p); }

    vtkIdType nearestVertex(const core::Vec3& target) const
    {
        vtkIdType best = -1;
        double nearest = std::numeric_limits<double>::max();
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            const double d = core::distance(sandTestPoint(head, i), target);
            if (d < nearest) {
                nearest = d;
                best = i;
            }
        }
        return best;
    }

    // The vertex deepest inside the reference among those with z in [zLow, zHigh].
    vtkIdType deepestVertex(double zLow, double zHigh) const
    {
        vtkIdType best = -1;
        double deepest = std::numeric_limits<double>::max();
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            const core::Vec3 p = sandTestPoint(head, i);
            if (p[2] < zLow || p[2] > zHigh) {
                continue;
            }
            const double d = reference(p);
            if (d < deepest) {
                deepest = d;
                best = i;
            }
        }
        return best;
    }

    core::Vec3 outwardNormal(vtkIdType id, const core::Vec3& p) const
    {
        const core::Vec3 n = sand.vertexNormals.at(static_cast<std::size_t>(id));
        return core::dot(n, p - sand.brushReference) < 0.0 ? n * -1.0 : n;
    }

    SandDabOutcome dabAt(vtkIdType id) { return applySandDab(sand, symmetry, head, sandTestPoint(head, id), hooks); }

    vtkSmartPointer<vtkPolyData> head;
    SymmetryDeviationState symmetry;
    CranialSandState sand;
    CranialSandHooks hooks;
    int renders = 0;
    int notices = 0;
    bool paintingAtNotice = false;
};

test::FlatHeadShape sandTestScanHead()
{
    test::FlatHeadShape shape;
    shape.noiseMm = 0.3;
    shape.holeShare = 0.004;
    return shape;
}

} // namespace

TEST_F(CranialSandTest, DabMovesOnlyNearTheHitOutwardsAlongNormalsAndNeverPastTheReference)
{
    makeScene(sandTestScanHead());
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    ASSERT_GE(hitId, 0);
    const core::Vec3 hit = sandTestPoint(head, hitId);
    ASSERT_LT(reference(hit), -8.0); // the flattening is about 10 mm deep there

    beginSandStroke(sand, symmetry, head, nullptr);
    ASSERT_TRUE(sand.painting);
    ASSERT_EQ(sand.vertexNormals.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
    const std::vector<core::Vec3> before = sandTestPositions(head);
    const SandDabOutcome outcome = applySandDab(sand, symmetry, head, hit, hooks);
    ASSERT_TRUE(outcome.applied);

    std::int64_t moved = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const core::Vec3& p = before[static_cast<std::size_t>(i)];
        const core::Vec3 q = sandTestPoint(head, i);
        const core::Vec3 step = q - p;
        const double length = core::length(step);
        if (core::distance(p, hit) >= kSandBrushRadiusMm) {
            ASSERT_EQ(length, 0.0) << i;
            continue;
        }
        if (length == 0.0) {
            continue;
        }
        ++moved;
        const double deficit = -reference(p);
        const core::Vec3 n = outwardNormal(i, p);
        EXPECT_GT(deficit, 0.0) << i;
        EXPECT_NEAR(core::dot(step, n), length, 1e-9) << i; // along the outward normal
        EXPECT_GT(core::dot(step, p - sand.brushReference), 0.0) << i; // away from the head's axis
        EXPECT_LE(length, kSandDabStepCapMm + 1e-9) << i;
        EXPECT_LE(length, kSandBrushStrength * deficit + 1e-9) << i;
        EXPECT_LE(reference(q), 1e-9) << i; // still inside the reference or on it
    }
    EXPECT_EQ(moved, outcome.movedVertices);
    EXPECT_GT(moved, 30);
    // At the hit the full strength applies: a deep deficit moves the vertex by the step cap.
    EXPECT_NEAR(core::distance(sandTestPoint(head, hitId), hit), kSandDabStepCapMm, 1e-9);
    EXPECT_EQ(renders, 1);
}

TEST_F(CranialSandTest, DabStepFollowsTheDeficitAndTheFalloff)
{
    makeConcentricScene();
    beginSandStroke(sand, symmetry, head, nullptr);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    const vtkIdType hitId = nearestVertex({60.0, 0.0, 0.0});
    const core::Vec3 hit = before[static_cast<std::size_t>(hitId)];
    ASSERT_NEAR(reference(hit), -2.0, 0.01);
    dabAt(hitId);

    // 2 mm inside the reference at the hit: 0.35 x 2 = 0.7 mm; off the hit the weight falls as
    // 1 - (r / 12)^2, to nothing at the brush radius.
    int ringChecked = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const core::Vec3& p = before[static_cast<std::size_t>(i)];
        const double r = core::distance(p, hit);
        const double move = core::distance(sandTestPoint(head, i), p);
        const double deficit = -reference(p);
        if (r >= kSandBrushRadiusMm) {
            ASSERT_EQ(move, 0.0) << i;
        } else {
            ASSERT_NEAR(move, deficit * kSandBrushStrength * (1.0 - (r / 12.0) * (r / 12.0)), 1e-9) << i;
            ringChecked += r > 5.0 && r < 7.0 ? 1 : 0;
        }
    }
    EXPECT_NEAR(core::distance(sandTestPoint(head, hitId), hit), 0.7, 0.005);
    EXPECT_GT(ringChecked, 4);
}

TEST_F(CranialSandTest, LongStrokeOverOneSpotStaysWithinTheStrokeCap)
{
    makeScene(sandTestScanHead());
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    beginSandStroke(sand, symmetry, head, nullptr);
    const std::vector<core::Vec3> strokeStart = sandTestPositions(head);
    for (int dab = 0; dab < 40; ++dab) {
        const std::vector<core::Vec3> before = sandTestPositions(head);
        dabAt(hitId);
        ASSERT_LE(sandTestLargestMove(head, before), kSandDabStepCapMm + 1e-9) << dab;
    }
    EXPECT_LE(sandTestLargestMove(head, strokeStart), kSandStrokeCapMm + 1e-9);
    // The hit vertex lay about 10 mm inside: the stroke takes it exactly to the cap.
    EXPECT_NEAR(core::distance(sandTestPoint(head, hitId), strokeStart[static_cast<std::size_t>(hitId)]),
                kSandStrokeCapMm, 1e-6);
    endSandStroke(sand, symmetry, head, nullptr, hooks);
    EXPECT_TRUE(sand.uncommitted);

    // The next stroke measures its cap from its own start and goes on filling.
    beginSandStroke(sand, symmetry, head, nullptr);
    const core::Vec3 secondStart = sandTestPoint(head, hitId);
    for (int dab = 0; dab < 40; ++dab) {
        dabAt(hitId);
    }
    EXPECT_GT(core::distance(sandTestPoint(head, hitId), secondStart), 2.0);
    EXPECT_LE(reference(sandTestPoint(head, hitId)), 1e-9);
}

TEST_F(CranialSandTest, StrokesFillTheFlattenedSideUpToTheMirrorAndLeaveTheBulgingSide)
{
    test::FlatHeadShape shape;
    shape.noiseMm = 0.15;
    shape.holeShare = 0.002;
    makeScene(shape);
    const std::vector<core::Vec3> original = sandTestPositions(head);
    test::FlatHeadShape withoutHoles = shape;
    withoutHoles.holeShare = 0.0; // the same points: the holes are drawn after them
    const vtkSmartPointer<vtkPolyData> twin = test::makeFlatHead(withoutHoles);
    ASSERT_EQ(test::largestPointDistance(twin, head), 0.0);
    SymmetryDistanceField holeFree;
    holeFree.build(mirrorAcrossPlane(twin, symmetry.plane.origin, symmetry.plane.normal), nullptr, twin);

    // Sweeps over the whole back of the head, both sides of the plane, between z 35 and 95.
    std::vector<vtkIdType> sweep;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); i += 7) {
        const core::Vec3& p = original[static_cast<std::size_t>(i)];
        if (p[1] < -5.0 && p[2] > 35.0 && p[2] < 95.0) {
            sweep.push_back(i);
        }
    }
    ASSERT_GT(sweep.size(), 100u);
    double deepestBefore = 0.0;
    for (const core::Vec3& p : original) {
        if (p[0] > 10.0 && p[1] < -10.0 && p[2] > 45.0 && p[2] < 85.0) {
            deepestBefore = std::min(deepestBefore, reference(p));
        }
    }
    ASSERT_LT(deepestBefore, -8.0);

    for (int stroke = 0; stroke < 4; ++stroke) {
        beginSandStroke(sand, symmetry, head, nullptr);
        for (int pass = 0; pass < 3; ++pass) {
            for (vtkIdType id : sweep) {
                dabAt(id);
            }
        }
        endSandStroke(sand, symmetry, head, nullptr, hooks);
    }
    EXPECT_TRUE(sand.uncommitted);

    // Flattened quarter, away from the sweep's edges: within 0.5 mm of the mirrored side.
    double deepestAfter = 0.0;
    double bulgingMove = 0.0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const core::Vec3& p0 = original[static_cast<std::size_t>(i)];
        const core::Vec3 p = sandTestPoint(head, i);
        if (p0[0] > 10.0 && p0[1] < -10.0 && p0[2] > 45.0 && p0[2] < 85.0) {
            deepestAfter = std::min(deepestAfter, reference(p));
        }
        if (p0[0] < -5.0) {
            bulgingMove = std::max(bulgingMove, core::distance(p, p0));
        }
        // Nothing went past the reference. Measured against the same head without holes: at a
        // hole of the mirror the field's sign follows a triangle beside the hole and can err.
        ASSERT_LE(holeFree.evaluate(p), 0.05) << i;
    }
    EXPECT_GT(deepestAfter, -0.5);
    // The unflattened side only lies outside the mirror: at most noise-deep deficits move there.
    EXPECT_LT(bulgingMove, 2.0 * shape.noiseMm);
}

TEST_F(CranialSandTest, StrokeOverABulgingAreaChangesNothing)
{
    makeScene(test::FlatHeadShape{}); // noise-free: the left side lies on or outside the mirror
    beginSandStroke(sand, symmetry, head, nullptr);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    int dabs = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); i += 11) {
        const core::Vec3& p = before[static_cast<std::size_t>(i)];
        if (p[0] < -20.0 && p[1] < -20.0 && p[2] > 40.0) {
            dabAt(i);
            ++dabs;
        }
    }
    ASSERT_GT(dabs, 20);
    EXPECT_LT(sandTestLargestMove(head, before), 1e-9);
    endSandStroke(sand, symmetry, head, nullptr, hooks);
    EXPECT_FALSE(sand.uncommitted);
}

TEST_F(CranialSandTest, DeficitsDeeperThanTwentyMillimetresAreLeftAlone)
{
    test::FlatHeadShape shape;
    shape.flatMm = 26.0;
    makeScene(shape);
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    ASSERT_LT(reference(sandTestPoint(head, hitId)), -kSandDeepestDeficitMm - 2.0);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    std::vector<bool> tooDeep(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        tooDeep[i] = reference(before[i]) < -kSandDeepestDeficitMm;
    }

    beginSandStroke(sand, symmetry, head, nullptr);
    for (int dab = 0; dab < 10; ++dab) {
        dabAt(hitId);
    }
    endSandStroke(sand, symmetry, head, nullptr, hooks);
    const SandFillOutcome fill = autoFillUpperHead(sand, symmetry, head, nullptr, hooks);
    EXPECT_GT(fill.vertexMoves, 0);

    int deep = 0;
    int shallowMoved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const double move = core::distance(sandTestPoint(head, static_cast<vtkIdType>(i)), before[i]);
        if (tooDeep[i]) {
            ++deep;
            EXPECT_EQ(move, 0.0) << i;
        } else if (move > 0.1) {
            ++shallowMoved;
        }
    }
    EXPECT_GT(deep, 50);
    EXPECT_GT(shallowMoved, 50);
}

TEST_F(CranialSandTest, AStrokeGivesTheSameSurfaceAndValuesOnOneThreadAsOnEight)
{
    // A dab measures its vertices in parallel and applies them in order: the thread count must
    // not show in the result, down to the last bit.
    const auto stroke = [this](int threads) {
        makeScene(sandTestScanHead());
        const vtkIdType hitId = deepestVertex(45.0, 75.0);
        const core::Vec3 hit = sandTestPoint(head, hitId);
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            beginSandStroke(sand, symmetry, head, nullptr);
            for (int dab = 0; dab < 6; ++dab) {
                applySandDab(sand, symmetry, head, {hit[0], hit[1], hit[2] - 3.0 + dab}, hooks);
            }
        });
        auto* values = vtkFloatArray::SafeDownCast(head->GetPointData()->GetArray(kCranialSymmetryArray));
        std::vector<float> copied(static_cast<std::size_t>(values->GetNumberOfTuples()));
        for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
            copied[static_cast<std::size_t>(i)] = values->GetValue(i);
        }
        return std::make_pair(sandTestPositions(head), copied);
    };
    const auto [serialPoints, serialValues] = stroke(1);
    const auto [parallelPoints, parallelValues] = stroke(vtkSMPTools::GetEstimatedNumberOfThreads() > 1 ? 8 : 1);
    ASSERT_EQ(serialPoints.size(), parallelPoints.size());
    int moved = 0;
    for (std::size_t i = 0; i < serialPoints.size(); ++i) {
        ASSERT_EQ(serialPoints[i], parallelPoints[i]) << i;
        ASSERT_EQ(serialValues[i], parallelValues[i]) << i;
    }
    makeScene(sandTestScanHead());
    const std::vector<core::Vec3> untouched = sandTestPositions(head);
    for (std::size_t i = 0; i < untouched.size(); ++i) {
        moved += untouched[i] == serialPoints[i] ? 0 : 1;
    }
    EXPECT_GT(moved, 30);
}

TEST_F(CranialSandTest, DabRewritesSymmetryValuesOfMovedVerticesAndTheirMirrorPartners)
{
    makeScene(sandTestScanHead());
    auto* values = vtkFloatArray::SafeDownCast(head->GetPointData()->GetArray(kCranialSymmetryArray));
    ASSERT_TRUE(values);
    std::vector<float> valuesBefore(static_cast<std::size_t>(values->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
        valuesBefore[static_cast<std::size_t>(i)] = values->GetValue(i);
    }
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    beginSandStroke(sand, symmetry, head, nullptr);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    dabAt(hitId);

    // The mirror partner of a vertex: the nearest stroke-start position to its mirror image.
    auto partnerOf = [&](const core::Vec3& s) {
        const core::Vec3 mirrored{2.0 * symmetry.plane.origin[0] - s[0], s[1], s[2]};
        vtkIdType nearest = -1;
        double best = std::numeric_limits<double>::max();
        for (std::size_t j = 0; j < before.size(); ++j) {
            const double d = core::distance(before[j], mirrored);
            if (d < best) {
                best = d;
                nearest = static_cast<vtkIdType>(j);
            }
        }
        return nearest;
    };
    std::vector<bool> rewritten(before.size(), false);
    std::map<vtkIdType, std::vector<float>> partnerValues; // a partner may serve several vertices
    int moved = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const core::Vec3 q = sandTestPoint(head, i);
        if (q == before[static_cast<std::size_t>(i)]) {
            continue;
        }
        ++moved;
        const float remaining = static_cast<float>(reference(q));
        EXPECT_EQ(values->GetValue(i), remaining) << i;
        const vtkIdType partner = partnerOf(before[static_cast<std::size_t>(i)]);
        ASSERT_GE(partner, 0);
        EXPECT_LT(sandTestPoint(head, partner)[0], 0.0);
        partnerValues[partner].push_back(-remaining);
        rewritten[static_cast<std::size_t>(i)] = true;
        rewritten[static_cast<std::size_t>(partner)] = true;
    }
    ASSERT_GT(moved, 30);
    for (const auto& [partner, candidates] : partnerValues) {
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), values->GetValue(partner)), candidates.end())
            << partner;
    }
    for (std::size_t i = 0; i < rewritten.size(); ++i) {
        if (!rewritten[i]) {
            ASSERT_EQ(values->GetValue(static_cast<vtkIdType>(i)), valuesBefore[i]) << i;
        }
    }
}

TEST_F(CranialSandTest, EveryFifthDabAnnouncesAndEachStrokeRestartsTheCount)
{
    makeScene(test::FlatHeadShape{});
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    beginSandStroke(sand, symmetry, head, nullptr);
    for (int dab = 1; dab <= 12; ++dab) {
        dabAt(hitId);
        EXPECT_EQ(notices, dab / 5) << dab;
    }
    EXPECT_EQ(renders, 12);
    EXPECT_TRUE(sand.painting);
    EXPECT_FALSE(sand.uncommitted);
    endSandStroke(sand, symmetry, head, nullptr, hooks);
    EXPECT_EQ(notices, 3);
    EXPECT_FALSE(paintingAtNotice);
    EXPECT_FALSE(sand.painting);
    EXPECT_TRUE(sand.uncommitted);
    // The stroke end took the caches from the sanded surface.
    EXPECT_EQ(sand.locatorStamp, head->GetMTime());

    beginSandStroke(sand, symmetry, head, nullptr);
    for (int dab = 0; dab < 4; ++dab) {
        dabAt(hitId);
    }
    EXPECT_EQ(notices, 3);
    dabAt(hitId);
    EXPECT_EQ(notices, 4);
}

TEST_F(CranialSandTest, CachesAreRebuiltAtStrokeStartOnlyWhenTheMeshChanged)
{
    makeScene(test::FlatHeadShape{});
    beginSandStroke(sand, symmetry, head, nullptr);
    const vtkSmartPointer<vtkStaticPointLocator> first = sand.pointLocator;
    ASSERT_TRUE(first);
    endSandStroke(sand, symmetry, head, nullptr, hooks); // rebuilds after the refresh
    vtkSmartPointer<vtkStaticPointLocator> afterEnd = sand.pointLocator;
    EXPECT_NE(afterEnd, first);
    beginSandStroke(sand, symmetry, head, nullptr);
    EXPECT_EQ(sand.pointLocator.Get(), afterEnd);
    endSandStroke(sand, symmetry, head, nullptr, hooks);

    afterEnd = sand.pointLocator;
    head->Modified();
    beginSandStroke(sand, symmetry, head, nullptr);
    EXPECT_NE(sand.pointLocator.Get(), afterEnd);
    EXPECT_EQ(sand.locatorStamp, head->GetMTime());
}

TEST_F(CranialSandTest, DabsAnswerFromTheFieldInForceAndTheCurrentPositions)
{
    makeScene(test::FlatHeadShape{});
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    beginSandStroke(sand, symmetry, head, nullptr);
    ASSERT_GT(dabAt(hitId).movedVertices, 30);

    // The reference changes mid-stroke to the working surface itself: nothing lies inside it
    // any more, so the next dab moves nothing although the stroke saw deficits before.
    auto current = vtkSmartPointer<vtkPolyData>::New();
    current->DeepCopy(head);
    symmetry.referenceField.build(current, nullptr, nullptr);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    dabAt(hitId);
    EXPECT_LT(sandTestLargestMove(head, before), 1e-6);

    // Back to the mirror reference; a vertex moved meanwhile by someone else is measured where
    // it is now: pushed out beyond the mirror, it stays.
    computeSymmetryDeviation(symmetry, head, nullptr);
    const vtkIdType outsideId = deepestVertex(45.0, 75.0);
    const core::Vec3 p = sandTestPoint(head, outsideId);
    const core::Vec3 n = outwardNormal(outsideId, p);
    const core::Vec3 pushed = p + n * (-reference(p) + 3.0);
    head->GetPoints()->SetPoint(outsideId, pushed[0], pushed[1], pushed[2]);
    ASSERT_GT(reference(pushed), 0.0);
    dabAt(outsideId);
    dabAt(outsideId);
    EXPECT_EQ(sandTestPoint(head, outsideId), pushed);
}

TEST_F(CranialSandTest, StrokeEndWithoutAStartComparesNothing)
{
    makeScene(test::FlatHeadShape{});
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    beginSandStroke(sand, symmetry, head, nullptr);
    const std::vector<core::Vec3> start = sandTestPositions(head);
    dabAt(hitId);
    endSandStroke(sand, symmetry, head, nullptr, hooks);
    ASSERT_TRUE(sand.uncommitted);
    sand.uncommitted = false; // committed

    // An undo puts the stroke-start positions back; a stray stroke end must not call that an edit.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const core::Vec3& p = start[static_cast<std::size_t>(i)];
        head->GetPoints()->SetPoint(i, p[0], p[1], p[2]);
    }
    head->Modified();
    sand.strokeStartPoints.front()[0] += 1.0; // stale positions of an earlier stroke
    endSandStroke(sand, symmetry, head, nullptr, hooks);
    EXPECT_FALSE(sand.uncommitted);
}

TEST_F(CranialSandTest, SwitchedOffOutsideTheStepOrWithoutCachesNothingChanges)
{
    struct Case {
        const char* name;
        bool enabled;
        bool stepActive;
    };
    for (const Case c :
         {Case{"off", false, true}, Case{"outsideStep", true, false}, Case{"offOutside", false, false}}) {
        SCOPED_TRACE(c.name);
        makeScene(test::FlatHeadShape{});
        const vtkIdType hitId = deepestVertex(45.0, 75.0);
        sand.enabled = c.enabled;
        sand.stepActive = c.stepActive;
        const std::vector<core::Vec3> before = sandTestPositions(head);

        beginSandStroke(sand, symmetry, head, nullptr);
        EXPECT_FALSE(sand.painting);
        EXPECT_FALSE(sand.pointLocator);
        rebuildBrushCaches(sand, head); // even with caches the dab refuses
        EXPECT_FALSE(canApplySandDab(sand, symmetry));
        EXPECT_FALSE(dabAt(hitId).applied);
        EXPECT_FALSE(autoFillUpperHead(sand, symmetry, head, nullptr, hooks).ran);
        sand.painting = true;
        endSandStroke(sand, symmetry, head, nullptr, hooks);
        EXPECT_FALSE(sand.painting);
        EXPECT_EQ(sandTestLargestMove(head, before), 0.0);
        EXPECT_FALSE(sand.uncommitted);
        EXPECT_EQ(notices, 0);
        EXPECT_EQ(renders, 0);
        renders = notices = 0;
    }

    // Switched on in the step, but without a locator, a reference or normals.
    makeScene(test::FlatHeadShape{});
    const vtkIdType hitId = deepestVertex(45.0, 75.0);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    EXPECT_FALSE(dabAt(hitId).applied); // no locator yet
    beginSandStroke(sand, symmetry, head, nullptr);
    sand.vertexNormals.clear();
    const SandDabOutcome withoutNormals = dabAt(hitId);
    EXPECT_TRUE(withoutNormals.applied);
    EXPECT_EQ(withoutNormals.movedVertices, 0);
    SymmetryDeviationState unbuilt;
    EXPECT_FALSE(applySandDab(sand, unbuilt, head, sandTestPoint(head, hitId), hooks).applied);
    EXPECT_EQ(sandTestLargestMove(head, before), 0.0);
}

TEST_F(CranialSandTest, StrokeStartBuildsAMissingReference)
{
    makeScene(test::FlatHeadShape{});
    symmetry.referenceField = SymmetryDistanceField{};
    ASSERT_FALSE(symmetry.referenceField.isReady());
    beginSandStroke(sand, symmetry, head, nullptr);
    EXPECT_TRUE(symmetry.referenceField.isReady());
    EXPECT_TRUE(sand.painting);
    EXPECT_EQ(sand.strokeStartPoints.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
    double bounds[6];
    head->GetBounds(bounds);
    EXPECT_EQ(sand.brushReference, (core::Vec3{0.0, 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])}));
}

TEST_F(CranialSandTest, AutoFillFillsTheUpperHeadOnlyAndNothingInwards)
{
    const test::FlatHeadShape scan = sandTestScanHead();
    makeScene(scan);
    symmetry.sliceZ = 75.0;
    symmetry.sliceZKnown = true;
    const std::vector<core::Vec3> before = sandTestPositions(head);
    std::vector<double> deficitBefore;
    for (const core::Vec3& p : before) {
        deficitBefore.push_back(-reference(p));
    }
    const SymmetryDistanceField referenceBefore = symmetry.referenceField;

    const SandFillOutcome fill = autoFillUpperHead(sand, symmetry, head, nullptr, hooks);
    ASSERT_TRUE(fill.ran);
    EXPECT_GT(fill.vertexMoves, 0);
    EXPECT_LE(fill.passes, kSandFillPasses);
    EXPECT_TRUE(sand.uncommitted);
    EXPECT_FALSE(sand.painting);
    EXPECT_TRUE(paintingAtNotice); // the fill announces before it clears the flag
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(sand.locatorStamp, head->GetMTime());

    const double bandBottom = 75.0 - kSandFillBandMm;
    int filled = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const core::Vec3& p = before[static_cast<std::size_t>(i)];
        const core::Vec3 q = sandTestPoint(head, i);
        if (p[2] <= bandBottom) {
            ASSERT_EQ(core::distance(p, q), 0.0) << i;
            continue;
        }
        const double after = -referenceBefore.evaluate(q);
        // Never inwards, never past the reference.
        ASSERT_LE(after, std::max(0.0, deficitBefore[static_cast<std::size_t>(i)]) + 1e-9) << i;
        // The field takes its sign from the nearest triangle, which near the creases of a noisy
        // scan errs by up to about the noise.
        ASSERT_GE(after, -2.0 * scan.noiseMm) << i;
        if (q != p) {
            EXPECT_GT(core::dot(q - p, p - sand.brushReference), 0.0) << i;
        }
        if (p[2] >= 75.0 && p[0] > 10.0 && p[1] < -10.0) {
            ++filled;
            EXPECT_LT(after, 0.3) << i; // filled up to the mirror
        }
    }
    EXPECT_GT(filled, 100);
}

TEST_F(CranialSandTest, AutoFillRampsInOverTheBandBelowTheBase)
{
    makeConcentricScene();
    symmetry.sliceZ = 0.0;
    symmetry.sliceZKnown = true;
    const std::vector<core::Vec3> before = sandTestPositions(head);

    const SandFillOutcome fill = autoFillUpperHead(sand, symmetry, head, nullptr, hooks);
    ASSERT_TRUE(fill.ran);
    EXPECT_EQ(fill.passes, kSandFillPasses); // the lowest rings still move in the last pass

    // The outward move of a vertex starting at height z, pass by pass: the smooth ramp over the
    // band at its current height times min(0.7 deficit, 2), until the deficit is below 0.05 mm or
    // the passes run out. Moving out radially takes a vertex below the equator lower.
    auto expectedMove = [](double z) {
        double deficit = 2.0;
        for (int pass = 0; pass < kSandFillPasses && deficit >= kSandFillMinimumDeficitMm; ++pass) {
            const double height = z * (62.0 - deficit) / 60.0;
            const double e = (height + kSandFillBandMm) / kSandFillBandMm;
            const double ramp = e <= 0.0 ? 0.0 : e >= 1.0 ? 1.0 : (3.0 - 2.0 * e) * e * e;
            deficit -= ramp * std::min(kSandFillGain * deficit, kSandFillStepCapMm);
        }
        return 2.0 - deficit;
    };
    // Below the band nothing moves; in its lower part the normals tilt down as the rings above
    // move out more, so the model (radial moves) holds there to 0.1 mm; above it, to 0.03 mm.
    struct Case {
        double z;
        double tolerance;
    };
    const Case cases[] = {{-20.0, 0.0}, {-13.5, 0.1}, {-12.0, 0.1}, {-7.5, 0.1}, {0.0, 0.03}, {30.0, 0.03}};
    EXPECT_LT(expectedMove(-13.5), 0.6); // a ramp of about 0.03 moves a quarter of the deficit
    EXPECT_GT(expectedMove(-7.5), 1.9); // half weight: nearly all of it in 16 passes
    double previousRingMove = -1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        int checked = 0;
        double ringMove = 0.0;
        for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
            const core::Vec3& p = before[static_cast<std::size_t>(i)];
            if (std::abs(p[2] - c.z) > 1.1) {
                continue;
            }
            ++checked;
            const core::Vec3 q = sandTestPoint(head, i);
            const double radial = core::length(q) - core::length(p);
            if (c.tolerance == 0.0) {
                ASSERT_EQ(core::distance(p, q), 0.0) << i;
            } else {
                EXPECT_NEAR(radial, expectedMove(p[2]), c.tolerance) << i;
            }
            ringMove = radial;
        }
        EXPECT_GT(checked, 0);
        EXPECT_GE(ringMove, previousRingMove - 1e-6); // higher rings move at least as far
        previousRingMove = ringMove;
    }
}

TEST_F(CranialSandTest, AutoFillOnASymmetricHeadMovesNothingButStillRefreshes)
{
    test::FlatHeadShape shape;
    shape.flatMm = 0.0;
    makeScene(shape);
    const std::vector<core::Vec3> before = sandTestPositions(head);
    for (bool uncommitted : {false, true}) {
        sand.uncommitted = uncommitted;
        notices = renders = 0;
        const SandFillOutcome fill = autoFillUpperHead(sand, symmetry, head, nullptr, hooks);
        EXPECT_TRUE(fill.ran);
        EXPECT_EQ(fill.passes, 1);
        EXPECT_EQ(fill.vertexMoves, 0);
        EXPECT_EQ(sand.uncommitted, uncommitted);
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(renders, 1);
    }
    EXPECT_EQ(sandTestLargestMove(head, before), 0.0);
}
