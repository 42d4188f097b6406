/*
 * Tests how the user's render settings become light, material and render pass choices, first as
 * pure functions and then through RenderingHandler. The handler remembers the style of each actor
 * it is given, and applyRenderSettings() pushes new values to the clay ones, updates the occlusion
 * radius and selects the pass again. Before that call it works with nominal values, so several
 * tests compare the state on either side of it.
 */
#include "viewport/LightingRules.h"

#include "viewport/RenderingHandler.h"
#include "viewport/ViewportTestSupport.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkLightKit.h>
#include <vtkProperty.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderer.h>
#include <vtkSSAOPass.h>

using namespace fendral;
using namespace fendral::viewport;

TEST(LightingRules, KeyLightFormulaTable)
{
    struct Case {
        int intensity;
        int fill;
        int warmth;
        double scale;
        double keyIntensity;
        double keyToFill;
        double keyWarmth;
        double otherWarmth;
    };
    // The rows fit simple formulas: key intensity is intensity / 75 * scale, held at 0 for
    // negative input (150 / 75 * 1.1 = 2.2); key-to-fill is 3.3 - 0.02 * fill, so a higher fill
    // setting lowers the ratio and brightens the fill light; key warmth is 0.45 + 0.002 * warmth,
    // and the other lights stay 0.05 below it.
    const Case cases[] = {
        {75, 40, 50, 1.0, 1.0, 2.5, 0.55, 0.5}, // defaults
        {75, 40, 50, 1.1, 1.1, 2.5, 0.55, 0.5}, // dark scheme scale
        {0, 100, 0, 1.0, 0.0, 1.3, 0.45, 0.4},   {-20, 0, 100, 1.0, 0.0, 3.3, 0.65, 0.6},
        {150, 40, 50, 1.1, 2.2, 2.5, 0.55, 0.5},
    };
    for (const Case& c : cases) {
        ui::RenderSettings settings;
        settings.lightIntensity = c.intensity;
        settings.fillLightRatio = c.fill;
        settings.warmth = c.warmth;
        const KeyLightValues values = keyLightFromSettings(settings, c.scale);
        EXPECT_NEAR(values.keyIntensity, c.keyIntensity, 1e-12) << c.intensity;
        EXPECT_NEAR(values.keyToFillRatio, c.keyToFill, 1e-12) << c.fill;
        EXPECT_NEAR(values.keyWarmth, c.keyWarmth, 1e-12) << c.warmth;
        EXPECT_NEAR(values.fillHeadBackWarmth, c.otherWarmth, 1e-12) << c.warmth;
    }
}

TEST(LightingRules, MaterialPresetsAndUserClay)
{
    MaterialValues skin;
    // The preset is written to the second argument, and the result tells whether the style is
    // known.
    ASSERT_TRUE(renderStylePreset(RenderStyleSkin, skin));
    EXPECT_DOUBLE_EQ(skin.ambient, 0.35);
    EXPECT_DOUBLE_EQ(skin.specularPower, 30.0);
    MaterialValues none;
    EXPECT_FALSE(renderStylePreset(7, none));

    ui::RenderSettings settings;
    settings.ambient = 80;
    settings.specularPower = 0;
    // Settings are percentages, so 80 becomes 0.8. Diffuse and specular were not set above and
    // come from the defaults of RenderSettings. The exponent is no percentage and is held at 1 or
    // more, since a power of 0 would make the highlight equally strong everywhere.
    const MaterialValues clay = userClayMaterial(settings);
    EXPECT_DOUBLE_EQ(clay.ambient, 0.8);
    EXPECT_DOUBLE_EQ(clay.diffuse, 0.7);
    EXPECT_DOUBLE_EQ(clay.specular, 0.15);
    EXPECT_DOUBLE_EQ(clay.specularPower, 1.0) << "an exponent below 1 becomes 1";
}

TEST(LightingRules, PassSelectionTable)
{
    // Occlusion needs the first two flags together and then wins whatever the third says.
    // Otherwise the third alone decides between VTK's default path and the render steps pass.
    EXPECT_EQ(selectRendererPass(true, true, true), RendererPass::AmbientOcclusion);
    EXPECT_EQ(selectRendererPass(true, true, false), RendererPass::AmbientOcclusion);
    EXPECT_EQ(selectRendererPass(true, false, true), RendererPass::DefaultPath);
    EXPECT_EQ(selectRendererPass(false, true, true), RendererPass::DefaultPath);
    EXPECT_EQ(selectRendererPass(false, true, false), RendererPass::RenderSteps);
}

TEST(RenderingHandler, SetUpWithNominalLightsAndTheRenderStepsPass)
{
    RenderingHandler handler;
    // The nominal value, not one derived from settings: the default intensity of 75 would give 1.0
    // at scale 1.
    EXPECT_DOUBLE_EQ(handler.lightKit()->GetKeyLightIntensity(), 0.75);
    EXPECT_DOUBLE_EQ(handler.lightKit()->GetKeyToFillRatio(), 2.5);
    EXPECT_EQ(handler.renderer()->GetPass(), handler.renderStepsPass());
    // The occlusion pass wraps the same render steps object even while it is not selected, so
    // switching only means setting another pass on the renderer.
    EXPECT_EQ(handler.ssaoPass()->GetDelegatePass(), handler.renderStepsPass());
    EXPECT_DOUBLE_EQ(handler.ssaoPass()->GetRadius(), 25.0);
    EXPECT_FALSE(handler.occlusionActive());
    EXPECT_TRUE(handler.renderer()->GetTwoSidedLighting());
}

