/*
 * Copies a RawMesh into newly made VTK arrays: points, then polygons, then whichever point
 * attributes are present. Point and polygon vectors are freed once copied, which limits peak
 * memory.
 */
#include "mesh/io/RawMeshPolyData.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <type_traits>

namespace fendral::mesh {

namespace {

template <typename Array, typename Value>
vtkSmartPointer<Array> arrayOf(const std::vector<Value>& values, int components, const char* name)
{
    auto array = vtkSmartPointer<Array>::New();
    array->SetNumberOfComponents(components);
    // The size must be a multiple of components, as the copy below writes every value: 9 floats in
    // threes make 3 tuples.
    array->SetNumberOfTuples(static_cast<vtkIdType>(values.size() / static_cast<std::size_t>(components)));
    std::copy(values.begin(), values.end(), array->GetPointer(0));
    if (name) {
        array->SetName(name);
    }
    return array;
}

} // namespace

vtkSmartPointer<vtkPolyData> toPolyData(RawMesh&& mesh)
{
    // With a narrower vtkIdType, copying offsets and connectivity would silently truncate large
    // ids.
    static_assert(sizeof(vtkIdType) == sizeof(std::int64_t), "point ids are 64-bit");
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(arrayOf<vtkFloatArray>(mesh.points, 3, nullptr));
    polyData->SetPoints(points);
    // Swapping with an empty vector releases the storage now; clear() would keep the capacity.
    std::vector<float>().swap(mesh.points);

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Offsets have one entry more than there are polygons: two triangles give 0, 3, 6.
    polys->SetData(arrayOf<vtkIdTypeArray>(mesh.polygonOffsets, 1, nullptr),
                   arrayOf<vtkIdTypeArray>(mesh.connectivity, 1, nullptr));
    polyData->SetPolys(polys);
    std::vector<std::int64_t>().swap(mesh.polygonOffsets);
    std::vector<std::int64_t>().swap(mesh.connectivity);

    vtkPointData* pointData = polyData->GetPointData();
    if (!mesh.normals.empty()) {
        pointData->SetNormals(arrayOf<vtkFloatArray>(mesh.normals, 3, "Normals"));
    }
    // Zero means no colours and must not reach arrayOf, which divides by the component count.
    if (mesh.colourComponents != 0) {
        pointData->SetScalars(arrayOf<vtkUnsignedCharArray>(mesh.colours, mesh.colourComponents,
                                                            mesh.colourComponents == 4 ? "RGBA" : "RGB"));
    }
    if (!mesh.textureCoordinates.empty()) {
        pointData->SetTCoords(arrayOf<vtkFloatArray>(mesh.textureCoordinates, 2, "TCoords"));
    }
    return polyData;
}

} // namespace fendral::mesh
