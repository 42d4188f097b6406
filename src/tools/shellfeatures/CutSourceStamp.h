#pragma once

#include <vtkType.h>

#include <atomic>
#include <functional>
#include <memory>

class vtkPolyData;

namespace fendral::tools::shellfeatures {

// Remembers which surface a background cut started from (the polydata, its point array and
// the array's modification time), so a result the working surface has since outgrown (an
// edit, a replacement, an undo) is dropped instead of throwing that work away. GUI thread.
class CutSourceStamp {
public:
    void take(vtkPolyData* mesh);
    // True when `mesh` is the surface taken and its points have not changed since.
    bool matches(vtkPolyData* mesh) const;

private:
    const vtkPolyData* mesh_ = nullptr;
    const void* points_ = nullptr;
    vtkMTimeType pointsTime_ = 0;
};

// `action` wrapped so it does nothing once the owner's alive flag reads false or is gone:
// for retries and callbacks that may outlive the handler that made them.
std::function<void()> whileAlive(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> action);

} // namespace fendral::tools::shellfeatures
