/*
 * Checks the head alignment from landmark to mesh and the tools around it on synthetic ellipsoid
 * heads. The first tests place ear and nasion markers on a head moved by a known rigid motion, so
 * the alignment has an exact expected result, and also check that unusable landmarks change
 * nothing. The history tests feed JSON operations to the compaction, the check and the replay, and
 * compare the replayed pose with hand-worked positions. The last ones cover the contrast colours,
 * which must give each mesh its own look back, and the in-place transform of a preview.
 */
#include "HeadTestMeshes.h"
#include "core/events/EventBus.h"
#include "geometry/head/CranialIndices.h"
#include "geometry/head/HeadLandmarkFrame.h"
#include "geometry/head/MeshTransformInPlace.h"
#include "mesh/BodyPreview.h"
#include "mesh/HeadAlignmentEvents.h"
#include "mesh/Marker.h"
#include "mesh/Mesh.h"
#include "mesh/MeshHandler.h"
#include "mesh/MeshModelStores.h"
#include "mesh/MeshModule.h"
#include "mesh/SceneEvents.h"
#include "mesh/commands/HeadMarkerPlacement.h"
#include "tools/head/AlignmentHistory.h"
#include "tools/head/ContrastColorHandler.h"
#include "tools/head/HeadAlignmentHandler.h"
#include "viewport/ViewportEvents.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkTransform.h>

#include <cmath>

using namespace fendral;
using namespace fendral::tools::headanalysis;
using namespace fendral::geometry::head;

namespace {

// One fixed rigid motion for the tests, with three turns and a different shift along each axis, so
// that mixed-up axes or a wrong order would show.
Matrix4 someMotion()
{
    return test::rigidMotion(23.0, -12.0, 31.0, 14.0, -37.5, 120.0);
}

// Canonical landmarks: ears on the x axis, nasion straight ahead on +y.
const Vec3 kLeftEar{-68.0, 0.0, 0.0};
const Vec3 kRightEar{68.0, 0.0, 0.0};
const Vec3 kNasion{0.0, 92.0, 0.0};

TEST(HeadLandmarkFrame, AlignmentOfAMovedHeadRestoresTheCanonicalFrame)
{
    test::EllipsoidShape shape;
    shape.rings = 60;
    shape.segments = 120;
    shape.noiseMm = 0.3;
    auto canonical = test::makeEllipsoid(shape);
    const Matrix4 motion = someMotion();
    auto scan = test::transformedCopy(canonical, motion);

    auto markers = std::make_shared<mesh::HeadMarkerHandler>();
    // Marker type 3 is the left ear, 4 the right ear and 5 the nasion, here and in the tests
    // below.
    for (const auto& [type, point] : {std::pair<int, Vec3>{3, kLeftEar}, {4, kRightEar}, {5, kNasion}}) {
        const Vec3 p = transformPoint(motion, point);
        ASSERT_NE(mesh::placeHeadMarker(*markers, type, p[0], p[1], p[2]), nullptr);
    }
    core::EventBus bus;
    std::vector<mesh::HeadAlignmentMidlineCheckEvent> checks;
    bus.subscribe<mesh::HeadAlignmentMidlineCheckEvent>(
        [&](mesh::HeadAlignmentMidlineCheckEvent& e) { checks.push_back(e); });
    HeadAlignmentHandler handler(markers);
    handler.setEventBus(&bus);
    EXPECT_EQ(handler.lastAlignmentMatrix(), nullptr);
    // The landmarks alone decide the result: the ears' midpoint goes to the origin and the nasion
    // onto +y. They had these places before the motion, so aligning has to undo the motion.
    ASSERT_TRUE(handler.applyHeadAlignment(scan, markers));

    EXPECT_LT(test::largestPointDistance(scan, canonical), 0.1);
    const mesh::HeadMarker* nasion = mesh::headMarkerOfType(*markers, 5);
    EXPECT_NEAR(nasion->position[0], 0.0, 1e-9);
    EXPECT_NEAR(nasion->position[1], 92.0, 1e-9);
    EXPECT_NEAR(nasion->position[2], 0.0, 1e-9);
    // The marker spheres moved with their centres.
    double bounds[6];
    nasion->mesh->polyData->GetBounds(bounds);
    // Entries 2 and 3 are the smallest and largest y, so their mean is the y of the sphere's
    // centre. It would still be at the scanned place if only the marker's position had been
    // updated.
    EXPECT_NEAR(0.5 * (bounds[2] + bounds[3]), 92.0, 1e-6);

    // The remembered matrix is the inverse of the motion.
    const vtkSmartPointer<vtkMatrix4x4> matrix = handler.lastAlignmentMatrix();
    ASSERT_NE(matrix, nullptr);
    Matrix4 applied{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Matrix4 is a flat array in row order: row r, column c sits at 4 * r + c, so the
            // shift along x is entry 3.
            applied[static_cast<std::size_t>(4 * r + c)] = matrix->GetElement(r, c);
        }
    }
    EXPECT_TRUE(isIdentity(multiply(applied, motion), 1e-9));
    ASSERT_EQ(checks.size(), 1u);
    // The nasion lies on the midline, hypot(68, 92) from either ear.
    EXPECT_NEAR(checks[0].earDistanceDifference, 0.0, 1e-9);
    EXPECT_FALSE(checks[0].warning);
}

