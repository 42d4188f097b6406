/*
 * A hand-set clock and a window that counts its renders make the throttle's timing exact, with no
 * waiting. The throttle carries a stamp of the last render, an active flag, and the renderer and
 * pass noted when an interaction begins. renderIfDue measures against the stamp; renderNow and the
 * end of a running interaction clear it, so the next render is due at once. Begin takes the pass
 * off the renderer and end puts it back.
 */
#include "mesh/InteractiveRenderThrottle.h"

#include "viewport/CountingRenderWindow.h"

#include <gtest/gtest.h>

#include <vtkRenderer.h>
#include <vtkSSAOPass.h>
#include <vtkSmartPointer.h>

#include <cstdint>

using namespace fendral;
using namespace fendral::mesh;

namespace {

// The clock counts nanoseconds while the interval is given in milliseconds, so clock steps are
// scaled by this.
constexpr std::int64_t kMs = 1000000;

struct ThrottleScene {
    std::int64_t now = 1000 * kMs;
    // The lambda holds this and reads now afresh at each call, so moving the clock is a plain
    // assignment. A scene must stay where it was built: in a copy, the throttle would still read
    // the first scene's clock.
    InteractiveRenderThrottle throttle{16, [this]() { return now; }};
    vtkSmartPointer<CountingRenderWindow> window = vtkSmartPointer<CountingRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
};

} // namespace

TEST(InteractiveRenderThrottle, IntervalComesFromTheEnvironmentText)
{
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // Leading blanks and trailing text are ignored, and 1 to 9999 is accepted. Values outside that
    // range fall back to 16 instead of being clamped: 10000 gives 16, not 9999.
    const Case cases[] = {
        {"40", 40},    {"40ms", 40}, {"  40", 40}, {"1", 1}, {"9999", 9999}, {"0", 16},
        {"10000", 16}, {"-3", 16},   {"abc", 16},  {"", 16}, {nullptr, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InteractiveRenderThrottle::parseIntervalMs(c.text), c.expected) << (c.text ? c.text : "unset");
    }
}

TEST(InteractiveRenderThrottle, RendersAtMostOncePerInterval)
{
    ThrottleScene scene;
    EXPECT_TRUE(scene.throttle.renderIfDue(scene.window));
    scene.now += 10 * kMs;
    // A refused call must leave the stamp alone. The first render is at 1000 ms and this refusal
    // at 1010; had it moved the stamp, the next render would be due at 1026 and the call at 1016
    // would fail.
    EXPECT_FALSE(scene.throttle.renderIfDue(scene.window));
    scene.now += 6 * kMs; // 16 ms after the first render
    EXPECT_TRUE(scene.throttle.renderIfDue(scene.window));
    EXPECT_EQ(scene.window->renderCount, 2);
    EXPECT_FALSE(scene.throttle.renderIfDue(nullptr));
}

TEST(InteractiveRenderThrottle, EndAndRenderNowRestartTheInterval)
{
    // The clock stands still throughout, so a second render can be due only because the stamp was
    // cleared.
    ThrottleScene scene;
    EXPECT_TRUE(scene.throttle.renderIfDue(scene.window));
    scene.throttle.renderNow(scene.window);
    EXPECT_TRUE(scene.throttle.renderIfDue(scene.window)) << "renderNow clears the stamp";
    scene.throttle.endInteraction(nullptr, scene.window);
    EXPECT_FALSE(scene.throttle.renderIfDue(scene.window)) << "an idle end keeps the stamp";
    scene.throttle.beginInteraction(scene.renderer);
    scene.throttle.endInteraction(nullptr, scene.window);
    EXPECT_TRUE(scene.throttle.renderIfDue(scene.window)) << "ending an interaction clears the stamp";
    // Three renders come from renderIfDue, one from renderNow and two from endInteraction, which
    // renders whether or not an interaction was running.
    EXPECT_EQ(scene.window->renderCount, 6);
}

