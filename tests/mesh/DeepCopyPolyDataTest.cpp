/*
 * Checks which parts of a surface mesh::copySharingCells duplicates and which it shares with its
 * source. scanWithData builds a scan with several cell kinds and with point, cell and field
 * arrays, once with float and once with double points. The main test then compares object
 * addresses to tell shared from separate, and uses sameBytes to tell whether separate arrays hold
 * equal content. It ends by moving a point of the copy and reading the source again, and a second
 * test covers a null source.
 */
#include "mesh/DeepCopyPolyData.h"

#include "ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cstring>
#include <tuple>

using namespace fendral;

// Named, not anonymous: the test sources of this folder are compiled as one unit.
namespace deep_copy_polydata_test {

// A noisy scan with holes, with its points of the given type, a line and a vertex cell
// beside its triangles, and one array each of point, cell and field data.
vtkSmartPointer<vtkPolyData> scanWithData(int pointType)
{
    auto scan = corpus::legWithAwkwardHoles(5u).mesh;
    corpus::addScanNoise(scan, 0.3, 0.25, 23u);
    // The result replaces scan, so the cells and arrays below are added to the surface that is
    // returned.
    scan = corpus::withPointType(scan, pointType);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType line[2] = {0, 1};
    lines->InsertNextCell(2, line);
    scan->SetLines(lines);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vert[1] = {2};
    verts->InsertNextCell(1, vert);
    scan->SetVerts(verts);
    auto quality = vtkSmartPointer<vtkFloatArray>::New();
    quality->SetName("quality");
    quality->SetNumberOfTuples(scan->GetNumberOfPoints());
    quality->Fill(0.5f);
    scan->GetPointData()->AddArray(quality);
    auto region = vtkSmartPointer<vtkIntArray>::New();
    region->SetName("region");
    // Sized after the line and the vertex cell are set, because GetNumberOfCells counts them along
    // with the triangles and cell data needs one value per cell.
    region->SetNumberOfTuples(scan->GetNumberOfCells());
    region->Fill(3);
    scan->GetCellData()->AddArray(region);
    auto tag = vtkSmartPointer<vtkIntArray>::New();
    tag->SetName("tag");
    // Field data belongs to no point or cell, so a single value is enough.
    tag->InsertNextValue(7);
    scan->GetFieldData()->AddArray(tag);
    return scan;
}

bool sameBytes(vtkDataArray* a, vtkDataArray* b)
{
    // Type and count are compared first, so the memcmp length holds for both buffers: 30 float
    // values are 120 bytes, 30 doubles 240. Comparing bytes also tells +0 from -0, which == would
    // call equal.
    return a->GetDataType() == b->GetDataType() && a->GetNumberOfValues() == b->GetNumberOfValues() &&
           std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0),
                       static_cast<std::size_t>(a->GetNumberOfValues()) *
                           static_cast<std::size_t>(a->GetDataTypeSize())) == 0;
}

// The copy's points are its own, bit for bit the source's in the source's precision; its
// cell arrays are its own objects over the source's buffers; its data arrays are its own.
TEST(CopySharingCells, OwnsPointsAndDataInTheirPrecisionAndSharesOnlyCellBuffers)
{
    // A copy that converted its points to one fixed type would pass for that type and fail for the
    // other.
    for (const int type : {VTK_FLOAT, VTK_DOUBLE}) {
        SCOPED_TRACE(type == VTK_FLOAT ? "float points" : "double points");
        auto source = scanWithData(type);
        auto copy = mesh::copySharingCells(source);

        ASSERT_NE(copy->GetPoints(), nullptr);
        EXPECT_NE(copy->GetPoints()->GetData(), source->GetPoints()->GetData());
        EXPECT_TRUE(sameBytes(copy->GetPoints()->GetData(), source->GetPoints()->GetData()))
            << "same type and every coordinate bit";
        // Pointers to the four getters let one loop body check each kind of cell.
        for (auto cells :
             {&vtkPolyData::GetVerts, &vtkPolyData::GetLines, &vtkPolyData::GetPolys, &vtkPolyData::GetStrips}) {
            vtkCellArray* own = (copy->*cells)();
            vtkCellArray* theirs = (source->*cells)();
            EXPECT_NE(own, theirs) << "a traversal of one never moves the other's";
            EXPECT_EQ(own->GetNumberOfCells(), theirs->GetNumberOfCells());
            // Equal addresses mean the very same buffer, not just equal content.
            EXPECT_EQ(own->GetConnectivityArray(), theirs->GetConnectivityArray());
            EXPECT_EQ(own->GetOffsetsArray(), theirs->GetOffsetsArray());
        }
        EXPECT_EQ(copy->GetNumberOfCells(), source->GetNumberOfCells());
        // Only the first row spells out its type; the others are converted to it. Point and cell
        // data are both vtkFieldData, so one body serves all three.
        for (auto [mine, theirs, name] : {std::tuple<vtkFieldData*, vtkFieldData*, const char*>{
                                              copy->GetPointData(), source->GetPointData(), "quality"},
                                          {copy->GetCellData(), source->GetCellData(), "region"},
                                          {copy->GetFieldData(), source->GetFieldData(), "tag"}}) {
            SCOPED_TRACE(name);
            ASSERT_NE(mine->GetArray(name), nullptr);
            // A different address with the same bytes is what makes it a real copy; either check
            // alone would miss a shared array or a wrong value.
            EXPECT_NE(mine->GetArray(name), theirs->GetArray(name));
            EXPECT_TRUE(sameBytes(mine->GetArray(name), theirs->GetArray(name)));
        }

        double p[3];
        source->GetPoint(10, p);
        // Shifts x by 1 in the copy only. If the coordinate buffer were shared, the second read of
        // the source would give p[0] + 1.
        copy->GetPoints()->SetPoint(10, p[0] + 1.0, p[1], p[2]);
        double q[3];
        source->GetPoint(10, q);
        EXPECT_EQ(q[0], p[0]) << "moving the copy's points leaves the source alone";
    }
}

TEST(CopySharingCells, ANullSourceGivesAnEmptySurface)
{
    auto copy = mesh::copySharingCells(nullptr);
    // The result is a real object with nothing in it, so a caller can ask for its counts without
    // testing for null.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetNumberOfPoints(), 0);
    EXPECT_EQ(copy->GetNumberOfCells(), 0);
}

} // namespace deep_copy_polydata_test