TEST(HeadLandmarkFrame, MissingOrDegenerateLandmarksChangeNothing)
{
    // Both ears in one point give no direction across the head.
    EXPECT_FALSE(landmarkHeadFrame(kLeftEar, kLeftEar, kNasion));
    EXPECT_FALSE(landmarkHeadFrame(kLeftEar, kRightEar, {20.0, 0.0, 0.0})); // nasion on the ear line
    auto mesh = test::makeEllipsoid({});
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(mesh);
    auto markers = std::make_shared<mesh::HeadMarkerHandler>();
    mesh::placeHeadMarker(*markers, 3, -60.0, 5.0, 0.0);
    mesh::placeHeadMarker(*markers, 4, 60.0, 5.0, 0.0);
    HeadAlignmentHandler handler(markers);
    EXPECT_FALSE(handler.applyHeadAlignment(mesh, markers)); // no nasion
    // Exactly zero: a refused alignment may not move the points even by rounding.
    EXPECT_EQ(test::largestPointDistance(mesh, before), 0.0);
    EXPECT_FALSE(handler.applyHeadAlignment(nullptr, markers));

    // A matrix that scales is not a rigid motion and is refused.
    auto scale = vtkSmartPointer<vtkMatrix4x4>::New();
    // A new vtkMatrix4x4 is the identity, so stretching x by 1.1 is the only thing wrong with it.
    scale->SetElement(0, 0, 1.1);
    EXPECT_FALSE(handler.applyMatrix(mesh, scale, markers));
    EXPECT_EQ(test::largestPointDistance(mesh, before), 0.0);
    auto shift = vtkSmartPointer<vtkMatrix4x4>::New();
    shift->SetElement(1, 3, 5.0);
    EXPECT_TRUE(handler.applyMatrix(mesh, shift, markers));
    // Marker 3 was placed at y = 5 and the shift adds 5. The markers move along with the surface,
    // and the refused calls before have left them alone.
    EXPECT_NEAR(mesh::headMarkerOfType(*markers, 3)->position[1], 10.0, 1e-12);
}

TEST(HeadLandmarkFrame, MidlineCheckWarnsForAnOffCentreNasion)
{
    const MidlineCheck near = midlineCheck(kLeftEar, kRightEar, {1.0, 92.0, 0.0});
    EXPECT_FALSE(near.warning);
    // At x = 1 the nasion is 69 mm across from the left ear and 67 mm from the right, so the
    // distances are 115.0 and 113.8 mm. The difference of 1.2 mm is positive when the nasion is
    // nearer the right ear, and it is too small to warn.
    EXPECT_NEAR(near.earDistanceDifference, std::hypot(69.0, 92.0) - std::hypot(67.0, 92.0), 1e-9);
    // At x = 12 the distances are about 121.9 and 107.7 mm, and the 14.2 mm between them are
    // enough for a warning.
    EXPECT_TRUE(midlineCheck(kLeftEar, kRightEar, {12.0, 92.0, 0.0}).warning);
}

// Returns the head with a second ellipsoid of half axes a, b and c centred at height z. The filter
// only puts the two surfaces into one data set and joins nothing, so the piece stays a shell of
// its own. The returned smart pointer keeps the output alive after the filter is gone.
vtkSmartPointer<vtkPolyData> withPiece(vtkPolyData* head, double a, double b, double c, double z)
{
    test::EllipsoidShape piece;
    piece.a = a;
    piece.b = b;
    piece.c = c;
    piece.rings = 40;
    piece.segments = 80;
    piece.centre[2] = z;
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(head);
    both->AddInputData(test::makeEllipsoid(piece));
    both->Update();
    return both->GetOutput();
}

