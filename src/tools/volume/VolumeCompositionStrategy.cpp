/*
 * Chooses by workspace name how a surface is split before it becomes a solid and how the pieces
 * are joined afterwards. The standard strategy passes everything through. The lower extremity one
 * uses a per-cell flag array to separate the anchor extension from the rest in partition, and
 * compose appends the two again with the flags in place. The helmet strategy is only created here,
 * with the event bus and the lid lock services.
 */
#include "tools/volume/VolumeCompositionStrategy.h"

#include "tools/shellfeatures/lid/LidVolumeSeats.h"
#include "tools/volume/HsdVolumeCompositionStrategy.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace fendral::tools {

namespace volume {

namespace {

std::string lowerCased(std::string text)
{
    // std::tolower is undefined for negative values, which a plain char may hold, hence the
    // unsigned parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasCells(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfCells() > 0;
}

} // namespace

std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>>
StandardVolumeCompositionStrategy::partition(vtkPolyData* surface)
{
    return {surface, nullptr};
}

vtkSmartPointer<vtkPolyData> StandardVolumeCompositionStrategy::compose(vtkSmartPointer<vtkPolyData> solid,
                                                                        vtkSmartPointer<vtkPolyData>)
{
    return solid;
}

std::pair<vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>>
LEVolumeCompositionStrategy::partition(vtkPolyData* surface)
{
    if (!surface) {
        return {nullptr, nullptr};
    }
    auto* flags = vtkUnsignedCharArray::SafeDownCast(surface->GetCellData()->GetArray(kAnchorExtensionPartArray));
    // Flags are read by cell number, so an array of another type or length is ignored and the
    // surface stays whole.
    if (!flags || flags->GetNumberOfTuples() != surface->GetNumberOfCells()) {
        return {surface, nullptr};
    }
    // Sets up the cell table that GetCellPoints reads in the extractions below.
    surface->BuildCells();
    vtkSmartPointer<vtkPolyData> anchor = extractAnchorExtensionPart(surface, kAnchorExtensionPartArray, 1);
    if (!hasCells(anchor)) {
        return {surface, nullptr};
    }
    vtkSmartPointer<vtkPolyData> rest = extractAnchorExtensionPart(surface, kAnchorExtensionPartArray, 0);
    // A surface made up of anchor cells alone is treated as an ordinary one, so a second part is
    // returned only beside a non-empty first.
    if (!hasCells(rest)) {
        return {surface, nullptr};
    }
    return {rest, anchor};
}

vtkSmartPointer<vtkPolyData> LEVolumeCompositionStrategy::compose(vtkSmartPointer<vtkPolyData> solid,
                                                                  vtkSmartPointer<vtkPolyData> passthrough)
{
    if (!solid) {
        return passthrough;
    }
    if (!hasCells(passthrough)) {
        return solid;
    }
    vtkNew<vtkAppendPolyData> append;
    // vtkAppendPolyData keeps only the cell arrays that all its inputs have, so both are tagged
    // first; otherwise the flags would vanish from the result.
    append->AddInputData(tagAnchorExtensionPart(solid, 0));
    append->AddInputData(tagAnchorExtensionPart(passthrough, 1));
    append->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(append->GetOutput());
    return result;
}

// Copies the cells with the given flag into a new mesh holding just the points they use. Other
// point and cell data, the flags included, are not carried over. Bad input gives an empty mesh
// rather than null, which is why partition checks for cells.
vtkSmartPointer<vtkPolyData> extractAnchorExtensionPart(vtkPolyData* surface, const std::string& flagArray,
                                                        unsigned char value)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!surface) {
        return result;
    }
    auto* flags = vtkUnsignedCharArray::SafeDownCast(surface->GetCellData()->GetArray(flagArray.c_str()));
    if (!flags || flags->GetNumberOfTuples() != surface->GetNumberOfCells()) {
        return result;
    }
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkCellArray> polys;
    std::unordered_map<vtkIdType, vtkIdType> compacted;
    vtkNew<vtkIdList> ids;
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); ++cell) {
        if (flags->GetValue(cell) != value) {
            continue;
        }
        surface->GetCellPoints(cell, ids);
        if (ids->GetNumberOfIds() < 3) {
            continue;
        }
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const vtkIdType old = ids->GetId(k);
            // The current point count is the next free number, so points are renumbered in order
            // of first use: cells (7, 9, 12) and (9, 12, 15) become (0, 1, 2) and (1, 2, 3). Cells
            // that shared a point still share it.
            auto [it, inserted] = compacted.emplace(old, points->GetNumberOfPoints());
            if (inserted) {
                points->InsertNextPoint(surface->GetPoint(old));
            }
            ids->SetId(k, it->second);
        }
        polys->InsertNextCell(ids);
    }
    result->SetPoints(points);
    result->SetPolys(polys);
    return result;
}

// Works on a deep copy, so the caller's mesh gains no array.
vtkSmartPointer<vtkPolyData> tagAnchorExtensionPart(vtkPolyData* mesh, unsigned char value)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!mesh) {
        return result;
    }
    result->DeepCopy(mesh);
    // An existing array is kept as it is, whatever value was asked for, so flags set earlier
    // survive.
    if (!result->GetCellData()->GetArray(kAnchorExtensionPartArray)) {
        vtkNew<vtkUnsignedCharArray> flags;
        flags->SetName(kAnchorExtensionPartArray);
        flags->SetNumberOfComponents(1);
        flags->SetNumberOfTuples(result->GetNumberOfCells());
        flags->FillValue(value);
        result->GetCellData()->AddArray(flags);
    }
    return result;
}

bool isHelmetDesignProduct(const std::string& workspaceName)
{
    // Apart from case the whole name must match; extra spaces or words make it false.
    return lowerCased(workspaceName) == "vava vuvavi rodezi";
}

std::unique_ptr<IVolumeCompositionStrategy> makeVolumeCompositionStrategy(const std::string& workspaceName,
                                                                          core::EventBus* bus)
{
    const std::string name = lowerCased(workspaceName);
    if (name == "lower extremity") {
        return std::make_unique<LEVolumeCompositionStrategy>();
    }
    if (isHelmetDesignProduct(name)) {
        return std::make_unique<HSDVolumeCompositionStrategy>(bus, shellfeatures::lidLockVolumeServices());
    }
    // Any name not matched above, an empty one included, ends up here, so the result is never
    // null.
    return std::make_unique<StandardVolumeCompositionStrategy>();
}

} // namespace volume

} // namespace fendral::tools
