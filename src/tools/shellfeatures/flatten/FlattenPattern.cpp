#include "tools/shellfeatures/flatten/FlattenPattern.h"

#include "core/units/MeasurementFormat.h"
#include "geometry/shellfeatures/InnerSurface.h"
#include "geometry/shellfeatures/UnwrapSolver.h"
#include "mesh/ExportGate.h"
#include "mesh/geom/CellPieces.h"
#include "tools/shellfeatures/flatten/PatternImage.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace fendral::tools::shellfeatures {

namespace shellfeatures = geometry::shellfeatures;

namespace {

constexpr const char* kFlattenReadyKey = "hsd_flatten_status_ready";
constexpr const char* kFlattenTooLargeKey = "hsd_flatten_err_too_large";
constexpr const char* kFlattenRenderKey = "hsd_flatten_err_render";
constexpr int kFlattenPreviewSide = 620;

// Where the stages end, in percent of the whole request.
constexpr int kFlattenInnerDone = 25;
constexpr int kFlattenBudgetDone = 35;
constexpr int kFlattenUnwrapDone = 95;

FlattenPatternResult flattenFailure(const std::string& key)
{
    FlattenPatternResult result;
    result.statusKey = key;
    return result;
}

bool flattenCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// No inner wall in a model of one piece: name the reason the user can act on, by the measure
// the validate step and the export judge the shell with.
FlattenPatternResult noInnerWall(const mesh::SolidMeasure& measure, const std::atomic<bool>* cancel)
{
    if (flattenCancelled(cancel))
        return flattenFailure(shellfeatures::kFlattenCancelledKey);
    return flattenFailure(measure.closed() ? kFlattenNoWallPairKey : shellfeatures::kFlattenNoInnerKey);
}

// The wall pieces of a shell in exactly the pieces the design declares, largest first; empty
// when it is in other pieces (crumbs beside the locks, a lock fused to the wall).
std::vector<vtkSmartPointer<vtkPolyData>> declaredWallPieces(vtkPolyData* shell, int measuredPieces,
                                                             const FlattenPatternRequest& request)
{
    if (request.wallPieces < 1 || measuredPieces != request.wallPieces + request.lockPieces)
        return {};
    vtkNew<vtkCleanPolyData> merged;
    merged->SetInputData(shell);
    merged->SetTolerance(0.0);
    merged->Update();
    vtkPolyData* surface = merged->GetOutput();
    const mesh::geom::CellPieces pieces =
        mesh::geom::cellPiecesThroughPoints(surface->GetPolys(), surface->GetNumberOfPoints());
    if (pieces.pieceCount != measuredPieces)
        return {};
    const auto count = static_cast<std::size_t>(pieces.pieceCount);
    std::vector<vtkSmartPointer<vtkCellArray>> cells(count);
    for (auto& c : cells)
        c = vtkSmartPointer<vtkCellArray>::New();
    // Each piece's box: the walls are the largest pieces by size (a lock's key may be finely
    // meshed, so not by triangles).
    std::vector<std::array<double, 6>> boxes(count, {1e300, -1e300, 1e300, -1e300, 1e300, -1e300});
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < surface->GetNumberOfPolys(); ++c) {
        const vtkIdType piece = pieces.pieceOfCell[static_cast<std::size_t>(c)];
        if (piece < 0)
            continue;
        surface->GetPolys()->GetCellAtId(c, ids);
        cells[static_cast<std::size_t>(piece)]->InsertNextCell(ids);
        std::array<double, 6>& box = boxes[static_cast<std::size_t>(piece)];
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            surface->GetPoint(ids->GetId(k), p);
            for (int axis = 0; axis < 3; ++axis) {
                box[2 * axis] = std::min(box[2 * axis], p[axis]);
                box[2 * axis + 1] = std::max(box[2 * axis + 1], p[axis]);
            }
        }
    }
    const auto diagonal = [&boxes](std::size_t piece) {
        const std::array<double, 6>& b = boxes[piece];
        return std::hypot(b[1] - b[0], b[3] - b[2], b[5] - b[4]);
    };
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&diagonal](std::size_t a, std::size_t b) { return diagonal(a) > diagonal(b); });
    std::vector<vtkSmartPointer<vtkPolyData>> walls;
    for (int k = 0; k < request.wallPieces; ++k) {
        vtkNew<vtkPolyData> piece;
        piece->SetPoints(surface->GetPoints());
        piece->SetPolys(cells[order[static_cast<std::size_t>(k)]]);
        vtkNew<vtkCleanPolyData> compact;
        compact->SetInputData(piece);
        compact->PointMergingOff();
        compact->Update();
        walls.emplace_back(compact->GetOutput());
    }
    return walls;
}

} // namespace

