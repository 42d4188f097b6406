/*
 * Detects a changed surface by comparing pointers and a modification time, without reading
 * coordinates, and ties callbacks to the life of their owner's flag.
 */
#include "tools/shellfeatures/CutSourceStamp.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <utility>

namespace fendral::tools::shellfeatures {

void CutSourceStamp::take(vtkPolyData* mesh)
{
    mesh_ = mesh;
    points_ = mesh ? mesh->GetPoints() : nullptr;
    pointsTime_ = mesh && mesh->GetPoints() ? mesh->GetPoints()->GetMTime() : 0;
}

bool CutSourceStamp::matches(vtkPolyData* mesh) const
{
    return mesh && mesh == mesh_ && mesh->GetPoints() == points_ &&
           (!mesh->GetPoints() || mesh->GetPoints()->GetMTime() == pointsTime_);
}

std::function<void()> whileAlive(const std::shared_ptr<std::atomic<bool>>& alive, std::function<void()> action)
{
    // Held weakly so that a stored callback does not keep the flag in existence; with a shared
    // copy, lock() would succeed even after the owner released it.
    std::weak_ptr<std::atomic<bool>> weak = alive;
    return [weak, action = std::move(action)]() {
        const std::shared_ptr<std::atomic<bool>> flag = weak.lock();
        if (flag && flag->load() && action) {
            action();
        }
    };
}

} // namespace fendral::tools::shellfeatures
