/*
 * Pins down which connectors planConnectors selects for each product name, going through
 * makeProductFlags so that name recognition and planning are checked together. A table pairs names
 * with expected plans, and one loop compares them field by field.
 */
#include "app/bootstrap/ConnectorPlan.h"

#include "workspace/ProductFlags.h"

#include <gtest/gtest.h>

using namespace fendral;
using namespace fendral::app;

namespace {

TEST(ConnectorPlan, ProductsChooseTheirConnectors)
{
    struct Case {
        const char* product;
        ConnectorPlan plan;
    };
    // The flags fill ConnectorPlan by position, so reordering its bool members would change what
    // these rows mean while they still compile.
    const Case cases[] = {
        {"Insoles", {false, false, false, true, false, false}},
        {"Scoliosis", {false, false, false, false, false, false}},
        {"Lower Extremity", {false, false, false, true, false, false}},
        {"Upper Extremity", {false, false, false, false, false, false}},
        {"Splint", {false, true, false, false, true, false}},
        {"AFO", {false, true, false, true, true, false}},
        {"Zazo Duroda Zezezozi", {false, true, true, false, false, true}},
        {"Vava Vuvavi Rodezi", {true, true, true, true, false, false}},
        {"Something else", {true, true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        const ConnectorPlan plan = planConnectors(workspace::makeProductFlags(QString::fromLatin1(c.product)));
        // EXPECT lets the remaining fields and products run after a mismatch, and the streamed
        // name identifies the row. A field added to the plan needs its own comparison here.
        EXPECT_EQ(plan.hsdTools, c.plan.hsdTools) << c.product;
        EXPECT_EQ(plan.hole, c.plan.hole) << c.product;
        EXPECT_EQ(plan.cranial, c.plan.cranial) << c.product;
        EXPECT_EQ(plan.trimLine, c.plan.trimLine) << c.product;
        EXPECT_EQ(plan.fingerRotation, c.plan.fingerRotation) << c.product;
        EXPECT_EQ(plan.photoCapture, c.plan.photoCapture) << c.product;
    }
}

} // namespace
