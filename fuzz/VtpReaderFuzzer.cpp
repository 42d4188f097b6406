// The libFuzzer entry point of the VTP reader (VTK's XML reader behind our checks). Besides
// the sanitizers' findings, a crash is a success whose surface breaks what readVtpMesh
// promises (points, faces, cells of valid sizes naming existing points, finite coordinates
// within float range) and a failure without one of its translation keys.
#include "mesh/MeshFileIntegrity.h"
#include "mesh/io/VtpReader.h"

#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkLogger.h>
#include <vtkOutputWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// VTK reports every broken input on its error output; the fuzzer only wants crashes.
class SilentOutputWindow : public vtkOutputWindow {
public:
    static SilentOutputWindow* New() { return new SilentOutputWindow; }
    void DisplayText(const char*) override { }
    void DisplayErrorText(const char*) override { }
    void DisplayWarningText(const char*) override { }
    void DisplayGenericWarningText(const char*) override { }
    void DisplayDebugText(const char*) override { }
};

bool isReaderKey(const std::string& key)
{
    return key == "sys_mesh_load_invalid" || key == "sys_mesh_load_non_finite" || key == "sys_mesh_load_no_faces" ||
           key == "sys_mesh_load_too_large" || key == "sys_mesh_load_short_cell" ||
           key == "sys_mesh_load_nested_too_deep" || key == "sys_mesh_load_sizes_beyond_file";
}

bool keepsItsPromises(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0 ||
        polyData->GetNumberOfPolys() + polyData->GetNumberOfStrips() == 0 ||
        !fendral::mesh::cellSizesAreValid(polyData) || !fendral::mesh::cellsReferenceExistingPoints(polyData)) {
        return false;
    }
    // What the cache copy's writer does first: a cell VTK cannot type fails here.
    polyData->BuildCells();
    for (vtkIdType i = 0; i < polyData->GetNumberOfCells(); ++i) {
        if (polyData->GetCellType(i) == VTK_EMPTY_CELL) {
            return false;
        }
    }
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (const double coordinate : p) {
            if (!(std::fabs(coordinate) <= std::numeric_limits<float>::max())) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vtkSmartPointer<SilentOutputWindow> silent = vtkSmartPointer<SilentOutputWindow>::New();
    vtkOutputWindow::SetInstance(silent);
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fendral::mesh::VtpReadResult result = fendral::mesh::readVtpMesh(reinterpret_cast<const char*>(data), size);
    if (result.ok() ? !keepsItsPromises(result.value) : !isReaderKey(result.errorKey)) {
        std::abort();
    }
    return 0;
}
