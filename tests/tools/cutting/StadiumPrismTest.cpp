/*
 * Checks the signed value of vtkStadiumPrism at points whose distance is known by hand, then how
 * its axis, up and side vectors react to skewed, parallel and moved settings.
 */
#include "geometry/crop/vtkStadiumPrism.h"

#include <gtest/gtest.h>

#include <vtkNew.h>

using namespace fendral;
using namespace fendral::tools;

TEST(StadiumPrism, DefaultSlotIsZeroOnItsFacesAndNegativeInside)
{
    vtkNew<vtkStadiumPrism> slot;
    EXPECT_STREQ(slot->GetClassName(), "vtkStadiumPrism");
    struct Case {
        double p[3];
        double value;
    };
    // The values fit the larger of a radial and an axial term. For the last point the cap centre
    // is (10.5, 0), so the distance is hypot(3, 4) = 5, less the half width 2, which gives 3.
    for (const Case& c : {Case{{0, 0, 0}, -2.0}, Case{{12.5, 0, 0}, 0.0}, Case{{-12.5, 0, 0}, 0.0}, Case{{0, 2, 0}, 0.0},
                          Case{{0, 0, 7.5}, 0.0}, Case{{0, 0, -9}, 1.5}, Case{{14, 0, 0}, 1.5},
                          Case{{10.5 + 3, 4, 0}, 3.0}}) {
        double p[3] = {c.p[0], c.p[1], c.p[2]};
        EXPECT_NEAR(slot->EvaluateFunction(p), c.value, 1e-12) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(StadiumPrism, VectorsAreMadePerpendicularAndDegenerateSettingsBehave)
{
    vtkNew<vtkStadiumPrism> slot;
    slot->SetAxis(0, 0, 2);
    // The part along the axis has to go: (1, 0, 1) becomes (1, 0, 0), where normalising alone
    // would give 0.707 twice.
    slot->SetUpVector(1, 0, 1);
    const double* up = slot->GetUpVector();
    EXPECT_NEAR(up[0], 1.0, 1e-12);
    EXPECT_NEAR(up[2], 0.0, 1e-12);
    const double* axis = slot->GetAxis();
    EXPECT_NEAR(axis[2], 1.0, 1e-12) << "the axis is normalised";

    vtkNew<vtkStadiumPrism> round;
    round->SetLength(3);
    round->SetWidth(6);
    double onCircle[3] = {0, 3, 0};
    double onCircle2[3] = {3, 0, 0};
    EXPECT_NEAR(round->EvaluateFunction(onCircle), 0.0, 1e-12) << "no straight part: a circle of the width";
    EXPECT_NEAR(round->EvaluateFunction(onCircle2), 0.0, 1e-12);

    vtkNew<vtkStadiumPrism> parallel;
    // An up vector along the axis leaves no direction across it, so the side vector is zero and
    // distance sideways no longer counts.
    parallel->SetUpVector(0, 0, 5);
    const double* side = parallel->GetSideVector();
    EXPECT_EQ(side[0] * side[0] + side[1] * side[1] + side[2] * side[2], 0.0);
    double far[3] = {100, 100, 1};
    EXPECT_NEAR(parallel->EvaluateFunction(far), -2.0, 1e-12) << "radial term -width/2 everywhere";

    vtkNew<vtkStadiumPrism> placed;
    placed->SetCenter(10, 20, 30);
    placed->SetAxis(1, 0, 0);
    placed->SetUpVector(0, 1, 0);
    double tip[3] = {10, 20 + 12.5, 30};
    EXPECT_NEAR(placed->EvaluateFunction(tip), 0.0, 1e-12);
    double gradient[3];
    // This point lies 2 along +z from the centre, on the flat side, where the radial term decides
    // the value.
    double onSide[3] = {10, 20, 30 + 2};
    placed->EvaluateGradient(onSide, gradient);
    const double* sideVector = placed->GetSideVector();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(gradient[i], sideVector[i], 1e-6) << "gradient on a side face is the side vector";
}
