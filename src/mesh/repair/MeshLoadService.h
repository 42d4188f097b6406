#pragma once

#include "mesh/repair/RepairResult.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/ShellAnalysis.h"

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class vtkDataSet;
class vtkPolyData;

namespace fendral::mesh {

// Inspects and repairs imported scans. Callers make one service per call and read
// lastError() when a repair or rebuild returns null. No operation changes its input,
// throws or logs. Not thread-safe as an object (it keeps the last error); the geometry
// behind it is pure.
class MeshLoadService {
public:
    static constexpr std::int32_t kKeepLargestComponent = 0; // strategy "A"
    static constexpr std::int32_t kDropEnclosedShells = 1; // strategy "B"

    // See mesh::analyzeShells: progress (may be empty) on the calling thread, cancel may be null.
    ShellReport analyzeShells(vtkPolyData* polyData, const std::function<void(int)>& progress = {},
                              const std::atomic<bool>* cancel = nullptr) const;
    // progress may be empty; it is called from worker threads (see detectSelfIntersections).
    SelfIntersectionReport detectSelfIntersections(vtkPolyData* polyData,
                                                   const std::function<void(int)>& progress) const;
    vtkSmartPointer<vtkPolyData> extractRegion(vtkPolyData* polyData, std::int32_t regionId) const;
    // Null on failure, with the reason in the current UI language in lastError().
    vtkSmartPointer<vtkPolyData> repairMesh(vtkPolyData* polyData, std::int32_t strategy);
    vtkSmartPointer<vtkPolyData> rebuildByVoxelization(vtkDataSet* dataSet);

    // UTF-8; empty after a successful repair or rebuild.
    const std::string& lastError() const { return lastError_; }

private:
    vtkSmartPointer<vtkPolyData> takeResult(RepairResult result);

    std::string lastError_;
};

} // namespace fendral::mesh