TEST(RenderingHandler, OnlyClayActorsTakeTheUserMaterial)
{
    RenderingHandler handler;
    vtkSmartPointer<vtkActor> clay = viewport_test::makeSphereActor(5.0);
    vtkSmartPointer<vtkActor> skin = viewport_test::makeSphereActor(5.0);
    handler.applyRenderStyle(clay, RenderStyleClay);
    handler.applyRenderStyle(skin, RenderStyleSkin);
    EXPECT_DOUBLE_EQ(clay->GetProperty()->GetAmbient(), 0.3) << "before any settings the preset stays";

    ui::RenderSettings settings;
    settings.ambient = 80;
    handler.applyRenderSettings(settings);
    // Only the clay entry is updated; skin keeps its preset 0.35 although the same settings were
    // applied.
    EXPECT_DOUBLE_EQ(clay->GetProperty()->GetAmbient(), 0.8);
    EXPECT_DOUBLE_EQ(skin->GetProperty()->GetAmbient(), 0.35);

    vtkSmartPointer<vtkActor> later = viewport_test::makeSphereActor(5.0);
    handler.applyRenderStyle(later, RenderStyleClay);
    EXPECT_DOUBLE_EQ(later->GetProperty()->GetAmbient(), 0.8) << "later clay actors get the user's values at once";
}

TEST(RenderingHandler, RestylingAnActorKeepsOneEntryAndDeadActorsDrop)
{
    RenderingHandler handler;
    vtkSmartPointer<vtkActor> actor = viewport_test::makeSphereActor(5.0);
    handler.applyRenderStyle(actor, RenderStyleSkin);
    // The second call must replace the first entry. If both stayed, the actor would be counted
    // twice and its old skin style could keep the user's values from it.
    handler.applyRenderStyle(actor, RenderStyleClay);
    EXPECT_EQ(handler.registeredActorCount(), 1);
    EXPECT_EQ(handler.renderStyle(), RenderStyleClay);
    ui::RenderSettings settings;
    settings.ambient = 50;
    handler.applyRenderSettings(settings);
    EXPECT_DOUBLE_EQ(actor->GetProperty()->GetAmbient(), 0.5) << "the entry carries the latest style";

    // This drops the last strong reference. The handler must hold its actors weakly, or the count
    // would stay at 1 and removed actors would live on.
    actor = nullptr;
    EXPECT_EQ(handler.registeredActorCount(), 0);
}

TEST(RenderingHandler, OcclusionRadiusFollowsSceneSizeAndUserRadius)
{
    RenderingHandler handler;
    handler.updateSsaoRadius();
    EXPECT_DOUBLE_EQ(handler.ssaoPass()->GetRadius(), 25.0) << "no scene size and no actor keeps the radius";

    ui::RenderSettings settings;
    settings.ssaoRadius = 30;
    // With a scene size set, the radius is that size times the user radius over the nominal 15: 12
    // * 30 / 15 = 24.
    handler.setSceneSize(12.0);
    handler.applyRenderSettings(settings);
    EXPECT_DOUBLE_EQ(handler.ssaoPass()->GetRadius(), 24.0);

    RenderingHandler fromActors;
    // No settings applied yet: the nominal radius 15 and 0.15 x the 20 mm extent.
    vtkSmartPointer<vtkActor> sphere = viewport_test::makeSphereActor(10.0);
    // Without a scene size the extent of the registered actors is used, and registering one is
    // enough to update the radius.
    fromActors.applyRenderStyle(sphere, RenderStyleClay);
    EXPECT_NEAR(fromActors.ssaoPass()->GetRadius(), 3.0, 1e-9);
}

TEST(RenderingHandler, OcclusionSwitchSelectsThePass)
{
    RenderingHandler handler;
    handler.setFxaaEnabled(true);
    EXPECT_EQ(handler.renderer()->GetPass(), nullptr) << "FXAA runs on VTK's default path";
    EXPECT_TRUE(handler.renderer()->GetUseFXAA());

    ui::RenderSettings settings;
    settings.ssaoEnabled = true;
    handler.applyRenderSettings(settings);
    // Occlusion takes precedence although FXAA is still on.
    EXPECT_EQ(handler.renderer()->GetPass(), handler.ssaoPass());

    settings.ssaoEnabled = false;
    handler.applyRenderSettings(settings);
    EXPECT_EQ(handler.renderer()->GetPass(), nullptr) << "occlusion off with FXAA on leaves no pass";

    // The pass is selected again at once, with no further applyRenderSettings() call.
    handler.setFxaaEnabled(false);
    EXPECT_EQ(handler.renderer()->GetPass(), handler.renderStepsPass());
    EXPECT_FALSE(handler.setFxaaEnabled(false));
}

TEST(RenderingHandler, TenthFieldIsNeverCopied)
{
    RenderingHandler handler;
    ui::RenderSettings settings;
    settings.reserved = 7;
    handler.applyRenderSettings(settings);
    // The handler keeps its own 50 here while accepting the rest, so replacing its copy with a
    // plain struct assignment would let the 7 through.
    EXPECT_EQ(handler.settings().reserved, 50);
    EXPECT_TRUE(handler.settingsApplied());
}
