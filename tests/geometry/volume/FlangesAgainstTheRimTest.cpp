#include "geometry/volume/FlangesAgainstTheRim.h"

#include "ScanCorpus.h"
#include "mesh/FlangePart.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <string>
#include <vector>

using namespace fendral;

namespace {

// An open tube (radius 40 mm, z from 0 to 200, its upper rim at z = 200) and a second piece.
vtkSmartPointer<vtkPolyData> tubeWith(vtkSmartPointer<vtkPolyData> piece)
{
    return corpus::twoShells(corpus::openCylinder(40.0, 200.0, 120, 160), piece);
}

vtkSmartPointer<vtkPolyData> moved(vtkSmartPointer<vtkPolyData> mesh, double x, double y, double z)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        mesh->GetPoints()->SetPoint(i, p[0] + x, p[1] + y, p[2] + z);
    }
    mesh->Modified();
    return mesh;
}

int flaggedCells(vtkPolyData* surface)
{
    auto flags = vtkUnsignedCharArray::SafeDownCast(surface->GetCellData()->GetArray(mesh::kFlangePartArray));
    if (!flags || flags->GetNumberOfTuples() != surface->GetNumberOfCells())
        return -1;
    int count = 0;
    for (vtkIdType c = 0; c < flags->GetNumberOfTuples(); ++c)
        count += flags->GetValue(c) == 1 ? 1 : 0;
    return count;
}

} // namespace

// A closed piece lying against the tube's open rim is a flange; a closed crumb away from the
// rim, one touching the tube's side far below it and an open patch on the rim are not. The
// flags cover exactly the flange's cells; the input keeps no array.
TEST(FlangesAgainstTheRim, OnlyAClosedPieceAgainstTheOpenRimIsTakenForAFlange)
{
    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> piece;
        bool flange;
    };
    const std::vector<Case> cases = {
        {"closed piece astride the rim", moved(corpus::sphere(4.0, 12, 24), 40.0, 0.0, 199.0), true},
        {"closed piece 1 mm off the rim, outside", moved(corpus::sphere(3.0, 12, 24), 44.0, 0.0, 198.0), true},
        {"closed crumb 10 mm beyond the rim", moved(corpus::sphere(3.0, 12, 24), 40.0, 0.0, 213.0), false},
        {"closed crumb on the side, far below the rim", moved(corpus::sphere(3.0, 12, 24), 43.5, 0.0, 100.0), false},
        {"open patch on the rim", moved(corpus::openDome(4.0, 6, 24), 40.0, 0.0, 199.0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vtkSmartPointer<vtkPolyData> surface = tubeWith(c.piece);
        const vtkSmartPointer<vtkPolyData> found = geometry::volume::withFlangesFoundAgainstTheRim(surface);
        EXPECT_EQ(surface->GetCellData()->GetArray(mesh::kFlangePartArray), nullptr) << "the input was written";
        if (!c.flange) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetNumberOfCells(), surface->GetNumberOfCells());
        EXPECT_EQ(flaggedCells(found), static_cast<int>(c.piece->GetNumberOfCells()));
    }

    // One piece, or flags already there: nothing to find.
    const vtkSmartPointer<vtkPolyData> tube = corpus::openCylinder(40.0, 200.0, 120, 160);
    EXPECT_EQ(geometry::volume::withFlangesFoundAgainstTheRim(tube), nullptr);
    const vtkSmartPointer<vtkPolyData> flagged =
        geometry::volume::withFlangesFoundAgainstTheRim(tubeWith(moved(corpus::sphere(4.0, 12, 24), 40.0, 0.0, 199.0)));
    ASSERT_NE(flagged, nullptr);
    EXPECT_EQ(geometry::volume::withFlangesFoundAgainstTheRim(flagged), nullptr);
    EXPECT_EQ(geometry::volume::withFlangesFoundAgainstTheRim(nullptr), nullptr);
}
