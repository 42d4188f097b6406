#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "mesh/import/CleanupMask.h"

#include <vtkSmartPointer.h>

#include <vector>

class vtkStaticPointLocator;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::viewport {
class VtkWidget;
} // namespace fendral::viewport

namespace fendral::tools {

struct ImportCleanupDeps {
    viewport::VtkWidget* view = nullptr;
    // The scene of the view (commands render and place through it).
    mesh::ISceneView* sceneView = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    core::CommandManager* commandManager = nullptr;
    core::EventBus* eventBus = nullptr;
};

// The clean-up brush of the import step: a left drag paints the points under the brush
// (facing the camera) into the working surface's "cleanupMask", a right drag erases, and in
// smooth mode a drag softens the painted edge instead; each stroke is one undo step. The
// points under the brush are found through a point locator built at each stroke start. Confirm cuts away every cell
// touching a painted point as one undoable command; the mask is cleared only once that command was accepted. The
// painted points show red on the working mesh while the tool is active. GUI thread only.
class ImportCleanupTool : public core::ITool {
public:
    explicit ImportCleanupTool(ImportCleanupDeps deps);
    ~ImportCleanupTool() override;
    ImportCleanupTool(const ImportCleanupTool&) = delete;
    ImportCleanupTool& operator=(const ImportCleanupTool&) = delete;

    void registerEvents();

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return active_; }

    // Stroke in display pixels (picked on the working mesh).
    void onStrokeStarted(double x, double y, bool erase);
    void paintAt(double x, double y);
    void onStrokeFinished();
    // One dab at a world point, as a pick would give it.
    void paintAtWorld(const double position[3]);
    // Cuts the painted part away; false when nothing was painted or the history refused it.
    bool applyCleanup();
    void resetMask();

    double brushRadius() const { return brushRadius_; }
    void setBrushRadius(double radius);
    bool smoothMode() const { return smoothMode_; }
    void setSmoothMode(bool on) { smoothMode_ = on; }

private:
    void showMask(bool on);
    // The locator over the surface, built when missing or made for another surface.
    vtkStaticPointLocator* locatorFor(vtkPolyData* surface, bool rebuild);
    void render();

    ImportCleanupDeps deps_;
    bool active_ = false;
    bool painting_ = false;
    bool erase_ = false;
    bool smoothMode_ = false;
    vtkSmartPointer<vtkStaticPointLocator> locator_;
    double brushRadius_ = 8.0;
    std::vector<mesh::import_analysis::MaskChange> stroke_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
