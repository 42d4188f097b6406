#include "geometry/helmet/GrowthShell.h"

#include "geometry/head/HeadSliceGeometry.h"
#include "geometry/surface/CrossingRelaxation.h"
#include "mesh/geom/TriangleSoup.h"
#include "geometry/helmet/BumpFlattening.h"
#include "geometry/helmet/HarmonicProfileModel.h"
#include "geometry/helmet/RadialHeadField.h"
#include "geometry/helmet/SurfaceCopy.h"
#include "geometry/helmet/SurfaceNormals.h"

#include <vtkDataArray.h>
#include <vtkDataSet.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace fendral::tools::helmet {

namespace {

constexpr double kGrowthTwoPi = 6.283185307179586476925286766559;

double* growthRow(RadialField& field, std::size_t slice)
{
    return field.radii.data() + slice * static_cast<std::size_t>(field.angularSamples);
}

const double* growthRow(const RadialField& field, std::size_t slice)
{
    return field.radii.data() + slice * static_cast<std::size_t>(field.angularSamples);
}

// The slice of largest enclosed area; the lower one on ties.
std::size_t growthReferenceSlice(const RadialField& field)
{
    double largest = -1.0;
    std::size_t reference = 0;
    for (std::size_t j = 0; j < field.sliceZ.size(); ++j) {
        const double area = profileArea(growthRow(field, j), field.angularSamples);
        if (area > largest) {
            largest = area;
            reference = j;
        }
    }
    return reference;
}

// Share of the left-right asymmetry that takes the current CVAI to the target.
double growthAsymmetryShare(double currentCvaiPct, double targetCvaiPct)
{
    if (currentCvaiPct <= 1e-6)
        return 0.0;
    if (targetCvaiPct < 0.0)
        return 1.0;
    if (targetCvaiPct >= currentCvaiPct)
        return 0.0;
    return std::clamp(1.0 - targetCvaiPct / currentCvaiPct, 0.0, 1.0);
}

// How far a slice's centre counts as lying off the mid-plane. A centre within 0.2 mm of it
// (what the noise of a symmetric scan moves its centroid by) is taken as on it, so the slice
// is mirrored exactly about itself; the offset counts fully from 0.3 mm.
double growthMirrorOffset(double offsetMm)
{
    return offsetMm * smootherstep((std::abs(offsetMm) - 0.2) / 0.1);
}

// Width over length of one row in percent, from the rays across (x) and along (y) the head;
// 0 when either is missing.
double rowRayCephalicIndex(const double* r, int n)
{
    const double width = r[3 * n / 4] + r[n / 4];
    const double length = r[n / 2] + r[0];
    return width > 1e-6 && length > 1e-6 ? 100.0 * width / length : 0.0;
}

// The CI the reference row is steered to. The caller's figure for the scan (the cranial page's:
// chords through the area centre of the widest cut) and the rays of the reference row measure
// one head differently (two points apart on a head tilted back in its frame), so a request on
// the caller's scale is carried onto the rows as its ratio to the caller's figure: asking for
// the scan's own CI asks for no change. Without a caller's figure the request is taken on the
// rows' own scale.
double growthRowCiTarget(const RadialField& scan, std::size_t reference, const GrowthShellParams& params)
{
    const double rowCi = rowRayCephalicIndex(growthRow(scan, reference), scan.angularSamples);
    if (!(params.currentCiPct > 0.0) || !(rowCi > 0.0))
        return params.targetCiPct;
    return params.targetCiPct * rowCi / params.currentCiPct;
}

// Widens or lengthens every slice toward the target CI measured on the reference row.
void growthTowardCephalicIndex(RadialField& grown, const RadialField& scan, std::size_t reference, double targetCiPct,
                               double limitMm)
{
    const int n = grown.angularSamples;
    const double* r = growthRow(grown, reference);
    const double width = r[3 * n / 4] + r[n / 4];
    const double length = r[n / 2] + r[0];
    const double ci = rowRayCephalicIndex(r, n);
    if (!(ci > 0.0))
        return;
    double widen = 0.0;
    double lengthen = 0.0;
    if (targetCiPct > ci + 0.1)
        widen = (targetCiPct / 100.0 * length - width) / 2.0;
    else if (ci - 0.1 > targetCiPct)
        lengthen = (100.0 * width / targetCiPct - length) / 2.0;
    widen = std::clamp(widen, 0.0, limitMm);
    lengthen = std::clamp(lengthen, 0.0, limitMm);
    if (widen <= 1e-6 && lengthen <= 1e-6)
        return;
    for (std::size_t j = 0; j < grown.sliceZ.size(); ++j) {
        double* row = growthRow(grown, j);
        const double* scanRow = growthRow(scan, j);
        for (int k = 0; k < n; ++k) {
            const double theta = kGrowthTwoPi * k / n;
            const double s = std::sin(theta);
            const double c = std::cos(theta);
            row[k] = std::min(row[k] + widen * s * s + lengthen * c * c, scanRow[k] + limitMm);
        }
    }
}

// Lifts the rays that grew past the ramp start by the shell offset and never leaves a ray
// inside the scan; returns the largest growth.
double growthLiftLargeGrowth(RadialField& grown, const RadialField& scan, const GrowthShellParams& params)
{
    const double ramp = std::max(params.offsetRampEndMm - params.offsetRampStartMm, 1e-6);
    const double lift = params.shellOffsetMm > 0.0 ? params.shellOffsetMm : 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < grown.radii.size(); ++i) {
        const double f = scan.radii[i];
        const double m = grown.radii[i];
        const double s = smootherstep((m - f - params.offsetRampStartMm) / ramp);
        grown.radii[i] = std::max(f, m) + lift * s;
        largest = std::max(largest, grown.radii[i] - f);
    }
    return largest;
}

