// A noisy, holed head scan with an open neck measured the way the cranial step measures it:
// the preparation's widest-slice indices and its transverse section, whose circumference the
// cross-section panel shows.
#include "tools/head/HeadTestMeshes.h"
#include "tools/shellfeatures/cranial/CranialPreparation.h"
#include "tools/shellfeatures/cranial/CranialTestHeads.h"
#include "ui/panels/CrossSectionPanel.h"

#include <gtest/gtest.h>

#include <QPointF>
#include <QVector>

#include <vtkCellArray.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

using namespace fendral;
using namespace fendral::tools::shellfeatures;

namespace {

// The triangles of the head whose centroid lies below `z` dropped: an open neck.
vtkSmartPointer<vtkPolyData> withOpenNeck(vtkPolyData* head, double z)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType count = head->GetNumberOfCells();
    for (vtkIdType cell = 0; cell < count; ++cell) {
        const vtkIdType* ids = nullptr;
        vtkIdType size = 0;
        head->GetCellPoints(cell, size, ids);
        double sum = 0.0;
        for (vtkIdType i = 0; i < size; ++i)
            sum += head->GetPoint(ids[i])[2];
        if (sum / double(size) >= z)
            polys->InsertNextCell(size, ids);
    }
    auto open = vtkSmartPointer<vtkPolyData>::New();
    open->SetPoints(head->GetPoints());
    open->SetPolys(polys);
    return open;
}

} // namespace

TEST(CranialNoisyHeadSection, IndicesAndThePanelsCircumferenceMatchTheEllipsoid)
{
    // Semi-axes 70 across, 90 front to back, 100 up; 0.15 mm radial noise, 0.2 % of the
    // triangles missing, everything lower than 45 mm under the centre gone; about 400k
    // triangles.
    constexpr double a = 70.0, b = 90.0, c = 100.0, centreZ = 120.0;
    test::EllipsoidShape shape;
    shape.a = a;
    shape.b = b;
    shape.c = c;
    shape.rings = 500;
    shape.segments = 610;
    shape.noiseMm = 0.15;
    shape.holeShare = 0.002;
    shape.seed = 44;
    shape.centre[2] = centreZ;
    auto head = withOpenNeck(test::makeEllipsoid(shape), centreZ - 45.0);
    ASSERT_GT(head->GetNumberOfCells(), 380000);
    ASSERT_LT(head->GetNumberOfCells(), 420000);

    // The section at the widest height, where the scan's own ring of points lies exactly in
    // the plane.
    const double height = centreZ;
    CranialPreparationInput input;
    CranialPreparationCopy copy = copyForCranialPreparation(head);
    ASSERT_TRUE(copy.ok()) << copy.failureKey;
    input.copy = copy.copy;
    input.modified = head->GetMTime();
    input.sliceHeight = height;
    const CranialPreparationResult result = runCranialPreparation(input, CranialPreparationHooks{});
    ASSERT_EQ(result.status, CranialPreparationStatus::Ready);
    const CranialMeasurement& m = result.measurement;
    ASSERT_TRUE(m.valid);
    EXPECT_NEAR(m.cephalicIndex, 100.0 * a / b, 0.5);
    EXPECT_LT(m.cvaiPercent, 0.5);

    QVector<QPointF> section;
    for (const SectionPoint2D& p : result.transverseContour)
        section.push_back(QPointF(p[0], p[1]));
    const double scale = test::ellipsoidSectionScale(height - centreZ, c);
    const double perimeter = test::ellipsePerimeter(a * scale, b * scale);
    const ui::CrossSectionPanel::SectionMeasure shown = ui::CrossSectionPanel::measureSection(section);
    EXPECT_NEAR(shown.perimeterMm, perimeter, 0.005 * perimeter) << section.size() << " points";
    EXPECT_NEAR(shown.widthMm, 2.0 * a * scale, 0.5);
    EXPECT_NEAR(shown.depthMm, 2.0 * b * scale, 0.5);
}