// The vault stands above the ear-nasion plane; landmarks that turn the frame over put it below.
// Each case on the raised head as scanned (noise, holes), turned and moved anywhere, and again
// with a loose second shell under it and with broad shoulders within reach of the ears, which
// pull the centre towards the plane but neither hide a swap nor refuse landmarks placed right.
TEST(HeadLandmarkFrame, LandmarksThatWouldTurnTheHeadOverAreFoundOnAnyPose)
{
    const test::RaisedHead head;
    const Matrix4 motion = someMotion();
    // Landmarks go through the same motion as the surface, so they keep their places on the head.
    auto at = [&motion](const std::array<double, 3>& p) { return transformPoint(motion, p); };
    const struct {
        const char* name;
        std::array<double, 3> left, right, nasion;
        LandmarkSides expected;
    } cases[] = {
        {"as placed", head.leftEar, head.rightEar, head.nasion, LandmarkSides::Upright},
        {"ears left for right", head.rightEar, head.leftEar, head.nasion, LandmarkSides::UpsideDown},
        {"nasion behind the ears", head.leftEar, head.rightEar, head.back, LandmarkSides::UpsideDown},
    };
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    } surfaces[] = {
        {"head", head.surface()},
        {"head and a loose piece under the chin", withPiece(head.surface(), 40.0, 30.0, 10.0, -75.0)},
        {"head on broad shoulders", withPiece(head.surface(), 90.0, 50.0, 20.0, -100.0)},
    };
    for (const auto& surface : surfaces) {
        auto moved = test::transformedCopy(surface.surface, motion);
        for (const auto& c : cases) {
            const LandmarkSidesCheck check = landmarkSidesCheck(at(c.left), at(c.right), at(c.nasion), moved);
            // The height in the message shows how close a failing case came to the other side.
            EXPECT_EQ(check.sides, c.expected)
                << surface.name << ", " << c.name << ": centre height " << check.centreHeightMm;
        }
    }
    // On the bare head the centre is the vault's, 30 mm above the plane (below it when turned over).
    const LandmarkSidesCheck placed = landmarkSidesCheck(at(head.leftEar), at(head.rightEar), at(head.nasion),
                                                         test::transformedCopy(head.surface(), motion));
    EXPECT_NEAR(placed.centreHeightMm, test::RaisedHead::kLift, 1.0);
    // A head whose landmarks run through its middle (the ellipsoid's equator) is no reason to refuse.
    auto centred = test::makeEllipsoid({});
    EXPECT_EQ(landmarkSidesCheck(kLeftEar, kRightEar, {0.0, 70.0, 0.0}, centred).sides, LandmarkSides::Upright);
    // No frame, or no surface near the ears: undecided, never a refusal.
    EXPECT_EQ(landmarkSidesCheck(kLeftEar, kLeftEar, kNasion, centred).sides, LandmarkSides::Undecided);
    EXPECT_EQ(landmarkSidesCheck(kLeftEar, kRightEar, kNasion, nullptr).sides, LandmarkSides::Undecided);
    auto far = test::transformedCopy(centred, test::rigidMotion(0.0, 0.0, 0.0, 1000.0, 0.0, 0.0));
    EXPECT_EQ(landmarkSidesCheck(kLeftEar, kRightEar, kNasion, far).sides, LandmarkSides::Undecided);
}

