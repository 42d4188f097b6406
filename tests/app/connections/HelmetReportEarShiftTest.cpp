#include "ScanCorpus.h"
#include "app/bootstrap/ReportHeadMeasures.h"
#include "app/connections/HelmetReportRequest.h"
#include "reports/cranial/ReportModel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral;

namespace {

// A closed head-sized ellipsoid (70 mm across, 85 mm front to back, 80 mm up) whose
// front-to-back line is turned by the angle towards +x: x += y tan(angle).
vtkSmartPointer<vtkPolyData> turnedHead(double angleDeg)
{
    vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 85.0, 80.0, 60, 120);
    const double shear = std::tan(angleDeg * M_PI / 180.0);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        head->GetPoints()->SetPoint(i, p[0] + shear * p[1], p[1], p[2]);
    }
    return head;
}

} // namespace

// The helmet report's ear shift is the cranial report's estimate of the same scan, not the
// tragus landmarks' difference (nothing on an aligned head).
TEST(HelmetReportEarShift, IsTheCranialReportsEstimateOfTheScan)
{
    test::coreApp();
    const vtkSmartPointer<vtkPolyData> head = turnedHead(8.0);
    reports::helmetreport::HeadAssessment current;
    current.valid = true;
    app::takeEarShift(current, head);
    ASSERT_TRUE(current.earLandmarksValid);

    reports::cranialreport::ScanInput scan;
    scan.mesh = head;
    const reports::cranialreport::VisitModel visit = reports::cranialreport::buildVisitModel(
        app::bootstrap::reportHeadMeasures(), scan, {}, QDate(2026, 12, 29), false);
    ASSERT_TRUE(visit.tpd.valid);
    EXPECT_DOUBLE_EQ(current.tragusShiftAp, visit.tpd.offsetMm);
    // The turn across the head's width at 12 mm (15 % of 80) up: sin 8 deg x 2 x 70 x
    // sqrt(1 - (12 / 80)^2), within what 15 extreme points and the mesh's rings allow.
    const double expected = std::sin(8.0 * M_PI / 180.0) * 2.0 * 70.0 * std::sqrt(1.0 - 0.15 * 0.15);
    EXPECT_NEAR(current.tragusShiftAp, expected, 1.5);

    // No head, or one too small to estimate: not known, and no figure.
    app::takeEarShift(current, nullptr);
    EXPECT_FALSE(current.earLandmarksValid);
    EXPECT_DOUBLE_EQ(current.tragusShiftAp, 0.0);
}
