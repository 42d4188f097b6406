/*
 * Answers a measure request from the bus with a prediction of the head-shape group. The working
 * mesh is sliced by the injected measurer, the resulting asymmetry and ratio are turned into a
 * group, and all of it goes out in one event. Nothing is kept between requests, so each one
 * measures the mesh as it stands.
 */
#include "tools/helmet/HsdDeformityHandler.h"

#include "core/events/EventBus.h"
#include "mesh/Mesh.h"
#include "mesh/commands/PolyDataSnapshot.h"
#include "tools/helmet/HelmetSmoothingEvents.h"

#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools {

namespace {

constexpr double kAsymmetryThresholdPercent = 3.5;
constexpr double kLowestTypicalRatioPercent = 75.0;
constexpr double kHighestTypicalRatioPercent = 90.0;

} // namespace

// Examples: 3.5 and 90 give 1 | 2 = 3; 2.0 and 74.9 give 2; 3.4 and 75 give 0.
std::int32_t predictDeformityGroup(double cvai, double ci)
{
    std::int32_t group = 0;
    if (cvai >= kAsymmetryThresholdPercent) {
        group |= 1;
    }
    // The typical band includes its lower end and excludes its upper one: 75 is typical, 90 is
    // not.
    if (ci >= kHighestTypicalRatioPercent || ci < kLowestTypicalRatioPercent) {
        group |= 2;
    }
    return group;
}

// Keeps the pointer to the deps rather than a copy, so the struct itself must outlive the handler.
HsdDeformityHandler::HsdDeformityHandler(const HsdDeformityHandlerDeps* deps, geometry::head::SliceMeasurer measurer)
    : deps_(deps)
    , measurer_(std::move(measurer))
{ }

HsdDeformityHandler::~HsdDeformityHandler() = default;

void HsdDeformityHandler::registerEvents()
{
    // Dropping the earlier subscriptions first keeps a repeated call from measuring twice per
    // request.
    subscriptions_.clear();
    if (!deps_ || !deps_->eventBus) {
        return;
    }
    core::EventBus* bus = deps_->eventBus;
    subscriptions_.add(bus, bus->subscribe<HsdDeformityMeasureRequestedEvent>(
                                [this](HsdDeformityMeasureRequestedEvent&) { measure(); }));
    subscriptions_.add(bus, bus->subscribe<HsdDeformityGroupSelectedEvent>([](HsdDeformityGroupSelectedEvent&) {}));
}

void HsdDeformityHandler::measure()
{
    HsdDeformityPredictionReadyEvent prediction;
    const mesh::Mesh* mesh = deps_ ? mesh::workingMesh(deps_->meshModule) : nullptr;
    if (mesh && mesh->polyData) {
        const geometry::head::SliceAsymmetryResult slice =
            geometry::head::computeSliceAsymmetryPercent(mesh->polyData, measurer_);
        // The numbers are copied only from a valid slice, so an invalid prediction never carries
        // partial results.
        if (slice.valid) {
            prediction.cvai = slice.asymmetryPercent;
            prediction.ci = slice.ratioPercent;
            prediction.predictedGroup = predictDeformityGroup(slice.asymmetryPercent, slice.ratioPercent);
            prediction.valid = true;
        }
    }
    // Outside the mesh check on purpose: a requester gets an answer even when nothing could be
    // measured.
    if (deps_ && deps_->eventBus) {
        deps_->eventBus->publish(prediction);
    }
}

} // namespace fendral::tools