// The handler refuses to align with the ears swapped: surface and markers stay where they were,
// nothing is remembered, and the refusal is published; placed right, it aligns upright.
TEST(HeadLandmarkFrame, AlignmentWithSwappedEarsIsRefusedAndChangesNothing)
{
    const test::RaisedHead head;
    const Matrix4 motion = someMotion();
    auto scan = test::transformedCopy(head.surface(), motion);
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(scan);
    core::EventBus bus;
    std::vector<mesh::HeadLandmarkSidesCheckEvent> checks;
    bus.subscribe<mesh::HeadLandmarkSidesCheckEvent>(
        [&](mesh::HeadLandmarkSidesCheckEvent& e) { checks.push_back(e); });
    // Builds a fresh marker set from head coordinates moved into the scan's pose, with the correct
    // nasion, so that the two sets below differ in the ears alone.
    auto place = [&](const std::array<double, 3>& left, const std::array<double, 3>& right) {
        auto markers = std::make_shared<mesh::HeadMarkerHandler>();
        for (const auto& [type, point] : {std::pair<int, Vec3>{3, left}, {4, right}, {5, head.nasion}}) {
            const Vec3 p = transformPoint(motion, point);
            mesh::placeHeadMarker(*markers, type, p[0], p[1], p[2]);
        }
        return markers;
    };
    auto swapped = place(head.rightEar, head.leftEar);
    // In the swapped set, marker 3 (left) was placed on the right ear.
    const Vec3 leftBefore = transformPoint(motion, head.rightEar);
    HeadAlignmentHandler handler(swapped);
    handler.setEventBus(&bus);
    EXPECT_FALSE(handler.applyHeadAlignment(scan, swapped));
    EXPECT_EQ(test::largestPointDistance(scan, before), 0.0);
    EXPECT_EQ(handler.lastAlignmentMatrix(), nullptr);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mesh::headMarkerOfType(*swapped, 3)->position[k], leftBefore[static_cast<std::size_t>(k)]);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].upsideDown);
    // With the frame turned over, the centre lies about 30 mm below the plane instead of above it,
    // so -20 leaves room for the noise and the holes.
    EXPECT_LT(checks[0].centreHeightMm, -20.0);

    auto right = place(head.leftEar, head.rightEar);
    // The same handler and the same scan are used again, so the refusal must not have left
    // anything behind that blocks a proper alignment.
    ASSERT_TRUE(handler.applyHeadAlignment(scan, right));
    // The check is published for each attempt, the accepted one included.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_FALSE(checks[1].upsideDown);
    double bounds[6];
    scan->GetBounds(bounds);
    // Upright: the vertex 95 mm above the ear plane, the lowest point 35 mm below it.
    EXPECT_NEAR(bounds[5], test::RaisedHead::kLift + 65.0, 1.0);
    EXPECT_NEAR(bounds[4], test::RaisedHead::kLift - 65.0, 1.0);
}

// The ear shift is measured from the placed ears in the patient's frame (anterior from the ears'
// midpoint to the nasion): on the raised head with its right ear placed 1.4 mm ahead of the left,
// it reads 1.4 mm in the scan's pose and from the markers after the landmark alignment, which
// puts both ears on one line across so that their y difference is nothing.
TEST(HeadLandmarkFrame, EarShiftIsThePlacedEarsDifferenceAlongThePatientsAnterior)
{
    const test::RaisedHead head;
    const Vec3 right{head.rightEar[0], head.rightEar[1] + 1.4, head.rightEar[2]};
    const Vec3 nasion{head.nasion[0], head.nasion[1] + 0.7, head.nasion[2]}; // on the midline
    const Matrix4 motion = someMotion();
    auto scan = test::transformedCopy(head.surface(), motion);
    auto markers = std::make_shared<mesh::HeadMarkerHandler>();
    for (const auto& [type, point] : {std::pair<int, Vec3>{3, head.leftEar}, {4, right}, {5, nasion}}) {
        const Vec3 p = transformPoint(motion, point);
        mesh::placeHeadMarker(*markers, type, p[0], p[1], p[2]);
    }
    // Reads the marker anew at each call, so the same expression gives the scanned place before
    // the alignment and the aligned place after it.
    auto at = [&markers](int type) {
        const double* p = mesh::headMarkerOfType(*markers, type)->position;
        return Vec3{p[0], p[1], p[2]};
    };
    const double width = right[0] - head.leftEar[0];
    const EarShift posed = earShiftOfLandmarks(at(3), at(4), at(5));
    ASSERT_TRUE(posed.valid);
    EXPECT_NEAR(posed.shiftMm, 1.4, 1e-9);
    // The angle is that of the ear line against straight across: 1.4 mm ahead over the width
    // between the ears.
    EXPECT_NEAR(posed.angleDeg, std::atan2(1.4, width) * 180.0 / M_PI, 1e-9);

    HeadAlignmentHandler handler(markers);
    ASSERT_TRUE(handler.applyHeadAlignment(scan, markers));
    EXPECT_NEAR(at(4)[1] - at(3)[1], 0.0, 1e-9) << "the alignment's y is square to the ear line";
    EXPECT_NEAR(earShiftOfLandmarks(at(3), at(4), at(5)).shiftMm, 1.4, 1e-9);
    EarLandmarks ears;
    ears.leftKnown = ears.rightKnown = ears.nasionKnown = true;
    ears.left = at(3);
    ears.right = at(4);
    ears.nasion = at(5);
    // A second way of measuring, from landmarks given with their known flags, has to agree with
    // the shift.
    EXPECT_NEAR(computeEarOffsets(ears).apOffset, 1.4, 1e-9);

    // The left ear ahead turns the sign; the frame's axes are the patient's right, anterior, up.
    const EarShift leftAhead = earShiftOfLandmarks({-60.0, 2.0, 0.0}, {60.0, 0.0, 0.0}, {0.0, 90.0, 0.0});
    // The shift is right ear minus left ear along anterior: 0 - 2 = -2.
    EXPECT_NEAR(leftAhead.shiftMm, -2.0, 1e-12);
    EXPECT_LT(leftAhead.angleDeg, 0.0);
    const auto frame = patientHeadFrame({-60.0, 0.0, 0.0}, {60.0, 0.0, 0.0}, {0.0, 90.0, 0.0});
    ASSERT_TRUE(frame);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(frame->right[k], k == 0 ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(frame->anterior[k], k == 1 ? 1.0 : 0.0, 1e-12);
        EXPECT_NEAR(frame->up[k], k == 2 ? 1.0 : 0.0, 1e-12);
    }
    // Here the nasion lies on the ear line, so the direction from the midpoint to it runs across
    // the head and gives no anterior.
    EXPECT_FALSE(earShiftOfLandmarks({-60.0, 0.0, 0.0}, {60.0, 0.0, 0.0}, {20.0, 0.0, 0.0}).valid);
}

