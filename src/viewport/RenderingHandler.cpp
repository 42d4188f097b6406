/*
 * Sets up a renderer's lights, passes and background, then applies user settings and render styles
 * on top. The constructor runs setupLighting, so the kit and both passes exist before any setter
 * is called. applyRenderSettings stores the record and pushes it to the key light, the registered
 * clay actors, the pass and the occlusion radius. applyRenderStyle registers an actor, which is
 * how later settings find it. Pass selection depends on the occlusion and FXAA flags, so both are
 * updated before applyRendererPass is called.
 */
#include "viewport/RenderingHandler.h"

#include "viewport/LightingRules.h"

#include <vtkActor.h>
#include <vtkLightKit.h>
#include <vtkProperty.h>
#include <vtkRenderStepsPass.h>
#include <vtkRenderer.h>
#include <vtkSSAOPass.h>

#include <algorithm>

namespace fendral::viewport {

namespace {

// Leaves the colour alone, so user settings change how a clay actor reflects light but not its
// tint.
void setMaterialCoefficients(vtkProperty* property, const MaterialValues& material)
{
    property->SetAmbient(material.ambient);
    property->SetDiffuse(material.diffuse);
    property->SetSpecular(material.specular);
    property->SetSpecularPower(material.specularPower);
}

} // namespace

RenderingHandler::RenderingHandler()
    : renderer_(vtkSmartPointer<vtkRenderer>::New())
{
    setupLighting();
}

RenderingHandler::~RenderingHandler() = default;

void RenderingHandler::setupLighting()
{
    // Clearing first keeps a repeated call from adding a second set of lights to the renderer.
    renderer_->RemoveAllLights();
    lightKit_ = vtkSmartPointer<vtkLightKit>::New();
    lightKit_->SetKeyLightIntensity(0.75);
    lightKit_->SetKeyLightWarmth(0.55);
    lightKit_->SetFillLightWarmth(0.5);
    lightKit_->SetHeadLightWarmth(0.5);
    lightKit_->SetBackLightWarmth(0.5);
    // The other lights are derived from the key light by division: at 0.75 the fill light gets
    // 0.3, and the head and back lights 0.25 each.
    lightKit_->SetKeyToFillRatio(2.5);
    lightKit_->SetKeyToHeadRatio(3.0);
    lightKit_->SetKeyToBackRatio(3.0);
    lightKit_->MaintainLuminanceOn();
    lightKit_->AddLightsToRenderer(renderer_);
    renderer_->TwoSidedLightingOn();

    renderStepsPass_ = vtkSmartPointer<vtkRenderStepsPass>::New();
    ssaoPass_ = vtkSmartPointer<vtkSSAOPass>::New();
    // The occlusion pass draws the scene through the render steps pass, so that one must exist
    // first and is shared by both choices.
    ssaoPass_->SetDelegatePass(renderStepsPass_);
    ssaoPass_->SetRadius(25.0);
    ssaoPass_->SetKernelSize(32);
    ssaoPass_->SetBias(0.01);
    ssaoPass_->BlurOn();

    renderer_->SetPass(renderStepsPass_);
    occlusionActive_ = false;

    renderer_->SetBackground(0.18, 0.19, 0.22);
    renderer_->SetBackground2(0.32, 0.34, 0.38);
    renderer_->GradientBackgroundOn();
}

void RenderingHandler::applyKeyLight()
{
    if (!lightKit_) {
        return;
    }
    // The head and back ratios are not touched here, so those two lights scale with the new key
    // intensity.
    const KeyLightValues values = keyLightFromSettings(settings_, keyIntensityScale_);
    lightKit_->SetKeyLightIntensity(values.keyIntensity);
    lightKit_->SetKeyToFillRatio(values.keyToFillRatio);
    lightKit_->SetKeyLightWarmth(values.keyWarmth);
    lightKit_->SetFillLightWarmth(values.fillHeadBackWarmth);
    lightKit_->SetBackLightWarmth(values.fillHeadBackWarmth);
    lightKit_->SetHeadLightWarmth(values.fillHeadBackWarmth);
}

void RenderingHandler::applyRenderSettings(const ui::RenderSettings& settings)
{
    // The reserved field of the incoming record is ignored; the stored value outlives each new
    // record.
    const int keptReserved = settings_.reserved;
    settings_ = settings;
    settings_.reserved = keptReserved;
    // Set before the calls below, because the occlusion radius is computed with this flag.
    settingsApplied_ = true;

    applyKeyLight();

    // The loop below dereferences the weak pointers, so entries of deleted actors have to go
    // first.
    dropDeadActors();
    const MaterialValues clay = userClayMaterial(settings_);
    for (const RenderedActor& entry : registered_) {
        if (entry.style == RenderStyleClay && entry.actor->GetProperty()) {
            setMaterialCoefficients(entry.actor->GetProperty(), clay);
        }
    }

    // The pass is reselected only when the flag flips; other changes of settings leave the
    // installed pass in place.
    if (settings_.ssaoEnabled != occlusionActive_) {
        occlusionActive_ = settings_.ssaoEnabled;
        applyRendererPass();
    }
    updateSsaoRadius();
}

void RenderingHandler::applyRendererPass()
{
    if (!renderer_) {
        return;
    }
    switch (selectRendererPass(occlusionActive_, ssaoPass_ != nullptr, fxaaOn_)) {
    case RendererPass::AmbientOcclusion:
        renderer_->SetPass(ssaoPass_);
        break;
    case RendererPass::DefaultPath:
        // A null pass returns the renderer to VTK's built-in drawing path.
        renderer_->SetPass(nullptr);
        break;
    case RendererPass::RenderSteps:
        renderer_->SetPass(renderStepsPass_);
        break;
    }
}

bool RenderingHandler::setFxaaEnabled(bool on)
{
    if (fxaaOn_ == on) {
        return false;
    }
    fxaaOn_ = on;
    if (renderer_) {
        renderer_->SetUseFXAA(on);
    }
    // The FXAA flag is also an input of the pass selection, so switching it can change the pass.
    applyRendererPass();
    return true;
}

void RenderingHandler::applyRenderStyle(vtkActor* actor, int style)
{
    if (!actor) {
        return;
    }
    vtkProperty* property = actor->GetProperty();
    property->SetInterpolationToPhong();
    MaterialValues preset;
    // A style without a preset leaves colour and coefficients as they are, but the actor is still
    // registered under it.
    if (renderStylePreset(style, preset)) {
        property->SetColor(preset.colour);
        setMaterialCoefficients(property, preset);
    }
    renderStyle_ = style;

    dropDeadActors();
    // Removing the old entry first keeps one entry per actor, holding its latest style.
    registered_.erase(std::remove_if(registered_.begin(), registered_.end(),
                                     [actor](const RenderedActor& entry) { return entry.actor == actor; }),
                      registered_.end());
    registered_.push_back({actor, style});

    // Runs after the preset so that the user's clay coefficients replace the preset's.
    applyUserMaterial(actor, style);
    updateSsaoRadius();
}

void RenderingHandler::applyUserMaterial(vtkActor* actor, int style)
{
    // Until settings have been applied once, clay actors keep the preset's coefficients.
    if (!actor || !actor->GetProperty() || !settingsApplied_ || style != RenderStyleClay) {
        return;
    }
    setMaterialCoefficients(actor->GetProperty(), userClayMaterial(settings_));
}

void RenderingHandler::updateSsaoRadius()
{
    if (!ssaoPass_) {
        return;
    }
    // A scene size set by the caller wins. Otherwise the largest single actor decides, not the
    // combined bounds: sizes 80 and 250 give 250.
    double size = sceneSize_;
    if (size <= 0.0) {
        dropDeadActors();
        for (const RenderedActor& entry : registered_) {
            if (const double* bounds = entry.actor->GetBounds()) {
                size = std::max(size, sceneSizeFromBounds(bounds));
            }
        }
    }
    // With no usable size the radius keeps its previous value, at first the 25.0 from
    // setupLighting.
    if (size <= 0.0) {
        return;
    }
    ssaoPass_->SetRadius(occlusionRadiusFor(size, settings_.ssaoRadius, settingsApplied_));
}

int RenderingHandler::registeredActorCount()
{
    dropDeadActors();
    return static_cast<int>(registered_.size());
}

void RenderingHandler::dropDeadActors()
{
    registered_.erase(std::remove_if(registered_.begin(), registered_.end(),
                                     [](const RenderedActor& entry) { return entry.actor == nullptr; }),
                      registered_.end());
}

vtkRenderer* RenderingHandler::renderer() const
{
    return renderer_;
}

vtkLightKit* RenderingHandler::lightKit() const
{
    return lightKit_;
}

vtkSSAOPass* RenderingHandler::ssaoPass() const
{
    return ssaoPass_;
}

vtkRenderStepsPass* RenderingHandler::renderStepsPass() const
{
    return renderStepsPass_;
}

} // namespace fendral::viewport
