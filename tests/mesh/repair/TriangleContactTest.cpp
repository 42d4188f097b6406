#include "mesh/repair/TriangleContact.h"

#include <gtest/gtest.h>

#include <string>

using namespace fendral;
using namespace fendral::mesh;

using mesh::TriangleContact;

namespace {

struct ContactCase {
    std::string name;
    double a[3][3];
    double b[3][3];
    TriangleContact expected;
};

class TriangleContactCases : public ::testing::TestWithParam<ContactCase> { };

const ContactCase kContactCases[] = {
    {"apart", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, TriangleContact::None},
    {"crossing",
     {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}},
     {{0, 0, -1}, {0.5, 0, 1}, {0, 0.5, 1}},
     TriangleContact::Segment},
    {"corner_on_face", {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {{1, 1, 0}, {1, 1, 3}, {2, 1, 3}}, TriangleContact::Point},
    {"corner_on_corner",
     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0, 0, 0}, {-1, 0, 1}, {0, -1, 1}},
     TriangleContact::Point},
    {"coplanar_overlap",
     {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
     {{0.5, 0.5, 0}, {3, 0.5, 0}, {0.5, 3, 0}},
     TriangleContact::Area},
    {"edge_along_face",
     {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
     {{1, 1, 0}, {2, 1, 0}, {1.5, 1, 2}},
     TriangleContact::Segment},
    {"sliver_piercing",
     {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
     {{1, 1, -1}, {1, 1, 1}, {1, 1, 0.5}},
     TriangleContact::Point},
    {"sliver_lying_in_face",
     {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
     {{1, 1, 0}, {2, 1, 0}, {1.5, 1, 0}},
     TriangleContact::Segment},
    {"collapsed_to_point_on_face",
     {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}},
     {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}},
     TriangleContact::Point},
};

} // namespace

TEST_P(TriangleContactCases, ClassifiesTheCommonPart)
{
    const ContactCase& c = GetParam();
    EXPECT_EQ(mesh::classifyTriangleContact(c.a, c.b), c.expected);
    EXPECT_EQ(mesh::classifyTriangleContact(c.b, c.a), c.expected) << "symmetric";
}

INSTANTIATE_TEST_SUITE_P(Contacts, TriangleContactCases, ::testing::ValuesIn(kContactCases),
                         [](const ::testing::TestParamInfo<ContactCase>& info) { return info.param.name; });

// Triangles whose boxes overlap while one diagonal (x+y, x-y, x+z, x-z, y+z or y-z) parts them,
// or puts them exactly side by side: touching along that diagonal, in a segment or one point,
// is still a contact, and a hair's gap across it none. Each case is laid along every diagonal,
// near the origin and a hundred metres off it, where the gap is a few units of the last place
// of the coordinates.
TEST(TriangleContact, TrianglesSideBySideAlongADiagonalTouchOnlyWhereTheyMeet)
{
    // In (u, v, w): a has its long side on u + v = 2; each b reaches that line from the far side.
    struct Base {
        const char* name;
        double a[3][3];
        double b[3][3];
        TriangleContact expected;
    };
    const double gap = 1e-9;
    const Base bases[] = {
        {"segment along the diagonal",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
         {{1.5, 0.5, 0}, {0.5, 1.5, 0}, {2, 2, 0}},
         TriangleContact::Segment},
        {"corner on the diagonal side",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
         {{1, 1, 0}, {2, 1.5, 1}, {1.5, 2, -1}},
         TriangleContact::Point},
        {"a gap across the diagonal",
         {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
         {{1.5, 0.5 + gap, 0}, {0.5, 1.5 + gap, 0}, {2, 2, 0}},
         TriangleContact::None},
    };
    // (u, v, w) to (x, y, z): u and v onto two axes, v's sign turning u + v into a sum or a
    // difference of them.
    struct Layout {
        const char* name;
        int axisU;
        int axisV;
        double signV;
    };
    const Layout layouts[] = {{"x+y", 0, 1, 1.0},  {"x-y", 0, 1, -1.0}, {"x+z", 0, 2, 1.0},
                              {"x-z", 0, 2, -1.0}, {"y+z", 1, 2, 1.0},  {"y-z", 1, 2, -1.0}};
    for (const double offset : {0.0, 1e5}) {
        for (const Layout& layout : layouts) {
            const int axisW = 3 - layout.axisU - layout.axisV;
            const auto place = [&](const double(&uvw)[3][3], double(&out)[3][3]) {
                for (int c = 0; c < 3; ++c) {
                    out[c][layout.axisU] = offset + uvw[c][0];
                    out[c][layout.axisV] = offset + layout.signV * uvw[c][1];
                    out[c][axisW] = offset + uvw[c][2];
                }
            };
            for (const Base& base : bases) {
                SCOPED_TRACE(std::string(base.name) + " along " + layout.name + " at " + std::to_string(offset));
                double a[3][3];
                double b[3][3];
                place(base.a, a);
                place(base.b, b);
                // The gap of a hundred metres off the origin is what the coordinates keep of it.
                EXPECT_EQ(mesh::classifyTriangleContact(a, b), base.expected);
                EXPECT_EQ(mesh::classifyTriangleContact(b, a), base.expected);
            }
        }
    }
}
