/*
 * Checks mesh::PointChanges, a record of the point values that differ between two surfaces, which
 * can write either state back into a surface. The tests build a scan with labelledScan, copy it
 * deeply, edit the copy with stroke and pass both to between, which gives no record when more than
 * point values differ. pointBytes takes the state as raw bytes, and these have to be read before a
 * restore, because restoring overwrites the surface in place.
 */
#include "mesh/PointChanges.h"

#include "ScanCorpus.h"
#include "mesh/DeepCopyPolyData.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace fendral;

// Named, not anonymous: the test sources of this folder are compiled as one unit.
namespace point_changes_test {

// A noisy two-shell scan with holes, normals (as the normals attribute), a per-point scalar
// and a per-cell label: what a sculpt stroke edits.
vtkSmartPointer<vtkPolyData> labelledScan()
{
    auto first = corpus::sphere(60.0, 40, 60);
    corpus::addScanNoise(first, 0.2, 0.3, 11);
    auto holed = corpus::punchHoles(first, corpus::HoleLayout{12, 1, 1}, 5).mesh;
    auto scan = corpus::twoShells(holed, corpus::sphere(10.0, 8, 12));
    const vtkIdType points = scan->GetNumberOfPoints();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(points);
    auto mask = vtkSmartPointer<vtkDoubleArray>::New();
    mask->SetName("mask");
    mask->SetNumberOfTuples(points);
    for (vtkIdType i = 0; i < points; ++i) {
        double p[3];
        scan->GetPoint(i, p);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // The normal is the unit vector from the origin to the point: (0, 3, 4) has length 5 and
        // gives (0, 0.6, 0.8).
        normals->SetTuple3(i, p[0] / length, p[1] / length, p[2] / length);
        mask->SetValue(i, 0.0);
    }
    // SetNormals also makes the array the active normals attribute. stroke finds it through that
    // role, and one of the cases below takes the role away.
    scan->GetPointData()->SetNormals(normals);
    // Added after the normals, so the mask is the last point array; the tests that remove and add
    // arrays depend on this order.
    scan->GetPointData()->AddArray(mask);
    auto label = vtkSmartPointer<vtkIntArray>::New();
    label->SetName("label");
    label->SetNumberOfTuples(scan->GetNumberOfCells());
    label->FillValue(3);
    scan->GetCellData()->AddArray(label);
    return scan;
}

// Every byte of the coordinates and point data, in order: the test's own reader.
std::vector<unsigned char> pointBytes(vtkPolyData* surface)
{
    std::vector<unsigned char> bytes;
    // Compares memory instead of numbers because -0.0 == 0.0 holds for floating point values. The
    // length is values times value size: 100 points of 3 doubles give 300 * 8 = 2400 bytes.
    const auto append = [&bytes](vtkDataArray* array) {
        const auto* start = static_cast<const unsigned char*>(array->GetVoidPointer(0));
        bytes.insert(bytes.end(), start,
                     start + array->GetNumberOfValues() * static_cast<vtkIdType>(array->GetDataTypeSize()));
    };
    append(surface->GetPoints()->GetData());
    // Arrays follow each other by position and their names are left out, so two surfaces give
    // equal bytes only if their arrays stand in the same order.
    for (int i = 0; i < surface->GetPointData()->GetNumberOfArrays(); ++i) {
        append(surface->GetPointData()->GetArray(i));
    }
    return bytes;
}

// A stroke: the points within radius of the first point rise by 1.5 mm, their mask goes to
// one, and one point far from there gets a normal of -0.0 where it had +0.0 (a change only
// a bit for bit comparison sees). Returns the ids it changed.
std::set<vtkIdType> stroke(vtkPolyData* surface, double radius)
{
    std::set<vtkIdType> changed;
    double centre[3];
    // Copied before the loop, because point 0 is the first to rise and later distances have to be
    // taken from where it was.
    surface->GetPoint(0, centre);
    // Needs the double mask and the float normals of labelledScan; with other types the casts give
    // null.
    auto* mask = vtkDoubleArray::SafeDownCast(surface->GetPointData()->GetArray("mask"));
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        const double d = std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                                   (p[2] - centre[2]) * (p[2] - centre[2]));
        if (d < radius) {
            surface->GetPoints()->SetPoint(i, p[0], p[1], p[2] + 1.5);
            mask->SetValue(i, 1.0);
            changed.insert(i);
        }
    }
    auto* normals = vtkFloatArray::SafeDownCast(surface->GetPointData()->GetNormals());
    const vtkIdType far = surface->GetNumberOfPoints() - 1;
    normals->SetTuple3(far, -0.0, -0.0, -0.0);
    // A set, so the last point counts once even if it also lies within the radius.
    changed.insert(far);
    return changed;
}

