/*
 * Decides which piece a crop proposes to keep. The workspace name selects a strategy, and its cut
 * mode then steers the ordering of the cut pieces, whose first entry is the proposal. Every
 * ordering starts from area, largest first; the other modes only move one piece to the front. The
 * functions share no state, so they can run on a background job that owns its pieces.
 */
#include "tools/crop/CropCutStrategy.h"

#include "geometry/crop/CutCellHelpers.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <numeric>

namespace fendral::tools {

namespace crop {

namespace crop = geometry::crop;

std::unique_ptr<ICropCutStrategy> createCropCutStrategy(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes. A name matching neither test below gets the
    // standard strategy.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "vava vuvavi rodezi") {
        return std::make_unique<HsdCropCutStrategy>();
    }
    if (lower == "insoles") {
        return std::make_unique<InsolesCropCutStrategy>();
    }
    return std::make_unique<StandardCropCutStrategy>();
}

std::array<double, 3> pointCentroid(vtkPolyData* polyData)
{
    std::array<double, 3> centroid{0.0, 0.0, 0.0};
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        return centroid;
    }
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        for (int c = 0; c < 3; ++c) {
            centroid[static_cast<std::size_t>(c)] += p[c];
        }
    }
    const double n = static_cast<double>(polyData->GetNumberOfPoints());
    return {centroid[0] / n, centroid[1] / n, centroid[2] / n};
}

namespace {

// Squared distance to the nearest polygon corner. Going through the cells leaves out points that
// no polygon uses; a piece without polygons returns the largest double and so cannot win.
double nearestPolygonPoint2(vtkPolyData* piece, const std::array<double, 3>& reference)
{
    double best = std::numeric_limits<double>::max();
    if (!piece->GetPolys()) {
        return best;
    }
    auto cells = vtk::TakeSmartPointer(piece->GetPolys()->NewIterator());
    for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell()) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCurrentCell(size, ids);
        for (vtkIdType j = 0; j < size; ++j) {
            double p[3];
            piece->GetPoint(ids[j], p);
            const double d2 = (p[0] - reference[0]) * (p[0] - reference[0]) +
                              (p[1] - reference[1]) * (p[1] - reference[1]) +
                              (p[2] - reference[2]) * (p[2] - reference[2]);
            best = std::min(best, d2);
        }
    }
    return best;
}

} // namespace

std::vector<vtkIdType> orderCropPieces(const std::vector<vtkSmartPointer<vtkPolyData>>& pieces, int cutMode,
                                       const std::array<double, 3>& reference)
{
    // Null and cell-less pieces keep -1 and therefore sort behind pieces of zero area. Areas 2, 5
    // and -1 give the order 1, 0, 2, and mode 2 turns that into 0, 1, 2.
    std::vector<double> area(pieces.size(), -1.0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i] && pieces[i]->GetNumberOfCells() > 0) {
            area[i] = crop::polygonArea(pieces[i]);
        }
    }
    std::vector<vtkIdType> order(pieces.size());
    std::iota(order.begin(), order.end(), vtkIdType{0});
    std::stable_sort(order.begin(), order.end(), [&](vtkIdType a, vtkIdType b) {
        return area[static_cast<std::size_t>(a)] > area[static_cast<std::size_t>(b)];
    });
    if (pieces.size() < 2 || cutMode == 0) {
        return order;
    }
    vtkIdType chosen = order.front();
    if (cutMode == 2) {
        chosen = 0;
    } else {
        double best = std::numeric_limits<double>::max();
        // Walks the pieces from large to small with a strict comparison, so the larger piece wins
        // when two are equally near, as two pieces sharing a cut edge can be. If none has a
        // positive area, the front piece stays chosen.
        for (const vtkIdType index : order) {
            if (area[static_cast<std::size_t>(index)] <= 0.0) {
                continue;
            }
            const double d2 = nearestPolygonPoint2(pieces[static_cast<std::size_t>(index)], reference);
            if (d2 < best) {
                best = d2;
                chosen = index;
            }
        }
    }
    order.erase(std::find(order.begin(), order.end(), chosen));
    order.insert(order.begin(), chosen);
    return order;
}

} // namespace crop

} // namespace fendral::tools
