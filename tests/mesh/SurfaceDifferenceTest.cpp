/*
 * Checks that the record made by SurfaceDifference::toRebuild() turns an edited surface back into
 * the original and forth again, bit for bit, while staying far smaller than the whole surface.
 * Test surfaces start as Parts: scanParts() gives the original, an Edit changes a copy, build()
 * makes VTK surfaces from both, and partsOf() reads results back for comparison. exchange() takes
 * the surface at one end of the record, returns the one at the other end and turns the record
 * round, so calls must alternate between the two. Some tests pick edits from kEdits by index, so
 * its order matters.
 */
#include "ScanCorpus.h"
#include "mesh/SurfaceDifference.h"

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

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace fendral;
using mesh::SurfaceDifference;

namespace {

using Cell = std::vector<vtkIdType>;

// A surface taken apart value by value, with its coordinates and normals as bit patterns:
// what the tests build surfaces from and compare them by.
struct Parts {
    int pointType = VTK_DOUBLE;
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<float, 3>> normals;
    std::array<std::vector<Cell>, 4> cells; // vertices, lines, polygons, strips
    // One label for each cell, in the same order: build() reads labels[k][c] without checking, so
    // adding or removing a cell means doing the same here.
    std::array<std::vector<int>, 4> labels; // the "Region" cell data of each kind's cells
    int version = 0; // the "ScanVersion" field data
    std::string activeNormals;

    // Compares coordinates and normals as bytes, not values: 0.0 and -0.0 count as different,
    // while a NaN equals its own copy, which == on floating-point values would get the other way
    // round.
    bool operator==(const Parts& other) const
    {
        const auto bits = [](const auto& values) {
            std::vector<unsigned char> out(values.size() * sizeof(values[0]));
            // An empty vector may give a null data(), which memcpy must not be handed even for 0
            // bytes.
            if (!values.empty()) {
                std::memcpy(out.data(), values.data(), out.size());
            }
            return out;
        };
        return pointType == other.pointType && bits(points) == bits(other.points) &&
               bits(normals) == bits(other.normals) && cells == other.cells && labels == other.labels &&
               version == other.version && activeNormals == other.activeNormals;
    }
};

// The order is that of vtkPolyData's cell numbering, which the label loops rely on; k must be 0 to
// 3.
vtkCellArray* kind(vtkPolyData* surface, int k)
{
    vtkCellArray* kinds[4] = {surface->GetVerts(), surface->GetLines(), surface->GetPolys(), surface->GetStrips()};
    return kinds[k];
}

// Copies the values out, so the result stays as it was when the surface is changed later. The
// surface must have points; missing normals, labels or version leave their fields empty or 0.
Parts partsOf(vtkPolyData* surface)
{
    Parts parts;
    parts.pointType = surface->GetPoints()->GetDataType();
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        std::array<double, 3> p{};
        surface->GetPoint(i, p.data());
        parts.points.push_back(p);
    }
    // Fetched by name and not as the active normals, so that losing the active mark shows up in
    // activeNormals alone.
    vtkDataArray* normals = surface->GetPointData()->GetArray("Normals");
    for (vtkIdType i = 0; normals && i < normals->GetNumberOfTuples(); ++i) {
        const double* n = normals->GetTuple3(i);
        parts.normals.push_back({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
    }
    vtkDataArray* labels = surface->GetCellData()->GetArray("Region");
    // Runs on through the four kinds while c starts again in each, because cell data is one array
    // for all: with 5 vertices and 6 lines, the first triangle's label is at 11.
    vtkIdType cellId = 0;
    for (int k = 0; k < 4; ++k) {
        vtkCellArray* cells = kind(surface, k);
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c, ++cellId) {
            cells->GetCellAtId(c, ids);
            parts.cells[k].emplace_back(ids->begin(), ids->end());
            if (labels) {
                parts.labels[k].push_back(static_cast<int>(labels->GetTuple1(cellId)));
            }
        }
    }
    if (vtkDataArray* version = surface->GetFieldData()->GetArray("ScanVersion")) {
        parts.version = static_cast<int>(version->GetTuple1(0));
    }
    vtkDataArray* active = surface->GetPointData()->GetNormals();
    // An array may have no name, and a std::string must not be built from a null pointer.
    parts.activeNormals = active && active->GetName() ? active->GetName() : "";
    return parts;
}

// Allocates new arrays on each call, so two surfaces built from the same Parts share no buffers,
// and one found shared in a test comes from exchange().
vtkSmartPointer<vtkPolyData> build(const Parts& parts)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Must precede the first insert: vtkPoints stores single precision by default, which would
    // round the coordinates.
    points->SetDataType(parts.pointType);
    for (const auto& p : parts.points) {
        points->InsertNextPoint(p.data());
    }
    surface->SetPoints(points);
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    for (const auto& n : parts.normals) {
        normals->InsertNextTuple3(n[0], n[1], n[2]);
    }
    surface->GetPointData()->SetNormals(normals);
    auto labels = vtkSmartPointer<vtkIntArray>::New();
    labels->SetName("Region");
    std::array<vtkSmartPointer<vtkCellArray>, 4> kinds;
    for (int k = 0; k < 4; ++k) {
        kinds[k] = vtkSmartPointer<vtkCellArray>::New();
        for (std::size_t c = 0; c < parts.cells[k].size(); ++c) {
            kinds[k]->InsertNextCell(static_cast<vtkIdType>(parts.cells[k][c].size()), parts.cells[k][c].data());
            labels->InsertNextValue(parts.labels[k][c]);
        }
    }
    surface->SetVerts(kinds[0]);
    surface->SetLines(kinds[1]);
    surface->SetPolys(kinds[2]);
    surface->SetStrips(kinds[3]);
    surface->GetCellData()->AddArray(labels);
    auto version = vtkSmartPointer<vtkIntArray>::New();
    version->SetName("ScanVersion");
    version->InsertNextValue(parts.version);
    surface->GetFieldData()->AddArray(version);
    return surface;
}