TEST(PointChanges, AStrokeKeepsOnlyThePointsItMovedAndBothStatesComeBackBitForBit)
{
    auto before = labelledScan();
    // The far point's normal must start at +0.0 for the sign change to be the only change.
    vtkFloatArray::SafeDownCast(before->GetPointData()->GetNormals())
        ->SetTuple3(before->GetNumberOfPoints() - 1, 0.0, 0.0, 0.0);
    auto shown = mesh::deepCopyPolyData(before);
    const std::set<vtkIdType> moved = stroke(shown, 8.0);
    // The stroke has to be big enough to mean something and small enough, under a tenth of the
    // points, for the size checks below to hold.
    ASSERT_GT(moved.size(), 10u);
    ASSERT_LT(moved.size(), static_cast<std::size_t>(shown->GetNumberOfPoints() / 10));
    const std::vector<unsigned char> bytesBefore = pointBytes(before);
    const std::vector<unsigned char> bytesAfter = pointBytes(shown);
    ASSERT_NE(bytesBefore, bytesAfter);

    const auto changes = mesh::PointChanges::between(before, shown);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->changedPointCount(), moved.size()) << "the -0.0 normal counts, unmoved points do not";
    // Per changed point: its id, and before and after of 3 doubles, 3 floats and 1 double.
    const std::size_t perPoint = sizeof(vtkIdType) + 2 * (3 * sizeof(double) + 3 * sizeof(float) + sizeof(double));
    // With 8 byte ids a point costs 8 + 2 * (24 + 12 + 8) = 96 bytes; the 64 on top leave room for
    // a fixed part. 100 points may take 9664 bytes.
    EXPECT_LE(changes->bytes(), moved.size() * perPoint + 64);
    // GetActualMemorySize answers in units of 1024 bytes. The record must stay below a twentieth
    // of the surface.
    EXPECT_LT(changes->bytes() * 20, static_cast<std::size_t>(shown->GetActualMemorySize()) * 1024u);

    vtkPoints* coordinates = shown->GetPoints();
    // The second round shows that restoring does not use the record up: it can go back and forth
    // repeatedly.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(changes->restoreBefore(shown));
        EXPECT_EQ(pointBytes(shown), bytesBefore);
        EXPECT_EQ(shown->GetPoints(), coordinates) << "written in place, no new arrays";
        ASSERT_TRUE(changes->restoreAfter(shown));
        EXPECT_EQ(pointBytes(shown), bytesAfter);
    }
}

TEST(PointChanges, SurfacesThatDifferInMoreThanPointValuesGiveNoRecord)
{
    struct Case {
        const char* what;
        std::function<void(vtkPolyData*)> change;
    };
    const std::vector<Case> cases = {
        {"a flipped triangle",
         [](vtkPolyData* s) {
             auto ids = vtkSmartPointer<vtkIdList>::New();
             s->GetPolys()->GetCellAtId(0, ids);
             // Swaps the last two corners. The triangle keeps its points and its size, so just the
             // corner order gives the change away.
             const vtkIdType flipped[3] = {ids->GetId(0), ids->GetId(2), ids->GetId(1)};
             s->GetPolys()->ReplaceCellAtId(0, 3, flipped);
         }},
        {"one point more", [](vtkPolyData* s) { s->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0); }},
        {"a point array added",
         [](vtkPolyData* s) {
             auto extra = vtkSmartPointer<vtkIntArray>::New();
             extra->SetName("extra");
             extra->SetNumberOfTuples(s->GetNumberOfPoints());
             extra->FillValue(0);
             s->GetPointData()->AddArray(extra);
         }},
        {"a point array renamed", [](vtkPolyData* s) { s->GetPointData()->GetArray("mask")->SetName("weights"); }},
        {"a point array of another kind",
         [](vtkPolyData* s) {
             auto mask = vtkSmartPointer<vtkFloatArray>::New();
             // The mask is 0.0 throughout, so turning it into floats loses nothing and the values
             // still agree; the type is what differs.
             mask->DeepCopy(s->GetPointData()->GetArray("mask"));
             mask->SetName("mask");
             s->GetPointData()->RemoveArray("mask");
             // The mask was the last array, so the new one lands in the same place under the same
             // name, and position cannot be the reason for the refusal.
             s->GetPointData()->AddArray(mask);
         }},
        {"the normals no longer the normals attribute",
         [](vtkPolyData* s) { s->GetPointData()->SetActiveNormals(nullptr); }},
        {"a cell label changed",
         [](vtkPolyData* s) { vtkIntArray::SafeDownCast(s->GetCellData()->GetArray("label"))->SetValue(0, 9); }},
        {"field data added",
         [](vtkPolyData* s) {
             auto note = vtkSmartPointer<vtkIntArray>::New();
             note->SetName("note");
             note->InsertNextValue(1);
             s->GetFieldData()->AddArray(note);
         }},
    };
    const auto before = labelledScan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one change cannot hide behind another.
        auto after = mesh::deepCopyPolyData(before);
        c.change(after);
        EXPECT_FALSE(mesh::PointChanges::between(before, after));
    }
    // A missing surface is answered with no record as well.
    EXPECT_FALSE(mesh::PointChanges::between(before, nullptr));
}

