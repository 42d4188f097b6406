/*
 * Checks applyLinerContactFloor, which offsets a target surface outward twice: by the clearance to
 * the contact surface, then by the foam thickness to the shell's inner surface. The targets are
 * spheres of radius 60 around the origin, so an offset can be read as a point's radius minus 60.
 * Clearance and curvature reach the function as named point arrays, which linerSetArray or the
 * test itself must attach before the call. The tests then cover limits on the clearance, the
 * optional scan floor and missing inputs.
 */
#include "geometry/helmet/LinerOffset.h"

#include "HelmetSurfaceTestMeshes.h"
#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <string>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

void linerSetArray(vtkPolyData* mesh, const char* name, float value)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfTuples(mesh->GetNumberOfPoints());
    array->Fill(value);
    // An array of the same name is dropped first, so a test can call this again on one mesh to
    // change the value.
    mesh->GetPointData()->RemoveArray(name);
    mesh->GetPointData()->AddArray(array);
}

double linerRadius(vtkPolyData* mesh, vtkIdType i)
{
    double p[3];
    mesh->GetPoint(i, p);
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

LinerOffsetParams linerParams(double foam)
{
    LinerOffsetParams params;
    params.foamThicknessMm = foam;
    return params;
}

} // namespace

TEST(LinerOffset, OffsetsTheClearanceAndTheFoamAlongOutwardNormals)
{
    // Inward-wound target: the normals still point outward.
    auto target = test::reversedWinding(corpus::sphere(60.0, 40, 80));
    linerSetArray(target, "helmetClearanceMm", 3.0f);
    // Positive curvature marks the sphere as convex, so the cap for concave points must not apply
    // and the clamped count stays 0.
    linerSetArray(target, "curvatureK2", 1.0f / 60.0f);
    const LinerOffsetResult result = applyLinerContactFloor(target, linerParams(10.0), nullptr);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_FALSE(result.scanFloorUsed);
    EXPECT_EQ(result.concaveClampedCount, 0);
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        // Clearance 3 on radius 60 gives 63, and 10 mm of foam on top gives 73. Normals pointing
        // inward would give 57 and 47 instead.
        ASSERT_NEAR(linerRadius(result.contactSurface, i), 63.0, 0.05) << i;
        ASSERT_NEAR(linerRadius(result.shellInnerSurface, i), 73.0, 0.05) << i;
    }
    // The offsets go into new surfaces; the target's own points must not move.
    EXPECT_NEAR(linerRadius(target, 0), 60.0, 1e-9);

    // Clearance below the minimum is raised to it.
    linerSetArray(target, "helmetClearanceMm", 0.2f);
    // With a clearance of 0.2 the contact lands at 61, not 60.2, so the minimum is 1 mm. Foam is 0
    // here because only the contact surface matters.
    const LinerOffsetResult raised = applyLinerContactFloor(target, linerParams(0.0), nullptr);
    EXPECT_NEAR(linerRadius(raised.contactSurface, 5), 61.0, 0.05);
}

