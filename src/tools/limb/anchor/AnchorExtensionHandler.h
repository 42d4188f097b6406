#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/limb/AnchorConnectionShell.h"
#include "mesh/commands/IAnchorExtensionHandler.h"
#include "tools/limb/anchor/AnchorPreview.h"
#include "viewport/MagneticSnap.h"

#include <functional>
#include <memory>
#include <string>

class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::viewport {
class CustomInteractorStyle;
class TranslationDistanceOverlay;
} // namespace fendral::viewport

namespace fendral::tools::limb {

// What the anchor extension handler works with: plain pointers that outlive it; any may be
// null. confirmDetachedBlock asks the user whether a block without connection shell is to be
// added anyway; without it such a block is never added.
struct AnchorExtensionHandlerDeps {
    core::EventBus* bus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* scene = nullptr;
    core::CommandManager* commandManager = nullptr;
    std::function<vtkRenderer*()> renderer;
    std::function<viewport::CustomInteractorStyle*()> interactorStyle;
    std::function<bool()> confirmDetachedBlock;
};

// The anchor extension step ("anchor_extension", tool 31). Enable places a block below the
// working mesh "default" (the adapter model or a box) with a connection shell lofted from the
// model's lower end and kept clear of it; the size and Z offset boxes rebuild it, the arrows
// of Position mode slide it along X or Y in 5 mm snapped steps, and Apply merges block and
// shell into the working mesh with their cells flagged "AnchorExtensionPart" = 1. Place, slide
// and apply are undoable commands. A block without shell is added only after the user agreed.
// GUI thread only; the shell is rebuilt synchronously at every rebuild and drag step, with the
// model's boundary and distance function kept per surface revision.
class AnchorExtensionHandler : public core::ITool, public mesh::IAnchorExtensionHandler {
public:
    explicit AnchorExtensionHandler(AnchorExtensionHandlerDeps deps);
    ~AnchorExtensionHandler() override;
    AnchorExtensionHandler(const AnchorExtensionHandler&) = delete;
    AnchorExtensionHandler& operator=(const AnchorExtensionHandler&) = delete;

    // Registering again replaces the earlier subscriptions.
    void subscribeToEvents();

    void activate() override;
    void deactivate() override;
    void execute() override;
    bool isActive() const override { return placed_; }

    void rebuildPreview() override;
    void setTranslation(double x, double y) override;

    // State, for tests.
    double centreX() const { return centreX_; }
    double centreY() const { return centreY_; }
    double blockBottomZ() const { return blockBottomZ_; }
    double blockTopZ() const { return blockTopZ_; }
    double xSize() const { return xSize_; }
    double ySize() const { return ySize_; }
    double originX() const { return originX_; }
    bool translateMode() const { return translateMode_; }
    const AnchorPreview& preview() const { return preview_; }
    const AnchorArrowGizmo& arrows() const { return arrows_; }

private:
    vtkPolyData* workingSurface() const;
    double halfX() const;
    double halfY() const;
    void buildShell(vtkPolyData* surface);
    void translateBy(double dx, double dy);
    void setTranslateMode(bool on);
    void beginArrowDrag(int axis);
    void dragStep(double dx, double dy);
    void endArrowDrag(double x0, double y0, double x1, double y1);
    void registerArrowsWithInputRouter();
    void writeRouterAnchor();
    void hideReadout(bool detach);
    void publishStatus(const std::string& state, const std::string& key);
    void render();

    AnchorExtensionHandlerDeps deps_;
    double xSize_ = -1.0;
    double ySize_ = -1.0;
    double zOffset_ = 0.0;
    double blockHeight_ = 3.0;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    double modelBottomZ_ = 0.0;
    double rimLevelZ_ = 1000.0;
    double blockTopZ_ = 0.0;
    double blockBottomZ_ = 0.0;
    AnchorPreview preview_;
    AnchorArrowGizmo arrows_;
    std::unique_ptr<viewport::TranslationDistanceOverlay> readout_;
    double originX_ = 0.0;
    double originY_ = 0.0;
    bool originRecorded_ = false;
    int activeAxis_ = -1;
    viewport::MagneticSnap snap_{5.0, 0.6, 1.2, 0.5};
    double dragStartValue_ = 0.0;
    double dragRawSum_ = 0.0;
    double dragLastValue_ = 0.0;
    bool translateMode_ = false;
    bool placed_ = false;
    geometry::limb::AnchorModelCache modelCache_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::limb
