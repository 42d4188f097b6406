#include "tools/shellfeatures/lid/LidLockCache.h"

#include <vtkPolyData.h>

#include <mutex>

namespace fendral::tools::shellfeatures {

namespace {

struct LidLockSlots {
    std::mutex mutex;
    vtkSmartPointer<vtkPolyData> right;
    vtkSmartPointer<vtkPolyData> left;
};

LidLockSlots& lidLockSlots()
{
    static LidLockSlots lockSlots;
    return lockSlots;
}

} // namespace

void clearLidLockGeometry()
{
    LidLockSlots& lockSlots = lidLockSlots();
    const std::lock_guard<std::mutex> lock(lockSlots.mutex);
    lockSlots.right = nullptr;
    lockSlots.left = nullptr;
}

void setLidLockGeometry(bool right, vtkSmartPointer<vtkPolyData> mesh)
{
    LidLockSlots& lockSlots = lidLockSlots();
    const std::lock_guard<std::mutex> lock(lockSlots.mutex);
    (right ? lockSlots.right : lockSlots.left) = std::move(mesh);
}

vtkSmartPointer<vtkPolyData> lidLockGeometry(bool right)
{
    LidLockSlots& lockSlots = lidLockSlots();
    const std::lock_guard<std::mutex> lock(lockSlots.mutex);
    return right ? lockSlots.right : lockSlots.left;
}

} // namespace fendral::tools::shellfeatures
