#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "geometry/head/SliceAsymmetry.h"

#include <cstdint>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
class IMeshModule;
} // namespace fendral::mesh

namespace fendral::tools {

// What the deformity handler works with, as plain non-owning pointers that outlive it.
struct HsdDeformityHandlerDeps {
    core::EventBus* eventBus = nullptr;
    mesh::IMeshModule* meshModule = nullptr;
};

// The head-shape group of a slice asymmetry (cvai) and width-to-length ratio (ci), both in
// percent: bit 0 for an asymmetry of 3.5 or more, bit 1 for a ratio of 90 or more or below
// 75. So 0 no finding, 1 asymmetry only, 2 ratio only, 3 both.
std::int32_t predictDeformityGroup(double cvai, double ci);

// Measures the working head surface "default" when the deformity card asks for it and
// publishes HsdDeformityPredictionReadyEvent: the slice asymmetry, the ratio and their
// group, or an all-zero invalid prediction when there is no surface or the slice cannot be
// measured. The measurement runs synchronously (one slice scan of the head). GUI thread only.
class HsdDeformityHandler : public core::ITool {
public:
    // The measurer cuts the head into slices; one without operations gives invalid results.
    HsdDeformityHandler(const HsdDeformityHandlerDeps* deps, geometry::head::SliceMeasurer measurer);
    ~HsdDeformityHandler() override;
    HsdDeformityHandler(const HsdDeformityHandler&) = delete;
    HsdDeformityHandler& operator=(const HsdDeformityHandler&) = delete;

    void registerEvents();
    void measure();

    void activate() override { }
    void deactivate() override { }
    void execute() override { }
    bool isActive() const override { return false; }

private:
    const HsdDeformityHandlerDeps* deps_;
    geometry::head::SliceMeasurer measurer_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
