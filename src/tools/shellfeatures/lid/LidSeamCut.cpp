/*
 * Turns seam polylines into slots through the shell. Each piece is sampled into openings on the
 * surface, which one pattern cut then removes together. Pieces are cut one after another, each
 * sampled on the mesh the previous cut returned, so the surface lookup is rebuilt per piece.
 * Sampling and cutting take their radius from the same helper, which keeps spacing and opening
 * size in step.
 */
#include "tools/shellfeatures/lid/LidSeamCut.h"

#include "core/geometry/Vec3.h"
#include "tools/shellfeatures/hinge/HingeSurfaceWalk.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::shellfeatures {

namespace {

constexpr double kSeamLeastRadiusMm = 0.25;
constexpr double kSeamOpeningSpacing = 0.6; // of the cut radius: neighbouring openings overlap

double seamCutRadius(double cutWidthMm)
{
    // The floor also keeps the sampling step above zero: a width of 0.2 gives radius 0.25, not
    // 0.1.
    return std::max(cutWidthMm / 2.0, kSeamLeastRadiusMm);
}

void reportSeamProgress(const std::function<void(int)>& progress, int percent)
{
    if (progress) {
        progress(percent);
    }
}

} // namespace

std::vector<PatternPoint> seamCutOpenings(vtkPolyData* mesh, const LidPolyline& piece, double cutWidthMm)
{
    std::vector<PatternPoint> openings;
    if (!mesh || piece.size() < 2) {
        return openings;
    }
    const double step = kSeamOpeningSpacing * seamCutRadius(cutWidthMm);
    const HingeSurfaceWalk surface(mesh);
    surface.appendSlitOpening(piece.front(), openings);
    for (std::size_t k = 1; k < piece.size(); ++k) {
        const LidPoint from = piece[k - 1];
        const LidPoint segment = piece[k] - from;
        // Rounding up keeps the spacing within the step: width 1 gives step 0.3, so a 1 mm segment
        // gets 4 samples 0.25 mm apart. A zero-length segment still gets one.
        const int samples = std::max(1, static_cast<int>(std::ceil(core::length(segment) / step)));
        // Starts at 1 because the segment's start was already added as the previous end.
        for (int j = 1; j <= samples; ++j) {
            const LidPoint q = surface.closestSurfacePoint(from + segment * (static_cast<double>(j) / samples));
            surface.appendSlitOpening(q, openings);
        }
    }
    return openings;
}

vtkSmartPointer<vtkPolyData> cutSeamLine(const vtkSmartPointer<vtkPolyData>& mesh, const LidPolyline& piece,
                                         double cutWidthMm, const std::function<void(int)>& progress,
                                         const std::atomic<bool>* cancel)
{
    if (!mesh || piece.size() < 2) {
        return nullptr;
    }
    const std::vector<PatternPoint> openings = seamCutOpenings(mesh, piece, cutWidthMm);
    if (cancel && cancel->load()) {
        return nullptr;
    }
    const double r = seamCutRadius(cutWidthMm);
    auto result = PatternCuttingService::cut(mesh, openings, r, r, r, 0, progress, cancel);
    // The pattern cut hands back its input when it has nothing to cut; that is no cut.
    return result == mesh ? nullptr : result;
}

vtkSmartPointer<vtkPolyData> cutSeamPieces(const vtkSmartPointer<vtkPolyData>& mesh,
                                           const std::vector<LidPolyline>& pieces, double cutWidthMm,
                                           const std::function<void(int)>& progress, const std::atomic<bool>* cancel)
{
    reportSeamProgress(progress, 10);
    vtkSmartPointer<vtkPolyData> current = mesh;
    bool cutSomething = false;
    const int n = static_cast<int>(pieces.size());
    for (int i = 0; i < n; ++i) {
        // Cancelling here keeps the pieces already cut: the partly cut mesh is returned, not null.
        if (cancel && cancel->load()) {
            break;
        }
        if (pieces[static_cast<std::size_t>(i)].size() < 2) {
            continue;
        }
        auto result = cutSeamLine(current, pieces[static_cast<std::size_t>(i)], cutWidthMm, progress, cancel);
        if (result) {
            current = result;
            cutSomething = true;
        }
        // Three pieces report 36, 63 and 90; a failed piece still advances it.
        reportSeamProgress(progress, 10 + (80 * (i + 1)) / std::max(n, 1));
    }
    return cutSomething ? current : nullptr;
}

} // namespace fendral::tools::shellfeatures
