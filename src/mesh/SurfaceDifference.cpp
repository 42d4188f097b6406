#include "mesh/SurfaceDifference.h"

#include "mesh/SameSurfaceParts.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSetAttributes.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace fendral::mesh {

namespace {

constexpr int kKinds = 4;
constexpr std::size_t kBlock = 4096;

std::array<vtkCellArray*, kKinds> cellArrays(vtkPolyData* surface)
{
    return {surface->GetVerts(), surface->GetLines(), surface->GetPolys(), surface->GetStrips()};
}

std::size_t rowBytes(vtkDataArray* array)
{
    return static_cast<std::size_t>(array->GetNumberOfComponents()) *
           static_cast<std::size_t>(array->GetDataTypeSize());
}

const unsigned char* bytesAt(vtkDataArray* array, vtkIdType row)
{
    return static_cast<const unsigned char*>(array->GetVoidPointer(0)) +
           static_cast<std::size_t>(row) * rowBytes(array);
}

std::size_t sameLeadingBytes(const unsigned char* a, const unsigned char* b, std::size_t count)
{
    std::size_t i = 0;
    while (i + kBlock <= count && std::memcmp(a + i, b + i, kBlock) == 0) {
        i += kBlock;
    }
    while (i < count && a[i] == b[i]) {
        ++i;
    }
    return i;
}

// a and b point one past the last byte compared.
std::size_t sameTrailingBytes(const unsigned char* aEnd, const unsigned char* bEnd, std::size_t count)
{
    std::size_t i = 0;
    while (i + kBlock <= count && std::memcmp(aEnd - i - kBlock, bEnd - i - kBlock, kBlock) == 0) {
        i += kBlock;
    }
    while (i < count && *(aEnd - 1 - i) == *(bEnd - 1 - i)) {
        ++i;
    }
    return i;
}

// Rows equal bit for bit, at most limit: from a's row aRow and b's row bRow on, or, when
// trailing, ending before those rows.
vtkIdType sharedRows(vtkDataArray* a, vtkIdType aRow, vtkDataArray* b, vtkIdType bRow, vtkIdType limit, bool trailing)
{
    if (limit <= 0) {
        return 0;
    }
    const std::size_t row = rowBytes(a);
    const std::size_t count = static_cast<std::size_t>(limit) * row;
    const unsigned char* atA = bytesAt(a, aRow);
    const unsigned char* atB = bytesAt(b, bRow);
    return static_cast<vtkIdType>((trailing ? sameTrailingBytes(atA, atB, count) : sameLeadingBytes(atA, atB, count)) /
                                  row);
}

vtkIdType sameLeadingRows(vtkDataArray* a, vtkIdType aStart, vtkDataArray* b, vtkIdType bStart, vtkIdType limit)
{
    return sharedRows(a, aStart, b, bStart, limit, false);
}

vtkIdType sameTrailingRows(vtkDataArray* a, vtkIdType aEnd, vtkDataArray* b, vtkIdType bEnd, vtkIdType limit)
{
    return sharedRows(a, aEnd, b, bEnd, limit, true);
}

bool plain(vtkDataArray* array)
{
    return array && array->HasStandardMemoryLayout();
}

bool sameKind(vtkDataArray* a, vtkDataArray* b)
{
    return plain(a) && plain(b) && a->GetDataType() == b->GetDataType() &&
           a->GetNumberOfComponents() == b->GetNumberOfComponents();
}

bool sameName(vtkDataArray* a, vtkDataArray* b)
{
    return a->GetName() && b->GetName() && std::strcmp(a->GetName(), b->GetName()) == 0;
}

// The same plain arrays by unique name, in the same order and with the same attributes.
bool sameLayout(vtkDataSetAttributes* a, vtkDataSetAttributes* b)
{
    if (a->GetNumberOfArrays() != b->GetNumberOfArrays()) {
        return false;
    }
    std::set<std::string> names;
    for (int i = 0; i < a->GetNumberOfArrays(); ++i) {
        vtkDataArray* arrayA = vtkDataArray::SafeDownCast(a->GetAbstractArray(i));
        vtkDataArray* arrayB = vtkDataArray::SafeDownCast(b->GetAbstractArray(i));
        if (!sameKind(arrayA, arrayB) || !sameName(arrayA, arrayB) || !names.insert(arrayA->GetName()).second) {
            return false;
        }
    }
    std::array<int, vtkDataSetAttributes::NUM_ATTRIBUTES> indicesA{};
    std::array<int, vtkDataSetAttributes::NUM_ATTRIBUTES> indicesB{};
    a->GetAttributeIndices(indicesA.data());
    b->GetAttributeIndices(indicesB.data());
    return indicesA == indicesB;
}

std::size_t bytesOf(vtkDataArray* array);

// `data`'s arrays named as the middles, in their order; false when one is missing or is of
// another kind. Arrays `data` has besides them (display arrays a tool added) are left out.
bool arraysLike(vtkDataSetAttributes* data, const std::vector<vtkSmartPointer<vtkDataArray>>& middles,
                std::vector<vtkDataArray*>& arrays)
{
    arrays.clear();
    for (const auto& middle : middles) {
        vtkDataArray* array = data->GetArray(middle->GetName());
        if (!sameKind(array, middle)) {
            return false;
        }
        arrays.push_back(array);
    }
    return true;
}

// The name of the array of each attribute (normals, scalars, ...), empty for none or for an
// array not among `kept`.
std::vector<std::string> attributeNames(vtkDataSetAttributes* data, const std::vector<vtkDataArray*>& kept)
{
    std::vector<std::string> names(vtkDataSetAttributes::NUM_ATTRIBUTES);
    for (int attribute = 0; attribute < vtkDataSetAttributes::NUM_ATTRIBUTES; ++attribute) {
        vtkAbstractArray* array = data->GetAbstractAttribute(attribute);
        if (array && array->GetName() &&
            std::find(kept.begin(), kept.end(), vtkDataArray::SafeDownCast(array)) != kept.end()) {
            names[static_cast<std::size_t>(attribute)] = array->GetName();
        }
    }
    return names;
}

void setAttributes(vtkDataSetAttributes* data, const std::vector<std::string>& names)
{
    for (int attribute = 0; attribute < static_cast<int>(names.size()); ++attribute) {
        int index = -1;
        if (!names[static_cast<std::size_t>(attribute)].empty() &&
            data->GetAbstractArray(names[static_cast<std::size_t>(attribute)].c_str(), index)) {
            data->SetActiveAttribute(index, attribute);
        }
    }
}

std::uint64_t mixed(std::uint64_t hash, vtkDataArray* array)
{
    const std::size_t count = bytesOf(array);
    const auto* bytes = count > 0 ? static_cast<const unsigned char*>(array->GetVoidPointer(0)) : nullptr;
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * prime;
        hash ^= hash >> 29;
    }
    for (; i < count; ++i) {
        hash = (hash ^ bytes[i]) * prime;
    }
    return (hash ^ count) * prime;
}

