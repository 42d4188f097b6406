/*
 * Drives the undo history of a working surface through install, undo and redo, and checks that
 * each swap restores the exact values of the other state. Surfaces are read into plain value
 * snapshots before a step and compared after it, while pointer and byte checks show what the
 * history holds on to. Three forms of keeping are covered: the changed points and data alone, a
 * small difference, and the whole replaced surface. An install has to come first, then undo and
 * redo alternate; a repeated step, or one after certain changes made outside the history, has to
 * be refused and leave the shown surface in place.
 */
#include "ScanCorpus.h"
#include "mesh/commands/CommandTestSupport.h"
#include "tools/MeshEditEvents.h"
#include "tools/WorkingSurfaceUndo.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkWeakPointer.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools;

using commandtest::TestBus;
using commandtest::Workspace;

// Named, not anonymous: the test sources of this folder are compiled as one unit.
namespace surface_undo_test {

// Everything a surface is made of, read value by value: points, each cell's point ids, and
// every array of its point, cell and field data by name with the active normals' name.
struct SurfaceReading {
    std::vector<double> points;
    // Ids stay in the order the cell lists them, so a triangle with reversed winding reads as a
    // different cell.
    std::vector<std::vector<vtkIdType>> cells;
    std::vector<std::pair<std::string, std::vector<double>>> arrays;
    std::string activeNormals;
    // As the surface reports them (cached by VTK), not recomputed here.
    std::array<double, 6> bounds{};

    // Compares doubles exactly, with no tolerance: a swap has to bring back the same values, not
    // recomputed ones. Array order counts too, since the arrays are listed by index.
    bool operator==(const SurfaceReading& other) const
    {
        return points == other.points && cells == other.cells && arrays == other.arrays &&
               activeNormals == other.activeNormals && bounds == other.bounds;
    }
};

void readArrays(vtkFieldData* data, const std::string& prefix, SurfaceReading& reading)
{
    for (int i = 0; data && i < data->GetNumberOfArrays(); ++i) {
        // GetArray gives null for an array that is not numeric. Such an array still adds an entry,
        // with the bare prefix and no values, so its loss would show in a comparison.
        vtkDataArray* array = data->GetArray(i);
        std::vector<double> values;
        for (vtkIdType t = 0; array && t < array->GetNumberOfTuples(); ++t) {
            for (int c = 0; c < array->GetNumberOfComponents(); ++c) {
                values.push_back(array->GetComponent(t, c));
            }
        }
        reading.arrays.emplace_back(prefix + (array && array->GetName() ? array->GetName() : ""), values);
    }
}

SurfaceReading read(vtkPolyData* surface)
{
    SurfaceReading reading;
    reading.points = commandtest::coordinates(surface);
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
        surface->GetCellPoints(c, ids);
        // The ids are copied out because the same list is refilled for the next cell.
        reading.cells.emplace_back(ids->GetPointer(0), ids->GetPointer(0) + ids->GetNumberOfIds());
    }
    readArrays(surface->GetPointData(), "point:", reading);
    readArrays(surface->GetCellData(), "cell:", reading);
    readArrays(surface->GetFieldData(), "field:", reading);
    vtkDataArray* normals = surface->GetPointData()->GetNormals();
    reading.activeNormals = normals && normals->GetName() ? normals->GetName() : "";
    // A swap that left old bounds cached would differ here even if all points were right.
    surface->GetBounds(reading.bounds.data());
    return reading;
}

// A small noisy scan with normals, a per-triangle label and a note in its field data.
vtkSmartPointer<vtkPolyData> labelledScan()
{
    auto scan = corpus::sphere(40.0, 30, 40);
    corpus::addScanNoise(scan, 0.2, 0.3, 11u);
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double p[3];
        scan->GetPoint(i, p);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // The sphere is centred on the origin, so a point divided by its distance from there is
        // its outward unit direction. Tuples are added in point order, which ties each normal to
        // its point id.
        normals->InsertNextTuple3(p[0] / length, p[1] / length, p[2] / length);
    }
    scan->GetPointData()->SetNormals(normals);
    auto labels = vtkSmartPointer<vtkIntArray>::New();
    labels->SetName("Region");
    for (vtkIdType c = 0; c < scan->GetNumberOfCells(); ++c) {
        // Labels repeat 0 to 6 along the cell order, so most shifts of labels against cells show
        // up in a reading.
        labels->InsertNextValue(static_cast<int>(c % 7));
    }
    scan->GetCellData()->AddArray(labels);
    auto note = vtkSmartPointer<vtkIntArray>::New();
    note->SetName("ScanVersion");
    note->InsertNextValue(3);
    scan->GetFieldData()->AddArray(note);
    return scan;
}

