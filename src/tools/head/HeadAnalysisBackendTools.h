#pragma once

#include "geometry/head/HeadMeasurementKernels.h"

#include <cstdint>

namespace fendral::core {
class EventBus;
} // namespace fendral::core

namespace fendral::mesh {
struct AsymmetryCalculationRequestedEvent;
struct BasicAnthropometryCalculationRequestedEvent;
struct DynamicSliceCalculationRequestedEvent;
struct TrigonocephalyCalculationRequestedEvent;
} // namespace fendral::mesh

// The head analysis calculators: each answers one request about a pair of head scans with
// its result event (mesh/HeadAnalysisEvents.h), published on the same bus synchronously
// inside the request's handler. They keep no results between requests. They subscribe when
// the tool container registers its parts (subscribeToEvents), never at construction; the
// subscription has workspace lifetime, a second subscribeToEvents replaces the first and the
// destructor unsubscribes. GUI thread (the thread that delivers the requests).

namespace fendral::tools::headanalysis {

// Base of the calculators: the bus and the id of the one request subscription.
class BackendToolSubscription {
public:
    BackendToolSubscription(const BackendToolSubscription&) = delete;
    BackendToolSubscription& operator=(const BackendToolSubscription&) = delete;

protected:
    explicit BackendToolSubscription(core::EventBus* bus)
        : bus_(bus)
    { }
    ~BackendToolSubscription();
    void replaceSubscription(std::uint64_t id);
    void dropSubscription();

    core::EventBus* bus_ = nullptr;
    std::uint64_t subscriptionId_ = 0;
};

namespace trigonocephaly {

// Frontal angle, ratios and radial profile of the slice 40 mm above each scan's base,
// walking 30 mm along the contour on each side of its most anterior point. Subscribes at
// construction.
class TrigonocephalyBackendTool : BackendToolSubscription {
public:
    TrigonocephalyBackendTool(core::EventBus* bus, geometry::head::HeadMeasurementKernels kernels);
    ~TrigonocephalyBackendTool();

    static constexpr double sliceHeightMm = 40.0;
    static constexpr double arcLengthMm = 30.0;

    void subscribeToEvents();

private:
    void onRequest(const mesh::TrigonocephalyCalculationRequestedEvent& request);

    geometry::head::HeadMeasurementKernels kernels_;
};

} // namespace trigonocephaly

namespace asymmetry {

// Diagonals, CVA and CVAI of each scan.
class AsymmetryBackendTool : BackendToolSubscription {
public:
    AsymmetryBackendTool(core::EventBus* bus, geometry::head::HeadMeasurementKernels kernels);
    ~AsymmetryBackendTool();

    void subscribeToEvents();

private:
    void onRequest(const mesh::AsymmetryCalculationRequestedEvent& request);

    geometry::head::HeadMeasurementKernels kernels_;
};

} // namespace asymmetry

namespace basicanthropometry {

// AP length, ML width, circumference and cephalic index of each scan. Its two error texts
// are sent in Turkish whatever the interface language: receivers match on them.
class BasicAnthropometryBackendTool : BackendToolSubscription {
public:
    BasicAnthropometryBackendTool(core::EventBus* bus, geometry::head::HeadMeasurementKernels kernels);
    ~BasicAnthropometryBackendTool();

    void subscribeToEvents();

private:
    void onRequest(const mesh::BasicAnthropometryCalculationRequestedEvent& request);

    geometry::head::HeadMeasurementKernels kernels_;
};

} // namespace basicanthropometry

} // namespace fendral::tools::headanalysis

namespace fendral::tools {

// The slice at a requested height above each scan's base: lengths and contour. Reports no
// failure: zero values and an empty contour stand for a missing mesh or a failed cut.
class DynamicSliceBackendTool : headanalysis::BackendToolSubscription {
public:
    DynamicSliceBackendTool(core::EventBus* bus, geometry::head::HeadMeasurementKernels kernels);
    ~DynamicSliceBackendTool();

    void subscribeToEvents();

private:
    void onRequest(const mesh::DynamicSliceCalculationRequestedEvent& request);

    geometry::head::HeadMeasurementKernels kernels_;
};

} // namespace fendral::tools