// A check value of the points and the given arrays, the values tools change in place.
std::uint64_t valuesHash(vtkDataArray* points, const std::vector<vtkDataArray*>& pointArrays,
                         const std::vector<vtkDataArray*>& cellArrays)
{
    std::uint64_t hash = mixed(0xcbf29ce484222325ull, points);
    for (vtkDataArray* array : pointArrays) {
        hash = mixed(hash, array);
    }
    for (vtkDataArray* array : cellArrays) {
        hash = mixed(hash, array);
    }
    return hash;
}

vtkSmartPointer<vtkDataArray> emptyLike(vtkDataArray* array, vtkIdType rows)
{
    auto copy = vtkSmartPointer<vtkDataArray>::Take(array->NewInstance());
    copy->SetNumberOfComponents(array->GetNumberOfComponents());
    copy->SetName(array->GetName());
    copy->SetNumberOfTuples(rows);
    return copy;
}

// Appends rows [from, from + count) of `source` at row `at` of `target`; returns the next row.
vtkIdType putRows(vtkDataArray* target, vtkIdType at, vtkDataArray* source, vtkIdType from, vtkIdType count)
{
    if (count > 0) {
        std::memcpy(target->GetVoidPointer(static_cast<vtkIdType>(at * target->GetNumberOfComponents())),
                    bytesAt(source, from), static_cast<std::size_t>(count) * rowBytes(source));
    }
    return at + count;
}

vtkSmartPointer<vtkDataArray> rows(vtkDataArray* array, vtkIdType from, vtkIdType to)
{
    auto copy = emptyLike(array, to - from);
    putRows(copy, 0, array, from, to - from);
    return copy;
}

// `shown`'s first head and last tail rows around `middle`.
vtkSmartPointer<vtkDataArray> spliced(vtkDataArray* shown, vtkIdType head, vtkIdType tail, vtkDataArray* middle)
{
    const vtkIdType count = shown->GetNumberOfTuples();
    auto result = emptyLike(shown, head + middle->GetNumberOfTuples() + tail);
    vtkIdType at = putRows(result, 0, shown, 0, head);
    at = putRows(result, at, middle, 0, middle->GetNumberOfTuples());
    putRows(result, at, shown, count - tail, tail);
    return result;
}

// Rows r in [0, count) where any of the arrays differs between a's row aStart + r and b's
// row bStart + r.
std::vector<vtkIdType> differingRows(const std::vector<vtkDataArray*>& a, vtkIdType aStart,
                                     const std::vector<vtkDataArray*>& b, vtkIdType bStart, vtkIdType count)
{
    std::vector<vtkIdType> differing;
    for (vtkIdType r = 0; r < count; ++r) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::memcmp(bytesAt(a[i], aStart + r), bytesAt(b[i], bStart + r), rowBytes(a[i])) != 0) {
                differing.push_back(r);
                break;
            }
        }
    }
    return differing;
}

vtkSmartPointer<vtkDataArray> gatherRows(vtkDataArray* array, vtkIdType start, const std::vector<vtkIdType>& at)
{
    auto gathered = emptyLike(array, static_cast<vtkIdType>(at.size()));
    for (std::size_t j = 0; j < at.size(); ++j) {
        putRows(gathered, static_cast<vtkIdType>(j), array, start + at[j], 1);
    }
    return gathered;
}

void scatterRows(vtkDataArray* target, vtkIdType start, const std::vector<vtkIdType>& at, vtkDataArray* values)
{
    for (std::size_t j = 0; j < at.size(); ++j) {
        putRows(target, start + at[j], values, static_cast<vtkIdType>(j), 1);
    }
}

// A copy of `shown` with the gathered rows written back at their places.
vtkSmartPointer<vtkDataArray> scattered(vtkDataArray* shown, vtkIdType start, const std::vector<vtkIdType>& at,
                                        vtkDataArray* values)
{
    auto result = rows(shown, 0, shown->GetNumberOfTuples());
    scatterRows(result, start, at, values);
    return result;
}

std::size_t bytesOf(vtkDataArray* array)
{
    // Plain values only: every array here passed sameKind().
    return array ? static_cast<std::size_t>(array->GetNumberOfValues()) *
                       static_cast<std::size_t>(array->GetDataTypeSize())
                 : 0;
}