vtkSmartPointer<vtkPolyData> surfaceCopy(vtkPolyData* surface)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy gives the edit its own buffers; a shallow one would let it write into the
    // surface being compared against.
    copy->DeepCopy(surface);
    return copy;
}

// The surface's points pushed outwards by 0.5 mm and its normals turned, cells untouched.
vtkSmartPointer<vtkPolyData> pointEdit(vtkPolyData* surface)
{
    auto edited = surfaceCopy(surface);
    vtkDataArray* normals = edited->GetPointData()->GetNormals();
    for (vtkIdType i = 0; i < edited->GetNumberOfPoints(); ++i) {
        double p[3];
        edited->GetPoint(i, p);
        // Scaling by 1 + 0.5 / r moves a point at distance r to r + 0.5: at r = 40 the factor is
        // 1.0125 and the point lands at 40.5.
        const double grow = 1.0 + 0.5 / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        edited->GetPoints()->SetPoint(i, p[0] * grow, p[1] * grow, p[2] * grow);
        normals->SetTuple3(i, 0.0, 0.0, 1.0);
    }
    return edited;
}

std::size_t bytesOf(vtkPolyData* surface)
{
    // VTK reports memory in units of 1024 bytes, so 300 becomes 307200 bytes.
    return static_cast<std::size_t>(surface->GetActualMemorySize()) * 1024u;
}

// Member order matters: the recorder and the workspace are both built from the bus, so it is
// declared first and, as members are destroyed in reverse, outlives them.
struct UndoFixture {
    TestBus testBus;
    std::shared_ptr<std::vector<DefaultMeshSurfaceReplacedEvent>> replaced =
        testBus.record<DefaultMeshSurfaceReplacedEvent>();
    Workspace workspace{labelledScan(), testBus.bus.get()};
    WorkingSurfaceUndo undo;

    mesh::Mesh& mesh() { return *workspace.working(); }
    // Returns a plain pointer to whatever is shown at the time of the call. An undo or redo may
    // put another object there, so a test that needs a surface beyond a swap has to hold it in a
    // smart pointer.
    vtkPolyData* shown() { return workspace.working()->polyData; }
};

} // namespace surface_undo_test

using namespace surface_undo_test;

