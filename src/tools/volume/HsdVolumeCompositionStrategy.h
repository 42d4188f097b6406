#pragma once

#include "tools/volume/LidSeatEvents.h"
#include "tools/volume/VolumeCompositionStrategy.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class vtkAbstractCellLocator;

namespace fendral::tools {

namespace volume {

// What the lock builder makes for one seat: the frame part, the key part, the keeper part
// and two connecting solids, in that order.
struct LidLockPlan {
    bool ok = false;
    std::string statusKey;
    std::array<vtkSmartPointer<vtkPolyData>, 5> parts;
};

// The lid lock builder and its cache, supplied by the lid tool (all may be empty: no lock
// parts are made and nothing is cached). Each seat has its own cache slot, so two seats on
// the same side never overwrite each other's parts.
struct LidLockServices {
    std::function<LidLockPlan(const std::array<double, 12>& placement, vtkPolyData* solid,
                              vtkAbstractCellLocator* locator)>
        build;
    std::function<void()> clear;
    std::function<void(std::size_t seatIndex, bool sideFlag, vtkSmartPointer<vtkPolyData> parts)> store;
};

// The solid with every seat's lock parts and the pin and socket tabs fused on by exact
// unions; the key parts stay separate bodies. When the solid cannot be made watertight or a
// union fails, the parts are appended to the solid as it came in instead. Null for a null
// solid or a failed lock plan (failureKey, may be null, hears the plan's status key); the solid
// itself without seats. Where the united wall rounded to single precision still crosses
// itself, the union is done once more from the parts' corners rounded to floats (when any part
// had double corners), and the result that crosses itself less is kept. crossingPairs (may be
// null) hears the crossing pairs of the result when the rounding to single precision counted
// them on it, -1 otherwise. Null once cancel (may be null) is set, looked at before each lock
// plan and each later stage and inside the whole-wall union; with cancel the local union and
// the rounding, which look at no flag, run on threads of their own that are given up at once
// (each ends unseen on its copies). A stopped composition stores no lock parts.
vtkSmartPointer<vtkPolyData> composeHsdVolume(const std::vector<LidSeat>& seats,
                                              const std::vector<SeamPolyline>& seamPolylines,
                                              vtkSmartPointer<vtkPolyData> solid, const LidLockServices& locks,
                                              std::int64_t* crossingPairs = nullptr,
                                              const std::atomic<bool>* cancel = nullptr,
                                              std::string* failureKey = nullptr);

// The mesh without its pieces that enclose less than 0.001 mm³ (flat closed slivers the exact
// union or the rounding to floats can leave beside the wall, which would be loose bodies in the
// printed file); the mesh itself when it has none. dropped hears whether any was left out. Cost:
// one pass over the triangles, and one more per piece when a piece is left out.
vtkSmartPointer<vtkPolyData> withoutEmptyPieces(vtkSmartPointer<vtkPolyData> mesh, bool& dropped);

// The mesh itself when watertight; else holes up to 2 mm filled, triangulated and turned
// outwards, when that is watertight; else null.
vtkSmartPointer<vtkPolyData> makeWatertightForBoolean(vtkSmartPointer<vtkPolyData> mesh);

// Helmet design: keeps the thickness gradient away from the lid seats and fuses the lock
// parts and pin tabs with the solid. Listens for HsdLidSeatDefinedEvent on the workspace bus
// (GUI thread); the callables it hands out own copies of the seats taken when handed out.
class HSDVolumeCompositionStrategy : public IVolumeCompositionStrategy {
public:
    explicit HSDVolumeCompositionStrategy(core::EventBus* bus, LidLockServices locks = {});
    ~HSDVolumeCompositionStrategy() override;

    std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> partition(vtkPolyData* surface) override;
    vtkSmartPointer<vtkPolyData> compose(vtkSmartPointer<vtkPolyData> solid,
                                         vtkSmartPointer<vtkPolyData> passthrough) override;
    geometry::volume::BoundaryExclusion gradientBoundaryExclusion() const override;
    VolumeComposer workerComposer() const override;
    std::string name() const override { return "HSD"; }

    struct LidSeatState {
        bool defined = false;
        std::vector<LidSeat> seats;
        std::vector<SeamPolyline> seamPolylines;
    };

private:
    core::EventBus* bus_;
    LidLockServices locks_;
    std::shared_ptr<LidSeatState> state_;
    std::uint64_t subscription_ = 0;
};

} // namespace volume

} // namespace fendral::tools
