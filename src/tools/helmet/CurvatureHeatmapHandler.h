#pragma once

// The curvature colours of the cranial step: on request the working mesh ("default") is
// coloured by one of its curvature arrays (0 Gaussian "curvatureK", 2 "curvatureK1", 3
// "curvatureK2", any other kind the mean "curvatureH"), computed on a copy on a worker of its
// own and written back on the GUI thread while the handler lives and the surface is the one
// copied; a replaced surface is coloured again while the colours are on. Leaving the cranial
// step or switching off hides the colours. GUI thread only, except the computation.

#include "core/events/BusSubscriptions.h"
#include "tools/helmet/HelmetShellPipelineHandler.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>

namespace fendral::tools::helmet {

// The point array a curvature kind colours by.
const char* curvatureArrayOfKind(int kind);

class CurvatureHeatmapHandler {
public:
    explicit CurvatureHeatmapHandler(HelmetPipelineDeps deps);
    ~CurvatureHeatmapHandler();
    CurvatureHeatmapHandler(const CurvatureHeatmapHandler&) = delete;
    CurvatureHeatmapHandler& operator=(const CurvatureHeatmapHandler&) = delete;

    void subscribeToEvents();
    void setHeatmap(bool on, int kind);
    void refresh();

    bool on() const { return on_; }
    int kind() const { return kind_; }
    void waitForComputation();

private:
    void hide();

    HelmetPipelineDeps deps_;
    bool subscribed_ = false;
    bool on_ = false;
    int kind_ = 1;
    std::uint64_t serial_ = 0;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::future<void> task_;
    core::BusSubscriptions subscriptions_;
};

} // namespace fendral::tools::helmet