TEST(WorkingSurfaceUndo, APointEditKeepsOnlyWhatChangedAndSwapsBothStatesBackExactly)
{
    UndoFixture f;
    // These smart pointers keep the old surface and its points alive through the install, so the
    // later address comparison cannot match a new object that reuses freed memory.
    vtkSmartPointer<vtkPolyData> original = f.shown();
    vtkSmartPointer<vtkPoints> originalPoints = original->GetPoints();
    const SurfaceReading before = read(original);
    const std::size_t wholeSurface = bytesOf(original);
    auto edited = pointEdit(original);
    vtkSmartPointer<vtkPoints> editedPoints = edited->GetPoints();
    const SurfaceReading after = read(edited);
    ASSERT_NE(before.points, after.points);

    f.undo.install(f.mesh(), edited, &f.workspace.scene, f.workspace.bus);
    EXPECT_EQ(f.shown(), edited.GetPointer()) << "installed as given, not copied";
    EXPECT_TRUE(f.undo.keepsPointsOnly());
    // The points and the changed normals; neither the cells nor the unchanged labels.
    const std::size_t pointsAndNormals =
        static_cast<std::size_t>(original->GetNumberOfPoints()) * 3 *
        static_cast<std::size_t>(originalPoints->GetData()->GetDataTypeSize() + 4);
    // Each point costs three coordinates plus three 4-byte normal components: with 4-byte
    // coordinates that is 3 * (4 + 4) = 24 bytes. The upper bound leaves 8192 bytes for everything
    // else the history counts.
    EXPECT_GE(f.undo.bytes(), pointsAndNormals);
    EXPECT_LT(f.undo.bytes(), pointsAndNormals + 8 * 1024);
    EXPECT_LT(f.undo.bytes(), wholeSurface / 2);

    // The second round shows that a swap does not use up either state.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus));
        EXPECT_EQ(read(f.shown()), before);
        EXPECT_EQ(f.shown()->GetPoints(), originalPoints.GetPointer()) << "swapped back, not copied";
        // The mapper has to follow the swap, or the view would go on drawing the other surface.
        EXPECT_EQ(f.mesh().mapper->GetInput(), f.shown());
        EXPECT_FALSE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus)) << "already undone";

        ASSERT_TRUE(f.undo.redo(f.mesh(), &f.workspace.scene, f.workspace.bus));
        EXPECT_EQ(read(f.shown()), after);
        EXPECT_EQ(f.shown()->GetPoints(), editedPoints.GetPointer());
        EXPECT_FALSE(f.undo.redo(f.mesh(), &f.workspace.scene, f.workspace.bus)) << "already redone";
    }
    // One install plus two rounds of one undo and one redo makes 1 + 2 * 2 = 5, so the refused
    // calls in between announced nothing.
    EXPECT_EQ(f.replaced->size(), 5u) << "the install and each undo and redo announce the new surface";
}

TEST(WorkingSurfaceUndo, ATopologyChangeKeepsTheReplacedSurfaceWholeAndSwapsIt)
{
    UndoFixture f;
    vtkSmartPointer<vtkPolyData> original = f.shown();
    const SurfaceReading before = read(original);
    // A different resolution changes both the point and the cell counts, so neither of the reduced
    // forms is expected.
    auto changed = corpus::sphere(40.0, 45, 60);
    const SurfaceReading after = read(changed);

    f.undo.install(f.mesh(), changed, &f.workspace.scene, f.workspace.bus);
    EXPECT_FALSE(f.undo.keepsPointsOnly());
    EXPECT_FALSE(f.undo.keepsDifferenceOnly());
    // The count covers the replaced surface alone; the one on show is not charged to the history.
    EXPECT_EQ(f.undo.bytes(), bytesOf(original));

    ASSERT_TRUE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus));
    EXPECT_EQ(f.shown(), original.GetPointer()) << "the kept surface itself comes back";
    EXPECT_EQ(read(f.shown()), before);
    EXPECT_EQ(f.undo.bytes(), bytesOf(changed)) << "only the result is kept now";
    ASSERT_TRUE(f.undo.redo(f.mesh(), &f.workspace.scene, f.workspace.bus));
    EXPECT_EQ(f.shown(), changed.GetPointer());
    EXPECT_EQ(read(f.shown()), after);
}

