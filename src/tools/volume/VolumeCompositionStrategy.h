#pragma once

#include "geometry/volume/VolumeBuilder.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class vtkPolyData;

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::tools {

namespace volume {

// The printed object, and its crossing pairs when the composition counted them on that very
// surface (-1 otherwise).
struct ComposedVolume {
    vtkSmartPointer<vtkPolyData> solid;
    std::int64_t crossingPairs = -1;
    // Without a solid (and not stopped): the translation key of the reason, when known.
    std::string failureKey;
};

// (solid, passthrough, cancel) -> the printed object; a null solid once cancel (may be null)
// was set.
using VolumeComposer =
    std::function<ComposedVolume(vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>, const std::atomic<bool>*)>;

// What a product adds to the wall-thickness step: which part of the surface is thickened,
// which passes through unchanged, and how the built solid and that part become one object.
// Owned by the volume handler; partition and compose run on the GUI thread, the callables
// it hands out own their data and may run on the worker.
class IVolumeCompositionStrategy {
public:
    virtual ~IVolumeCompositionStrategy() = default;
    // (part to thicken, passthrough or null).
    virtual std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> partition(vtkPolyData* surface) = 0;
    virtual vtkSmartPointer<vtkPolyData> compose(vtkSmartPointer<vtkPolyData> solid,
                                                 vtkSmartPointer<vtkPolyData> passthrough) = 0;
    // Boundary positions the thickness gradient ignores; may be empty.
    virtual geometry::volume::BoundaryExclusion gradientBoundaryExclusion() const = 0;
    // Composition to run on the worker instead of compose(); may be empty.
    virtual VolumeComposer workerComposer() const = 0;
    virtual std::string name() const = 0;
};

// The whole surface is thickened; the solid is the result.
class StandardVolumeCompositionStrategy : public IVolumeCompositionStrategy {
public:
    std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> partition(vtkPolyData* surface) override;
    vtkSmartPointer<vtkPolyData> compose(vtkSmartPointer<vtkPolyData> solid,
                                         vtkSmartPointer<vtkPolyData> passthrough) override;
    geometry::volume::BoundaryExclusion gradientBoundaryExclusion() const override { return {}; }
    VolumeComposer workerComposer() const override { return {}; }
    std::string name() const override { return "Standard"; }
};

// Lower extremity: the anchor extension block (cells flagged 1 in "AnchorExtensionPart")
// stays out of the thickening and is appended to the solid unchanged.
class LEVolumeCompositionStrategy : public IVolumeCompositionStrategy {
public:
    std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>> partition(vtkPolyData* surface) override;
    vtkSmartPointer<vtkPolyData> compose(vtkSmartPointer<vtkPolyData> solid,
                                         vtkSmartPointer<vtkPolyData> passthrough) override;
    geometry::volume::BoundaryExclusion gradientBoundaryExclusion() const override { return {}; }
    VolumeComposer workerComposer() const override { return {}; }
    std::string name() const override { return "LowerExtremityAnchorAware"; }
};

inline constexpr const char* kAnchorExtensionPartArray = "AnchorExtensionPart";

// The cells of surface whose flag equals value (polygons of three or more points, in their
// order) with their own compacted points (in order of first use).
vtkSmartPointer<vtkPolyData> extractAnchorExtensionPart(vtkPolyData* surface, const std::string& flagArray,
                                                        unsigned char value);

// A copy of mesh (empty for null) with an "AnchorExtensionPart" array of value on every cell,
// unless the copy already has one.
vtkSmartPointer<vtkPolyData> tagAnchorExtensionPart(vtkPolyData* mesh, unsigned char value);

// By product name, compared lower-cased: "lower extremity" anchor-aware, the helmet design
// product the helmet strategy (listening for lid seats on bus), anything else standard.
std::unique_ptr<IVolumeCompositionStrategy> makeVolumeCompositionStrategy(const std::string& workspaceName,
                                                                          core::EventBus* bus);

// True for the helmet design product's name in any capitalisation.
bool isHelmetDesignProduct(const std::string& workspaceName);

} // namespace volume

} // namespace fendral::tools