QJsonObject op(const char* type)
{
    return QJsonObject{{"type", type}};
}

// One placed landmark as a history entry; markerType takes the numbers 3, 4 and 5 used above.
QJsonObject marker(int type, double x, double y, double z)
{
    return QJsonObject{{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", x}, {"y", y}, {"z", z}};
}

// A turn about a line through the centre, where axis 0 is x and 2 is z. The centre is the origin
// unless given.
QJsonObject rotate(int axis, double degrees, double cx = 0.0, double cy = 0.0, double cz = 0.0)
{
    return QJsonObject{{"type", "ROTATE_MESH"}, {"axisId", axis}, {"angleDegrees", degrees},
                       {"centerX", cx},         {"centerY", cy},  {"centerZ", cz}};
}

QJsonObject translate(double tx, double ty, double tz)
{
    return QJsonObject{{"type", "TRANSLATE_MESH"}, {"tx", tx}, {"ty", ty}, {"tz", tz}};
}

TEST(AlignmentHistory, CompactionKeepsTheLastAlignmentAndWhatFollows)
{
    const QJsonArray history{rotate(2, 10.0),    op("APPLY_HEAD_ALIGNMENT"), marker(5, 1, 2, 3),
                             translate(1, 2, 3), op("APPLY_HEAD_ALIGNMENT"), rotate(0, 5.0)};
    const QJsonArray expected{marker(5, 1, 2, 3), op("APPLY_HEAD_ALIGNMENT"), translate(1, 2, 3), rotate(0, 5.0)};
    EXPECT_EQ(compactAlignmentHistory(history), expected);
    const QJsonArray single{rotate(2, 10.0), marker(3, 1, 1, 1), op("APPLY_HEAD_ALIGNMENT"), rotate(1, 4.0)};
    // With a single alignment the history stays as it is, including the rotation that came before
    // it.
    EXPECT_EQ(compactAlignmentHistory(single), single);
    EXPECT_EQ(compactAlignmentHistory(QJsonArray{}), QJsonArray{});
}

TEST(AlignmentHistory, FinalTransformTextRoundTripsAndRejectsOtherTexts)
{
    const Matrix4 motion = someMotion();
    const auto parsed = parseFinalTransform(finalTransformText(motion));
    ASSERT_TRUE(parsed);
    // Compared exactly, so the text has to carry enough digits to bring back the same doubles.
    EXPECT_EQ(*parsed, motion);
    // Fifteen numbers, one short of a 4 x 4 matrix. The next text has sixteen entries, but the
    // last is a string.
    EXPECT_FALSE(parseFinalTransform("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0]"));
    EXPECT_FALSE(parseFinalTransform("[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,\"1\"]"));
    EXPECT_FALSE(parseFinalTransform("{\"m\": 1}"));
    EXPECT_FALSE(parseFinalTransform(""));
    EXPECT_TRUE(isRigid(motion));
    Matrix4 skewed = motion;
    // Entry 1 is row 0, column 1, part of the rotation; changing it alone makes the axes no longer
    // square to each other.
    skewed[1] += 0.05;
    EXPECT_FALSE(isRigid(skewed));
    Matrix4 mirrored = identityMatrix();
    // A mirror keeps lengths and right angles, so a test of those alone would pass it; a rigid
    // motion must also keep left and right apart.
    mirrored[0] = -1.0;
    EXPECT_FALSE(isRigid(mirrored));
}

TEST(AlignmentHistory, CheckNamesEverythingAReplayWouldSkip)
{
    const QJsonArray good{marker(3, -60, 0, 0),       marker(4, 60, 0, 0), marker(5, 0, 90, 0),
                          op("APPLY_HEAD_ALIGNMENT"), rotate(2, 15.0),     translate(0, 0, 4)};
    EXPECT_TRUE(checkAlignmentHistory(good, someMotion()).ok());
    // The final transform is optional: a history without one has nothing to compare and is still
    // in order.
    EXPECT_TRUE(checkAlignmentHistory(good, std::nullopt).ok());

    QJsonObject noY = marker(3, 1, 2, 3);
    noY.remove("y");
    QJsonObject textAngle = rotate(1, 0.0);
    textAngle["angleDegrees"] = "ten";
    // One fault per entry: an unknown operation, a missing coordinate, a text where a number
    // belongs, an axis and a marker type that do not exist, and a bare number in place of an
    // object.
    const QJsonArray bad{op("SCALE_MESH"), noY, textAngle, rotate(7, 5.0), marker(9, 0, 0, 0), QJsonValue(3.0)};
    Matrix4 scaled = identityMatrix();
    scaled[0] = 2.0;
    const AlignmentHistoryCheck check = checkAlignmentHistory(bad, scaled);
    // Six faulty entries and the scaled matrix make seven problems. They come in the order of the
    // history with the matrix last, which the indices below rely on.
    ASSERT_EQ(check.problems.size(), 7) << check.problems.join("\n").toStdString();
    EXPECT_TRUE(check.problems[0].contains("SCALE_MESH"));
    EXPECT_TRUE(check.problems[1].contains("missing y"));
    EXPECT_TRUE(check.problems[2].contains("angleDegrees"));
    EXPECT_TRUE(check.problems[3].contains("axis 7"));
    EXPECT_TRUE(check.problems[4].contains("marker type 9"));
    EXPECT_TRUE(check.problems[5].contains("not an operation"));
    EXPECT_TRUE(check.problems[6].contains("rigid"));
}

TEST(AlignmentHistory, SavedAndReloadedHistoryReplaysToTheSamePose)
{
    const Matrix4 motion = someMotion();
    QJsonArray history;
    for (const auto& [type, point] : {std::pair<int, Vec3>{3, kLeftEar}, {4, kRightEar}, {5, kNasion}}) {
        const Vec3 p = transformPoint(motion, point);
        history.append(marker(type, p[0], p[1], p[2]));
    }
    history.append(op("APPLY_HEAD_ALIGNMENT"));
    history.append(rotate(2, 90.0, 0.0, 10.0, 0.0));
    history.append(translate(0.0, 0.0, 25.0));

    const ReplayedPose pose = replayAlignmentPose(history);
    EXPECT_EQ(pose.alignmentsApplied, 1);
    // Goes through JSON text as a saved file would, so digits lost in writing would show in the
    // replayed transform.
    const QByteArray saved = QJsonDocument(history).toJson(QJsonDocument::Indented);
    const ReplayedPose again = replayAlignmentPose(QJsonDocument::fromJson(saved).array());
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_DOUBLE_EQ(again.transform[i], pose.transform[i]) << i;
    }
    // The alignment undoes the motion; the rotation turns +x onto +y about (0, 10, 0); then up 25.
    const Vec3 ear = transformPoint(pose.transform, transformPoint(motion, kRightEar));
    // After the alignment the right ear is back at (68, 0, 0). From the centre (0, 10, 0) that is
    // (68, -10), which a quarter turn makes (10, 68); adding the centre gives (10, 78), and the
    // shift lifts it to z = 25.
    EXPECT_NEAR(ear[0], 10.0, 1e-9);
    EXPECT_NEAR(ear[1], 10.0 + 68.0, 1e-9);
    EXPECT_NEAR(ear[2], 25.0, 1e-9);
    // The replay carries the markers along too: marker 4, the right ear, ends at the same y of 78.
    EXPECT_NEAR(pose.markers.at(4)[1], 78.0, 1e-9);

    // The replayed rotation is the one the rotate command applies.
    auto command = vtkSmartPointer<vtkTransform>::New();
    // A vtkTransform puts each new step in front of the earlier ones, so a point meets these calls
    // from last to first: the centre goes to the origin, the turn follows, and the centre goes
    // back.
    command->Translate(3.0, -2.0, 7.0);
    command->RotateWXYZ(33.0, 1.0, 0.0, 0.0);
    command->Translate(-3.0, 2.0, -7.0);
    const ReplayedPose turn = replayAlignmentPose(QJsonArray{rotate(0, 33.0, 3.0, -2.0, 7.0)});
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(turn.transform[static_cast<std::size_t>(4 * r + c)], command->GetMatrix()->GetElement(r, c),
                        1e-12);
        }
    }
    // An alignment without its three markers does nothing.
    EXPECT_EQ(replayAlignmentPose(QJsonArray{marker(3, 1, 2, 3), op("APPLY_HEAD_ALIGNMENT")}).alignmentsApplied, 0);
}

