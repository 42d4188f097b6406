#include "ScanCorpus.h"
#include "app/bootstrap/ReportHeadMeasures.h"
#include "geometry/head/CranialIndices.h"
#include "reports/cranial/ReportModel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <array>
#include <cmath>

using namespace fendral;

// One ear shift for one head: the helmet's head assessment (which its report prints) and the
// cranial report read the same figure from the same placed landmarks, the ears' front-back
// difference along the patient's anterior: the right ear placed 1.4 mm ahead reads 1.4 mm in
// both, on an aligned head whose ears the alignment put on one line across.
TEST(HelmetReportEarShift, IsTheCranialReportsEarShiftOfThePlacedLandmarks)
{
    test::coreApp();
    const vtkSmartPointer<vtkPolyData> head = corpus::ellipsoid(70.0, 85.0, 80.0, 60, 120);
    // As the landmark alignment leaves them: both ears on the x axis, the nasion ahead of a
    // point 0.85 mm right of their midpoint, so the midline turns right of +y by 0.573 degrees
    // and the right ear lies 140 sin(0.573 deg) = 1.4 mm ahead along it.
    const std::array<double, 3> left{-70.0, 0.0, 0.0};
    const std::array<double, 3> right{70.0, 0.0, 0.0};
    const std::array<double, 3> nasion{0.85, 85.0, 0.0};
    const double expected = 140.0 * 0.85 / std::hypot(0.85, 85.0);

    geometry::head::EarLandmarks ears;
    ears.leftKnown = ears.rightKnown = ears.nasionKnown = true;
    ears.left = left;
    ears.right = right;
    ears.nasion = nasion;
    const geometry::head::CranialDeformityAssessment helmet = geometry::head::assessCranialDeformity(head, ears);
    ASSERT_TRUE(helmet.valid && helmet.earLandmarksValid);
    EXPECT_NEAR(helmet.tragusShiftAp, expected, 1e-9);
    EXPECT_NEAR(helmet.tragusShiftAp, 1.4, 1e-3);
    EXPECT_NEAR(helmet.earOffsets.apOffset, expected, 1e-9) << "the right ear forward";

    reports::cranialreport::ScanInput scan;
    scan.mesh = head;
    scan.landmarks = {true, left, right, nasion};
    const reports::cranialreport::VisitModel visit = reports::cranialreport::buildVisitModel(
        app::bootstrap::reportHeadMeasures(), scan, {}, QDate(2026, 12, 29), false);
    ASSERT_TRUE(visit.tpd.valid);
    EXPECT_DOUBLE_EQ(visit.tpd.offsetMm, helmet.tragusShiftAp);
    EXPECT_TRUE(visit.tpd.rightForward);

    // Without the nasion there is no patient's frame: the ears' y difference of the aligned
    // head, which the alignment made nothing.
    ears.nasionKnown = false;
    EXPECT_DOUBLE_EQ(geometry::head::computeEarOffsets(ears).apOffset, 0.0);
    scan.landmarks.known = false;
    EXPECT_FALSE(reports::cranialreport::buildVisitModel(app::bootstrap::reportHeadMeasures(), scan, {},
                                                         QDate(2026, 12, 29), false)
                     .tpd.valid);
}
