#include "mesh/PointChanges.h"

#include "mesh/SameSurfaceParts.h"

#include <vtkAbstractArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cstring>
#include <set>
#include <string>

namespace fendral::mesh {

namespace {

// The arrays of values per point, coordinates first; empty when one of them cannot be
// addressed as plain bytes.
std::vector<vtkDataArray*> perPointArrays(vtkPolyData* surface)
{
    std::vector<vtkDataArray*> arrays;
    vtkDataArray* coordinates = surface->GetPoints() ? surface->GetPoints()->GetData() : nullptr;
    if (!coordinates || !coordinates->HasStandardMemoryLayout()) {
        return {};
    }
    arrays.push_back(coordinates);
    vtkPointData* data = surface->GetPointData();
    for (int i = 0; data && i < data->GetNumberOfArrays(); ++i) {
        vtkDataArray* array = vtkDataArray::SafeDownCast(data->GetAbstractArray(i));
        if (!array || !array->HasStandardMemoryLayout() || array->GetNumberOfTuples() != surface->GetNumberOfPoints()) {
            return {};
        }
        arrays.push_back(array);
    }
    return arrays;
}

const char* nameOf(vtkDataArray* array)
{
    return array->GetName() ? array->GetName() : "";
}

bool sameKind(vtkDataArray* a, vtkDataArray* b)
{
    return a->GetDataType() == b->GetDataType() && a->GetNumberOfComponents() == b->GetNumberOfComponents() &&
           std::strcmp(nameOf(a), nameOf(b)) == 0;
}

// Restoring finds point-data arrays by name, so each needs a name of its own.
bool namedOnce(const std::vector<vtkDataArray*>& arrays)
{
    std::set<std::string> names;
    for (std::size_t a = 1; a < arrays.size(); ++a) {
        const std::string name = nameOf(arrays[a]);
        if (name.empty() || !names.insert(name).second) {
            return false;
        }
    }
    return true;
}

// The same arrays, by name, are the normals, the scalars and the other attributes.
bool sameAttributes(vtkPointData* a, vtkPointData* b)
{
    for (int attribute = 0; attribute < vtkDataSetAttributes::NUM_ATTRIBUTES; ++attribute) {
        vtkAbstractArray* arrayA = a->GetAbstractAttribute(attribute);
        vtkAbstractArray* arrayB = b->GetAbstractAttribute(attribute);
        if ((arrayA == nullptr) != (arrayB == nullptr)) {
            return false;
        }
        if (arrayA &&
            std::strcmp(arrayA->GetName() ? arrayA->GetName() : "", arrayB->GetName() ? arrayB->GetName() : "") != 0) {
            return false;
        }
    }
    return true;
}

const unsigned char* tupleAt(vtkDataArray* array, vtkIdType id, std::size_t tupleBytes)
{
    return static_cast<const unsigned char*>(array->GetVoidPointer(0)) + static_cast<std::size_t>(id) * tupleBytes;
}

std::size_t tupleBytesOf(vtkDataArray* array)
{
    return static_cast<std::size_t>(array->GetNumberOfComponents()) *
           static_cast<std::size_t>(array->GetDataTypeSize());
}

} // namespace

std::optional<PointChanges> PointChanges::between(vtkPolyData* before, vtkPolyData* after)
{
    if (!before || !after || !haveSameCells(before, after) ||
        !haveSameData(before->GetCellData(), after->GetCellData()) ||
        !haveSameData(before->GetFieldData(), after->GetFieldData())) {
        return std::nullopt;
    }
    const std::vector<vtkDataArray*> arraysBefore = perPointArrays(before);
    std::vector<vtkDataArray*> arraysAfter = perPointArrays(after);
    if (arraysBefore.empty() || arraysBefore.size() != arraysAfter.size() || !namedOnce(arraysBefore) ||
        !namedOnce(arraysAfter) || arraysBefore[0]->GetDataType() != arraysAfter[0]->GetDataType() ||
        !sameAttributes(before->GetPointData(), after->GetPointData())) {
        return std::nullopt;
    }
    // Paired by name: a tool that puts its display array up again moves it to the end.
    for (std::size_t a = 1; a < arraysBefore.size(); ++a) {
        arraysAfter[a] = after->GetPointData()->GetArray(nameOf(arraysBefore[a]));
        if (!arraysAfter[a] || !sameKind(arraysBefore[a], arraysAfter[a])) {
            return std::nullopt;
        }
    }

    PointChanges changes;
    changes.pointCount_ = before->GetNumberOfPoints();
    std::vector<std::size_t> tupleBytes;
    for (std::size_t a = 0; a < arraysBefore.size(); ++a) {
        Values values;
        values.coordinates = a == 0;
        values.name = values.coordinates ? std::string() : nameOf(arraysBefore[a]);
        values.dataType = arraysBefore[a]->GetDataType();
        values.components = arraysBefore[a]->GetNumberOfComponents();
        values.tupleBytes = tupleBytesOf(arraysBefore[a]);
        tupleBytes.push_back(values.tupleBytes);
        changes.values_.push_back(std::move(values));
    }
    for (vtkIdType id = 0; id < changes.pointCount_; ++id) {
        bool changed = false;
        for (std::size_t a = 0; a < arraysBefore.size() && !changed; ++a) {
            changed = std::memcmp(tupleAt(arraysBefore[a], id, tupleBytes[a]),
                                  tupleAt(arraysAfter[a], id, tupleBytes[a]), tupleBytes[a]) != 0;
        }
        if (!changed) {
            continue;
        }
        changes.ids_.push_back(id);
        for (std::size_t a = 0; a < arraysBefore.size(); ++a) {
            Values& values = changes.values_[a];
            const unsigned char* from = tupleAt(arraysBefore[a], id, tupleBytes[a]);
            const unsigned char* to = tupleAt(arraysAfter[a], id, tupleBytes[a]);
            values.before.insert(values.before.end(), from, from + tupleBytes[a]);
            values.after.insert(values.after.end(), to, to + tupleBytes[a]);
        }
    }
    changes.ids_.shrink_to_fit();
    for (Values& values : changes.values_) {
        values.before.shrink_to_fit();
        values.after.shrink_to_fit();
    }
    return changes;
}

bool PointChanges::restoreBefore(vtkPolyData* surface) const
{
    return write(surface, true);
}

bool PointChanges::restoreAfter(vtkPolyData* surface) const
{
    return write(surface, false);
}

// Arrays recorded that the surface no longer has, or has again in another kind, are left
// out, as are arrays it gained since: display arrays come and go with their tools.
std::vector<vtkDataArray*> PointChanges::targetsIn(vtkPolyData* surface) const
{
    std::vector<vtkDataArray*> targets(values_.size(), nullptr);
    vtkDataArray* coordinates = surface->GetPoints() ? surface->GetPoints()->GetData() : nullptr;
    if (!coordinates || !coordinates->HasStandardMemoryLayout() || coordinates->GetDataType() != values_[0].dataType ||
        coordinates->GetNumberOfComponents() != values_[0].components) {
        return {};
    }
    targets[0] = coordinates;
    vtkPointData* data = surface->GetPointData();
    for (std::size_t a = 1; a < values_.size(); ++a) {
        const Values& values = values_[a];
        vtkDataArray* array = data ? data->GetArray(values.name.c_str()) : nullptr;
        if (array && array->HasStandardMemoryLayout() && array->GetDataType() == values.dataType &&
            array->GetNumberOfComponents() == values.components && array->GetNumberOfTuples() == pointCount_) {
            targets[a] = array;
        }
    }
    return targets;
}

bool PointChanges::write(vtkPolyData* surface, bool before) const
{
    if (!surface || surface->GetNumberOfPoints() != pointCount_ || values_.empty()) {
        return false;
    }
    const std::vector<vtkDataArray*> targets = targetsIn(surface);
    if (targets.empty()) {
        return false;
    }
    if (ids_.empty()) {
        return true;
    }
    for (std::size_t a = 0; a < targets.size(); ++a) {
        if (!targets[a]) {
            continue;
        }
        const Values& values = values_[a];
        const std::vector<unsigned char>& source = before ? values.before : values.after;
        auto* target = static_cast<unsigned char*>(targets[a]->GetVoidPointer(0));
        for (std::size_t k = 0; k < ids_.size(); ++k) {
            std::memcpy(target + static_cast<std::size_t>(ids_[k]) * values.tupleBytes,
                        source.data() + k * values.tupleBytes, values.tupleBytes);
        }
        targets[a]->Modified();
    }
    surface->GetPoints()->Modified();
    surface->Modified();
    return true;
}

std::size_t PointChanges::bytes() const
{
    std::size_t total = ids_.capacity() * sizeof(vtkIdType);
    for (const Values& values : values_) {
        total += values.before.capacity() + values.after.capacity() + values.name.capacity();
    }
    return total;
}

} // namespace fendral::mesh
