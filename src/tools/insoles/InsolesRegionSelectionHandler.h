#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/insoles/FootAlignment.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkRenderer;

namespace fendral::core {
class CommandManager;
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
class ISceneView;
} // namespace fendral::mesh

namespace fendral::tools::insoles {

struct InsolesRegionMarker {
    std::string region; // "heel", "firstMetatarsal", "fifthMetatarsal"
    std::array<double, 3> position{0.0, 0.0, 0.0};
    std::int32_t markerId = -1;
};

struct InsolesRegionSelectionHandlerDeps {
    core::EventBus* bus = nullptr;
    core::CommandManager* commandManager = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
    mesh::ISceneView* sceneView = nullptr;
};

// The three-marker sole alignment (tool 29): the page picks a region, the next click on the
// mesh places that region's marker (replacing an earlier one), and apply turns the working
// mesh so the markers' plane lies flat, heel-to-forefoot along y and their mean height at 0
// (invert: the other way up). The turn is one undoable command that replaces the surface and
// announces it; the markers follow it forth and back. Oriented by the foot itself, so a left
// and a right foot come out the same way up. GUI thread only.
class InsolesRegionSelectionHandler : public core::ITool {
public:
    explicit InsolesRegionSelectionHandler(InsolesRegionSelectionHandlerDeps deps);
    ~InsolesRegionSelectionHandler() override = default;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    bool isActive() const override { return active_; }

    void subscribeEvents();
    void selectRegion(const std::string& region);
    void placeRegionMarker(double x, double y, double z);
    // False when nothing was done (a marker or the mesh missing, collinear markers, a busy history).
    bool alignSole(bool invert);

    const std::vector<InsolesRegionMarker>& regions() const { return regions_; }
    const std::string& selectedRegion() const { return selected_; }

private:
    void moveMarkers(const geometry::insoles::Matrix4& motion);

    InsolesRegionSelectionHandlerDeps deps_;
    core::BusSubscriptions subscriptions_;
    bool active_ = false;
    std::vector<InsolesRegionMarker> regions_;
    std::string selected_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace fendral::tools::insoles
