/*
 * Answers four kinds of head measurement request that arrive on the event bus. Subscribing stores
 * one subscription id in the shared base, which unsubscribes on destruction. A request handler
 * copies the request id into a fresh result, runs the injected kernels on the first and second
 * mesh through callKernel, and publishes the result before it returns. Index 0 of the paired
 * arrays belongs to the first mesh and index 1 to the second. Apart from the kernels and the
 * subscription, the tools hold no state, so requests do not influence one another.
 */
#include "tools/head/HeadAnalysisBackendTools.h"

#include "core/events/EventBus.h"
#include "geometry/head/BasicAnthropometry.h"
#include "mesh/HeadAnalysisEvents.h"

#include <functional>
#include <utility>

namespace fendral::tools::headanalysis {

namespace head = geometry::head;

// The subscribed lambdas capture the derived tool's this pointer, so the subscription has to end
// with the object. bus_ is a plain pointer used here, so a non-null bus must outlive the tool.
BackendToolSubscription::~BackendToolSubscription()
{
    dropSubscription();
}

// The caller's subscribe call is evaluated as the argument, so the new subscription already exists
// when the old one is dropped. With id 7 held and id 9 passed in, 7 is unsubscribed and 9 is kept,
// and a request is not answered twice.
void BackendToolSubscription::replaceSubscription(std::uint64_t id)
{
    dropSubscription();
    subscriptionId_ = id;
}

void BackendToolSubscription::dropSubscription()
{
    // Id 0 stands for no subscription. Resetting to it below makes a repeated call do nothing.
    if (bus_ && subscriptionId_ != 0)
        bus_->unsubscribe(subscriptionId_);
    subscriptionId_ = 0;
}

namespace {

// A kernel that throws counts as one that found nothing: no exception leaves a handler.
template <typename Result, typename Kernel, typename... Args> Result callKernel(const Kernel& kernel, Args&&... args)
{
    // An empty std::function would throw when called; an unset kernel takes the same "found
    // nothing" route as a failing one. Callers tell this apart from a real answer by the result's
    // valid flag, where they check it.
    if (!kernel)
        return Result{};
    try {
        return kernel(std::forward<Args>(args)...);
    } catch (...) {
        return Result{};
    }
}

} // namespace

namespace trigonocephaly {

TrigonocephalyBackendTool::TrigonocephalyBackendTool(core::EventBus* bus, head::HeadMeasurementKernels kernels)
    : BackendToolSubscription(bus)
    , kernels_(std::move(kernels))
{ }

TrigonocephalyBackendTool::~TrigonocephalyBackendTool() = default;

void TrigonocephalyBackendTool::subscribeToEvents()
{
    if (!bus_)
        return;
    replaceSubscription(bus_->subscribe<mesh::TrigonocephalyCalculationRequestedEvent>(
        [this](mesh::TrigonocephalyCalculationRequestedEvent& request) { onRequest(request); },
        core::SubscriptionLifetime::Workspace));
}

// Runs only through a subscription, which subscribeToEvents makes only with a non-null bus, so
// bus_ is used without a check.
void TrigonocephalyBackendTool::onRequest(const mesh::TrigonocephalyCalculationRequestedEvent& request)
{
    mesh::TrigonocephalyCalculatedEvent result;
    // Set before the first early return, so that a failure can also be matched to its request.
    result.requestId = request.requestId;
    if (!request.firstMesh || !request.secondMesh) {
        result.errorMessage = "Meshes are empty.";
        bus_->publish(result);
        return;
    }
    const head::TrigonocephalyFigures figures[2] = {
        callKernel<head::TrigonocephalyFigures>(kernels_.trigonocephaly, request.firstMesh, sliceHeightMm, arcLengthMm),
        callKernel<head::TrigonocephalyFigures>(kernels_.trigonocephaly, request.secondMesh, sliceHeightMm,
                                                arcLengthMm)};
    // Both scans or neither: if only the second is invalid, the first scan's figures are withheld
    // too and the receiver gets just the error text.
    if (figures[0].valid && figures[1].valid) {
        result.success = true;
        for (int i = 0; i < 2; ++i) {
            result.frontalAngleDeg[i] = figures[i].frontalAngleDeg;
            result.mlToMeanDiagonal[i] = figures[i].mlToMeanDiagonal;
            result.chordToArc[i] = figures[i].chordToArc;
            result.apToMl[i] = figures[i].apToMl;
            result.apToMeanDiagonal[i] = figures[i].apToMeanDiagonal;
        }
        result.firstRadialProfile = figures[0].radialProfile;
        result.secondRadialProfile = figures[1].radialProfile;
    } else {
        result.errorMessage = "Mesh analysis returned invalid bounds.";
    }
    bus_->publish(result);
}

} // namespace trigonocephaly

namespace asymmetry {

AsymmetryBackendTool::AsymmetryBackendTool(core::EventBus* bus, head::HeadMeasurementKernels kernels)
    : BackendToolSubscription(bus)
    , kernels_(std::move(kernels))
{ }

AsymmetryBackendTool::~AsymmetryBackendTool() = default;

void AsymmetryBackendTool::subscribeToEvents()
{
    if (!bus_)
        return;
    replaceSubscription(bus_->subscribe<mesh::AsymmetryCalculationRequestedEvent>(
        [this](mesh::AsymmetryCalculationRequestedEvent& request) { onRequest(request); },
        core::SubscriptionLifetime::Workspace));
}

// Follows the same path as the trigonocephaly handler: one published result per request, with
// success set only when both scans gave valid figures.
void AsymmetryBackendTool::onRequest(const mesh::AsymmetryCalculationRequestedEvent& request)
{
    mesh::AsymmetryCalculatedEvent result;
    result.requestId = request.requestId;
    if (!request.firstMesh || !request.secondMesh) {
        result.errorMessage = "One or both meshes are null";
        bus_->publish(result);
        return;
    }
    const head::AsymmetryFigures figures[2] = {
        callKernel<head::AsymmetryFigures>(kernels_.asymmetry, request.firstMesh),
        callKernel<head::AsymmetryFigures>(kernels_.asymmetry, request.secondMesh)};
    if (figures[0].valid && figures[1].valid) {
        result.success = true;
        // The values are positional: diagonal 1, diagonal 2, CVA in mm, CVAI in percent. Swapping
        // two of them would still compile, as would a changed field order in the event.
        result.firstAsymmetry = {figures[0].diagonal1Mm, figures[0].diagonal2Mm, figures[0].cvaMm,
                                 figures[0].cvaiPercent};
        result.secondAsymmetry = {figures[1].diagonal1Mm, figures[1].diagonal2Mm, figures[1].cvaMm,
                                  figures[1].cvaiPercent};
    } else {
        result.errorMessage = "Failed to calculate asymmetry metrics for one or both meshes";
    }
    bus_->publish(result);
}

} // namespace asymmetry

namespace basicanthropometry {

BasicAnthropometryBackendTool::BasicAnthropometryBackendTool(core::EventBus* bus, head::HeadMeasurementKernels kernels)
    : BackendToolSubscription(bus)
    , kernels_(std::move(kernels))
{ }

BasicAnthropometryBackendTool::~BasicAnthropometryBackendTool() = default;

void BasicAnthropometryBackendTool::subscribeToEvents()
{
    if (!bus_)
        return;
    replaceSubscription(bus_->subscribe<mesh::BasicAnthropometryCalculationRequestedEvent>(
        [this](mesh::BasicAnthropometryCalculationRequestedEvent& request) { onRequest(request); },
        core::SubscriptionLifetime::Workspace));
}

// Differs from the two handlers above in that a failed answer can still carry figures, so
// receivers must test success before using the numbers.
void BasicAnthropometryBackendTool::onRequest(const mesh::BasicAnthropometryCalculationRequestedEvent& request)
{
    mesh::BasicAnthropometryCalculatedEvent result;
    result.requestId = request.requestId;
    if (!request.firstMesh || !request.secondMesh) {
        result.errorMessage = "Geçersiz mesh referansı";
        bus_->publish(result);
        return;
    }
    // Binds kernels_ into a callable that takes only a mesh, so callKernel can guard the whole
    // computation and not just a single kernel. It captures this but is used only within this
    // call.
    const std::function<head::BasicAnthropometry(vtkSmartPointer<vtkPolyData>)> anthropometry =
        [this](vtkSmartPointer<vtkPolyData> mesh) { return computeBasicAnthropometry(std::move(mesh), kernels_); };
    const head::BasicAnthropometry records[2] = {
        callKernel<head::BasicAnthropometry>(anthropometry, request.firstMesh),
        callKernel<head::BasicAnthropometry>(anthropometry, request.secondMesh)};
    // Copied before validity is known. If the first scan gives an AP length of 180 mm and the
    // second fails, apLengthMm[0] is 180 while success is false.
    for (int i = 0; i < 2; ++i) {
        result.apLengthMm[i] = records[i].apLengthMm;
        result.mlWidthMm[i] = records[i].mlWidthMm;
        result.headCircumferenceMm[i] = records[i].headCircumferenceMm;
        result.cephalicIndex[i] = records[i].cephalicIndex;
    }
    result.success = records[0].valid && records[1].valid;
    if (!result.success)
        result.errorMessage = "Antropometri hesaplaması için yeterli veri bulunamadı";
    bus_->publish(result);
}

} // namespace basicanthropometry

} // namespace fendral::tools::headanalysis