FlattenPatternResult buildFlattenPattern(vtkPolyData* shell, const FlattenPatternRequest& request,
                                         const std::atomic<bool>* cancel, const FlattenProgress& progress)
{
    int reported = -1;
    const auto report = [&](int percent) {
        if (progress && percent > reported) {
            reported = percent;
            progress(percent);
        }
    };
    report(0);
    // A model in several pieces (a lid cut off, lock parts, crumbs) has no single inner wall:
    // unrolling one of them would give a template of part of the device, or of the face of a
    // crumb, so it is refused with the count before any work.
    mesh::SolidMeasureOptions edgesOnly;
    edgesOnly.crossings = false;
    const mesh::SolidMeasure measure = mesh::measureSolid(shell, edgesOnly);
    if (flattenCancelled(cancel))
        return flattenFailure(shellfeatures::kFlattenCancelledKey);
    std::vector<vtkSmartPointer<vtkPolyData>> walls;
    if (measure.pieceCount() > 1) {
        walls = declaredWallPieces(shell, measure.pieceCount(), request);
        if (walls.empty()) {
            FlattenPatternResult result = flattenFailure(kFlattenPiecesKey);
            result.shellPieces = measure.pieceCount();
            return result;
        }
    } else {
        walls.emplace_back(shell);
    }
    if (flattenCancelled(cancel))
        return flattenFailure(shellfeatures::kFlattenCancelledKey);

    QList<QPolygonF> polygons;
    int holeCount = 0;
    double distortionSum = 0.0;
    double peakDistortion = 0.0;
    std::size_t unrolledPoints = 0;
    const int stage = kFlattenUnwrapDone / static_cast<int>(walls.size());
    for (std::size_t k = 0; k < walls.size(); ++k) {
        const int from = static_cast<int>(k) * stage;
        const auto stageAt = [&](int percentOfPiece) { return from + percentOfPiece * stage / kFlattenUnwrapDone; };
        const auto inner = shellfeatures::extractInnerSurface(walls[k], 0.0, cancel);
        if (!inner.ok() || inner.value->GetNumberOfCells() == 0)
            return noInnerWall(measure, cancel);
        if (flattenCancelled(cancel))
            return flattenFailure(shellfeatures::kFlattenCancelledKey);
        report(stageAt(kFlattenInnerDone));
        const auto limited = shellfeatures::limitPointCount(
            inner.value, shellfeatures::kFlattenPointBudget / static_cast<vtkIdType>(walls.size()), cancel);
        if (!limited.ok() || limited.value->GetNumberOfCells() == 0)
            return noInnerWall(measure, cancel);
        report(stageAt(kFlattenBudgetDone));

        const shellfeatures::UnwrapResult unwrap =
            shellfeatures::unwrapSurface(limited.value, request.unwrapIterations, cancel, [&](double fraction) {
                report(stageAt(kFlattenBudgetDone +
                               static_cast<int>(fraction * (kFlattenUnwrapDone - kFlattenBudgetDone))));
            });
        if (!unwrap.ok)
            return flattenFailure(unwrap.statusKey.empty() ? std::string(shellfeatures::kFlattenSolverKey)
                                                           : unwrap.statusKey);

        QList<QPolygonF> piece{loopToPolygon(unwrap.outerLoop, unwrap.points)};
        if (piece.front().size() <= 2)
            return flattenFailure(shellfeatures::kFlattenSolverKey);
        for (const std::vector<int>& hole : unwrap.holeLoops) {
            QPolygonF polygon = loopToPolygon(hole, unwrap.points);
            if (polygon.size() > 2)
                piece.append(std::move(polygon));
        }
        piece = smoothContours(piece, request.contourSmoothMm);
        // Side by side, one margin apart, tops level.
        const QRectF pieceBounds = polygonsBounds(piece);
        const QRectF placed = polygonsBounds(polygons);
        const QPointF shift = polygons.isEmpty() ? QPointF(0.0, 0.0)
                                                 : QPointF(placed.right() + request.marginMm - pieceBounds.left(),
                                                           placed.top() - pieceBounds.top());
        for (QPolygonF& polygon : piece)
            polygons.append(polygon.translated(shift));
        holeCount += static_cast<int>(unwrap.holeLoops.size());
        distortionSum += unwrap.meanDistortionPercent * static_cast<double>(unwrap.points.size());
        unrolledPoints += unwrap.points.size();
        peakDistortion = std::max(peakDistortion, unwrap.peakDistortionPercent);
    }
    const double meanDistortion = unrolledPoints > 0 ? distortionSum / static_cast<double>(unrolledPoints) : 0.0;

    const QRectF bounds = polygonsBounds(polygons);

    PatternRenderOptions options;
    options.dpi = 300.0;
    options.marginMm = request.marginMm;
    options.lineWidthMm = request.lineWidthMm;
    options.inchScaleBar = core::measure::isImperial();
    const std::string& captionFormat =
        holeCount == 1 && !request.captionFormatOneHole.empty() ? request.captionFormatOneHole : request.captionFormat;
    if (!captionFormat.empty()) {
        options.caption =
            QString::fromStdString(captionFormat)
                .arg(core::measure::formatLength(bounds.width(), 1), core::measure::formatLength(bounds.height(), 1),
                     QString::number(meanDistortion, 'f', 1), QString::number(peakDistortion, 'f', 1),
                     QString::number(holeCount));
    }
    // Drawing a large page takes a while; a cancel that came during the unwrap ends here.
    if (flattenCancelled(cancel))
        return flattenFailure(shellfeatures::kFlattenCancelledKey);
    const PatternRenderResult rendered = renderPatternImage(polygons, options);
    if (rendered.image.isNull())
        return flattenFailure(rendered.error == QLatin1String("too_large") ? kFlattenTooLargeKey : kFlattenRenderKey);

    FlattenPatternResult result;
    result.ok = true;
    result.image = rendered.image;
    result.preview =
        rendered.image.scaled(kFlattenPreviewSide, kFlattenPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    result.widthMm = bounds.width();
    result.heightMm = bounds.height();
    result.meanDistortionPercent = meanDistortion;
    result.peakDistortionPercent = peakDistortion;
    result.holeCount = holeCount;
    result.statusKey = kFlattenReadyKey;
    report(100);
    return result;
}

} // namespace fendral::tools::shellfeatures
