#pragma once

#include "geometry/surface/SmoothingParams.h"

#include <atomic>
#include <functional>

class vtkPolyData;

namespace fendral::geometry::surface {

// A whole-surface smoother configured by one SmoothingParams record. An instance belongs to
// one command or task and is not shared between threads.
class SmoothingService {
public:
    virtual ~SmoothingService() = default;

    virtual void setParameters(const SmoothingParams& params) { m_params = params; }
    virtual SmoothingParams parameters() const { return m_params; }

    // Smooths the polydata in place.
    virtual void smooth(vtkPolyData* mesh) = 0;

    // smooth() for a job that may be stopped: true when the mesh was smoothed; false, with the
    // mesh as it was, once cancel (may be null) is set. progress (may be empty) hears rising
    // percentages on the calling thread. Unless a smoother can be stopped, it smooths whole.
    virtual bool smoothUnlessCancelled(vtkPolyData* mesh, const std::atomic<bool>* /*cancel*/,
                                       const std::function<void(int)>& /*progress*/ = {})
    {
        smooth(mesh);
        return true;
    }

protected:
    SmoothingService() = default;
    explicit SmoothingService(const SmoothingParams& params)
        : m_params(params)
    { }

private:
    SmoothingParams m_params;
};

} // namespace fendral::geometry::surface