std::array<vtkIdType, kKinds> cellCounts(vtkPolyData* surface)
{
    std::array<vtkIdType, kKinds> counts{};
    const auto arrays = cellArrays(surface);
    for (int k = 0; k < kKinds; ++k) {
        counts[k] = arrays[k]->GetNumberOfCells();
    }
    return counts;
}

// Where each kind's cells start in the surface's cell numbering (and its cell data).
std::array<vtkIdType, kKinds> cellBases(const std::array<vtkIdType, kKinds>& counts)
{
    std::array<vtkIdType, kKinds> bases{};
    for (int k = 1; k < kKinds; ++k) {
        bases[k] = bases[k - 1] + counts[k - 1];
    }
    return bases;
}

// Offsets and point ids of one cell array, as stored (32- or 64-bit ids).
template <typename Id> struct CellView {
    const Id* offsets = nullptr;
    const Id* ids = nullptr;
    vtkIdType cells = 0;
    vtkIdType idCount = 0;

    explicit CellView(vtkCellArray* array)
        : cells(array->GetNumberOfCells())
    {
        if (cells > 0) {
            offsets = static_cast<const Id*>(array->GetOffsetsArray()->GetVoidPointer(0));
            ids = static_cast<const Id*>(array->GetConnectivityArray()->GetVoidPointer(0));
            idCount = static_cast<vtkIdType>(offsets[cells]);
        }
    }
    vtkIdType offset(vtkIdType cell) const { return offsets ? static_cast<vtkIdType>(offsets[cell]) : 0; }
};

template <typename Id> void sharedCellRuns(vtkCellArray* kept, vtkCellArray* shown, vtkIdType& head, vtkIdType& tail)
{
    const CellView<Id> a(kept);
    const CellView<Id> b(shown);
    const vtkIdType limit = std::min(a.cells, b.cells);
    head = 0;
    tail = 0;
    if (limit == 0) {
        return;
    }
    const std::size_t idLimit = static_cast<std::size_t>(std::min(a.idCount, b.idCount)) * sizeof(Id);
    const auto* idsA = reinterpret_cast<const unsigned char*>(a.ids);
    const auto* idsB = reinterpret_cast<const unsigned char*>(b.ids);
    const auto leadingIds = static_cast<vtkIdType>(sameLeadingBytes(idsA, idsB, idLimit) / sizeof(Id));
    while (head < limit && a.offset(head + 1) == b.offset(head + 1) && a.offset(head + 1) <= leadingIds) {
        ++head;
    }
    const auto trailingIds = static_cast<vtkIdType>(
        sameTrailingBytes(idsA + a.idCount * sizeof(Id), idsB + b.idCount * sizeof(Id), idLimit) / sizeof(Id));
    while (tail < limit - head) {
        const vtkIdType lengthA = a.idCount - a.offset(a.cells - tail - 1);
        const vtkIdType lengthB = b.idCount - b.offset(b.cells - tail - 1);
        if (lengthA != lengthB || lengthA > trailingIds) {
            break;
        }
        ++tail;
    }
}

// Cells [from, to) of `array`: offsets from 0 and their point ids.
template <typename Id>
void cutCells(vtkCellArray* array, vtkIdType from, vtkIdType to, vtkSmartPointer<vtkDataArray>& offsets,
              vtkSmartPointer<vtkDataArray>& ids)
{
    const CellView<Id> view(array);
    offsets = emptyLike(array->GetOffsetsArray(), to - from + 1);
    const vtkIdType first = view.offset(from);
    const vtkIdType idCount = view.offset(to) - first;
    ids = emptyLike(array->GetConnectivityArray(), idCount);
    Id* out = static_cast<Id*>(offsets->GetVoidPointer(0));
    for (vtkIdType c = from; c <= to; ++c) {
        out[c - from] = static_cast<Id>(view.offset(c) - first);
    }
    if (idCount > 0) {
        std::memcpy(ids->GetVoidPointer(0), view.ids + first, static_cast<std::size_t>(idCount) * sizeof(Id));
    }
}

// `shown`'s first head and last tail cells around the middle cells.
template <typename Id>
vtkSmartPointer<vtkCellArray> spliceCells(vtkCellArray* shown, vtkIdType head, vtkIdType tail,
                                          vtkDataArray* middleOffsets, vtkDataArray* middleIds)
{
    const CellView<Id> view(shown);
    const vtkIdType middleCells = middleOffsets->GetNumberOfTuples() - 1;
    const vtkIdType middleIdCount = middleIds->GetNumberOfTuples();
    const vtkIdType headIds = view.offset(head);
    const vtkIdType tailFirst = view.offset(view.cells - tail);
    const vtkIdType tailIds = view.idCount - tailFirst;
    auto offsets = emptyLike(middleOffsets, head + middleCells + tail + 1);
    auto ids = emptyLike(middleIds, headIds + middleIdCount + tailIds);
    Id* outOffsets = static_cast<Id*>(offsets->GetVoidPointer(0));
    Id* outIds = static_cast<Id*>(ids->GetVoidPointer(0));
    const Id* inMiddle = static_cast<const Id*>(middleOffsets->GetVoidPointer(0));
    for (vtkIdType c = 0; c <= head; ++c) {
        outOffsets[c] = static_cast<Id>(view.offset(c));
    }
    for (vtkIdType c = 1; c <= middleCells; ++c) {
        outOffsets[head + c] = static_cast<Id>(headIds + inMiddle[c]);
    }
    for (vtkIdType c = 1; c <= tail; ++c) {
        outOffsets[head + middleCells + c] =
            static_cast<Id>(headIds + middleIdCount + view.offset(view.cells - tail + c) - tailFirst);
    }
    if (headIds > 0) {
        std::memcpy(outIds, view.ids, static_cast<std::size_t>(headIds) * sizeof(Id));
    }
    if (middleIdCount > 0) {
        std::memcpy(outIds + headIds, middleIds->GetVoidPointer(0),
                    static_cast<std::size_t>(middleIdCount) * sizeof(Id));
    }
    if (tailIds > 0) {
        std::memcpy(outIds + headIds + middleIdCount, view.ids + tailFirst,
                    static_cast<std::size_t>(tailIds) * sizeof(Id));
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, ids);
    return cells;
}

