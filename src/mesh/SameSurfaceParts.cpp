#include "mesh/SameSurfaceParts.h"

#include <vtkAbstractArray.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDataSetAttributes.h>
#include <vtkFieldData.h>
#include <vtkPolyData.h>

#include <array>
#include <cstddef>
#include <cstring>

namespace fendral::mesh {

namespace {

bool sameCellArray(vtkCellArray* a, vtkCellArray* b)
{
    const vtkIdType cellsA = a ? a->GetNumberOfCells() : 0;
    const vtkIdType cellsB = b ? b->GetNumberOfCells() : 0;
    if (cellsA != cellsB) {
        return false;
    }
    if (cellsA == 0 || a == b) {
        return true;
    }
    return haveSameValues(a->GetOffsetsArray(), b->GetOffsetsArray()) &&
           haveSameValues(a->GetConnectivityArray(), b->GetConnectivityArray());
}

} // namespace

bool haveSameValues(vtkDataArray* a, vtkDataArray* b)
{
    if (a == b) {
        return true;
    }
    if (!a || !b || a->GetNumberOfValues() != b->GetNumberOfValues() ||
        a->GetNumberOfComponents() != b->GetNumberOfComponents()) {
        return false;
    }
    const vtkIdType count = a->GetNumberOfValues();
    if (a->GetDataType() == b->GetDataType() && a->HasStandardMemoryLayout() && b->HasStandardMemoryLayout()) {
        return count == 0 ||
               std::memcmp(a->GetVoidPointer(0), b->GetVoidPointer(0),
                           static_cast<std::size_t>(count) * static_cast<std::size_t>(a->GetDataTypeSize())) == 0;
    }
    const int components = a->GetNumberOfComponents();
    for (vtkIdType i = 0; i < a->GetNumberOfTuples(); ++i) {
        for (int c = 0; c < components; ++c) {
            if (a->GetComponent(i, c) != b->GetComponent(i, c)) {
                return false;
            }
        }
    }
    return true;
}

bool haveSameData(vtkFieldData* a, vtkFieldData* b)
{
    const int arraysA = a ? a->GetNumberOfArrays() : 0;
    const int arraysB = b ? b->GetNumberOfArrays() : 0;
    if (arraysA != arraysB) {
        return false;
    }
    for (int i = 0; i < arraysA; ++i) {
        vtkAbstractArray* arrayA = a->GetAbstractArray(i);
        vtkAbstractArray* arrayB = b->GetAbstractArray(i);
        const char* nameA = arrayA ? arrayA->GetName() : nullptr;
        const char* nameB = arrayB ? arrayB->GetName() : nullptr;
        if ((nameA == nullptr) != (nameB == nullptr) || (nameA && std::strcmp(nameA, nameB) != 0)) {
            return false;
        }
        if (arrayA != arrayB &&
            !haveSameValues(vtkDataArray::SafeDownCast(arrayA), vtkDataArray::SafeDownCast(arrayB))) {
            return false;
        }
    }
    auto* attributesA = vtkDataSetAttributes::SafeDownCast(a);
    auto* attributesB = vtkDataSetAttributes::SafeDownCast(b);
    if (attributesA && attributesB) {
        std::array<int, vtkDataSetAttributes::NUM_ATTRIBUTES> indicesA{};
        std::array<int, vtkDataSetAttributes::NUM_ATTRIBUTES> indicesB{};
        attributesA->GetAttributeIndices(indicesA.data());
        attributesB->GetAttributeIndices(indicesB.data());
        return indicesA == indicesB;
    }
    return true;
}

bool haveSameCells(vtkPolyData* a, vtkPolyData* b)
{
    if (!a || !b) {
        return a == b;
    }
    return a->GetNumberOfPoints() == b->GetNumberOfPoints() && sameCellArray(a->GetVerts(), b->GetVerts()) &&
           sameCellArray(a->GetLines(), b->GetLines()) && sameCellArray(a->GetPolys(), b->GetPolys()) &&
           sameCellArray(a->GetStrips(), b->GetStrips());
}

} // namespace fendral::mesh
