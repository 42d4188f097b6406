/*
 * Builds preview outlines for two openings in several shapes and checks their geometry point by
 * point. One opening is moved and tilted and has its own radius; the other has radius 0 and must
 * take the fallback. The outline is read back from each actor's mapper and compared with the
 * opening it was built for.
 */
#include "tools/cutting/OpeningPreviewActors.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>

#include <cmath>

using namespace fendral::tools;

namespace {

// Gives null if the mapper's input is not poly data. The actor keeps the data alive, so the
// pointer must not outlive it.
vtkPolyData* outlineOf(const vtkSmartPointer<vtkActor>& actor)
{
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

} // namespace

// Each opening gets one closed outline in its own plane, at its own radius or the fallback.
TEST(OpeningPreviewActors, OutlinesFollowTheShapeRadiusAndPlaneOfEachOpening)
{
    PatternPoint tilted;
    tilted.position[0] = 10.0;
    tilted.position[1] = -4.0;
    tilted.position[2] = 7.0;
    // This normal has length √2, so the outline must come out at the right radius for a normal
    // that is not a unit vector.
    tilted.normal[0] = 0.0;
    tilted.normal[1] = 1.0;
    tilted.normal[2] = 1.0;
    tilted.radius = 2.0;
    PatternPoint unsized;
    unsized.radius = 0.0;

    struct Case {
        PatternShape shape;
        int sidesOfSized; // radius 2
        int sidesOfUnsized; // fallback radius 10
    };
    // Shapes 6 and 3 have as many sides as their number, shape 1 gets more sides on a larger
    // radius, and shapes 0 and 2 have 128 at both sizes.
    for (const Case& c : {Case{6, 6, 6}, Case{3, 3, 3}, Case{1, 36, 76}, Case{0, 128, 128}, Case{2, 128, 128}}) {
        SCOPED_TRACE(c.shape);
        const auto actors = buildOpeningPreviewActors({tilted, unsized}, 10.0, c.shape);
        ASSERT_EQ(actors.size(), 2u);
        for (int k = 0; k < 2; ++k) {
            vtkPolyData* outline = outlineOf(actors[k]);
            ASSERT_NE(outline, nullptr);
            const int sides = k == 0 ? c.sidesOfSized : c.sidesOfUnsized;
            const double radius = k == 0 ? 2.0 : 10.0;
            const PatternPoint& opening = k == 0 ? tilted : unsized;
            ASSERT_EQ(outline->GetNumberOfPoints(), sides);
            ASSERT_EQ(outline->GetNumberOfLines(), 1);
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            outline->GetLines()->InitTraversal();
            outline->GetLines()->GetNextCell(count, ids);
            // The closing point is repeated as an index, not as a second point: a triangle has 3
            // points but 4 ids.
            EXPECT_EQ(count, sides + 1);
            EXPECT_EQ(ids[0], ids[count - 1]) << "the outline is closed";
            const double length =
                std::sqrt(opening.normal[0] * opening.normal[0] + opening.normal[1] * opening.normal[1] +
                          opening.normal[2] * opening.normal[2]);
            for (vtkIdType i = 0; i < outline->GetNumberOfPoints(); ++i) {
                const double* p = outline->GetPoint(i);
                const double d[3] = {p[0] - opening.position[0], p[1] - opening.position[1],
                                     p[2] - opening.position[2]};
                EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), radius, 1e-9);
                // The offset's component along the normal is zero when the point lies in the
                // opening's plane; dividing by the length makes it a true distance.
                EXPECT_NEAR((d[0] * opening.normal[0] + d[1] * opening.normal[1] + d[2] * opening.normal[2]) / length,
                            0.0, 1e-9);
            }
        }
    }
    EXPECT_TRUE(buildOpeningPreviewActors({}, 1.0, 1).empty());
}
