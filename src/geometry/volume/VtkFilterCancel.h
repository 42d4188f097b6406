#pragma once

#include <atomic>

class vtkAlgorithm;

namespace fendral::geometry::volume {

// Makes a VTK filter stop at its next progress report once cancel is set (VTK filters that
// report progress also test their abort flag there). A null cancel does nothing. The filter
// keeps the observer, so cancel must outlive its updates.
void abortWhenCancelled(vtkAlgorithm* filter, const std::atomic<bool>* cancel);

// True once cancel is set; a null cancel never is.
inline bool isSet(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

} // namespace fendral::geometry::volume
