#include "mesh/io/VtpReader.h"

#include "mesh/MeshFileIntegrity.h"
#include "mesh/io/MeshFileReaders.h"
#include "mesh/io/ReaderSupport.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkOutputWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace fendral::mesh {

namespace {

using reader::kInvalid;
using reader::kNoFaces;
using reader::kNonFinite;
using reader::kShortCell;
constexpr const char* kTooLarge = "sys_mesh_load_too_large";
constexpr const char* kNestedTooDeep = "sys_mesh_load_nested_too_deep";
constexpr const char* kSizesBeyondFile = "sys_mesh_load_sizes_beyond_file";

// Reader errors still reach VTK's error output (and so the diagnostics), but also fail the read.
void noteReaderError(vtkObject*, unsigned long, void* clientData, void* callData)
{
    *static_cast<bool*>(clientData) = true;
    if (callData) {
        vtkOutputWindowDisplayErrorText(static_cast<const char*>(callData));
    }
}

// A NaN, an infinity, or a Float64 coordinate beyond float range: what the other readers
// refuse too, so that nothing that overflows the surface's float points leaves a reader.
bool hasPointOutsideFloatRange(vtkPolyData* polyData)
{
    vtkPoints* points = polyData->GetPoints();
    if (!points) {
        return false;
    }
    constexpr double kLargest = std::numeric_limits<float>::max();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double point[3];
        points->GetPoint(i, point);
        for (const double coordinate : point) {
            if (!(std::fabs(coordinate) <= kLargest)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

namespace {

// VTK allocates what the pieces declare before it reads a value, so a file claiming a billion
// points would take the memory first and fail afterwards. No file can hold more values than
// about a thousand per byte (zlib's best ratio); no scan comes near these counts.
constexpr std::uint64_t kMostValuesPerByte = 1100;
constexpr std::uint64_t kMostPoints = 50'000'000;
constexpr std::uint64_t kMostCells = 100'000'000;
constexpr std::uint64_t kMostComponents = 64;

const char* implausibleCounts(const char* data, std::size_t size)
{
    const VtpDeclaredCounts counts = vtpDeclaredCounts(data, size);
    const std::uint64_t mostValues = static_cast<std::uint64_t>(size) * kMostValuesPerByte;
    if (counts.points > mostValues / 3 || counts.cells > mostValues || counts.components > kMostComponents ||
        counts.floatingCellLists)
        return kInvalid;
    if (counts.points > kMostPoints || counts.cells > kMostCells)
        return kTooLarge;
    return nullptr;
}

} // namespace

VtpReadResult readVtpMesh(const char* data, std::size_t size)
{
    if (!vtpHeadCanBeRead(data, std::min(size, kMeshFileHeadBytes))) {
        return VtpReadResult::failure(kInvalid);
    }
    if (!vtpNestingWithin(data, size)) {
        return VtpReadResult::failure(kNestedTooDeep);
    }
    if (!vtpDeclaredSizesFit(data, size)) {
        return VtpReadResult::failure(kSizesBeyondFile);
    }
    if (const char* refusal = implausibleCounts(data, size)) {
        return VtpReadResult::failure(refusal);
    }
    vtkSmartPointer<vtkPolyData> polyData;
    try {
        auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
        bool failed = false;
        auto onError = vtkSmartPointer<vtkCallbackCommand>::New();
        onError->SetCallback(noteReaderError);
        onError->SetClientData(&failed);
        reader->AddObserver(vtkCommand::ErrorEvent, onError);
        reader->ReadFromInputStringOn();
        reader->SetInputString(std::string(data, size));
        reader->Update();
        if (failed) {
            return VtpReadResult::failure(kInvalid);
        }
        polyData = reader->GetOutput();
    } catch (const std::bad_alloc&) {
        return VtpReadResult::failure(kTooLarge);
    } catch (const std::exception&) {
        return VtpReadResult::failure(kInvalid);
    }
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        return VtpReadResult::failure(kInvalid);
    }
    if (!cellSizesAreValid(polyData)) {
        return VtpReadResult::failure(kShortCell);
    }
    if (!cellsReferenceExistingPoints(polyData)) {
        return VtpReadResult::failure(kInvalid);
    }
    if (hasPointOutsideFloatRange(polyData)) {
        return VtpReadResult::failure(kNonFinite);
    }
    if (polyData->GetNumberOfPolys() + polyData->GetNumberOfStrips() == 0) {
        return VtpReadResult::failure(kNoFaces);
    }
    return VtpReadResult::success(polyData);
}

} // namespace fendral::mesh