TEST(AlignmentHistory, MarkersLieOnMeshWithinTolerance)
{
    test::EllipsoidShape shape;
    shape.rings = 40;
    shape.segments = 80;
    auto mesh = test::makeEllipsoid(shape);
    // Bounding-box diagonal ~ 225 mm: tolerance ~ 11 mm.
    EXPECT_TRUE(markersLieOnMesh(QJsonArray{marker(3, -60.0, 0.0, 0.0), translate(1, 1, 1)}, mesh));
    // 9 mm further out than the marker before, which is still within the tolerance of about 11 mm.
    EXPECT_TRUE(markersLieOnMesh(QJsonArray{marker(3, -69.0, 0.0, 0.0)}, mesh));
    // One marker far off the surface is enough to refuse the history, although the other one fits.
    EXPECT_FALSE(markersLieOnMesh(QJsonArray{marker(3, -60.0, 0.0, 0.0), marker(5, 0.0, 150.0, 0.0)}, mesh));
    // Without a mesh there is nothing to hold the marker against, and the answer is yes.
    EXPECT_TRUE(markersLieOnMesh(QJsonArray{marker(5, 0.0, 150.0, 0.0)}, nullptr));
    // Only markers are compared with the surface; a long shift does not matter, and a history
    // without markers passes.
    EXPECT_TRUE(markersLieOnMesh(QJsonArray{translate(500, 0, 0)}, mesh));
}

