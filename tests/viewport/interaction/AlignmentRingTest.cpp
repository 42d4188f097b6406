/*
 * Builds a ring for each of the three axes and checks the bounds of its torus, its colour and that
 * setting the centre places the actor.
 */
#include "viewport/AlignmentRing.h"

#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

using namespace fendral;
using namespace fendral::viewport;

TEST(AlignmentRing, LiesAcrossItsAxisInTheAxisColour)
{
    struct Case {
        int axis;
        int flatComponent;
        double red;
        double blue;
    };
    for (const Case& c : {Case{0, 0, 0.95, 0.28}, Case{1, 1, 0.3, 0.35}, Case{2, 2, 0.3, 0.98}}) {
        AlignmentRing ring(10.0, 1.2, c.axis);
        double bounds[6];
        ring.mesh->polyData->GetBounds(bounds);
        for (int component = 0; component < 3; ++component) {
            // VTK bounds come as min and max pairs, so component 1 reads entries 3 and 2. With
            // ring radius 10 and tube radius 1.2 the extent is 2 * 1.2 = 2.4 along the axis and 2
            // * (10 + 1.2) = 22.4 across it.
            const double extent = bounds[2 * component + 1] - bounds[2 * component];
            if (component == c.flatComponent) {
                // Faceting makes the tessellated torus slightly thinner than the exact one.
                EXPECT_NEAR(extent, 2.4, 0.05) << "axis " << c.axis << ": only the tube spans the axis";
            } else {
                EXPECT_NEAR(extent, 22.4, 0.05) << "axis " << c.axis << ", component " << component;
            }
        }
        const double* colour = ring.mesh->actor->GetProperty()->GetColor();
        EXPECT_DOUBLE_EQ(colour[0], c.red);
        EXPECT_DOUBLE_EQ(colour[2], c.blue);
    }

    AlignmentRing ring(10.0, 1.2, 2);
    ring.setCenter(1.0, 2.0, 3.0);
    // The centre ends up in the actor's position.
    EXPECT_DOUBLE_EQ(ring.mesh->actor->GetPosition()[2], 3.0);
}
