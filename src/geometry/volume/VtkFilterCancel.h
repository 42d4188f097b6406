#pragma once

#include <atomic>
#include <functional>

class vtkAlgorithm;

namespace fendral::geometry::volume {

// Makes a VTK filter stop at its next progress report once cancel is set (VTK filters that
// report progress also test their abort flag there). A null cancel does nothing. The filter
// keeps the observer, so cancel must outlive its updates.
void abortWhenCancelled(vtkAlgorithm* filter, const std::atomic<bool>* cancel);

// Hands the filter's progress reports (0..1) to progress while it updates; an empty progress
// does nothing. The filter keeps the observer, so progress must outlive its updates. The calls
// come from the thread that updates the filter.
void reportFilterProgress(vtkAlgorithm* filter, const std::function<void(double)>& progress);

// True once cancel is set; a null cancel never is.
inline bool isSet(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

} // namespace fendral::geometry::volume
