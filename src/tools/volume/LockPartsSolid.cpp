/*
 * Merges up to five lock part meshes into one, skipping null and empty ones. A boolean operation
 * is tried first and its result snapped to single precision; if it fails, the parts are appended
 * instead. Null comes back when no part has cells.
 */
#include "tools/volume/LockPartsSolid.h"

#include "mesh/boolean/MeshBooleans.h"
#include "mesh/repair/SinglePrecisionSnap.h"
#include "tools/volume/LocalCrossingRepair.h"

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>

#include <vector>

namespace fendral::tools::volume {

vtkSmartPointer<vtkPolyData> lockPartsSolid(const std::array<vtkSmartPointer<vtkPolyData>, 5>& parts)
{
    std::vector<vtkPolyData*> present;
    for (const auto& part : parts) {
        if (part && part->GetNumberOfCells() > 0) {
            present.push_back(part);
        }
    }
    if (present.empty()) {
        return nullptr;
    }
    const std::vector<vtkPolyData*> others(present.begin() + 1, present.end());
    const mesh::BooleanResult united = mesh::booleanMeshesCgal(present.front(), nullptr, others);
    // Appending does not resolve overlaps, so parts that cross still do so in this result, but no
    // part is lost.
    if (!united.ok()) {
        vtkNew<vtkAppendPolyData> append;
        for (vtkPolyData* part : present) {
            append->AddInputData(part);
        }
        append->Update();
        auto appended = vtkSmartPointer<vtkPolyData>::New();
        appended->DeepCopy(append->GetOutput());
        return appended;
    }
    const mesh::SinglePrecisionSnapResult snapped =
        mesh::snapToSinglePrecision(united.value, [](vtkPolyData* rounded, const std::vector<std::int64_t>& pairs) {
            return repairKnownCrossingsLocally(rounded, pairs, nullptr).mesh;
        });
    // Without a snapped mesh the united one is returned at its own precision.
    return snapped.mesh ? snapped.mesh : united.value;
}

} // namespace fendral::tools::volume