// The scan's tangent planes that keep the shell outside it are those of its normals averaged
// over this radius: the single normals of a scan's noise tilt by tens of degrees, and shell
// points pushed out along them by different amounts turned the small triangles of a crown fan
// over (6,000 crossing pairs on a scan-like head).
constexpr double kClearanceNormalRadiusMm = 3.0;

// oriented: computeOrientedNormals(scan) when the caller has it; else computed here.
void growthKeepShellOutsideScan(vtkDataSet* scan, vtkPolyData* shell, double bandStartZ,
                                vtkPolyData* oriented = nullptr)
{
    vtkSmartPointer<vtkPolyData> computed;
    if (!oriented) {
        computed = computeOrientedNormals(vtkPolyData::SafeDownCast(scan));
        oriented = computed;
    }
    if (!oriented || !scan || oriented->GetNumberOfPoints() != scan->GetNumberOfPoints())
        return;
    auto* ringNormals = vtkFloatArray::SafeDownCast(oriented->GetPointData()->GetNormals());
    if (!ringNormals)
        return;
    if (const vtkSmartPointer<vtkFloatArray> normals =
            normalsOverRadius(oriented, ringNormals, kClearanceNormalRadiusMm))
        enforceScanClearance(scan, normals, shell, bandStartZ);
}

// The caller's oriented copy of the scan when it fits the scan's points and cells; else one
// made here.
vtkSmartPointer<vtkPolyData> growthOrientedScan(vtkDataSet* scan, const GrowthShellParams& params)
{
    vtkPolyData* surface = vtkPolyData::SafeDownCast(scan);
    vtkPolyData* kept = params.orientedScan;
    if (surface && kept && kept->GetNumberOfPoints() == surface->GetNumberOfPoints() &&
        kept->GetNumberOfPolys() == surface->GetNumberOfPolys() && kept->GetPointData()->GetNormals())
        return kept;
    return computeOrientedNormals(surface);
}

// The cranial page measures the head on its widest slice above the open neck rim, which on a
// head tilted back in its frame lies just above the rim's top. A rim whose height wanders folds
// where one of its points rises over the rings above it, so every fold lies below the rim's
// highest point, and the skin of a band above it need not move to undo them. Relaxed with the
// rim, that skin slid over its own noise and its outline changed by 0.5 mm: a scan of CVAI 0.9 %
// gave a target of 1.5 % on the page's slice.
constexpr double kHeldBandAboveRimMm = 15.0;

// The shell's folds relaxed with the band above its open rim's top held; when that leaves
// crossings, relaxed again with nothing held. rimTopZ: -inf (no open rim) holds nothing.
void relaxFoldsBelowRimBand(vtkPolyData* shell, double rimTopZ)
{
    geometry::surface::CrossingRelaxationParams params;
    if (std::isfinite(rimTopZ)) {
        params.held.assign(static_cast<std::size_t>(shell->GetNumberOfPoints()), 0);
        for (vtkIdType id = 0; id < shell->GetNumberOfPoints(); ++id) {
            const double z = shell->GetPoint(id)[2];
            params.held[static_cast<std::size_t>(id)] = z > rimTopZ && z <= rimTopZ + kHeldBandAboveRimMm ? 1 : 0;
        }
    }
    const geometry::surface::CrossingRelaxationResult relaxed = geometry::surface::relaxCrossingFolds(shell, params);
    if (relaxed.crossingPairsAfter > 0 && !params.held.empty()) {
        geometry::surface::relaxCrossingFolds(shell);
    }
}

// The slices at or below the open neck rim's top cross the opening: their outlines are bridged
// over it, so their growth is no head's, and smoothed across the slices they bent the slices
// above (a scan of CVAI 0.4 % on the page's slice, just above the rim of a head tilted back, gave
// a target of 1.3 % there). The first slice above the rim's top; 0 when none lies at or below it.
std::size_t lowestWholeSlice(const RadialField& field, double rimTopZ)
{
    std::size_t whole = 0;
    while (std::isfinite(rimTopZ) && whole < field.sliceZ.size() && field.sliceZ[whole] <= rimTopZ)
        ++whole;
    return whole < field.sliceZ.size() ? whole : 0;
}

// Before the smoothing, the slices below `whole` continue the two lowest whole slices in a
// straight line, which the smoothing across the slices keeps (a straight run is its own local
// linear fit). Copies of the lowest whole slice made a kink there: on the scan-like head tilted
// by a nasion 20 mm high they left 0.66 % CVAI on the page's slice, the line 0.10 % (scan 0.40 %).
void extendWholeSliceDown(RadialField& grown, std::size_t whole)
{
    if (whole == 0 || whole + 1 >= grown.sliceZ.size())
        return;
    const int n = grown.angularSamples;
    const double* lowest = growthRow(grown, whole);
    const double* above = growthRow(grown, whole + 1);
    for (std::size_t j = 0; j < whole; ++j) {
        double* row = growthRow(grown, j);
        const auto below = static_cast<double>(whole - j);
        for (int k = 0; k < n; ++k)
            row[k] = std::max(lowest[k] + below * (lowest[k] - above[k]), 0.0);
    }
}

// After it, the slices below `whole` take its growth over their own outline.
void growSlicesBelowAsWhole(RadialField& grown, const RadialField& scan, std::size_t whole)
{
    const int n = scan.angularSamples;
    for (std::size_t j = 0; j < whole; ++j) {
        double* row = growthRow(grown, j);
        const double* scanRow = growthRow(scan, j);
        for (int k = 0; k < n; ++k)
            row[k] = scanRow[k] + growthRow(grown, whole)[k] - growthRow(scan, whole)[k];
    }
}

} // namespace

void mirrorGrowRow(const double* scanRow, double* row, int n, double tau, double limitMm)
{
    if (!scanRow || !row || n <= 3)
        return;
    std::vector<double> partner(static_cast<std::size_t>(n));
    mirrorPartnerRow(scanRow, n, 0.0, partner.data());
    growRowTowardPartner(scanRow, partner.data(), row, n, tau, limitMm);
}

void growRowTowardPartner(const double* scanRow, const double* partnerRow, double* row, int n, double tau,
                          double limitMm)
{
    if (!scanRow || !partnerRow || !row || n <= 3)
        return;
    const double share = std::clamp(tau, 0.0, 1.0);
    const double limit = std::max(limitMm, 0.0);
    std::vector<double> scan(scanRow, scanRow + n); // the rows may be the same array
    for (int i = 0; i < n; ++i) {
        const double own = std::max(scan[static_cast<std::size_t>(i)], 0.0);
        const double partner = std::max(partnerRow[i], 0.0);
        row[i] = own + std::min(std::max(partner - own, 0.0) * share, limit);
    }
}

void mirrorPartnerRow(const double* row, int n, double centreOffsetMm, double* partner)
{
    if (!row || !partner || n <= 3)
        return;
    double shortest = row[0];
    double longest = row[0];
    for (int i = 1; i < n; ++i) {
        shortest = std::min(shortest, row[i]);
        longest = std::max(longest, row[i]);
    }
    // The centre's mirror image must lie well inside the outline for the rays from the centre
    // to meet the mirrored outline once; otherwise (and on the plane) the partner is ray n - i.
    if (std::abs(centreOffsetMm) <= 1e-9 || !(2.0 * std::abs(centreOffsetMm) < 0.5 * shortest)) {
        for (int i = 0; i < n; ++i)
            partner[i] = row[i == 0 ? 0 : n - i];
        return;
    }
    const auto radiusAlong = [&](double angle) {
        double u = std::fmod(angle, kGrowthTwoPi);
        if (u < 0.0)
            u += kGrowthTwoPi;
        u *= n / kGrowthTwoPi;
        const int k = static_cast<int>(std::floor(u)) % n;
        const double f = u - std::floor(u);
        return (1.0 - f) * row[k] + f * row[(k + 1) % n];
    };
    const double e = centreOffsetMm;
    for (int i = 0; i < n; ++i) {
        const double theta = kGrowthTwoPi * i / n;
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        // The point t along ray i lies on the mirrored outline when its mirror image, at
        // (-2e - t sin, t cos) from the centre, lies on the outline: inside below the root,
        // outside above it.
        const auto outside = [&](double t) {
            const double dx = -2.0 * e - t * s;
            const double dy = t * c;
            return std::hypot(dx, dy) > radiusAlong(std::atan2(dx, dy));
        };
        double inner = 0.0;
        double outer = 2.0 * (longest + 2.0 * std::abs(e));
        for (int step = 0; step < 40; ++step) {
            const double middle = 0.5 * (inner + outer);
            (outside(middle) ? outer : inner) = middle;
        }
        partner[i] = 0.5 * (inner + outer);
    }
}

void smoothSpectrumAlongSlices(std::vector<SpectralModel>& models, SpectrumTerm term, int harmonic, double sigma)
{
    const int count = static_cast<int>(models.size());
    auto valueOf = [&](SpectralModel& model) -> double* {
        if (term == SpectrumTerm::MeanRadius)
            return &model.meanRadiusMm;
        auto& coefficients = term == SpectrumTerm::Cosine ? model.cosineCoefficients : model.sineCoefficients;
        return harmonic >= 0 && static_cast<std::size_t>(harmonic) < coefficients.size() ? &coefficients[harmonic]
                                                                                         : nullptr;
    };
    std::vector<double> old(models.size(), 0.0);
    for (int j = 0; j < count; ++j)
        if (const double* v = valueOf(models[static_cast<std::size_t>(j)]))
            old[static_cast<std::size_t>(j)] = *v;

    std::vector<double> smoothed = old;
    for (int j = 0; j < count; ++j) {
        const double local = std::min({sigma, j / 3.0, (count - 1 - j) / 3.0});
        if (local <= 1e-6)
            continue;
        const int half = std::max(1, static_cast<int>(std::ceil(3.0 * local)));
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, t0 = 0.0, t1 = 0.0;
        for (int t = -half; t <= half; ++t) {
            if (j + t < 0 || j + t >= count)
                continue;
            const double w = std::exp(-0.5 * (t / local) * (t / local));
            const double g = old[static_cast<std::size_t>(j + t)];
            s0 += w;
            s1 += t * w;
            s2 += t * t * w;
            t0 += w * g;
            t1 += t * w * g;
        }
        const double det = s0 * s2 - s1 * s1;
        if (std::abs(det) > 1e-12)
            smoothed[static_cast<std::size_t>(j)] = (t0 * s2 - t1 * s1) / det;
        else if (s0 > 0.0)
            smoothed[static_cast<std::size_t>(j)] = t0 / s0;
    }
    for (int j = 0; j < count; ++j)
        if (double* v = valueOf(models[static_cast<std::size_t>(j)]))
            *v = smoothed[static_cast<std::size_t>(j)];
}

void smoothRadialSpectrum(RadialField& field, int harmonics, double sigma, double startZ, double rampMm)
{
    const std::size_t slices = field.sliceZ.size();
    const int n = field.angularSamples;
    if (slices == 0 || n < 8 || field.radii.size() != slices * static_cast<std::size_t>(n))
        return;
    const int kept = std::max(0, harmonics);
    std::vector<SpectralModel> models;
    models.reserve(slices);
    for (std::size_t j = 0; j < slices; ++j)
        models.push_back(fitSpectralModel(growthRow(field, j), n, kept));
    const int k = static_cast<int>(models.front().cosineCoefficients.size()) - 1;

    if (sigma > 1e-6 && slices >= 3) {
        smoothSpectrumAlongSlices(models, SpectrumTerm::MeanRadius, 0, sigma);
        for (int h = 1; h <= k; ++h) {
            smoothSpectrumAlongSlices(models, SpectrumTerm::Cosine, h, sigma);
            smoothSpectrumAlongSlices(models, SpectrumTerm::Sine, h, sigma);
        }
    }

    std::vector<double> model(static_cast<std::size_t>(n));
    for (std::size_t j = 0; j < slices; ++j) {
        const double weight =
            std::isfinite(startZ) ? smootherstep((field.sliceZ[j] - startZ) / std::max(rampMm, 1e-6)) : 1.0;
        if (weight <= 0.0)
            continue;
        evaluateSpectralModel(models[j], model.data(), n);
        double* row = growthRow(field, j);
        for (int i = 0; i < n; ++i)
            row[i] += weight * (model[static_cast<std::size_t>(i)] - row[i]);
    }
}

vtkSmartPointer<vtkPolyData> transferRadialGrowth(vtkDataSet* mesh, const RadialField& scanField,
                                                  const RadialField& grownField, double bandStartZ, double bandHeightMm,
                                                  std::vector<float>* pointGrowth)
{
    auto copy = deepCopyAsSurface(mesh);
    if (pointGrowth)
        pointGrowth->assign(static_cast<std::size_t>(copy->GetNumberOfPoints()), 0.0f);
    vtkPoints* points = copy->GetPoints();
    if (!points)
        return copy;

    const double zTop = scanField.zHigh;
    const Point2 topCentre = scanField.centreAt(zTop);
    const int n = scanField.angularSamples;
    double meanTopGrowth = 0.0;
    if (!scanField.sliceZ.empty() && n > 0 && scanField.radii.size() >= static_cast<std::size_t>(n) &&
        grownField.radii.size() == scanField.radii.size()) {
        const std::size_t last = scanField.sliceZ.size() - 1;
        for (int k = 0; k < n; ++k)
            meanTopGrowth += growthRow(grownField, last)[k] - growthRow(scanField, last)[k];
        meanTopGrowth /= n;
    }

    for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id) {
        double p[3];
        points->GetPoint(id, p);
        const double z = p[2];
        const double band = z <= bandStartZ ? 0.0 : smootherstep((z - bandStartZ) / std::max(bandHeightMm, 1e-9));
        if (band <= 0.0)
            continue;
        const Point2 c = scanField.centreAt(z);
        const double dx = p[0] - c[0];
        const double dy = p[1] - c[1];
        const double rho = std::hypot(dx, dy);
        if (rho < 1e-9)
            continue;
        const double theta = std::atan2(dx, dy);
        const double growth = (grownField.radiusAt(theta, z) - scanField.radiusAt(theta, z)) * band;

        double recorded = 0.0;
        if (z <= zTop) {
            // A zero growth leaves the point bit for bit where it is.
            if (growth + rho <= 1e-6 || growth == 0.0)
                continue;
            const double scale = (rho + growth) / rho;
            points->SetPoint(id, c[0] + dx * scale, c[1] + dy * scale, z);
            recorded = std::max(growth, 0.0);
        } else {
            const double topRadius = scanField.radiusAt(theta, zTop);
            if (topRadius <= 1e-6)
                continue;
            const double e[3] = {p[0] - topCentre[0], p[1] - topCentre[1], z - zTop};
            const double reach = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            if (reach < 1e-9)
                continue;
            const double s = smootherstep(rho / topRadius);
            const double push = ((growth - meanTopGrowth) * s + meanTopGrowth) * reach / topRadius;
            if (std::abs(push) < 1e-9)
                continue;
            points->SetPoint(id, p[0] + push * e[0] / reach, p[1] + push * e[1] / reach, p[2] + push * e[2] / reach);
            recorded = std::max(push, 0.0);
        }
        if (pointGrowth)
            (*pointGrowth)[static_cast<std::size_t>(id)] = static_cast<float>(recorded);
    }
    points->Modified();
    return copy;
}

void smoothDomeAbove(vtkPolyData* shell, double startZ, double rampMm, int iterations, double passBand)
{
    if (!shell || iterations < 1 || rampMm <= 1e-9 || !shell->GetPoints() || shell->GetNumberOfPoints() == 0)
        return;
    auto smoother = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    smoother->SetInputData(shell);
    smoother->SetNumberOfIterations(iterations);
    smoother->SetPassBand(passBand);
    smoother->BoundarySmoothingOff();
    smoother->FeatureEdgeSmoothingOff();
    smoother->NormalizeCoordinatesOn();
    smoother->Update();
    vtkPolyData* smoothed = smoother->GetOutput();
    if (!smoothed || smoothed->GetNumberOfPoints() != shell->GetNumberOfPoints())
        return;
    vtkPoints* points = shell->GetPoints();
    for (vtkIdType id = 0; id < points->GetNumberOfPoints(); ++id) {
        double p[3];
        double q[3];
        points->GetPoint(id, p);
        const double w = smootherstep((p[2] - startZ) / rampMm);
        if (w <= 0.0)
            continue;
        smoothed->GetPoint(id, q);
        points->SetPoint(id, p[0] + w * (q[0] - p[0]), p[1] + w * (q[1] - p[1]), p[2] + w * (q[2] - p[2]));
    }
    points->Modified();
}

int applyBumpRelief(vtkPolyData* shell, vtkDataArray* normals, const std::vector<double>& reliefMm, double extraMm)
{
    if (!shell || !normals || reliefMm.empty() || !shell->GetPoints())
        return 0;
    const vtkIdType count = shell->GetNumberOfPoints();
    if (static_cast<std::size_t>(count) != reliefMm.size() || normals->GetNumberOfTuples() < count ||
        normals->GetNumberOfComponents() != 3)
        return 0;
    const double extra = std::max(extraMm, 0.0);
    vtkPoints* points = shell->GetPoints();
    int moved = 0;
    for (vtkIdType id = 0; id < count; ++id) {
        const double h = reliefMm[static_cast<std::size_t>(id)];
        if (!(h > 1e-9))
            continue;
        const double shift = h + extra * smootherstep(h / 1.5);
        double p[3];
        double nrm[3];
        points->GetPoint(id, p);
        normals->GetTuple(id, nrm);
        points->SetPoint(id, p[0] + shift * nrm[0], p[1] + shift * nrm[1], p[2] + shift * nrm[2]);
        ++moved;
    }
    if (moved > 0)
        points->Modified();
    return moved;
}

void enforceScanClearance(vtkDataSet* scan, vtkDataArray* scanNormals, vtkPolyData* shell, double bandStartZ)
{
    if (!scan || !scanNormals || !shell || !shell->GetPoints() || scan->GetNumberOfPoints() == 0)
        return;
    const vtkIdType count = shell->GetNumberOfPoints();
    if (scan->GetNumberOfPoints() != count || scanNormals->GetNumberOfTuples() < count ||
        scanNormals->GetNumberOfComponents() != 3)
        return;
    vtkPoints* points = shell->GetPoints();
    for (vtkIdType id = 0; id < count; ++id) {
        double s[3];
        scan->GetPoint(id, s);
        if (!(s[2] > bandStartZ))
            continue;
        double p[3];
        double nrm[3];
        points->GetPoint(id, p);
        scanNormals->GetTuple(id, nrm);
        const double behind = -((p[0] - s[0]) * nrm[0] + (p[1] - s[1]) * nrm[1] + (p[2] - s[2]) * nrm[2]);
        if (behind > 1e-6)
            points->SetPoint(id, p[0] + behind * nrm[0], p[1] + behind * nrm[1], p[2] + behind * nrm[2]);
    }
    points->Modified();
}

vtkSmartPointer<vtkPolyData> computeOrientedNormals(vtkPolyData* mesh)
{
    if (!mesh)
        return nullptr;
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    vtkSmartPointer<vtkPolyData> output = normals->GetOutput();
    return output;
}

GrowthShellResult buildGrowthShell(vtkDataSet* scan, const GrowthShellParams& params)
{
    GrowthShellResult result;
    result.shellOffsetMm = params.shellOffsetMm;
    if (!scan || scan->GetNumberOfPoints() == 0) {
        result.diagnostics.emplace_back("Tarama mesh yok.");
        return result;
    }

    std::vector<double> bumpRelief;
    vtkSmartPointer<vtkPolyData> smoothedBumps;
    vtkSmartPointer<vtkPolyData> flattened = flattenBumpRegions(scan, params.bumpRegions, params.bumpFalloffMm,
                                                                params.bumpSmoothingCapMm, bumpRelief, smoothedBumps);
    vtkDataSet* fieldMesh = flattened ? static_cast<vtkDataSet*>(flattened) : scan;

    const RadialFieldParams fieldParams = headScanFieldParams(
        std::max(params.angularSamples, params.live ? 64 : 128), std::clamp(params.sliceStepMm, 1.5, 5.0),
        params.zLowFraction, params.zHighFraction, params.live ? 1.5 : 1.0, 6);
    const RadialField scanField = buildRadialField(fieldMesh, fieldParams);
    result.diagnostics = scanField.diagnostics;
    if (!scanField.valid || scanField.sliceZ.size() < 4) {
        result.diagnostics.emplace_back("RadialField yetersiz — growth shell uretilemedi.");
        return result;
    }

    result.volumeProfile = computeCranialVolumeProfile(scanField, 1.5);
    const int n = scanField.angularSamples;
    const std::size_t reference = growthReferenceSlice(scanField);
    result.cvaiBefore = profileCvai(growthRow(scanField, reference), n);
    result.ciBefore = profileCephalicIndex(growthRow(scanField, reference), n);
    const double currentCvai = params.currentCvaiPct < 0.0 ? result.cvaiBefore : params.currentCvaiPct;
    result.tau = growthAsymmetryShare(currentCvai, params.targetCvaiPct);

    RadialField grown = scanField;
    std::vector<double> partner(static_cast<std::size_t>(n));
    for (std::size_t j = 0; j < scanField.sliceZ.size(); ++j) {
        const double offset = std::isfinite(params.midSagittalX) && j < scanField.spine.size()
                                  ? growthMirrorOffset(scanField.spine[j][0] - params.midSagittalX)
                                  : 0.0;
        mirrorPartnerRow(growthRow(scanField, j), n, offset, partner.data());
        growRowTowardPartner(growthRow(scanField, j), partner.data(), growthRow(grown, j), n, result.tau,
                             params.growthLimitMm);
    }
    if (params.targetCiPct > 0.0)
        growthTowardCephalicIndex(grown, scanField, reference, growthRowCiTarget(scanField, reference, params),
                                  params.growthLimitMm);
    const double rimTopZ = geometry::head::openRimTopZ(mesh::triangleSoupOf(vtkPolyData::SafeDownCast(fieldMesh)));
    const std::size_t wholeSlice = lowestWholeSlice(scanField, rimTopZ);
    extendWholeSliceDown(grown, wholeSlice);
    if (params.smoothing)
        smoothRadialSpectrum(grown, params.harmonics, params.coefficientSigma, params.smoothingStartZ,
                             params.smoothingRampMm);
    growSlicesBelowAsWhole(grown, scanField, wholeSlice);
    const RadialField unlifted = grown;
    result.maxGrowthMm = growthLiftLargeGrowth(grown, scanField, params);
    result.cvaiAfter = profileCvai(growthRow(grown, reference), n);
    result.ciAfter = profileCephalicIndex(growthRow(grown, reference), n);

    // The fade-in band ends at the growth floor but never starts below the slice band.
    const double floorTop =
        std::isfinite(params.growthFloorZ) ? std::max(params.growthFloorZ, scanField.zLow) : scanField.zLow;
    const double span = std::max(scanField.zHigh - scanField.zLow, 1e-9);
    const double bandWish =
        params.blendBandMm > 0.0 ? params.blendBandMm : span * std::clamp(params.blendBandFraction, 0.0, 0.5);
    const double bandHeight = std::clamp(bandWish, 1e-9, span);
    const double bandStart = std::max(floorTop - bandHeight, scanField.zLow);

    auto shell = transferRadialGrowth(fieldMesh, scanField, grown, bandStart, bandHeight, nullptr);
    if (!shell || shell->GetNumberOfPoints() == 0) {
        result.diagnostics.emplace_back("Kabuk mesh transfer basarisiz.");
        return result;
    }

    transferRadialGrowth(fieldMesh, scanField, unlifted, bandStart, bandHeight, &result.pointGrowthMm);
    std::vector<double> finiteGrowth;
    for (vtkIdType id = 0;
         id < fieldMesh->GetNumberOfPoints() && static_cast<std::size_t>(id) < result.pointGrowthMm.size(); ++id) {
        double p[3];
        fieldMesh->GetPoint(id, p);
        float& growth = result.pointGrowthMm[static_cast<std::size_t>(id)];
        if (std::isfinite(params.growthFloorZ) && params.growthFloorZ > p[2])
            growth = std::numeric_limits<float>::quiet_NaN();
        else
            finiteGrowth.push_back(growth);
    }
    if (finiteGrowth.size() >= 16) {
        std::sort(finiteGrowth.begin(), finiteGrowth.end());
        const auto index =
            std::min(static_cast<std::size_t>(std::floor((finiteGrowth.size() - 1) * 0.98)), finiteGrowth.size() - 1);
        result.growthP98Mm = finiteGrowth[index];
    }

    if (params.smoothing && params.domeIterations > 0) {
        const double robustTop = scanField.robustZMin + scanField.robustSpan;
        smoothDomeAbove(shell, scanField.zHigh, 0.5 * std::max(robustTop - scanField.zHigh, 1e-6),
                        params.domeIterations, params.domePassBand);
    }
    if (flattened) {
        auto oriented = computeOrientedNormals(flattened);
        vtkDataArray* normals = oriented ? oriented->GetPointData()->GetNormals() : nullptr;
        if (normals && oriented->GetNumberOfPoints() == flattened->GetNumberOfPoints())
            applyBumpRelief(shell, normals, bumpRelief, params.bumpExtraMm);
    }
    // The shell has the scan's cells, so where the scan folds (the rings of a crown fan pressed
    // onto one another, a neck rim that wanders over the rings above it) the shell folds too,
    // and no smoothing of the dome undoes it.
    relaxFoldsBelowRimBand(shell, rimTopZ);
    // The scan's oriented normals keep the shell outside it, and their consistent cell order
    // (the shell has the scan's cells) spares the shell's outward copy the consistency pass.
    const vtkSmartPointer<vtkPolyData> orientedScan = growthOrientedScan(scan, params);
    if (smoothedBumps)
        growthKeepShellOutsideScan(smoothedBumps, shell, bandStart);
    growthKeepShellOutsideScan(scan, shell, bandStart, orientedScan);
    relaxFoldsBelowRimBand(shell, rimTopZ);

    if (auto outward = copyWithOutwardNormalsLike(shell, orientedScan))
        shell = outward;
    result.shell = shell;

    result.confidence = std::clamp((0.55 + 0.45 * std::clamp(result.tau, 0.0, 1.0)) * scanField.Q_sec, 0.0, 1.0);
    if (result.volumeProfile.valid)
        result.confidence = std::min(1.0, result.confidence + 0.05);
    result.ok = true;
    return result;
}

} // namespace fendral::tools::helmet
