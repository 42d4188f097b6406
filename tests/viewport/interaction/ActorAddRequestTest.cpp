#include "InteractionTestSupport.h"
#include "mesh/SceneEvents.h"

#include <vtkRenderer.h>
#include <vtkTextActor.h>

using namespace fendral;

class ActorAddRequest : public interaction_test::InteractionFixture { };

// Requests carry any prop: text and other 2D props join the main renderer like actors do.
TEST_F(ActorAddRequest, A2DPropIsAddedToTheMainRenderer)
{
    REQUIRE_DISPLAY();
    auto label = vtkSmartPointer<vtkTextActor>::New();
    bus.publish(mesh::ActorAddRequestedEvent{label});
    EXPECT_TRUE(style()->renderer()->HasViewProp(label));
}
