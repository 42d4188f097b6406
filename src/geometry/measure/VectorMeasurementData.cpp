/*
 * Copies region and pair annotations out of a mesh's field data into plain structs. One pass over
 * the field arrays picks regions by name prefix and looks up each region's vertex list by its id;
 * a second pass picks the pairs. Each pass runs only when its count array is present, and arrays
 * of another type or too short are skipped silently.
 */
#include "geometry/measure/VectorMeasurementData.h"

#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkPolyData.h>

#include <string>

namespace fendral::geometry::measure {

namespace {

vtkIntArray* intArrayNamed(vtkFieldData* fields, const std::string& name)
{
    // Null when the name is absent or the array does not hold ints, so callers need one check for
    // both.
    return vtkIntArray::SafeDownCast(fields->GetAbstractArray(name.c_str()));
}

bool hasCount(vtkFieldData* fields, const char* name)
{
    vtkIntArray* count = intArrayNamed(fields, name);
    return count && count->GetNumberOfTuples() >= 1;
}

} // namespace

void VectorMeasurementData::loadFromFieldData(vtkPolyData* mesh)
{
    if (!mesh) {
        return;
    }
    regions_.clear();
    pairs_.clear();
    vtkFieldData* fields = mesh->GetFieldData();
    if (!fields) {
        return;
    }
    // The count only opens the pass; its value is not compared with the number of regions found.
    if (hasCount(fields, "RegionCount")) {
        for (int i = 0; i < fields->GetNumberOfArrays(); ++i) {
            vtkAbstractArray* array = fields->GetAbstractArray(i);
            const char* rawName = array ? array->GetName() : nullptr;
            const std::string name = rawName ? rawName : "";
            // The prefix has 11 characters, and the region's id comes from the array's first
            // value, not from the name's suffix.
            if (name.size() < 11 || name.rfind("RegionMeta_", 0) != 0) {
                continue;
            }
            auto* meta = vtkIntArray::SafeDownCast(array);
            if (!meta || meta->GetNumberOfTuples() <= 3) {
                continue;
            }
            VectorMeasurementRegion region;
            region.id = meta->GetValue(0);
            region.meta1 = meta->GetValue(1);
            region.meta2 = meta->GetValue(2);
            region.meta3 = meta->GetValue(3);
            // A region without a vertex array is still kept, with vertexIds empty.
            if (vtkIntArray* vertices = intArrayNamed(fields, "RegionVertexIds_" + std::to_string(region.id))) {
                for (vtkIdType t = 0; t < vertices->GetNumberOfTuples(); ++t) {
                    region.vertexIds.push_back(static_cast<std::int64_t>(vertices->GetComponent(t, 0)));
                }
            }
            regions_.push_back(std::move(region));
        }
    }
    if (hasCount(fields, "PairCount")) {
        for (int i = 0; i < fields->GetNumberOfArrays(); ++i) {
            vtkAbstractArray* array = fields->GetAbstractArray(i);
            const char* rawName = array ? array->GetName() : nullptr;
            const std::string name = rawName ? rawName : "";
            if (name.size() <= 4 || name.rfind("Pair_", 0) != 0) {
                continue;
            }
            auto* values = vtkIntArray::SafeDownCast(array);
            if (!values || values->GetNumberOfTuples() <= 2) {
                continue;
            }
            VectorMeasurementPair pair;
            for (int k = 0; k < 3; ++k) {
                pair.values[k] = values->GetValue(k);
            }
            pairs_.push_back(pair);
        }
    }
}

} // namespace fendral::geometry::measure