TEST(WorkingSurfaceUndo, ARepairOfAFewCellsKeepsOnlyThemAndSwapsBothStatesBackExactly)
{
    struct Change {
        const char* label;
        // A plain function pointer is enough because the lambdas below capture nothing.
        vtkSmartPointer<vtkPolyData> (*make)(vtkPolyData*);
    };
    const Change changes[] = {
        {"the same points with one triangle less",
         [](vtkPolyData* surface) {
             auto fewer = surfaceCopy(surface);
             // DeleteCell works on the cell lookup, so that is built first. It merely marks the
             // cell; RemoveDeletedCells then takes it out along with its cell data.
             fewer->BuildCells();
             // Losing cell 0 moves each later cell down by one id, so the unchanged run sits at
             // different offsets in the two states.
             fewer->DeleteCell(0);
             fewer->RemoveDeletedCells();
             return fewer;
         }},
        {"a hole closed: a point and its fan added at the end",
         [](vtkPolyData* surface) {
             auto closed = surfaceCopy(surface);
             const vtkIdType centre = closed->GetPoints()->InsertNextPoint(0.0, 0.0, 41.0);
             // The new point needs its normal and each new triangle its label, or the arrays would
             // end up shorter than the points and cells they describe.
             closed->GetPointData()->GetNormals()->InsertNextTuple3(0.0, 0.0, 1.0);
             auto* labels = vtkIntArray::SafeDownCast(closed->GetCellData()->GetArray("Region"));
             for (vtkIdType i = 0; i < 6; ++i) {
                 // The fan joins the new point to neighbouring pairs of points 0 to 6: (centre, 0,
                 // 1) up to (centre, 5, 6), six triangles in all.
                 const vtkIdType fan[3] = {centre, i, i + 1};
                 closed->GetPolys()->InsertNextCell(3, fan);
                 labels->InsertNextValue(9);
             }
             // With the lookup dropped, the next request for a cell's points rebuilds it over all
             // cells, the six new ones included.
             closed->DeleteCells(); // its cell lookup predates the fan
             return closed;
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        UndoFixture f;
        vtkSmartPointer<vtkPolyData> original = f.shown();
        const SurfaceReading before = read(original);
        const std::size_t wholeSurface = bytesOf(original);
        // A weak pointer turns null once the last owner lets go, which is how the test sees
        // whether the history still holds the old surface.
        vtkWeakPointer<vtkPolyData> replaced = original.GetPointer();
        auto changed = c.make(original);
        const SurfaceReading after = read(changed);
        // The test's own reference has to go before the install, or the weak pointer would stay
        // set whatever the history does.
        original = nullptr;

        f.undo.install(f.mesh(), changed, &f.workspace.scene, f.workspace.bus);
        EXPECT_EQ(f.shown(), changed.GetPointer()) << "installed as given, not copied";
        EXPECT_TRUE(f.undo.keepsDifferenceOnly());
        EXPECT_LT(f.undo.bytes(), wholeSurface / 20);
        EXPECT_EQ(replaced, nullptr) << "the replaced surface is not held";

        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            ASSERT_TRUE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus));
            EXPECT_EQ(read(f.shown()), before);
            EXPECT_EQ(f.mesh().mapper->GetInput(), f.shown());
            // The small size has to hold in this direction too, when what is kept leads forward to
            // the result.
            EXPECT_LT(f.undo.bytes(), wholeSurface / 20);
            ASSERT_TRUE(f.undo.redo(f.mesh(), &f.workspace.scene, f.workspace.bus));
            EXPECT_EQ(read(f.shown()), after);
        }
        EXPECT_EQ(f.replaced->size(), 5u) << "the install and each undo and redo announce the new surface";

        // The old surface is rebuilt from the shown one's unchanged runs: once those were
        // changed in place outside the history, the undo is refused, the shown surface kept.
        vtkPolyData* shown = f.shown();
        // The last round ended with a redo, so an undo is due. The middle point lies in the part
        // both changes leave alone, and no Modified() call follows the write, so the refusal
        // cannot rely on the edit being announced.
        shown->GetPoints()->SetPoint(shown->GetNumberOfPoints() / 2, 1.0, 2.0, 3.0);
        EXPECT_FALSE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus));
        EXPECT_EQ(f.shown(), shown);
        // A refused undo must not flip the state: the history still counts the result as shown.
        EXPECT_TRUE(f.undo.showsResult());
    }
}

