// The replay of a recorded head alignment on a scan of the compare screen.

#include "reports/compare/HeadAlignmentReplay.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace fendral::reports::compare {
namespace {

vtkSmartPointer<vtkPolyData> pointsMesh(const std::vector<Point3>& points)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto store = vtkSmartPointer<vtkPoints>::New();
    for (const Point3& p : points)
        store->InsertNextPoint(p.data());
    mesh->SetPoints(store);
    return mesh;
}

void expectPoint(vtkPolyData* mesh, vtkIdType id, const Point3& expected, const char* what)
{
    double p[3];
    mesh->GetPoint(id, p);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(p[k], expected[k], 1e-9) << what << " point " << id << " axis " << k;
}

TEST(HeadAlignmentReplay, OperationsMoveRotateAndAlignOnTheLandmarks)
{
    // A rotation by 90 degrees about the y axis through (10, 0, 0).
    auto rotated = pointsMesh({{10, 0, 1}});
    EXPECT_TRUE(replayHeadAlignmentHistory(
        rotated, R"([{"type":"ROTATE_MESH","axisId":1,"angleDegrees":90,"centerX":10,"centerY":0,"centerZ":0}])", {}));
    expectPoint(rotated, 0, {11, 0, 0}, "rotation");

    // Unknown operations, unknown axes and an alignment before any landmark do nothing.
    auto still = pointsMesh({{1, 2, 3}});
    EXPECT_FALSE(replayHeadAlignmentHistory(
        still, R"([{"type":"rotate_mesh","axisId":1,"angleDegrees":90},{"type":"ROTATE_MESH","axisId":7,
        "angleDegrees":90},{"type":"APPLY_HEAD_ALIGNMENT"}])",
        {}));
    expectPoint(still, 0, {1, 2, 3}, "no-op");
    EXPECT_FALSE(replayHeadAlignmentHistory(still, "not json", {}));
    EXPECT_FALSE(replayHeadAlignmentHistory(still, R"({"type":"TRANSLATE_MESH"})", {}));

    // Landmarks 0..2 around the origin with landmark 3 above: the plane's normal (away from
    // landmark 3) becomes x, the in-plane axes y and z.
    auto aligned = pointsMesh({{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(replayHeadAlignmentHistory(aligned, R"([
        {"type":"PLACE_HEAD_MARKER","markerType":0,"x":-1,"y":0,"z":0},
        {"type":"PLACE_HEAD_MARKER","markerType":1,"x":0,"y":1,"z":0},
        {"type":"PLACE_HEAD_MARKER","markerType":2,"x":1,"y":0,"z":0},
        {"type":"PLACE_HEAD_MARKER","markerType":3,"x":0,"y":0,"z":5},
        {"type":"APPLY_HEAD_ALIGNMENT"}])",
                                           {}));
    expectPoint(aligned, 0, {1, 0, 0}, "alignment");
    expectPoint(aligned, 1, {0, 1, 0}, "alignment");
    expectPoint(aligned, 2, {0, 0, 1}, "alignment");

    // Collinear landmarks: the alignment is skipped and the replay goes on.
    auto collinear = pointsMesh({{0, 0, 0}});
    replayHeadAlignmentHistory(collinear, R"([
        {"type":"PLACE_HEAD_MARKER","markerType":0,"x":0,"y":0,"z":0},
        {"type":"PLACE_HEAD_MARKER","markerType":1,"x":1,"y":0,"z":0},
        {"type":"PLACE_HEAD_MARKER","markerType":2,"x":2,"y":0,"z":0},
        {"type":"PLACE_HEAD_MARKER","markerType":4,"x":0,"y":3,"z":0},
        {"type":"APPLY_HEAD_ALIGNMENT"},{"type":"TRANSLATE_MESH","tx":1}])",
                               {});
    expectPoint(collinear, 0, {1, 0, 0}, "degenerate landmarks");
}

TEST(HeadAlignmentReplay, TheEarsMidpointEndsAtTheOriginAsInTheHeadScanTools)
{
    // Ears at (-60, 5, 2) and (60, 5, 2), then a move by 10 mm: their midpoint, a point of the
    // scan, ends at the origin wherever the moves took it.
    const char* history = R"([
        {"type":"PLACE_HEAD_MARKER","markerType":3,"x":-60,"y":5,"z":2},
        {"type":"PLACE_HEAD_MARKER","markerType":4,"x":60,"y":5,"z":2},
        {"type":"TRANSLATE_MESH","tx":10,"ty":0,"tz":0}])";
    auto mesh = pointsMesh({{0, 5, 2}, {0, 5, 12}});
    EXPECT_TRUE(replayHeadAlignmentHistory(mesh, history, {}));
    expectPoint(mesh, 0, {0, 0, 0}, "ear midpoint");
    expectPoint(mesh, 1, {0, 0, 10}, "a point above it");
}

TEST(HeadAlignmentReplay, AFinalTransformReplacesTheOperationsUnlessItIsTheIdentityOrIncomplete)
{
    const char* moveBy5 = R"([{"type":"TRANSLATE_MESH","tx":5}])";
    struct Case {
        const char* what;
        const char* finalTransform;
        Point3 expected;
    };
    const Case cases[] = {
        {"a real transform", "[1,0,0,0, 0,1,0,7, 0,0,1,0, 0,0,0,1]", {0, 7, 0}},
        {"the identity within 0.001", "[1.0005,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1]", {5, 0, 0}},
        {"15 numbers", "[1,0,0,0, 0,1,0,7, 0,0,1,0, 0,0,0]", {5, 0, 0}},
        {"none", "", {5, 0, 0}},
    };
    for (const Case& c : cases) {
        auto mesh = pointsMesh({{0, 0, 0}});
        replayHeadAlignmentHistory(mesh, moveBy5, c.finalTransform);
        expectPoint(mesh, 0, c.expected, c.what);
    }
}

TEST(HeadAlignmentReplay, CacheNamesFoldLettersAndDropOthers)
{
    EXPECT_EQ(meshCacheFileName(QString::fromUtf8("C:/scans/Bebek Ölçüm 2.ply")), "Bebek_Olcum_2.vtp");
    EXPECT_EQ(meshCacheFileName("https://x.test/a/head scan.stl?token=1"), "head_scan.vtp");
    EXPECT_EQ(meshCacheFileName("/tmp/a.b.ply"), "a.b.vtp");
    EXPECT_EQ(meshCacheFileName("/tmp/%%%.ply"), "mesh.vtp");
}

} // namespace
} // namespace fendral::reports::compare
