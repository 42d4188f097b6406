#pragma once

#include "ui/RenderSettings.h"

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <vector>

class vtkActor;
class vtkLightKit;
class vtkRenderStepsPass;
class vtkRenderer;
class vtkSSAOPass;

namespace fendral::viewport {

// Holds one renderer of the 3D view with its light kit and its two render passes (render
// steps, and ambient occlusion over them), and turns the user's lighting record into
// light-kit values, clay materials, the renderer's pass and the occlusion radius. Actors
// given a render style are remembered weakly so later settings reach them. GUI thread only.
class RenderingHandler {
public:
    RenderingHandler();
    ~RenderingHandler();
    RenderingHandler(const RenderingHandler&) = delete;
    RenderingHandler& operator=(const RenderingHandler&) = delete;

    // Light kit, two-sided lighting, the passes (render steps installed) and the default
    // gradient background.
    void setupLighting();
    void applyRenderSettings(const ui::RenderSettings& settings);
    // Re-applies the key light from the stored settings (after the scale changed).
    void applyKeyLight();
    void applyRenderStyle(vtkActor* actor, int style);
    void applyUserMaterial(vtkActor* actor, int style);
    void updateSsaoRadius();

    // Switches the renderer's FXAA and reselects its pass; false when already so.
    bool setFxaaEnabled(bool on);
    // Installs the pass the current flags call for.
    void applyRendererPass();

    vtkRenderer* renderer() const;
    vtkLightKit* lightKit() const;
    vtkSSAOPass* ssaoPass() const;
    vtkRenderStepsPass* renderStepsPass() const;
    int renderStyle() const { return renderStyle_; }
    bool occlusionActive() const { return occlusionActive_; }
    bool fxaaOn() const { return fxaaOn_; }
    const ui::RenderSettings& settings() const { return settings_; }
    bool settingsApplied() const { return settingsApplied_; }
    double keyIntensityScale() const { return keyIntensityScale_; }
    void setKeyIntensityScale(double scale) { keyIntensityScale_ = scale; }
    double sceneSize() const { return sceneSize_; }
    void setSceneSize(double size) { sceneSize_ = size; }
    // Live registered actors (entries of deleted actors are dropped first).
    int registeredActorCount();

private:
    struct RenderedActor {
        vtkWeakPointer<vtkActor> actor;
        int style = 0;
    };

    void dropDeadActors();

    vtkSmartPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkLightKit> lightKit_;
    vtkSmartPointer<vtkSSAOPass> ssaoPass_;
    vtkSmartPointer<vtkRenderStepsPass> renderStepsPass_;
    int renderStyle_ = 0;
    bool occlusionActive_ = false;
    ui::RenderSettings settings_;
    bool settingsApplied_ = false;
    double keyIntensityScale_ = 1.0;
    double sceneSize_ = 0.0;
    bool fxaaOn_ = false;
    std::vector<RenderedActor> registered_;
};

} // namespace fendral::viewport