namespace fendral::tools {

DynamicSliceBackendTool::DynamicSliceBackendTool(core::EventBus* bus, geometry::head::HeadMeasurementKernels kernels)
    : BackendToolSubscription(bus)
    , kernels_(std::move(kernels))
{ }

DynamicSliceBackendTool::~DynamicSliceBackendTool() = default;

void DynamicSliceBackendTool::subscribeToEvents()
{
    if (!bus_)
        return;
    replaceSubscription(bus_->subscribe<mesh::DynamicSliceCalculationRequestedEvent>(
        [this](mesh::DynamicSliceCalculationRequestedEvent& request) { onRequest(request); },
        core::SubscriptionLifetime::Workspace));
}

// Echoes the requested height beside the id, and publishes one result even when both meshes are
// null.
void DynamicSliceBackendTool::onRequest(const mesh::DynamicSliceCalculationRequestedEvent& request)
{
    mesh::DynamicSliceCalculatedEvent result;
    result.requestId = request.requestId;
    result.heightMm = request.heightMm;
    // Three parallel arrays let one loop fill the separately named first and second fields of the
    // event; their order must stay the same.
    const vtkSmartPointer<vtkPolyData> meshes[2] = {request.firstMesh, request.secondMesh};
    std::array<double, 5>* lengths[2] = {&result.firstLengths, &result.secondLengths};
    std::vector<std::pair<double, double>>* contours[2] = {&result.firstContour, &result.secondContour};
    for (int i = 0; i < 2; ++i) {
        // Skipping leaves this scan's fields at their initial values while the other scan is still
        // measured.
        if (!meshes[i])
            continue;
        // callKernel sits in an unnamed namespace inside headanalysis, hence the qualified name
        // from this outer namespace.
        const auto slice = headanalysis::callKernel<geometry::head::DynamicSliceFigures>(kernels_.dynamicSlice,
                                                                                         meshes[i], request.heightMm);
        // The five lengths below go out by position: perimeter, AP, ML, 60 degree diagonal, 120
        // degree diagonal.
        result.baseZ[i] = slice.baseZ;
        result.cutZ[i] = slice.cutZ;
        *lengths[i] = {slice.perimeterMm, slice.apMm, slice.mlMm, slice.diagonal60Mm, slice.diagonal120Mm};
        *contours[i] = slice.contour;
    }
    bus_->publish(result);
}

} // namespace fendral::tools