// Collects the published states and counts the render requests. Each test makes its handler as a
// local, so it is gone before the bus and the module it works with.
class ContrastColorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus.subscribe<mesh::ContrastColorChangedEvent>(
            [this](mesh::ContrastColorChangedEvent& e) { states.push_back(e.enabled); });
        bus.subscribe<mesh::RenderRequestedEvent>([this](mesh::RenderRequestedEvent&) { ++renders; });
    }

    // Replaces the default mesh by a new one with the given look and returns the stored mesh,
    // whose actor and mapper the tests then inspect.
    mesh::Mesh* loadMesh(double r, double g, double b, int scalars)
    {
        module.meshHandler()->setMesh("default", mesh::Mesh(test::makeEllipsoid({})));
        mesh::Mesh* mesh = module.meshHandler()->getMesh("default");
        mesh->actor->GetProperty()->SetColor(r, g, b);
        mesh->mapper->SetScalarVisibility(scalars);
        return mesh;
    }

    void toggle() { bus.publish(viewport::ContrastColorToggleRequestedEvent{}); }

    core::EventBus bus;
    mesh::MeshModule module;
    std::vector<bool> states;
    int renders = 0;
};

TEST_F(ContrastColorTest, TogglingTwiceRestoresTheMeshsOwnLook)
{
    ContrastColorHandler handler(bus, module);
    mesh::Mesh* mesh = loadMesh(0.5, 0.4, 0.3, 1);
    toggle();
    double color[3];
    mesh->actor->GetProperty()->GetColor(color);
    EXPECT_DOUBLE_EQ(color[0], 0.27);
    EXPECT_DOUBLE_EQ(color[1], 0.55);
    EXPECT_DOUBLE_EQ(color[2], 0.68);
    // With scalars shown, the mapper would colour the surface from them and hide the actor's
    // contrast colour.
    EXPECT_EQ(mesh->mapper->GetScalarVisibility(), 0);
    ASSERT_NE(mesh->actor->GetBackfaceProperty(), nullptr);
    double back[3];
    mesh->actor->GetBackfaceProperty()->GetColor(back);
    // The back faces take the mesh's own colour while the contrast is on.
    EXPECT_DOUBLE_EQ(back[0], 0.5);

    toggle();
    mesh->actor->GetProperty()->GetColor(color);
    EXPECT_DOUBLE_EQ(color[0], 0.5);
    EXPECT_DOUBLE_EQ(color[1], 0.4);
    EXPECT_DOUBLE_EQ(color[2], 0.3);
    EXPECT_EQ(mesh->mapper->GetScalarVisibility(), 1);
    // The mesh came without a back face property, so restoring its look means removing the added
    // one and not merely recolouring it.
    EXPECT_EQ(mesh->actor->GetBackfaceProperty(), nullptr);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(renders, 2);
}

