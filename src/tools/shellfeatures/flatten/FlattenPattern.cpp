#include "tools/shellfeatures/flatten/FlattenPattern.h"

#include "core/units/MeasurementFormat.h"
#include "geometry/shellfeatures/InnerSurface.h"
#include "geometry/shellfeatures/UnwrapSolver.h"
#include "mesh/ExportGate.h"
#include "tools/shellfeatures/flatten/PatternImage.h"

#include <vtkPolyData.h>

namespace fendral::tools::shellfeatures {

using geometry::shellfeatures::extractInnerSurface;
using geometry::shellfeatures::kFlattenCancelledKey;
using geometry::shellfeatures::kFlattenNoInnerKey;
using geometry::shellfeatures::kFlattenPointBudget;
using geometry::shellfeatures::kFlattenSolverKey;
using geometry::shellfeatures::limitPointCount;
using geometry::shellfeatures::UnwrapResult;
using geometry::shellfeatures::unwrapSurface;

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
        return flattenFailure(kFlattenCancelledKey);
    return flattenFailure(measure.closed() ? kFlattenNoWallPairKey : kFlattenNoInnerKey);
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
        return flattenFailure(kFlattenCancelledKey);
    if (measure.pieceCount() > 1) {
        FlattenPatternResult result = flattenFailure(kFlattenPiecesKey);
        result.shellPieces = measure.pieceCount();
        return result;
    }
    const auto inner = extractInnerSurface(shell, 0.0, cancel);
    if (!inner.ok() || inner.value->GetNumberOfCells() == 0)
        return noInnerWall(measure, cancel);
    if (flattenCancelled(cancel))
        return flattenFailure(kFlattenCancelledKey);
    report(kFlattenInnerDone);
    const auto limited = limitPointCount(inner.value, kFlattenPointBudget, cancel);
    if (!limited.ok() || limited.value->GetNumberOfCells() == 0)
        return noInnerWall(measure, cancel);
    report(kFlattenBudgetDone);

    const UnwrapResult unwrap = unwrapSurface(limited.value, request.unwrapIterations, cancel, [&](double fraction) {
        report(kFlattenBudgetDone + static_cast<int>(fraction * (kFlattenUnwrapDone - kFlattenBudgetDone)));
    });
    if (!unwrap.ok)
        return flattenFailure(unwrap.statusKey.empty() ? std::string(kFlattenSolverKey) : unwrap.statusKey);

    QList<QPolygonF> polygons{loopToPolygon(unwrap.outerLoop, unwrap.points)};
    if (polygons.front().size() <= 2)
        return flattenFailure(kFlattenSolverKey);
    for (const std::vector<int>& hole : unwrap.holeLoops) {
        QPolygonF polygon = loopToPolygon(hole, unwrap.points);
        if (polygon.size() > 2)
            polygons.append(std::move(polygon));
    }
    polygons = smoothContours(polygons, request.contourSmoothMm);

    const QRectF bounds = polygonsBounds(polygons);

    const int holeCount = static_cast<int>(unwrap.holeLoops.size());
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
                     QString::number(unwrap.meanDistortionPercent, 'f', 1),
                     QString::number(unwrap.peakDistortionPercent, 'f', 1), QString::number(holeCount));
    }
    // Drawing a large page takes a while; a cancel that came during the unwrap ends here.
    if (flattenCancelled(cancel))
        return flattenFailure(kFlattenCancelledKey);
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
    result.meanDistortionPercent = unwrap.meanDistortionPercent;
    result.peakDistortionPercent = unwrap.peakDistortionPercent;
    result.holeCount = holeCount;
    result.statusKey = kFlattenReadyKey;
    report(100);
    return result;
}

} // namespace fendral::tools::shellfeatures