// A leg scan with noise and small holes, its normals, a label per cell, a few loose points
// and lines before its triangles (so that the kinds' cell data do not start at 0) and a note
// in its field data.
Parts scanParts()
{
    Parts parts = partsOf(corpus::legWithAwkwardHoles(7u).mesh);
    for (std::size_t i = 0; i < parts.points.size(); ++i) {
        const auto& p = parts.points[i];
        parts.normals.push_back({static_cast<float>(p[0] / 45.0), static_cast<float>(p[1] / 45.0), 0.0f});
    }
    for (vtkIdType v = 0; v < 5; ++v) {
        parts.cells[0].push_back({v * 11});
        parts.labels[0].push_back(100 + static_cast<int>(v));
    }
    for (vtkIdType l = 0; l < 6; ++l) {
        parts.cells[1].push_back({l, l + 1, l + 2});
        parts.labels[1].push_back(200 + static_cast<int>(l));
    }
    for (std::size_t c = 0; c < parts.cells[2].size(); ++c) {
        // Labels 0 to 6 stay clear of the 8 and 9 that edits write, so relabelling is a real
        // change for each triangle it touches.
        parts.labels[2].push_back(static_cast<int>(c % 7));
    }
    parts.version = 3;
    parts.activeNormals = "Normals";
    return parts;
}

// GetActualMemorySize() counts in kibibytes, while the limit and bytes() are in bytes.
std::size_t bytesOf(vtkPolyData* surface)
{
    return static_cast<std::size_t>(surface->GetActualMemorySize()) * 1024u;
}

// apply is a plain function pointer, so the lambdas can capture nothing; each must keep points in
// step with normals and cells with labels.
struct Edit {
    const char* label;
    void (*apply)(Parts&);
};

