#include "geometry/volume/LockPartsSolid.h"

#include "geometry/volume/LocalCrossingRepair.h"
#include "mesh/ExportGate.h"
#include "mesh/boolean/MeshBooleans.h"
#include "mesh/repair/SelfIntersectionTest.h"
#include "mesh/repair/SinglePrecisionSnap.h"

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>

#include <vector>

namespace fendral::tools::volume {

using geometry::volume::repairKnownCrossingsLocally;

namespace {

// The parts' exact union rounded to floats, the crossings rounding leaves refilled patch by
// patch; null mesh when the union is refused.
mesh::SinglePrecisionSnapResult unitedAtFilePrecision(const std::vector<vtkPolyData*>& parts)
{
    const std::vector<vtkPolyData*> others(parts.begin() + 1, parts.end());
    const mesh::BooleanResult united = mesh::booleanMeshesCgal(parts.front(), nullptr, others);
    if (!united.ok()) {
        return {};
    }
    mesh::SinglePrecisionSnapResult snapped =
        mesh::snapToSinglePrecision(united.value, [](vtkPolyData* rounded, const std::vector<std::int64_t>& pairs) {
            return repairKnownCrossingsLocally(rounded, pairs, nullptr).mesh;
        });
    if (!snapped.mesh) {
        snapped.mesh = united.value;
        snapped.crossingPairsAfter = mesh::detectSelfIntersections(united.value, {}).intersectingPairs;
    }
    return snapped;
}

} // namespace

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
    mesh::SinglePrecisionSnapResult best = unitedAtFilePrecision(present);
    if (best.mesh && best.crossingPairsAfter > 0) {
        // Where the rounded union still crosses itself, the parts are united again from their
        // corners at the floats the file keeps: only the corners the union makes are rounded
        // then, and its slivers fall elsewhere.
        std::vector<vtkSmartPointer<vtkPolyData>> rounded;
        for (vtkPolyData* part : present) {
            rounded.push_back(mesh::withSinglePrecisionPoints(part));
        }
        mesh::SinglePrecisionSnapResult again =
            unitedAtFilePrecision(std::vector<vtkPolyData*>(rounded.begin(), rounded.end()));
        if (again.mesh && again.crossingPairsAfter < best.crossingPairsAfter) {
            best = again;
        }
    }
    if (best.mesh) {
        return best.mesh;
    }
    vtkNew<vtkAppendPolyData> append;
    for (vtkPolyData* part : present) {
        append->AddInputData(part);
    }
    append->Update();
    auto appended = vtkSmartPointer<vtkPolyData>::New();
    appended->DeepCopy(append->GetOutput());
    return appended;
}

} // namespace fendral::tools::volume