// Cells start + r, for r in [0, count), whose point ids differ; both arrays have the same offsets.
template <typename Id>
std::vector<vtkIdType> differingCells(vtkCellArray* kept, vtkCellArray* shown, vtkIdType start, vtkIdType count)
{
    const CellView<Id> a(kept);
    const CellView<Id> b(shown);
    std::vector<vtkIdType> differing;
    for (vtkIdType r = 0; r < count; ++r) {
        const vtkIdType first = a.offset(start + r);
        const auto size = static_cast<std::size_t>(a.offset(start + r + 1) - first);
        if (std::memcmp(a.ids + first, b.ids + first, size * sizeof(Id)) != 0) {
            differing.push_back(r);
        }
    }
    return differing;
}

// The point ids of cells start + r for the given r, one after another.
template <typename Id>
vtkSmartPointer<vtkDataArray> gatherCellIds(vtkCellArray* array, vtkIdType start, const std::vector<vtkIdType>& at)
{
    const CellView<Id> view(array);
    vtkIdType count = 0;
    for (vtkIdType r : at) {
        count += view.offset(start + r + 1) - view.offset(start + r);
    }
    auto ids = emptyLike(array->GetConnectivityArray(), count);
    Id* out = count > 0 ? static_cast<Id*>(ids->GetVoidPointer(0)) : nullptr;
    for (vtkIdType r : at) {
        const vtkIdType first = view.offset(start + r);
        const vtkIdType size = view.offset(start + r + 1) - first;
        std::copy(view.ids + first, view.ids + first + size, out);
        out += size;
    }
    return ids;
}

// `shown`'s cells with the gathered ids written back; the offsets are shared, not copied.
template <typename Id>
vtkSmartPointer<vtkCellArray> scatterCellIds(vtkCellArray* shown, vtkIdType start, const std::vector<vtkIdType>& at,
                                             vtkDataArray* gathered)
{
    const CellView<Id> view(shown);
    vtkDataArray* connectivity = shown->GetConnectivityArray();
    auto ids = rows(connectivity, 0, connectivity->GetNumberOfTuples());
    Id* out = static_cast<Id*>(ids->GetVoidPointer(0));
    const Id* in = static_cast<const Id*>(gathered->GetVoidPointer(0));
    for (vtkIdType r : at) {
        const vtkIdType first = view.offset(start + r);
        const vtkIdType size = view.offset(start + r + 1) - first;
        std::copy(in, in + size, out + first);
        in += size;
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(shown->GetOffsetsArray(), ids);
    return cells;
}

bool wideIds(vtkCellArray* array)
{
    return array->GetOffsetsArray()->GetDataTypeSize() == 8;
}

vtkIdType idOffset(vtkCellArray* array, vtkIdType cell)
{
    return wideIds(array) ? CellView<std::int64_t>(array).offset(cell) : CellView<std::int32_t>(array).offset(cell);
}

bool sameCellStorage(vtkCellArray* a, vtkCellArray* b)
{
    return sameKind(a->GetOffsetsArray(), b->GetOffsetsArray()) &&
           sameKind(a->GetConnectivityArray(), b->GetConnectivityArray()) &&
           (a->GetOffsetsArray()->GetDataTypeSize() == 8 || a->GetOffsetsArray()->GetDataTypeSize() == 4);
}

vtkSmartPointer<vtkCellArray> sharingBuffers(vtkCellArray* cells)
{
    auto shared = vtkSmartPointer<vtkCellArray>::New();
    shared->ShallowCopy(cells);
    return shared;
}

} // namespace

std::size_t SurfaceDifference::findPointRuns(vtkPolyData* kept, vtkPolyData* shown)
{
    vtkDataArray* keptPoints = kept->GetPoints()->GetData();
    vtkDataArray* shownPoints = shown->GetPoints()->GetData();
    vtkPointData* keptPointData = kept->GetPointData();
    vtkPointData* shownPointData = shown->GetPointData();
    const vtkIdType keptCount = kept->GetNumberOfPoints();
    shownPoints_ = shown->GetNumberOfPoints();
    const vtkIdType limit = std::min(keptCount, shownPoints_);
    Run& run = points_;
    run.head = sameLeadingRows(keptPoints, 0, shownPoints, 0, limit);
    for (int i = 0; i < keptPointData->GetNumberOfArrays(); ++i) {
        run.head = sameLeadingRows(keptPointData->GetArray(i), 0, shownPointData->GetArray(i), 0, run.head);
    }
    run.tail = sameTrailingRows(keptPoints, keptCount, shownPoints, shownPoints_, limit - run.head);
    for (int i = 0; i < keptPointData->GetNumberOfArrays(); ++i) {
        run.tail = sameTrailingRows(keptPointData->GetArray(i), keptCount, shownPointData->GetArray(i), shownPoints_,
                                    run.tail);
    }
    const vtkIdType middlePoints = keptCount - run.head - run.tail;
    std::vector<vtkDataArray*> keptRows{keptPoints};
    std::vector<vtkDataArray*> shownRows{shownPoints};
    for (int i = 0; i < keptPointData->GetNumberOfArrays(); ++i) {
        keptRows.push_back(keptPointData->GetArray(i));
        shownRows.push_back(shownPointData->GetArray(i));
    }
    if (middlePoints > 0 && middlePoints == shownPoints_ - run.head - run.tail) {
        std::vector<vtkIdType> differing = differingRows(keptRows, run.head, shownRows, run.head, middlePoints);
        if (static_cast<vtkIdType>(differing.size()) * 2 <= middlePoints) {
            pointRows_ = std::move(differing);
        }
    }
    std::size_t bytes = 0;
    const auto keptPointRows = static_cast<std::size_t>(pointRows_ ? pointRows_->size() : middlePoints);
    for (vtkDataArray* array : keptRows) {
        bytes += keptPointRows * rowBytes(array);
    }
    bytes += pointRows_ ? keptPointRows * sizeof(vtkIdType) : 0;
    return bytes;
}