TEST_F(ContrastColorTest, WithoutAMeshTheStateStaysOffAndNothingRenders)
{
    ContrastColorHandler handler(bus, module);
    toggle();
    // The toggle is still answered, with the state that really holds, so listeners learn that the
    // contrast stayed off.
    EXPECT_EQ(states, (std::vector<bool>{false}));
    EXPECT_EQ(renders, 0);
}

TEST_F(ContrastColorTest, AReplacedMeshNeverGetsTheOldMeshsColours)
{
    ContrastColorHandler handler(bus, module);
    loadMesh(0.9, 0.1, 0.1, 1);
    toggle(); // contrast on the first mesh
    mesh::Mesh* second = loadMesh(0.2, 0.7, 0.2, 0);
    toggle(); // the new mesh has its own look: this turns the contrast on for it
    EXPECT_TRUE(handler.contrastEnabled());
    toggle();
    double color[3];
    second->actor->GetProperty()->GetColor(color);
    EXPECT_DOUBLE_EQ(color[0], 0.2);
    EXPECT_DOUBLE_EQ(color[1], 0.7);
    // The first mesh had its scalars shown and a red of 0.9. Finding 0 and 0.2 here proves that
    // the look was remembered from the second mesh.
    EXPECT_EQ(second->mapper->GetScalarVisibility(), 0);
    EXPECT_EQ(states, (std::vector<bool>{true, true, false}));
}

TEST_F(ContrastColorTest, DestroyedHandlerNoLongerAnswers)
{
    {
        ContrastColorHandler handler(bus, module);
    }
    // A mesh is loaded so that a handler still subscribed would have something to switch; even
    // without one it would have published a state.
    loadMesh(0.5, 0.5, 0.5, 1);
    toggle();
    EXPECT_TRUE(states.empty());
}

} // namespace

namespace {

TEST(MeshTransformInPlace, MovesAnAvailablePreviewAndKeepsBothCopies)
{
    mesh::BodyPreview preview;
    preview.polyData = test::makeEllipsoid({});
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(0.0, 0.0, 10.0);
    PolyDataBeforeAfter copies;
    transformMeshInPlace(copies, &preview, shift); // not available: untouched
    // An unavailable preview is not copied either, so a null copy tells the caller that nothing
    // was done.
    EXPECT_EQ(copies.before, nullptr);
    EXPECT_NEAR(preview.polyData->GetPoint(0)[2], 65.0, 1e-9);

    preview.available = true;
    vtkPolyData* sameObject = preview.polyData;
    transformMeshInPlace(copies, &preview, shift);
    ASSERT_NE(copies.before, nullptr);
    ASSERT_NE(copies.after, nullptr);
    // The data object keeps its identity, so whoever holds a pointer to it sees the moved points.
    EXPECT_EQ(preview.polyData.Get(), sameObject); // changed in place
    EXPECT_NEAR(preview.polyData->GetPoint(0)[2], 75.0, 1e-9);
    // The first copy must own its points; if it shared them with the preview it would read 75
    // here.
    EXPECT_NEAR(copies.before->GetPoint(0)[2], 65.0, 1e-9);
    EXPECT_NEAR(copies.after->GetPoint(0)[2], 75.0, 1e-9);
    transformMeshInPlace(copies, &preview, nullptr);
    // A null transform changes nothing; applying the earlier shift once more would have given 85.
    EXPECT_NEAR(preview.polyData->GetPoint(0)[2], 75.0, 1e-9);
}

} // namespace
