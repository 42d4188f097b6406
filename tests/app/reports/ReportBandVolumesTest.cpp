// The head measures' band volumes against closed forms: the volume of a sphere between two
// heights, whole and per quadrant, on a clean and on a noisy scan-like sphere, with the base at
// z = 0 and, for a head standing above it, at the mesh's bottom.
#include "app/bootstrap/ReportHeadMeasures.h"
#include "reports/compare/SliceLevels.h"
#include "support/ScanCorpus.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace report_band_volumes {

using namespace fendral;

// pi x integral of (R^2 - u^2) du between u1 and u2, u the height above the centre.
double sphereBand(double r, double u1, double u2)
{
    const auto f = [r](double u) { return r * r * u - u * u * u / 3.0; };
    return M_PI * (f(u2) - f(u1));
}

vtkSmartPointer<vtkPolyData> liftedSphere(double radius, double centreZ, bool noisy)
{
    vtkSmartPointer<vtkPolyData> mesh = corpus::sphere(radius, 96, 192);
    if (noisy)
        corpus::addScanNoise(mesh, 0.2, 0.3, 17);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], p[1], p[2] + centreZ);
    }
    mesh->Modified();
    return mesh;
}

TEST(ReportBandVolumes, EachRowsBandReachesDownToTheRowBeforeItAndSplitsIntoQuarters)
{
    const reports::cranialreport::HeadMeasures measures = app::bootstrap::reportHeadMeasures();
    ASSERT_TRUE(measures.bandVolumes);
    struct Case {
        const char* what;
        double centreZ;
        bool noisy;
        double base; // the lowest band starts here
        double tolerance;
    };
    const double r = 80.0;
    for (const Case& c : {Case{"centred", 0.0, false, 0.0, 0.005}, Case{"centred, noisy", 0.0, true, 0.0, 0.01},
                          Case{"standing above z = 0", 100.0, false, 20.0, 0.005}}) {
        SCOPED_TRACE(c.what);
        const vtkSmartPointer<vtkPolyData> mesh = liftedSphere(r, c.centreZ, c.noisy);
        const reports::compare::SliceRows rows = reports::compare::measureHeadSlices(measures, mesh, {50, 30});
        ASSERT_EQ(rows.size(), 2);
        const double expected[2] = {sphereBand(r, c.base - c.centreZ, 30.0 - c.centreZ),
                                    sphereBand(r, 30.0 - c.centreZ, 50.0 - c.centreZ)};
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(rows[i].vol, expected[i], c.tolerance * expected[i]) << "row " << rows[i].nominalMm;
            for (double quarter : {rows[i].q1, rows[i].q2, rows[i].q3, rows[i].q4})
                EXPECT_NEAR(quarter, expected[i] / 4.0, c.tolerance * expected[i]) << "row " << rows[i].nominalMm;
        }
    }
}

} // namespace report_band_volumes