const Edit kEdits[] = {
    {"the first triangle taken out",
     [](Parts& p) {
         p.cells[2].erase(p.cells[2].begin());
         p.labels[2].erase(p.labels[2].begin());
     }},
    {"a triangle in the middle taken out",
     [](Parts& p) {
         const auto at = static_cast<std::ptrdiff_t>(p.cells[2].size() / 2);
         p.cells[2].erase(p.cells[2].begin() + at);
         p.labels[2].erase(p.labels[2].begin() + at);
     }},
    {"holes closed with points and triangles added at the end, the note changed",
     [](Parts& p) {
         // Taken before the loop adds points, so the new triangles reach the new ones: with i = 0
         // the corners are first, 0 and 1.
         const auto first = static_cast<vtkIdType>(p.points.size());
         for (int i = 0; i < 12; ++i) {
             p.points.push_back({1.0 * i, 2.0, 3.0});
             p.normals.push_back({0.0f, 0.0f, 1.0f});
             p.cells[2].push_back({first + i, static_cast<vtkIdType>(i), static_cast<vtkIdType>(i + 1)});
             p.labels[2].push_back(9);
         }
         p.version = 4;
     }},
    {"a region rewritten: triangles flipped and relabelled, its points moved",
     [](Parts& p) {
         // Neither range is checked: a third plus 40 and a half plus 30 stay inside from 60
         // triangles and 60 points on.
         const std::size_t from = p.cells[2].size() / 3;
         for (std::size_t c = from; c < from + 40; ++c) {
             std::swap(p.cells[2][c][1], p.cells[2][c][2]);
             p.labels[2][c] = 8;
         }
         for (std::size_t i = p.points.size() / 2; i < p.points.size() / 2 + 30; ++i) {
             p.points[i][2] += 0.25;
             p.normals[i] = {0.0f, 1.0f, 0.0f};
         }
     }},
    {"triangles flipped in one region, their labels kept",
     [](Parts& p) {
         // Changes the corner ids and nothing else, so the points, normals and labels have to come
         // through as they were.
         for (std::size_t c = p.cells[2].size() / 4; c < p.cells[2].size() / 4 + 25; ++c) {
             std::swap(p.cells[2][c][0], p.cells[2][c][1]);
         }
     }},
    {"normals turned in one region, the points kept",
     [](Parts& p) {
         for (std::size_t i = p.points.size() / 5; i < p.points.size() / 5 + 25; ++i) {
             p.normals[i] = {1.0f, 0.0f, 0.0f};
         }
     }},
    {"scattered over the whole surface: every 50th triangle flipped, every 40th point moved",
     [](Parts& p) {
         // Triangles 3, 53, 103 and so on: the changes lie far apart, yet the record must meet the
         // same size limit as for one compact region.
         for (std::size_t c = 3; c < p.cells[2].size(); c += 50) {
             std::swap(p.cells[2][c][0], p.cells[2][c][2]);
         }
         for (std::size_t i = 7; i < p.points.size(); i += 40) {
             p.points[i][0] -= 0.125;
         }
     }},
    {"a line taken out and a loose point added before the triangles",
     [](Parts& p) {
         // One line fewer and one vertex more leave 11 cells before the triangles, so their labels
         // keep their places while those in front change.
         p.cells[1].erase(p.cells[1].begin() + 2);
         p.labels[1].erase(p.labels[1].begin() + 2);
         p.cells[0].push_back({3});
         p.labels[0].push_back(150);
     }},
    {"a strip added after the triangles", [](Parts& p) {
         p.cells[3].push_back({0, 1, 2, 3});
         p.labels[3].push_back(300);
     }},
    {"nothing changed", [](Parts&) { }},
};

// The original with one edit applied and the record that rebuilds the original from it.
struct Recorded {
    Parts edited;
    vtkSmartPointer<vtkPolyData> after;
    std::optional<SurfaceDifference> difference;
};

Recorded recorded(const Parts& original, const Edit& edit)
{
    Recorded r{original, nullptr, std::nullopt};
    edit.apply(r.edited);
    r.after = build(r.edited);
    // The original's surface is built just for this call, and the limit is the full size of the
    // edited one, so it is far looser than the quarter used elsewhere.
    r.difference = SurfaceDifference::toRebuild(build(original), r.after, bytesOf(r.after));
    return r;
}

} // namespace

