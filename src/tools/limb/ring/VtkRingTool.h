#pragma once

#include "core/events/BusSubscriptions.h"
#include "mesh/Ring.h"
#include "mesh/commands/IRingTool.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class vtkPolyData;
class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
class RingHandler;
} // namespace fendral::mesh

namespace fendral::tools::limb {

// What the ring tool works with: plain pointers that outlive it; any may be empty, and an
// operation that needs a missing one does nothing.
struct RingToolDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
    // The 3D view's main renderer, for picks.
    std::function<vtkRenderer*()> renderer;
    // The renderer that draws the ring labels; the tool lays them out before each of its
    // renders.
    std::function<vtkRenderer*()> labelRenderer;
    // Switches the input router's tool mode (9 placing rings, 10 selecting and moving them).
    std::function<void(int toolMode)> setToolMode;
    // Steady clock in nanoseconds, for thinning out drag steps; empty: std::chrono::steady_clock.
    std::function<std::int64_t()> nowNs;
};

// The ring step of the limb workflows (tool "constriction"): one click on the upright limb
// places a group of constriction rings (the clicked one and four below it), further rings
// are added one per add request, rings are selected, moved up and down with an Alt drag and
// deleted, each ring gets a constriction percentage, and Apply narrows the working mesh
// "default" around them as one undoable command. Placement and moves are undoable; deletion
// is not. Every apply starts from the surface as it was before the first constriction of
// the ring set, so percentages never pile up; a surface changed by another tool meanwhile
// becomes the new starting point instead of being thrown away.
//
// Cost: a placement or an accepted drag step slices the whole mesh once per ring placed;
// an apply is linear in the points times the rings plus the smoothing passes. GUI thread only.
class VtkRingTool : public mesh::IRingTool {
public:
    static constexpr int kPlaceMode = 9;
    static constexpr int kSelectMode = 10;
    static constexpr int kHintMs = 4500;

    explicit VtkRingTool(RingToolDeps deps);
    ~VtkRingTool() override;
    VtkRingTool(const VtkRingTool&) = delete;
    VtkRingTool& operator=(const VtkRingTool&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }
    // The constriction pass over the state the constriction command handed in.
    void execute() override;

    ConstrictionState& constrictionState() override { return state_; }
    void applyRingSnapshot(const mesh::RingSnapshot& snapshot) override;

    void subscribeToEvents();

    void placeRingsAt(double x, double y);
    void onConstrictionClick(double x, double y);
    void selectRing(std::int32_t id);
    void deleteRing(std::int32_t id);
    bool moveSelectedRing(double x, double y);
    void beginDrag();
    void endDrag();
    void applyConstriction();
    void refreshRingLabels();
    // Watches the label renderer (again, when the view made a new one) so the labels are laid
    // out before each render.
    void watchLabelLayout();
    void layOutLabels();
    void publishUiState();
    void highlightRing(mesh::Ring& ring, bool selected);
    mesh::RingSnapshot takeRingSnapshot() const;

    std::string settingsKey() const;
    bool ensureBaseMeshCopy();
    void resetBaseMeshCopy();

    vtkPolyData* baseMeshCopy() const;
    const std::string& lastAppliedSettingsKey() const { return lastAppliedSettingsKey_; }
    bool singleAddArmed() const { return singleAddArmed_; }
    double entryTransitionDistance() const { return entryTransitionDistance_; }
    int smoothingIterations() const { return smoothingIterations_; }
    int falloffType() const { return falloffType_; }
    double falloffSoftness() const { return falloffSoftness_; }

private:
    // Identifies a surface by its counts and a hash of its coordinates.
    struct SurfacePrint {
        vtkIdType points = -1;
        vtkIdType cells = -1;
        std::uint64_t hash = 0;
        bool operator==(const SurfacePrint& other) const
        {
            return points == other.points && cells == other.cells && hash == other.hash;
        }
    };
    static SurfacePrint printOf(vtkPolyData* surface);

    mesh::RingHandler* store() const;
    std::array<double, 2> constrictionAxis() const;
    vtkRenderer* renderer() const;
    void render();
    void setToolMode(int mode);
    std::int64_t nowNs() const;
    void publishSelectedPercent();
    void clearSelection();
    void refuseApply(int ringCount, const char* statusKey, const char* hintKey);
    template <typename Event, typename Handler> void listen(Handler handler);

    RingToolDeps deps_;
    bool active_ = false;
    ConstrictionState state_;
    vtkSmartPointer<vtkPolyData> baseMeshCopy_;
    SurfacePrint basePrint_;
    // What constrictions from this base copy produced, so a later apply recognises them.
    std::vector<SurfacePrint> resultPrints_;
    double entryTransitionDistance_ = 20.0;
    int smoothingIterations_ = 3;
    int falloffType_ = 1;
    double falloffSoftness_ = 0.5;
    bool singleAddArmed_ = false;
    std::string lastAppliedSettingsKey_;
    double lastDragHeight_ = std::numeric_limits<double>::quiet_NaN();
    std::int64_t lastDragTimeNs_ = std::numeric_limits<std::int64_t>::min();
    bool dragging_ = false;
    bool dragMoved_ = false;
    mesh::RingSnapshot dragStartSnapshot_;
    core::BusSubscriptions subscriptions_;
    vtkWeakPointer<vtkRenderer> labelRenderer_;
    unsigned long labelLayoutTag_ = 0;
    // Reached by the constriction commands in the history while this lives.
    std::shared_ptr<mesh::IRingTool*> self_ = std::make_shared<mesh::IRingTool*>(this);
};

} // namespace fendral::tools::limb