TEST(WorkingSurfaceUndo, InPlaceEditsOfTheShownSurfaceNeverReachTheKeptState)
{
    // Results built over the input's own buffers, as filters that pass data through do.
    struct Sharing {
        const char* label;
        vtkSmartPointer<vtkPolyData> (*make)(vtkPolyData*);
    };
    const Sharing cases[] = {
        {"new points over the shared cells and data",
         [](vtkPolyData* surface) {
             auto result = vtkSmartPointer<vtkPolyData>::New();
             // The shallow copy shares cells, labels and field data with the input. Points and
             // normals are then replaced by edited copies, which leaves the input's own values as
             // they were.
             result->ShallowCopy(surface);
             auto points = vtkSmartPointer<vtkPoints>::New();
             points->DeepCopy(surface->GetPoints());
             points->SetPoint(0, 0.0, 0.0, 0.0);
             result->SetPoints(points);
             auto normals = vtkSmartPointer<vtkFloatArray>::New();
             normals->DeepCopy(surface->GetPointData()->GetNormals());
             normals->SetTuple3(0, 1.0, 0.0, 0.0);
             result->GetPointData()->SetNormals(normals);
             return result;
         }},
        {"the shared points and data with fewer triangles",
         [](vtkPolyData* surface) {
             auto result = vtkSmartPointer<vtkPolyData>::New();
             // Both surfaces now hold the same points object, so a later write through the result
             // lands in the input's buffer as well.
             result->SetPoints(surface->GetPoints());
             result->GetPointData()->ShallowCopy(surface->GetPointData());
             auto polys = vtkSmartPointer<vtkCellArray>::New();
             auto ids = vtkSmartPointer<vtkIdList>::New();
             // Starting at 1 leaves out the first triangle. The result carries no cell or field
             // data, so the undo also has to bring back the labels and the note.
             for (vtkIdType c = 1; c < surface->GetNumberOfCells(); ++c) {
                 surface->GetCellPoints(c, ids);
                 polys->InsertNextCell(ids);
             }
             result->SetPolys(polys);
             return result;
         }},
    };
    for (const Sharing& c : cases) {
        SCOPED_TRACE(c.label);
        UndoFixture f;
        const SurfaceReading before = read(f.shown());
        f.undo.install(f.mesh(), c.make(f.shown()), &f.workspace.scene, f.workspace.bus);

        // A brush moving points and recolouring normals of the shown surface in place.
        vtkPolyData* shown = f.shown();
        // Every third point is written, including point 0, which the first case had already
        // changed.
        for (vtkIdType i = 0; i < shown->GetNumberOfPoints(); i += 3) {
            shown->GetPoints()->SetPoint(i, 1.0, 2.0, 3.0);
            shown->GetPointData()->GetNormals()->SetTuple3(i, 0.0, 1.0, 0.0);
        }
        // Unlike after the in-place change in the repair test, this undo has to succeed: the
        // result was built over the input's buffers, and the kept state must not depend on what is
        // written to them after the install.
        ASSERT_TRUE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus));
        EXPECT_EQ(read(f.shown()), before);
    }
}

TEST(WorkingSurfaceUndo, APointSwapIsRefusedOnceTheSurfaceWasReplacedOutsideTheHistory)
{
    UndoFixture f;
    f.undo.install(f.mesh(), pointEdit(f.shown()), &f.workspace.scene, f.workspace.bus);
    ASSERT_TRUE(f.undo.keepsPointsOnly());
    auto other = corpus::sphere(40.0, 20, 20);
    // Sets the surface directly, past the history. The new sphere has other points and cells, so
    // swapping the kept points in would pair them with cells they do not belong to.
    f.mesh().setPolyData(other);

    EXPECT_FALSE(f.undo.undo(f.mesh(), &f.workspace.scene, f.workspace.bus));
    EXPECT_EQ(f.shown(), other.GetPointer());
    EXPECT_TRUE(f.undo.showsResult());
}

TEST(WorkingSurfaceUndo, HaveSameCellsComparesConnectivityAndOrder)
{
    auto scan = corpus::sphere(10.0, 8, 10);
    auto reordered = surfaceCopy(scan);
    reordered->BuildCells();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    reordered->GetCellPoints(0, ids);
    // Swapping the last two ids turns (a, b, c) into (a, c, b): the same three points with the
    // opposite winding.
    const vtkIdType flipped[3] = {ids->GetId(0), ids->GetId(2), ids->GetId(1)};
    reordered->ReplaceCell(0, 3, flipped);
    // This comes from a separate call to labelledScan, yet it can be compared with another one
    // because the scan is generated from fixed sizes and a fixed seed.
    auto moved = pointEdit(labelledScan());

    EXPECT_TRUE(haveSameCells(scan, surfaceCopy(scan)));
    EXPECT_FALSE(haveSameCells(scan, reordered)) << "a flipped triangle is other cells";
    EXPECT_TRUE(haveSameCells(labelledScan(), moved)) << "points and data do not count";
    // A missing surface matches another missing one, but not a real one.
    EXPECT_FALSE(haveSameCells(scan, nullptr));
    EXPECT_TRUE(haveSameCells(nullptr, nullptr));
}