TEST(PointChanges, ARecordNeedsThePointsItKeptAndLeavesArraysThatCameOrWentSinceAlone)
{
    const auto before = labelledScan();
    auto after = mesh::deepCopyPolyData(before);
    stroke(after, 8.0);
    const auto changes = mesh::PointChanges::between(before, after);
    ASSERT_TRUE(changes);

    // Another number of points, so the ids in the record do not fit this surface.
    auto smaller = corpus::sphere(60.0, 10, 12);
    const std::vector<unsigned char> smallerBytes = pointBytes(smaller);
    EXPECT_FALSE(changes->restoreBefore(smaller));
    // A refused restore must not have written part of its values before giving up.
    EXPECT_EQ(pointBytes(smaller), smallerBytes);

    auto floatPoints = mesh::deepCopyPolyData(after);
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The positions and their number stay, but the coordinates are now floats, while the record
    // holds doubles.
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(after->GetNumberOfPoints());
    for (vtkIdType i = 0; i < after->GetNumberOfPoints(); ++i) {
        points->SetPoint(i, after->GetPoint(i));
    }
    floatPoints->SetPoints(points);
    const std::vector<unsigned char> floatBytes = pointBytes(floatPoints);
    EXPECT_FALSE(changes->restoreBefore(floatPoints)) << "coordinates of another kind";
    EXPECT_EQ(pointBytes(floatPoints), floatBytes);

    // A tool took its display array away and put up another: the rest is restored exactly.
    auto retooled = mesh::deepCopyPolyData(after);
    retooled->GetPointData()->RemoveArray("mask");
    auto display = vtkSmartPointer<vtkIntArray>::New();
    display->SetName("display");
    display->SetNumberOfTuples(retooled->GetNumberOfPoints());
    display->FillValue(7);
    retooled->GetPointData()->AddArray(display);
    // Succeeds although the mask it recorded is gone; coordinates and normals are still put back.
    ASSERT_TRUE(changes->restoreBefore(retooled));
    auto expected = mesh::deepCopyPolyData(before);
    expected->GetPointData()->RemoveArray("mask");
    // Built with the same removal and addition, so the arrays stand in the same order as in
    // retooled and the bytes can be compared. The display values of 7 have to survive the restore.
    expected->GetPointData()->AddArray(display);
    EXPECT_EQ(pointBytes(retooled), pointBytes(expected));

    // Normals put up again land behind the mask: arrays pair by name, not by place.
    auto reordered = mesh::deepCopyPolyData(before);
    reordered->GetPointData()->RemoveArray("Normals");
    reordered->GetPointData()->AddArray(before->GetPointData()->GetNormals());
    // AddArray does not bring the attribute role back. Without this call the two surfaces would
    // differ in their active normals and between would give no record.
    reordered->GetPointData()->SetActiveNormals("Normals");
    auto stroked = mesh::deepCopyPolyData(after);
    const auto byName = mesh::PointChanges::between(reordered, stroked);
    ASSERT_TRUE(byName);
    ASSERT_TRUE(byName->restoreBefore(stroked));
    // Uses between itself as the comparison with the original: a record has to exist, since
    // nothing but point values may differ, and it has to be empty.
    const auto left = mesh::PointChanges::between(before, stroked);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->changedPointCount(), 0u) << "the mask and the normals came back by name";

    // Arrays without a name of their own could not be found again.
    auto unnamed = mesh::deepCopyPolyData(before);
    for (int i = 0; i < 2; ++i) {
        auto nameless = vtkSmartPointer<vtkIntArray>::New();
        nameless->SetNumberOfTuples(unnamed->GetNumberOfPoints());
        nameless->FillValue(i);
        unnamed->GetPointData()->AddArray(nameless);
    }
    auto unnamedAfter = mesh::deepCopyPolyData(unnamed);
    // A real point change, so the refusal below comes from the nameless arrays and not from a lack
    // of differences.
    stroke(unnamedAfter, 8.0);
    EXPECT_FALSE(mesh::PointChanges::between(unnamed, unnamedAfter));

    // Equal surfaces give a record with no points, which is not the same as no record. The copy is
    // gone after this line, so the record cannot lean on it later.
    const auto nothing = mesh::PointChanges::between(before, mesh::deepCopyPolyData(before));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->changedPointCount(), 0u);
    auto same = mesh::deepCopyPolyData(after);
    const std::vector<unsigned char> sameBytes = pointBytes(same);
    // An empty record applies without complaint even to a surface in another state, and writes
    // nothing to it.
    EXPECT_TRUE(nothing->restoreBefore(same));
    EXPECT_EQ(pointBytes(same), sameBytes);
}

} // namespace point_changes_test
