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