std::optional<std::size_t> SurfaceDifference::findCellRuns(vtkPolyData* kept, vtkPolyData* shown)
{
    vtkCellData* keptCellData = kept->GetCellData();
    vtkCellData* shownCellData = shown->GetCellData();
    const auto keptCells = cellArrays(kept);
    const auto shownCells = cellArrays(shown);
    const auto keptCounts = cellCounts(kept);
    shownCells_ = cellCounts(shown);
    const auto keptBases = cellBases(keptCounts);
    const auto shownBases = cellBases(shownCells_);
    std::size_t bytes = 0;
    std::size_t cellRowBytes = 0;
    std::vector<vtkDataArray*> keptCellRows;
    std::vector<vtkDataArray*> shownCellRows;
    for (int i = 0; i < keptCellData->GetNumberOfArrays(); ++i) {
        cellRowBytes += rowBytes(keptCellData->GetArray(i));
        keptCellRows.push_back(keptCellData->GetArray(i));
        shownCellRows.push_back(shownCellData->GetArray(i));
    }
    for (int k = 0; k < kKinds; ++k) {
        if (keptCounts[k] == 0 && shownCells_[k] == 0) {
            continue;
        }
        if (!sameCellStorage(keptCells[k], shownCells[k])) {
            return std::nullopt;
        }
        Run& cells = cells_[k];
        if (wideIds(keptCells[k])) {
            sharedCellRuns<std::int64_t>(keptCells[k], shownCells[k], cells.head, cells.tail);
        } else {
            sharedCellRuns<std::int32_t>(keptCells[k], shownCells[k], cells.head, cells.tail);
        }
        for (int i = 0; i < keptCellData->GetNumberOfArrays(); ++i) {
            vtkDataArray* a = keptCellData->GetArray(i);
            vtkDataArray* b = shownCellData->GetArray(i);
            cells.head = sameLeadingRows(a, keptBases[k], b, shownBases[k], cells.head);
            cells.tail =
                sameTrailingRows(a, keptBases[k] + keptCounts[k], b, shownBases[k] + shownCells_[k], cells.tail);
        }
        const vtkIdType middle = keptCounts[k] - cells.head - cells.tail;
        const vtkIdType middleIds =
            idOffset(keptCells[k], keptCounts[k] - cells.tail) - idOffset(keptCells[k], cells.head);
        if (middle > 0 && middle == shownCells_[k] - cells.head - cells.tail &&
            haveSameValues(keptCells[k]->GetOffsetsArray(), shownCells[k]->GetOffsetsArray())) {
            std::vector<vtkIdType> differing =
                wideIds(keptCells[k]) ? differingCells<std::int64_t>(keptCells[k], shownCells[k], cells.head, middle)
                                      : differingCells<std::int32_t>(keptCells[k], shownCells[k], cells.head, middle);
            const std::vector<vtkIdType> otherData = differingRows(keptCellRows, keptBases[k] + cells.head,
                                                                   shownCellRows, shownBases[k] + cells.head, middle);
            std::vector<vtkIdType> both;
            std::set_union(differing.begin(), differing.end(), otherData.begin(), otherData.end(),
                           std::back_inserter(both));
            if (static_cast<vtkIdType>(both.size()) * 2 <= middle) {
                const auto rowsKept = static_cast<std::size_t>(both.size());
                bytes += rowsKept * (sizeof(vtkIdType) + cellRowBytes) +
                         static_cast<std::size_t>(middleIds) * rowsKept / static_cast<std::size_t>(middle) *
                             static_cast<std::size_t>(keptCells[k]->GetConnectivityArray()->GetDataTypeSize());
                cellRows_[k] = std::move(both);
                continue;
            }
        }
        bytes += static_cast<std::size_t>(middle + 1) *
                     static_cast<std::size_t>(keptCells[k]->GetOffsetsArray()->GetDataTypeSize()) +
                 static_cast<std::size_t>(middleIds) *
                     static_cast<std::size_t>(keptCells[k]->GetConnectivityArray()->GetDataTypeSize()) +
                 static_cast<std::size_t>(middle) * cellRowBytes;
    }
    return bytes;
}

void SurfaceDifference::keepMiddlePoints(vtkPolyData* kept)
{
    vtkPointData* keptPointData = kept->GetPointData();
    const vtkIdType keptCount = kept->GetNumberOfPoints();
    const Run& run = points_;
    const auto middleOf = [&](vtkDataArray* array) {
        return pointRows_ ? gatherRows(array, run.head, *pointRows_) : rows(array, run.head, keptCount - run.tail);
    };
    middlePoints_ = middleOf(kept->GetPoints()->GetData());
    for (int i = 0; i < keptPointData->GetNumberOfArrays(); ++i) {
        middlePointData_.push_back(middleOf(keptPointData->GetArray(i)));
    }
}

void SurfaceDifference::keepMiddleCells(vtkPolyData* kept)
{
    vtkCellData* keptCellData = kept->GetCellData();
    const auto keptCells = cellArrays(kept);
    const auto keptCounts = cellCounts(kept);
    const auto keptBases = cellBases(keptCounts);
    vtkIdType middleCellRows = 0;
    for (int k = 0; k < kKinds; ++k) {
        if (keptCounts[k] == 0 && shownCells_[k] == 0) {
            continue;
        }
        const Run& cells = cells_[k];
        if (cellRows_[k]) {
            middleOffsets_[k] = emptyLike(keptCells[k]->GetOffsetsArray(), 0);
            middleConnectivity_[k] = wideIds(keptCells[k])
                                         ? gatherCellIds<std::int64_t>(keptCells[k], cells.head, *cellRows_[k])
                                         : gatherCellIds<std::int32_t>(keptCells[k], cells.head, *cellRows_[k]);
            middleCellRows += static_cast<vtkIdType>(cellRows_[k]->size());
            continue;
        }
        if (wideIds(keptCells[k])) {
            cutCells<std::int64_t>(keptCells[k], cells.head, keptCounts[k] - cells.tail, middleOffsets_[k],
                                   middleConnectivity_[k]);
        } else {
            cutCells<std::int32_t>(keptCells[k], cells.head, keptCounts[k] - cells.tail, middleOffsets_[k],
                                   middleConnectivity_[k]);
        }
        middleCellRows += keptCounts[k] - cells.head - cells.tail;
    }
    for (int i = 0; i < keptCellData->GetNumberOfArrays(); ++i) {
        vtkDataArray* array = keptCellData->GetArray(i);
        auto middle = emptyLike(array, middleCellRows);
        vtkIdType at = 0;
        for (int k = 0; k < kKinds; ++k) {
            const Run& cells = cells_[k];
            if (cellRows_[k]) {
                auto gathered = gatherRows(array, keptBases[k] + cells.head, *cellRows_[k]);
                at = putRows(middle, at, gathered, 0, gathered->GetNumberOfTuples());
                continue;
            }
            at = putRows(middle, at, array, keptBases[k] + cells.head, keptCounts[k] - cells.head - cells.tail);
        }
        middleCellData_.push_back(middle);
    }
}

void SurfaceDifference::recordAttributesAndShownHash(vtkPolyData* kept, vtkPolyData* shown)
{
    std::vector<vtkDataArray*> keptArrays;
    arraysLike(kept->GetPointData(), middlePointData_, keptArrays);
    pointAttributes_ = attributeNames(kept->GetPointData(), keptArrays);
    arraysLike(kept->GetCellData(), middleCellData_, keptArrays);
    cellAttributes_ = attributeNames(kept->GetCellData(), keptArrays);
    std::vector<vtkDataArray*> shownPointArrays;
    std::vector<vtkDataArray*> shownCellArrays;
    arraysLike(shown->GetPointData(), middlePointData_, shownPointArrays);
    arraysLike(shown->GetCellData(), middleCellData_, shownCellArrays);
    shownHash_ = valuesHash(shown->GetPoints()->GetData(), shownPointArrays, shownCellArrays);
}

std::optional<SurfaceDifference> SurfaceDifference::toRebuild(vtkPolyData* kept, vtkPolyData* shown,
                                                              std::size_t maxBytes)
{
    if (!kept || !shown || !kept->GetPoints() || !shown->GetPoints()) {
        return std::nullopt;
    }
    if (!sameKind(kept->GetPoints()->GetData(), shown->GetPoints()->GetData()) ||
        !sameLayout(kept->GetPointData(), shown->GetPointData()) ||
        !sameLayout(kept->GetCellData(), shown->GetCellData())) {
        return std::nullopt;
    }

    SurfaceDifference d;
    std::size_t bytes = d.findPointRuns(kept, shown);
    const std::optional<std::size_t> cellBytes = d.findCellRuns(kept, shown);
    if (!cellBytes) {
        return std::nullopt;
    }
    bytes += *cellBytes;
    const bool sameFieldData = haveSameData(kept->GetFieldData(), shown->GetFieldData());
    if (!sameFieldData) {
        bytes += static_cast<std::size_t>(kept->GetFieldData()->GetActualMemorySize()) * 1024u;
    }
    if (bytes > maxBytes) {
        return std::nullopt;
    }

    d.keepMiddlePoints(kept);
    d.keepMiddleCells(kept);
    if (!sameFieldData) {
        d.fieldData_ = vtkSmartPointer<vtkFieldData>::New();
        d.fieldData_->DeepCopy(kept->GetFieldData());
    }
    d.recordAttributesAndShownHash(kept, shown);
    return d;
}

bool SurfaceDifference::fitsShown(vtkPolyData* shown, std::vector<vtkDataArray*>& shownPointArrays,
                                  std::vector<vtkDataArray*>& shownCellArrays) const
{
    if (!shown || !shown->GetPoints() || !middlePoints_ || shown->GetNumberOfPoints() != shownPoints_ ||
        cellCounts(shown) != shownCells_ || !sameKind(shown->GetPoints()->GetData(), middlePoints_) ||
        !arraysLike(shown->GetPointData(), middlePointData_, shownPointArrays) ||
        !arraysLike(shown->GetCellData(), middleCellData_, shownCellArrays)) {
        return false;
    }
    const auto shownCells = cellArrays(shown);
    for (int k = 0; k < kKinds; ++k) {
        if (middleOffsets_[k] && (!sameKind(shownCells[k]->GetOffsetsArray(), middleOffsets_[k]) ||
                                  !sameKind(shownCells[k]->GetConnectivityArray(), middleConnectivity_[k]))) {
            return false;
        }
    }
    // The runs shared with the surface shown are taken from it: a value changed there in
    // place since (outside the history) would come into the rebuilt surface.
    return valuesHash(shown->GetPoints()->GetData(), shownPointArrays, shownCellArrays) == shownHash_;
}

vtkSmartPointer<vtkDataArray>
SurfaceDifference::exchangePoints(vtkPolyData* shown, const std::vector<vtkDataArray*>& shownPointArrays,
                                  vtkPolyData* result,
                                  std::vector<vtkSmartPointer<vtkDataArray>>& nextMiddlePointData) const
{
    vtkDataArray* shownPoints = shown->GetPoints()->GetData();
    const vtkIdType shownCount = shown->GetNumberOfPoints();
    const Run& run = points_;
    const auto nextMiddleOf = [&](vtkDataArray* array) {
        return pointRows_ ? gatherRows(array, run.head, *pointRows_) : rows(array, run.head, shownCount - run.tail);
    };
    const auto rebuilt = [&](vtkDataArray* array, vtkDataArray* middle) {
        return pointRows_ ? scattered(array, run.head, *pointRows_, middle)
                          : spliced(array, run.head, run.tail, middle);
    };
    auto nextMiddlePoints = nextMiddleOf(shownPoints);
    if (middlePoints_->GetNumberOfTuples() == 0 && nextMiddlePoints->GetNumberOfTuples() == 0) {
        result->SetPoints(shown->GetPoints());
    } else {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetData(rebuilt(shownPoints, middlePoints_));
        result->SetPoints(points);
    }
    for (std::size_t i = 0; i < middlePointData_.size(); ++i) {
        vtkDataArray* array = shownPointArrays[i];
        nextMiddlePointData.push_back(nextMiddleOf(array));
        if (middlePointData_[i]->GetNumberOfTuples() == 0 && nextMiddlePointData.back()->GetNumberOfTuples() == 0) {
            result->GetPointData()->AddArray(array);
        } else {
            result->GetPointData()->AddArray(rebuilt(array, middlePointData_[i]));
        }
    }
    setAttributes(result->GetPointData(), pointAttributes_);
    return nextMiddlePoints;
}

bool SurfaceDifference::exchangeCells(vtkPolyData* shown, vtkPolyData* result, KindArrays& nextOffsets,
                                      KindArrays& nextConnectivity,
                                      std::array<vtkIdType, kCellKinds>& resultCounts) const
{
    const auto shownCells = cellArrays(shown);
    std::array<vtkSmartPointer<vtkCellArray>, kCellKinds> resultCells;
    for (int k = 0; k < kKinds; ++k) {
        if (!middleOffsets_[k]) {
            resultCells[k] = vtkSmartPointer<vtkCellArray>::New();
            continue;
        }
        const Run& cells = cells_[k];
        if (cellRows_[k]) {
            const bool wide = wideIds(shownCells[k]);
            nextOffsets[k] = emptyLike(shownCells[k]->GetOffsetsArray(), 0);
            nextConnectivity[k] = wide ? gatherCellIds<std::int64_t>(shownCells[k], cells.head, *cellRows_[k])
                                       : gatherCellIds<std::int32_t>(shownCells[k], cells.head, *cellRows_[k]);
            // The cells were recorded with the sizes of the shown ones.
            if (nextConnectivity[k]->GetNumberOfTuples() != middleConnectivity_[k]->GetNumberOfTuples()) {
                return false;
            }
            resultCells[k] =
                wide ? scatterCellIds<std::int64_t>(shownCells[k], cells.head, *cellRows_[k], middleConnectivity_[k])
                     : scatterCellIds<std::int32_t>(shownCells[k], cells.head, *cellRows_[k], middleConnectivity_[k]);
            resultCounts[k] = resultCells[k]->GetNumberOfCells();
            continue;
        }
        if (wideIds(shownCells[k])) {
            cutCells<std::int64_t>(shownCells[k], cells.head, shownCells_[k] - cells.tail, nextOffsets[k],
                                   nextConnectivity[k]);
        } else {
            cutCells<std::int32_t>(shownCells[k], cells.head, shownCells_[k] - cells.tail, nextOffsets[k],
                                   nextConnectivity[k]);
        }
        if (middleOffsets_[k]->GetNumberOfTuples() == 1 && nextOffsets[k]->GetNumberOfTuples() == 1) {
            resultCells[k] = sharingBuffers(shownCells[k]);
        } else if (wideIds(shownCells[k])) {
            resultCells[k] = spliceCells<std::int64_t>(shownCells[k], cells.head, cells.tail, middleOffsets_[k],
                                                       middleConnectivity_[k]);
        } else {
            resultCells[k] = spliceCells<std::int32_t>(shownCells[k], cells.head, cells.tail, middleOffsets_[k],
                                                       middleConnectivity_[k]);
        }
        resultCounts[k] = resultCells[k]->GetNumberOfCells();
    }
    result->SetVerts(resultCells[0]);
    result->SetLines(resultCells[1]);
    result->SetPolys(resultCells[2]);
    result->SetStrips(resultCells[3]);
    return true;
}