TEST(InteractiveRenderThrottle, TakesThePassAwayDuringAnInteractionAndPutsItBack)
{
    ThrottleScene scene;
    {
        // The renderer holds the only other reference: the throttle must keep the pass alive.
        auto pass = vtkSmartPointer<vtkSSAOPass>::New();
        scene.renderer->SetPass(pass);
    }
    vtkRenderPass* pass = scene.renderer->GetPass();
    ASSERT_NE(pass, nullptr);
    scene.throttle.beginInteraction(scene.renderer);
    EXPECT_TRUE(scene.throttle.active());
    EXPECT_EQ(scene.renderer->GetPass(), nullptr);
    EXPECT_EQ(scene.window->renderCount, 0) << "begin does not render";

    // No renderer is passed, so the pass has to return to the one remembered from begin.
    scene.throttle.endInteraction(nullptr, scene.window);
    EXPECT_FALSE(scene.throttle.active());
    EXPECT_EQ(scene.renderer->GetPass(), pass);
    EXPECT_EQ(scene.window->renderCount, 1);
}

TEST(InteractiveRenderThrottle, NestedBeginKeepsTheFirstRenderer)
{
    ThrottleScene scene;
    auto second = vtkSmartPointer<vtkRenderer>::New();
    auto pass = vtkSmartPointer<vtkSSAOPass>::New();
    scene.renderer->SetPass(pass);
    scene.throttle.beginInteraction(scene.renderer);
    scene.throttle.beginInteraction(second);
    // One end closes both begins, and the null window shows that the pass is restored even when
    // there is nothing to render.
    scene.throttle.endInteraction(nullptr, nullptr);
    EXPECT_EQ(scene.renderer->GetPass(), pass.GetPointer());
    // The second renderer never had a pass, so a null here shows that the first one's pass was not
    // handed to it.
    EXPECT_EQ(second->GetPass(), nullptr);
}

TEST(InteractiveRenderThrottle, RendererWithoutPassOnlyChangesTheFlags)
{
    ThrottleScene scene;
    scene.throttle.beginInteraction(scene.renderer);
    EXPECT_TRUE(scene.throttle.active());
    scene.throttle.endInteraction(scene.renderer, scene.window);
    EXPECT_FALSE(scene.throttle.active());
    EXPECT_EQ(scene.renderer->GetPass(), nullptr);
    EXPECT_EQ(scene.window->renderCount, 1);
}

TEST(InteractiveRenderThrottle, EndWhileIdleRendersOnce)
{
    ThrottleScene scene;
    scene.throttle.endInteraction(scene.renderer, scene.window);
    EXPECT_FALSE(scene.throttle.active());
    EXPECT_EQ(scene.window->renderCount, 1);
}

TEST(InteractiveRenderThrottle, BeginOnRendersWhenDueAndNeedsAWindow)
{
    ThrottleScene scene;
    // Without a window the call does nothing at all: no interaction starts, although a renderer
    // was given.
    EXPECT_FALSE(scene.throttle.beginInteractionOn(nullptr, scene.renderer));
    EXPECT_FALSE(scene.throttle.active());

    EXPECT_TRUE(scene.throttle.beginInteractionOn(scene.window, scene.renderer));
    EXPECT_TRUE(scene.throttle.active());
    scene.now += 5 * kMs;
    // Only 5 ms have passed since the render at begin, so this returns false while the interaction
    // stays active.
    EXPECT_FALSE(scene.throttle.beginInteractionOn(scene.window, nullptr));
    scene.throttle.endInteraction(nullptr, nullptr);

    // The renderer was forgotten at the end: a begin without one starts nothing.
    scene.now += 20 * kMs;
    // The result tells whether a render took place, not whether an interaction started: here it is
    // true although the throttle stays idle.
    EXPECT_TRUE(scene.throttle.beginInteractionOn(scene.window, nullptr));
    EXPECT_FALSE(scene.throttle.active());
}

TEST(InteractiveRenderThrottle, ARendererDestroyedMidInteractionIsForgotten)
{
    ThrottleScene scene;
    {
        auto doomed = vtkSmartPointer<vtkRenderer>::New();
        doomed->SetPass(vtkSmartPointer<vtkSSAOPass>::New());
        scene.throttle.beginInteraction(doomed);
    }
    // The block above dropped the test's reference to the renderer, so end has nowhere to put the
    // pass back. It must still clear the flag and render once.
    scene.throttle.endInteraction(nullptr, scene.window);
    EXPECT_FALSE(scene.throttle.active());
    EXPECT_EQ(scene.window->renderCount, 1);
}
