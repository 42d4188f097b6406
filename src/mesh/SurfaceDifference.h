#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class vtkDataArray;
class vtkFieldData;
class vtkPolyData;

namespace fendral::mesh {

// What one surface holds that another does not, when the two agree but for one run in the
// middle of their points and of each kind of cell: a repair that takes a few triangles out,
// closes holes with cells added at the end or rewrites one region keeps the order of its
// points and of most of its cells. For the points (with their point data) and for the
// vertices, lines, polygons and strips (with their cell data), the run both surfaces start
// with and the run both end with are found, bit for bit; only the other surface's values
// between them are kept, and of those, where both have as many between the runs and most
// are equal (a repair that moves or rewinds scattered points and triangles), only the ones
// that differ.
//
// Rebuilding gives a new surface equal value for value to the one recorded (points, cells,
// point, cell and field data, the arrays' names and the attribute each one is), whose
// unchanged parts share the buffers of the surface it is rebuilt from; the record then turns
// into the one that rebuilds that surface, so one record moves between two states any
// number of times. Nothing recorded shares a buffer with either surface.
//
// Pure VTK, no Qt. Costs: recording is one pass over both surfaces; rebuilding copies the
// parts that changed (a changed run of polygons copies the polygon arrays whole) and keeps
// the rest shared. Not thread-safe on shared surfaces.
class SurfaceDifference {
public:
    // What rebuilds `kept` from `shown`. Empty when either has no points, when the two are laid
    // out differently (point type, the point, cell or field data arrays' names, kinds,
    // components and attributes, the cell arrays' id width), when an array is not plain values
    // in one block or has no unique name, or when what would be kept exceeds maxBytes.
    static std::optional<SurfaceDifference> toRebuild(vtkPolyData* kept, vtkPolyData* shown, std::size_t maxBytes);

    // The recorded surface rebuilt from `shown`, after which this record rebuilds `shown`
    // from the returned surface. Null, with the record unchanged, when `shown` does not have
    // the point and cell counts and the arrays of the surface it was recorded against, or
    // when its points or those arrays were changed in place since (their values are checked
    // against a hash taken then; the cells, which no tool edits in place, are not). Point or
    // cell data arrays `shown` gained since (a tool's display arrays) are not carried over.
    vtkSmartPointer<vtkPolyData> exchange(vtkPolyData* shown);

    // Bytes of the values kept.
    std::size_t bytes() const;

private:
    // A leading and a trailing count of points or cells the two surfaces share.
    struct Run {
        vtkIdType head = 0;
        vtkIdType tail = 0;
    };
    static constexpr int kCellKinds = 4;

    // The steps of toRebuild: the runs of points and of cells the two surfaces share and the
    // bytes their middles take (no value when a kind of cells is stored differently), the
    // kept surface's middles, and its attribute names with the shown surface's hash.
    std::size_t findPointRuns(vtkPolyData* kept, vtkPolyData* shown);
    std::optional<std::size_t> findCellRuns(vtkPolyData* kept, vtkPolyData* shown);
    void keepMiddlePoints(vtkPolyData* kept);
    void keepMiddleCells(vtkPolyData* kept);
    void recordAttributesAndShownHash(vtkPolyData* kept, vtkPolyData* shown);

    // The steps of exchange: whether the shown surface is the one recorded (filling its arrays
    // like the middles'), then the rebuilt points and point data, cells and cell data put in
    // result, each handing back the shown surface's middles that become the next ones.
    using KindArrays = std::array<vtkSmartPointer<vtkDataArray>, kCellKinds>;
    bool fitsShown(vtkPolyData* shown, std::vector<vtkDataArray*>& shownPointArrays,
                   std::vector<vtkDataArray*>& shownCellArrays) const;
    vtkSmartPointer<vtkDataArray> exchangePoints(vtkPolyData* shown, const std::vector<vtkDataArray*>& shownPointArrays,
                                                 vtkPolyData* result,
                                                 std::vector<vtkSmartPointer<vtkDataArray>>& nextMiddlePointData) const;
    bool exchangeCells(vtkPolyData* shown, vtkPolyData* result, KindArrays& nextOffsets, KindArrays& nextConnectivity,
                       std::array<vtkIdType, kCellKinds>& resultCounts) const;
    std::vector<vtkSmartPointer<vtkDataArray>> exchangeCellData(const std::vector<vtkDataArray*>& shownCellArrays,
                                                                const std::array<vtkIdType, kCellKinds>& resultCounts,
                                                                vtkPolyData* result) const;

    // Against the surface the record rebuilds from: its counts.
    vtkIdType shownPoints_ = 0;
    std::array<vtkIdType, kCellKinds> shownCells_{};
    // The runs shared with it and the other surface's values between them.
    Run points_;
    vtkSmartPointer<vtkDataArray> middlePoints_;
    std::vector<vtkSmartPointer<vtkDataArray>> middlePointData_;
    std::array<Run, kCellKinds> cells_{};
    // Per kind: its middle cells' offsets from 0 and their point ids.
    std::array<vtkSmartPointer<vtkDataArray>, kCellKinds> middleOffsets_;
    std::array<vtkSmartPointer<vtkDataArray>, kCellKinds> middleConnectivity_;
    // When both surfaces have as many points (cells of a kind, with the same sizes) between the
    // shared runs and at most half of those differ: the ones that do, counted from the head.
    // The middles then hold only those rows (cells), in that order.
    std::optional<std::vector<vtkIdType>> pointRows_;
    std::array<std::optional<std::vector<vtkIdType>>, kCellKinds> cellRows_;
    // Each cell data array's middle rows, the four kinds' one after another.
    std::vector<vtkSmartPointer<vtkDataArray>> middleCellData_;
    // The other surface's field data when it differs; null when the same.
    vtkSmartPointer<vtkFieldData> fieldData_;
    // The other surface's arrays of each attribute (normals, scalars, ...) by name.
    std::vector<std::string> pointAttributes_;
    std::vector<std::string> cellAttributes_;
    // A check value of the shown surface's points and recorded arrays.
    std::uint64_t shownHash_ = 0;
};

} // namespace fendral::mesh