std::vector<vtkSmartPointer<vtkDataArray>>
SurfaceDifference::exchangeCellData(const std::vector<vtkDataArray*>& shownCellArrays,
                                    const std::array<vtkIdType, kCellKinds>& resultCounts, vtkPolyData* result) const
{
    const auto shownBases = cellBases(shownCells_);
    vtkIdType nextMiddleRows = 0;
    vtkIdType resultRows = 0;
    for (int k = 0; k < kKinds; ++k) {
        nextMiddleRows += cellRows_[k] ? static_cast<vtkIdType>(cellRows_[k]->size())
                                       : shownCells_[k] - cells_[k].head - cells_[k].tail;
        resultRows += resultCounts[k];
    }
    std::vector<vtkSmartPointer<vtkDataArray>> nextMiddleCellData;
    for (std::size_t i = 0; i < middleCellData_.size(); ++i) {
        vtkDataArray* array = shownCellArrays[i];
        vtkDataArray* middle = middleCellData_[i];
        auto nextMiddle = emptyLike(array, nextMiddleRows);
        if (middle->GetNumberOfTuples() == 0 && nextMiddleRows == 0) {
            result->GetCellData()->AddArray(array);
            nextMiddleCellData.push_back(nextMiddle);
            continue;
        }
        auto splice = emptyLike(array, resultRows);
        vtkIdType atNext = 0;
        vtkIdType atResult = 0;
        vtkIdType atMiddle = 0;
        for (int k = 0; k < kKinds; ++k) {
            const Run& cells = cells_[k];
            const vtkIdType base = shownBases[k];
            if (cellRows_[k]) {
                const std::vector<vtkIdType>& at = *cellRows_[k];
                auto gathered = gatherRows(array, base + cells.head, at);
                atNext = putRows(nextMiddle, atNext, gathered, 0, gathered->GetNumberOfTuples());
                const vtkIdType kindStart = atResult;
                atResult = putRows(splice, atResult, array, base, shownCells_[k]);
                for (std::size_t j = 0; j < at.size(); ++j) {
                    putRows(splice, kindStart + cells.head + at[j], middle, atMiddle + static_cast<vtkIdType>(j), 1);
                }
                atMiddle += static_cast<vtkIdType>(at.size());
                continue;
            }
            const vtkIdType middleRows = resultCounts[k] - cells.head - cells.tail;
            atNext = putRows(nextMiddle, atNext, array, base + cells.head, shownCells_[k] - cells.head - cells.tail);
            atResult = putRows(splice, atResult, array, base, cells.head);
            atResult = putRows(splice, atResult, middle, atMiddle, middleRows);
            atMiddle += middleRows;
            atResult = putRows(splice, atResult, array, base + shownCells_[k] - cells.tail, cells.tail);
        }
        result->GetCellData()->AddArray(splice);
        nextMiddleCellData.push_back(nextMiddle);
    }
    setAttributes(result->GetCellData(), cellAttributes_);
    return nextMiddleCellData;
}

vtkSmartPointer<vtkPolyData> SurfaceDifference::exchange(vtkPolyData* shown)
{
    std::vector<vtkDataArray*> shownPointArrays;
    std::vector<vtkDataArray*> shownCellArrays;
    if (!fitsShown(shown, shownPointArrays, shownCellArrays)) {
        return nullptr;
    }

    auto result = vtkSmartPointer<vtkPolyData>::New();
    std::vector<vtkSmartPointer<vtkDataArray>> nextMiddlePointData;
    auto nextMiddlePoints = exchangePoints(shown, shownPointArrays, result, nextMiddlePointData);
    KindArrays nextOffsets;
    KindArrays nextConnectivity;
    std::array<vtkIdType, kCellKinds> resultCounts{};
    if (!exchangeCells(shown, result, nextOffsets, nextConnectivity, resultCounts)) {
        return nullptr;
    }
    std::vector<vtkSmartPointer<vtkDataArray>> nextMiddleCellData =
        exchangeCellData(shownCellArrays, resultCounts, result);

    vtkSmartPointer<vtkFieldData> nextFieldData;
    if (fieldData_) {
        result->GetFieldData()->ShallowCopy(fieldData_);
        nextFieldData = vtkSmartPointer<vtkFieldData>::New();
        nextFieldData->DeepCopy(shown->GetFieldData());
    } else {
        result->GetFieldData()->ShallowCopy(shown->GetFieldData());
    }

    std::vector<vtkDataArray*> resultPointArrays;
    std::vector<vtkDataArray*> resultCellArrays;
    arraysLike(result->GetPointData(), middlePointData_, resultPointArrays);
    arraysLike(result->GetCellData(), middleCellData_, resultCellArrays);
    shownHash_ = valuesHash(result->GetPoints()->GetData(), resultPointArrays, resultCellArrays);
    pointAttributes_ = attributeNames(shown->GetPointData(), shownPointArrays);
    cellAttributes_ = attributeNames(shown->GetCellData(), shownCellArrays);
    shownPoints_ = result->GetNumberOfPoints();
    shownCells_ = resultCounts;
    middlePoints_ = nextMiddlePoints;
    middlePointData_ = std::move(nextMiddlePointData);
    middleOffsets_ = nextOffsets;
    middleConnectivity_ = nextConnectivity;
    middleCellData_ = std::move(nextMiddleCellData);
    fieldData_ = nextFieldData;
    return result;
}

std::size_t SurfaceDifference::bytes() const
{
    std::size_t total = bytesOf(middlePoints_);
    for (const auto& array : middlePointData_) {
        total += bytesOf(array);
    }
    for (int k = 0; k < kKinds; ++k) {
        total += bytesOf(middleOffsets_[k]) + bytesOf(middleConnectivity_[k]);
    }
    for (const auto& array : middleCellData_) {
        total += bytesOf(array);
    }
    if (fieldData_) {
        total += static_cast<std::size_t>(fieldData_->GetActualMemorySize()) * 1024u;
    }
    total += pointRows_ ? pointRows_->size() * sizeof(vtkIdType) : 0;
    for (const auto& rowsOfKind : cellRows_) {
        total += rowsOfKind ? rowsOfKind->size() * sizeof(vtkIdType) : 0;
    }
    return total;
}

} // namespace fendral::mesh
