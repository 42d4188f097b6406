#pragma once

#include "core/events/BusSubscriptions.h"
#include "core/tools/ITool.h"
#include "tools/surface/WholeMeshEditToolDeps.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>
#include <vtkWeakPointer.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

class vtkPolyData;

namespace fendral::core {
class IMainThreadDispatcher;
} // namespace fendral::core

namespace fendral::tools {

// What the helmet smoothing tool works with: the whole-mesh tools' pointers plus the
// dispatcher that brings its worker's result back to the GUI thread.
struct HelmetSmoothToolDeps : tools::surface::WholeMeshEditToolDeps {
    core::IMainThreadDispatcher* dispatcher = nullptr;
};

// The smoothing the tool runs on its worker; smoothHelmetSurface unless a caller supplies
// another. Must not change its input; null means "no result".
using HelmetSurfaceSmoother = std::function<vtkSmartPointer<vtkPolyData>(vtkPolyData*)>;

// Smooths the working head or helmet surface "default" on a background task when the crop
// panel asks for it, and records the change as an undoable HelmetSmoothCommand.
//
// One smoothing at a time: a request while one runs is ignored. The worker smooths a deep
// copy taken at the request; the result comes back through the main-thread dispatcher and
// is applied only while the tool lives, the working surface is still the one that was
// copied and the command history accepts it. HelmetSmoothBusyEvent {true, false} marks the
// start, {false, applied} the end. Destroying the tool waits for a smoothing still being
// computed. GUI thread only, except the smoothing itself.
class HelmetSmoothTool : public core::ITool {
public:
    explicit HelmetSmoothTool(const HelmetSmoothToolDeps* deps, HelmetSurfaceSmoother smoother = {});
    ~HelmetSmoothTool() override;
    HelmetSmoothTool(const HelmetSmoothTool&) = delete;
    HelmetSmoothTool& operator=(const HelmetSmoothTool&) = delete;

    void registerEvents();
    void onRequest();

    bool isBusy() const { return busy_.load(); }

    void activate() override { }
    void deactivate() override { }
    void execute() override { }
    bool isActive() const override { return false; }

private:
    void startSmoothing(vtkSmartPointer<vtkPolyData> before);
    void finishSmoothing(const vtkSmartPointer<vtkPolyData>& before, const vtkSmartPointer<vtkPolyData>& result);
    bool workingSurfaceUnchanged() const;
    bool commitResult(const vtkSmartPointer<vtkPolyData>& before, const vtkSmartPointer<vtkPolyData>& result);
    void publishBusy(bool busy, bool succeeded);

    const HelmetSmoothToolDeps* deps_;
    HelmetSurfaceSmoother smoother_;
    std::atomic<bool> busy_{false};
    std::future<void> task_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    // The working surface as it was at the request; GUI thread only.
    vtkWeakPointer<vtkPolyData> requestedSurface_;
    vtkMTimeType requestedSurfaceTime_ = 0;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools
