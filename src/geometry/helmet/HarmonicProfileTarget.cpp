/*
 * Derives a corrected target surface from a head surface by way of its radial slices. The slices
 * are fitted with spectral models, the models may be smoothed along the slice order, and each one
 * is then corrected and evaluated back into radii that respect the compression tolerance. The mesh
 * is not rebuilt from those radii: its points move by the difference between the corrected and the
 * measured field, faded out towards the ends of the height range. An invalid field or a low
 * quality score stops the work early and asks for the mirror fallback.
 */
#include "geometry/helmet/HarmonicProfileTarget.h"

#include "geometry/helmet/BumpFlattening.h"
#include "geometry/helmet/SurfaceCopy.h"
#include "geometry/helmet/SurfaceNormals.h"

#include <vtkDataSet.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace fendral::tools::helmet {

namespace {

// Slices lie back to back, so with 360 samples slice 2 starts at entry 720. There is no bounds
// check; callers run spectralRadiiComplete first or use a field that has passed through it.
const double* spectralRow(const RadialField& field, std::size_t slice)
{
    return field.radii.data() + slice * static_cast<std::size_t>(field.angularSamples);
}

double* spectralRow(RadialField& field, std::size_t slice)
{
    return field.radii.data() + slice * static_cast<std::size_t>(field.angularSamples);
}

// The row arithmetic depends on this match between radii, slice count and sample count.
bool spectralRadiiComplete(const RadialField& field)
{
    return field.angularSamples > 0 &&
           field.radii.size() == field.sliceZ.size() * static_cast<std::size_t>(field.angularSamples);
}

// Smooths one coefficient sequence across the models; `get` returns nullptr for a model
// without that coefficient (it counts as 0 and is not written back).
template <typename CoefficientRef>
void spectralSmoothCoefficientSequence(std::vector<SpectralModel>& models, const SequenceSmoothParams& params,
                                       CoefficientRef coefficient)
{
    std::vector<double> sequence;
    sequence.reserve(models.size());
    for (SpectralModel& model : models) {
        // A missing coefficient still takes a place in the sequence, so that position i remains
        // slice i when the values are written back.
        const double* value = coefficient(model);
        sequence.push_back(value ? *value : 0.0);
    }
    std::vector<double> smoothed;
    // If the solve fails this coefficient keeps its unsmoothed values while the others are still
    // processed.
    if (!smoothSequencePSpline(sequence, smoothed, params) || smoothed.size() != models.size())
        return;
    for (std::size_t i = 0; i < models.size(); ++i)
        if (double* value = coefficient(models[i]))
            *value = smoothed[i];
}

// Fade-in weight of a point at height z: 0 outside (zLow, zHigh), smootherstep ramps over
// the band at both ends.
double spectralFadeWeight(double z, double zLow, double zHigh, double blendBandFraction)
{
    const double range = zHigh - zLow;
    if (range < 1e-9 || z <= zLow || z >= zHigh)
        return 0.0;
    // The limit of 0.5 lets the two ramps meet in the middle at most, and the floor avoids
    // dividing by zero. For heights 0 to 100 and a fraction of 0.2 the band is 20, so z = 10 gives
    // t1 = 0.5 and t2 = 1.
    const double band = std::max(range * std::clamp(blendBandFraction, 0.0, 0.5), 1e-9);
    const double t1 = std::clamp((z - zLow) / band, 0.0, 1.0);
    const double t2 = std::clamp((zHigh - z) / band, 0.0, 1.0);
    return smootherstep(t1) * smootherstep(t2);
}

} // namespace

std::string formatTenths(double value)
{
    // Rounding to whole tenths first lets carries work: 2.96 becomes 30 and prints as 3.0. The
    // sign is added separately because -5 / 10 is 0 in integers and would lose it, while -0.04
    // rounds to 0 and prints without a minus.
    const long long tenths = std::llround(value * 10.0);
    const long long magnitude = std::llabs(tenths);
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
    return text;
}

std::vector<SpectralModel> fitSpectralSlices(const RadialField& field, int maxHarmonics)
{
    std::vector<SpectralModel> models;
    // An incomplete field gives no models; correctSpectralSlices then sees the counts differ and
    // returns the head radii unchanged.
    if (!spectralRadiiComplete(field))
        return models;
    models.reserve(field.sliceZ.size());
    for (std::size_t i = 0; i < field.sliceZ.size(); ++i)
        models.push_back(fitSpectralModel(spectralRow(field, i), field.angularSamples, maxHarmonics));
    return models;
}

void smoothSpectralAcrossSlices(std::vector<SpectralModel>& models, const SequenceSmoothParams& params)
{
    if (models.size() < 2)
        return;
    // Models may differ in length, so the longest one sets the range and shorter ones take part
    // with zeros.
    std::size_t harmonics = 0;
    for (const SpectralModel& model : models) {
        if (!model.cosineCoefficients.empty())
            harmonics = std::max(harmonics, model.cosineCoefficients.size() - 1);
        if (!model.sineCoefficients.empty())
            harmonics = std::max(harmonics, model.sineCoefficients.size() - 1);
    }
    if (harmonics == 0)
        return;

    // Each coefficient is smoothed as its own sequence over the slice index, so slices count as
    // evenly spaced whatever their heights. The mean is skipped too when no model has harmonics.
    spectralSmoothCoefficientSequence(models, params, [](SpectralModel& m) -> double* { return &m.meanRadiusMm; });
    for (std::size_t k = 1; k <= harmonics; ++k)
        spectralSmoothCoefficientSequence(models, params, [k](SpectralModel& m) -> double* {
            return k < m.cosineCoefficients.size() ? &m.cosineCoefficients[k] : nullptr;
        });
    for (std::size_t k = 1; k <= harmonics; ++k)
        spectralSmoothCoefficientSequence(models, params, [k](SpectralModel& m) -> double* {
            return k < m.sineCoefficients.size() ? &m.sineCoefficients[k] : nullptr;
        });
}

RadialField correctSpectralSlices(const RadialField& head, const std::vector<SpectralModel>& models,
                                  const SpectralShapeParams& params, int* growthModeUsed, std::vector<double>* bases)
{
    // Starting from a copy of the head means that the early exit returns the input radii with zero
    // bases.
    RadialField corrected = head;
    if (growthModeUsed)
        *growthModeUsed = params.growthMode;
    const std::size_t slices = head.sliceZ.size();
    if (bases)
        bases->assign(slices, 0.0);
    if (slices == 0 || models.size() != slices || !spectralRadiiComplete(head))
        return corrected;

    const int n = head.angularSamples;
    const double fill = std::clamp(params.symmetry, 0.0, 1.0);
    std::size_t widthKeepingSlices = 0;
    for (std::size_t i = 0; i < slices; ++i) {
        // Each slice solves for its own mode, so automatic mode can choose differently from one
        // slice to the next.
        int mode = params.growthMode;
        const SpectralModel shaped = solveSpectralModelForCi(models[i], params, &mode, nullptr, nullptr);
        if (mode == kGrowthModeWidthKeeping)
            ++widthKeepingSlices;
        double* g = spectralRow(corrected, i);
        evaluateSpectralModel(shaped, g, n);

        // Fill the flatter side toward the mirror image of the fuller one.
        const double* o = spectralRow(head, i);
        double gain = 0.0;
        if (fill > 0.0) {
            for (int j = 0; j < n; ++j) {
                // Sample 0 lies on the mirror axis and is its own partner; otherwise j pairs with
                // n - j, for example 3 with 5 when n = 8.
                const int mirror = j == 0 ? 0 : n - j;
                const double deficit = o[mirror] - o[j];
                // With fill 1 and tau 1, a head radius of 70 facing 76 gives 76 - 1 = 75, so a
                // corrected radius of 73 rises by 2. Reading the head row, not g, keeps the result
                // independent of the loop order.
                const double candidate = fill * std::max(deficit, 0.0) + o[j] - params.tauMm;
                if (candidate > g[j]) {
                    const double increase = fill * (candidate - g[j]);
                    g[j] += increase;
                    gain = std::max(gain, increase);
                }
            }
        }
        // Measured after filling, since filling may already have removed part of the excess. One
        // lift for the whole ring brings each radius to at least the head radius minus tau without
        // denting the shape: an overlap of 4 with tau 1 lifts by 3.
        const double lift = maxExcessOverTarget(o, g, n, params.tauMm);
        if (lift > 0.0)
            for (int j = 0; j < n; ++j)
                g[j] += lift;
        if (bases)
            (*bases)[i] = lift + gain;
    }
    // A strict majority is needed: of 10 slices, 5 width-keeping ones still report area-preserving
    // and 6 report width-keeping. With a fixed mode the requested value set at the start stands.
    if (params.growthMode == kGrowthModeAutomatic && growthModeUsed)
        *growthModeUsed = 2 * widthKeepingSlices > slices ? kGrowthModeWidthKeeping : kGrowthModeAreaPreserving;
    return corrected;
}

SpectralTargetResult buildSpectralTarget(vtkDataSet* head, const SpectralTargetParams& params)
{
    SpectralTargetResult result;
    const RadialField field = buildRadialField(head, params.radialField);
    result.messages = field.diagnostics;
    result.qSec = field.Q_sec;
    if (!field.valid) {
        result.fallbackToMirror = true;
        return result;
    }
    if (result.qSec < params.qSecThreshold) {
        result.fallbackToMirror = true;
        result.messages.emplace_back(
            "Q_sec esigin altinda — spektral hedef uretilmedi, geometrik yola (MirrorStrategy) dus.");
        return result;
    }

    // Smoothing comes before the correction, so the CI solver works on the smoothed models, while
    // the lift is still checked against the measured radii.
    std::vector<SpectralModel> models = fitSpectralSlices(field, params.shape.maxHarmonics);
    if (params.smoothAcrossSlices)
        smoothSpectralAcrossSlices(models, params.sliceSmoothing);
    std::vector<double> bases;
    const RadialField corrected = correctSpectralSlices(field, models, params.shape, &result.growthMode, &bases);

    if (!bases.empty()) {
        double sum = 0.0;
        for (double base : bases) {
            result.maxNoCompressionBaseMm = std::max(result.maxNoCompressionBaseMm, base);
            sum += base;
        }
        result.meanNoCompressionBaseMm = sum / static_cast<double>(bases.size());
    }

    const int n = field.angularSamples;
    const std::size_t slices = field.sliceZ.size();
    // Starting below zero lets the first slice win even with no area; ties keep the earlier slice.
    // The before and after indices both use this slice, so they compare the same height.
    double largestArea = -1.0;
    std::size_t largestSlice = 0;
    double headAreaSum = 0.0;
    double correctedAreaSum = 0.0;
    result.maxRadialChangeMm = -1e300;
    result.minRadialChangeMm = 1e300;
    for (std::size_t i = 0; i < slices; ++i) {
        const double* f = spectralRow(field, i);
        const double* g = spectralRow(corrected, i);
        const double headArea = profileArea(f, n);
        if (headArea > largestArea) {
            largestArea = headArea;
            largestSlice = i;
        }
        headAreaSum += headArea;
        correctedAreaSum += profileArea(g, n);
        for (int j = 0; j < n; ++j) {
            const double change = g[j] - f[j];
            result.maxRadialChangeMm = std::max(result.maxRadialChangeMm, change);
            result.minRadialChangeMm = std::min(result.minRadialChangeMm, change);
        }
    }
    if (slices > 0) {
        result.ciBefore = profileCephalicIndex(spectralRow(field, largestSlice), n);
        result.cvaiBefore = profileCvai(spectralRow(field, largestSlice), n);
        result.ciAfter = profileCephalicIndex(spectralRow(corrected, largestSlice), n);
        result.cvaiAfter = profileCvai(spectralRow(corrected, largestSlice), n);
    }
    // Comparing the summed areas gives large slices more weight than averaging the growth of each
    // slice would.
    if (headAreaSum > 1e-9)
        result.areaGrowthPct = (correctedAreaSum / headAreaSum - 1.0) * 100.0;
    if (result.areaGrowthPct > 2.0) {
        result.messages.push_back("Global buyume: kesit alani +" + formatTenths(result.areaGrowthPct) + "%; bunun " +
                                  formatTenths(result.maxNoCompressionBaseMm) +
                                  " mm'si NoCompression tabanindan (tau=" + formatTenths(params.shape.tauMm) +
                                  " mm). Terapotik tutus isteniyorsa tau yukseltilmeli.");
    }

    auto copy = deepCopyAsSurface(head);
    vtkPoints* points = copy->GetPoints();
    if (!points) {
        result.messages.emplace_back("Hedef mesh nokta dizisi yok.");
        return result;
    }
    // The limit must not be negative, because std::clamp requires its lower bound not to exceed
    // the upper one.
    const double maxShift = std::max(0.0, params.shape.maxDisplacementMm);
    for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id) {
        double p[3];
        points->GetPoint(id, p);
        const double weight = spectralFadeWeight(p[2], field.zLow, field.zHigh, params.blendBandFraction);
        if (weight <= 0.0)
            continue;
        const Point2 centre = field.centreAt(p[2]);
        const double dx = p[0] - centre[0];
        const double dy = p[1] - centre[1];
        const double rho = std::sqrt(dx * dx + dy * dy);
        // On the centre line there is no outward direction, and the division by rho below would
        // fail.
        if (rho < 1e-9)
            continue;
        // With dx as the first argument the angle is 0 along +y and 90 degrees along +x, so the
        // length axis of the profiles follows the mesh's y axis.
        const double angle = std::atan2(dx, dy);
        // Using only the difference of the two fields keeps surface detail that the radial
        // sampling does not capture.
        const double shift =
            std::clamp(corrected.radiusAt(angle, p[2]) - field.radiusAt(angle, p[2]), -maxShift, maxShift);
        // With rho = 80, weight 0.5 and shift 4 the point moves to 82, and both offsets scale by
        // 82 / 80; the height stays.
        const double moved = rho + weight * shift;
        points->SetPoint(id, centre[0] + moved * dx / rho, centre[1] + moved * dy / rho, p[2]);
    }
    // SetPoint does not update the modification time itself, so VTK has to be told. Normals are
    // computed afterwards because the old ones no longer match the moved points.
    points->Modified();
    auto target = copyWithOutwardNormals(copy);
    result.target = target ? target : copy;

    long long masked = 0;
    for (int rays : field.invalidRays)
        masked += rays;
    const double cells = std::max(1.0, static_cast<double>(slices) * n);
    // Masked rays count fourfold: 100 of 1000 cells cost 0.4, so a score of 0.9 becomes 0.54, and
    // from a quarter masked onwards the confidence is 0.
    result.confidence =
        std::clamp((1.0 - std::min(1.0, 4.0 * static_cast<double>(masked) / cells)) * result.qSec, 0.0, 1.0);
    result.ok = true;
    return result;
}

} // namespace fendral::tools::helmet