TEST(SurfaceDifference, KeepsOnlyTheChangedRunAndMovesBetweenBothSurfacesExactly)
{
    const Parts original = scanParts();
    for (const Edit& edit : kEdits) {
        SCOPED_TRACE(edit.label);
        Parts edited = original;
        edit.apply(edited);
        vtkSmartPointer<vtkPolyData> before = build(original);
        vtkSmartPointer<vtkPolyData> after = build(edited);
        const std::size_t whole = bytesOf(before);

        // The record may take up to a quarter of the surface; the next check asks for less than a
        // twentieth, even where the edit is scattered.
        std::optional<SurfaceDifference> difference = SurfaceDifference::toRebuild(before, after, whole / 4);
        ASSERT_TRUE(difference.has_value());
        EXPECT_LT(difference->bytes(), whole / 20);
        // Nothing of the surface it was taken from is held: overwriting it changes nothing.
        before->GetPoints()->GetData()->Fill(0.0);
        kind(before, 2)->GetConnectivityArray()->Fill(0.0);
        before->GetCellData()->GetArray("Region")->Fill(0.0);
        before = nullptr;

        // The second cycle starts from a rebuilt surface, not from after, and uses a record
        // already turned round twice.
        vtkSmartPointer<vtkPolyData> shown = after;
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE(cycle);
            vtkSmartPointer<vtkPolyData> undone = difference->exchange(shown);
            ASSERT_NE(undone, nullptr);
            EXPECT_NE(undone.GetPointer(), shown.GetPointer()) << "a new surface, not the shown one changed";
            EXPECT_TRUE(partsOf(undone) == original);
            EXPECT_TRUE(partsOf(shown) == edited) << "the surface rebuilt from is left as it was";
            EXPECT_LT(difference->bytes(), whole / 20);
            vtkSmartPointer<vtkPolyData> redone = difference->exchange(undone);
            ASSERT_NE(redone, nullptr);
            EXPECT_TRUE(partsOf(redone) == edited);
            shown = redone;
        }
    }
}

TEST(SurfaceDifference, ARebuiltSurfaceSharesOnlyTheBuffersThatDidNotChange)
{
    const Parts original = scanParts();
    // Taking out one triangle touches polygons and their labels but no points, normals or lines,
    // so those buffers should be the very same objects. Writing into one in place would therefore
    // change both surfaces.
    Recorded r = recorded(original, kEdits[0]);
    ASSERT_TRUE(r.difference.has_value());
    vtkSmartPointer<vtkPolyData> after = r.after;
    auto& difference = r.difference;

    vtkSmartPointer<vtkPolyData> undone = difference->exchange(after);
    ASSERT_NE(undone, nullptr);
    EXPECT_EQ(undone->GetPoints()->GetData(), after->GetPoints()->GetData()) << "the same points, not copied";
    EXPECT_EQ(undone->GetPointData()->GetArray("Normals"), after->GetPointData()->GetArray("Normals"));
    EXPECT_NE(kind(undone, 2)->GetConnectivityArray(), kind(after, 2)->GetConnectivityArray());
    EXPECT_EQ(kind(undone, 1)->GetConnectivityArray(), kind(after, 1)->GetConnectivityArray());
    EXPECT_NE(undone->GetCellData()->GetArray("Region"), after->GetCellData()->GetArray("Region"));
}

