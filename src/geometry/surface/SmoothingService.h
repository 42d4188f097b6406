#pragma once

#include "geometry/surface/SmoothingParams.h"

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

protected:
    SmoothingService() = default;
    explicit SmoothingService(const SmoothingParams& params)
        : m_params(params)
    { }

private:
    SmoothingParams m_params;
};

} // namespace fendral::geometry::surface