TEST(LinerOffset, ConcavePointsAreCappedAndTheScanFloorHoldsTheContactOutside)
{
    auto target = corpus::sphere(60.0, 40, 80);
    linerSetArray(target, "helmetClearanceMm", 3.0f);
    auto k2 = vtkSmartPointer<vtkFloatArray>::New();
    k2->SetName("curvatureK2");
    k2->SetNumberOfTuples(target->GetNumberOfPoints());
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        // -0.5 on the upper half caps at 0.8 / 0.5 = 1.6; -2 caps at 0.4, raised to 1.0.
        const double z = target->GetPoint(i)[2];
        // The requested clearance is 3 mm everywhere, so both caps bite: the top drops to 1.6 and
        // the bottom to 1.0. The middle band is convex and has no cap.
        k2->SetValue(i, z > 30.0 ? -0.5f : (z < -30.0 ? -2.0f : 0.01f));
    }
    target->GetPointData()->AddArray(k2);

    // The scan reaches 2 mm beyond the target where x > 0: the floor lifts the contact to
    // 0.5 + 2 = 2.5 mm there.
    auto scan = corpus::sphere(60.0, 40, 80);
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double p[3];
        scan->GetPoint(i, p);
        if (p[0] > 0.0) {
            // Scaling by 62/60 moves a point from radius 60 to 62 without changing its direction.
            const double r = 62.0 / 60.0;
            scan->GetPoints()->SetPoint(i, p[0] * r, p[1] * r, p[2] * r);
        }
    }
    const LinerOffsetResult result = applyLinerContactFloor(target, linerParams(5.0), scan);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.scanFloorUsed);
    EXPECT_GT(result.concaveClampedCount, 0);
    // On the x > 0 half the capped 1.6 and 1.0 mm lie below the floor's 2.5 mm, so some points
    // have to be raised.
    EXPECT_GT(result.floorRaisedCount, 0);
    int upper = 0;
    int lower = 0;
    for (vtkIdType i = 0; i < target->GetNumberOfPoints(); ++i) {
        double p[3];
        target->GetPoint(i, p);
        const double contact = linerRadius(result.contactSurface, i) - 60.0;
        const double inner = linerRadius(result.shellInnerSurface, i) - 60.0;
        // Raising the contact must carry the shell's inner surface along, otherwise the foam would
        // be squeezed thinner than its 5 mm.
        ASSERT_NEAR(inner - contact, 5.0, 0.02);
        // Near the poles, within twice the 2 mm the distances are smoothed over, capped points rise
        // towards the floor's 2.5 mm on the other half; never the other way.
        if (p[0] > 1.0 && std::abs(p[2]) < 25.0) {
            ASSERT_GE(contact, 2.5 - 0.1) << i;
        } else if (p[0] < -4.0 && p[2] > 30.0) {
            ++upper;
            ASSERT_NEAR(contact, 1.6, 0.02) << i;
        } else if (p[0] < -4.0 && p[2] < -30.0) {
            ++lower;
            ASSERT_NEAR(contact, 1.0, 0.02) << i;
        }
    }
    // The counters prove that both capped regions were visited; without them the loop could pass
    // with no point tested.
    EXPECT_GT(upper, 0);
    EXPECT_GT(lower, 0);
}

TEST(LinerOffset, MissingInputsAreReportedInOrder)
{
    auto target = corpus::sphere(60.0, 20, 40);
    // No clearance array is the one fatal gap here: the result has no surface and a single
    // message.
    const LinerOffsetResult noClearance = applyLinerContactFloor(target, linerParams(5.0), nullptr);
    EXPECT_FALSE(noClearance.ok);
    EXPECT_FALSE(noClearance.contactSurface);
    ASSERT_EQ(noClearance.messages.size(), 1u);
    EXPECT_EQ(noClearance.messages[0], "helmetClearanceMm dizisi yok — ofset yapilamadi.");

    linerSetArray(target, "helmetClearanceMm", 2.0f);
    auto emptyScan = vtkSmartPointer<vtkPolyData>::New();
    // Missing curvature and an empty scan only switch off the steps that need them. The offset
    // still succeeds, with one message for each skipped step, curvature first.
    const LinerOffsetResult degraded = applyLinerContactFloor(target, linerParams(5.0), emptyScan);
    EXPECT_TRUE(degraded.ok);
    EXPECT_FALSE(degraded.scanFloorUsed);
    ASSERT_EQ(degraded.messages.size(), 2u);
    EXPECT_EQ(degraded.messages[0], "curvatureK2 yok — konkav klamp atlandi (yalniz global test guvence).");
    EXPECT_EQ(degraded.messages[1], "Tarama bos — liner temas tabani uygulanamadi.");

    // Points without cells give no normals.
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    // The cloud refers to the target's point object but has its own point data, so its arrays must
    // be attached separately.
    cloud->SetPoints(target->GetPoints());
    linerSetArray(cloud, "helmetClearanceMm", 2.0f);
    linerSetArray(cloud, "curvatureK2", 0.0f);
    const LinerOffsetResult noNormals = applyLinerContactFloor(cloud, linerParams(5.0), nullptr);
    EXPECT_FALSE(noNormals.ok);
    ASSERT_FALSE(noNormals.messages.empty());
    // Only the last message is compared, since this step fails after the others have had a chance
    // to report.
    EXPECT_EQ(noNormals.messages.back(), "Normal hesabi basarisiz.");

    // A null target fails silently, unlike a missing array, so callers must look at ok and not
    // only at the messages.
    const LinerOffsetResult none = applyLinerContactFloor(nullptr, linerParams(5.0), nullptr);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.messages.empty());
}