TEST(SurfaceDifference, IsNotRecordedForOtherLayoutsOrLargeChanges)
{
    const Parts original = scanParts();
    struct Case {
        const char* label;
        vtkSmartPointer<vtkPolyData> (*make)(const Parts&);
    };
    const Case cases[] = {
        {"points in single precision",
         [](const Parts& p) {
             Parts single = p;
             single.pointType = VTK_FLOAT;
             return build(single);
         }},
        {"a point-data array more",
         [](const Parts& p) {
             auto surface = build(p);
             auto curvature = vtkSmartPointer<vtkFloatArray>::New();
             curvature->SetName("Curvature");
             curvature->SetNumberOfTuples(surface->GetNumberOfPoints());
             curvature->Fill(0.0);
             surface->GetPointData()->AddArray(curvature);
             return surface;
         }},
        {"the normals no longer the active normals",
         [](const Parts& p) {
             auto surface = build(p);
             surface->GetPointData()->SetActiveNormals(nullptr);
             return surface;
         }},
        {"most triangles other: every second one flipped",
         [](const Parts& p) {
             Parts flipped = p;
             // Half the triangles change, against one in 50 for the scattered edit above, which is
             // still recorded.
             for (std::size_t c = 0; c < flipped.cells[2].size(); c += 2) {
                 std::swap(flipped.cells[2][c][1], flipped.cells[2][c][2]);
             }
             return build(flipped);
         }},
        {"every point id shifted by one", [](const Parts& p) {
             Parts shifted = p;
             // The shape is the same, but the added first point raises each triangle corner id by
             // one, so no triangle keeps its ids.
             shifted.points.insert(shifted.points.begin(), {0.0, 0.0, 0.0});
             shifted.normals.insert(shifted.normals.begin(), {0.0f, 0.0f, 1.0f});
             for (auto& cell : shifted.cells[2]) {
                 for (vtkIdType& id : cell) {
                     ++id;
                 }
             }
             return build(shifted);
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vtkSmartPointer<vtkPolyData> before = build(original);
        EXPECT_FALSE(SurfaceDifference::toRebuild(before, c.make(original), bytesOf(before) / 4).has_value());
    }

    auto before = build(original);
    auto unnamed = vtkSmartPointer<vtkFloatArray>::New();
    unnamed->SetNumberOfTuples(before->GetNumberOfPoints());
    unnamed->Fill(1.0);
    before->GetPointData()->AddArray(unnamed);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The copy is equal in content and the limit is the full size, so the refusal can come from
    // the nameless array alone.
    copy->DeepCopy(before);
    EXPECT_FALSE(SurfaceDifference::toRebuild(before, copy, bytesOf(before)).has_value())
        << "an unnamed array cannot be matched by name";
}

TEST(SurfaceDifference, RebuildingFromAnotherOrAnInPlaceEditedSurfaceIsRefusedAndLeavesTheRecordWhole)
{
    const Parts original = scanParts();
    Recorded r = recorded(original, kEdits[2]);
    ASSERT_TRUE(r.difference.has_value());
    vtkSmartPointer<vtkPolyData> after = r.after;
    auto& difference = r.difference;
    // Compared after the refusals: a refused exchange must not use up or alter the record.
    const std::size_t bytes = difference->bytes();

    Parts other = r.edited;
    kEdits[0].apply(other);
    EXPECT_EQ(difference->exchange(build(other)), nullptr) << "one triangle fewer";
    EXPECT_EQ(difference->exchange(build(original)), nullptr) << "the surface it rebuilds";
    EXPECT_EQ(difference->exchange(nullptr), nullptr);
    EXPECT_EQ(difference->bytes(), bytes);

    // A point moved in place (outside any history) would come into the rebuilt surface.
    double p[3];
    // Point 5 is not one of the 12 points the edit added at the end, so the check has to cover
    // unchanged parts too. Its old position is kept in p and put back exactly, after which the
    // exchange succeeds.
    after->GetPoint(5, p);
    after->GetPoints()->SetPoint(5, p[0] + 1.0, p[1], p[2]);
    EXPECT_EQ(difference->exchange(after), nullptr) << "a point moved in place";
    after->GetPoints()->SetPoint(5, p);
    // A display array a tool added since is not part of either state.
    auto heat = vtkSmartPointer<vtkFloatArray>::New();
    heat->SetName("Heat");
    heat->SetNumberOfTuples(after->GetNumberOfPoints());
    heat->Fill(0.5);
    // Added after the record was made: it must neither block the exchange nor turn up in the
    // result, which keeps Normals as its one point-data array.
    after->GetPointData()->AddArray(heat);

    vtkSmartPointer<vtkPolyData> undone = difference->exchange(after);
    ASSERT_NE(undone, nullptr);
    EXPECT_TRUE(partsOf(undone) == original);
    EXPECT_EQ(undone->GetPointData()->GetArray("Heat"), nullptr);
    EXPECT_EQ(undone->GetPointData()->GetNumberOfArrays(), 1);
}
