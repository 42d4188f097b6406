/*
 * Converts a ring of radii into Fourier coefficients, reshapes those coefficients, turns them back
 * into radii and measures the result. Fitting and evaluation both take their cosine and sine rows
 * from one mutex-guarded cache, the only state kept between calls. The CI solver sits on top: it
 * reshapes the untouched input model, evaluates it into samples, measures their index and adjusts
 * its request until the measurement fits. A separate group works on sequences instead of rings:
 * knots come first, then basis values, then normal equations, which the Cholesky solver reduces to
 * spline control points.
 */
#include "geometry/helmet/HarmonicProfileModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace fendral::tools::helmet {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The vectors hold K + 1 entries, so an empty model gives -1 and a mean-only model gives 0; tests
// such as harmonics <= 0 cover both.
int harmonicCountOf(const SpectralModel& model)
{
    return static_cast<int>(model.cosineCoefficients.size()) - 1;
}

double clampUnit(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

// The mean is left out because it lives in meanRadiusMm and enters the area with full weight,
// while each squared harmonic enters with half.
double sumOfSquaredHarmonics(const SpectralModel& model)
{
    double sum = 0.0;
    const int harmonics = harmonicCountOf(model);
    for (int k = 1; k <= harmonics; ++k)
        sum += model.cosineCoefficients[k] * model.cosineCoefficients[k] +
               model.sineCoefficients[k] * model.sineCoefficients[k];
    return sum;
}

// The index is measured on evaluated samples, not derived from a2, because the other harmonics
// also move the extreme points.
double cephalicIndexOfModel(const SpectralModel& model, int sampleCount)
{
    std::vector<double> samples(sampleCount);
    evaluateSpectralModel(model, samples.data(), sampleCount);
    return profileCephalicIndex(samples.data(), sampleCount);
}

// Index of the knot span holding t: knots[span] <= t < knots[span + 1], within 3 .. m - 1.
int cubicKnotSpan(double t, const std::vector<double>& knots, int m)
{
    // At t = 1 no half-open span contains t, so the last non-empty span is returned; without this
    // the search below would not end.
    if (t >= knots[m])
        return m - 1;
    if (t <= knots[3])
        return 3;
    int low = 3;
    int high = m;
    int mid = (low + high) / 2;
    // Bisection over the ascending knots. With m = 6 the inner knots are 1/3 and 2/3, so t = 0.5
    // starts at mid = 4 and is found at once.
    while (t < knots[mid] || t >= knots[mid + 1]) {
        if (t < knots[mid])
            high = mid;
        else
            low = mid;
        mid = (low + high) / 2;
    }
    return mid;
}

} // namespace

std::shared_ptr<const spectrum::TrigTable> acquireTrigTable(int n, int k)
{
    using Key = std::pair<int, int>;
    static std::mutex cacheMutex;
    static std::map<Key, std::shared_ptr<const spectrum::TrigTable>> cache;

    // The lock covers the lookup and the build, so two threads asking for the same pair cannot
    // build it twice. Requests for other pairs wait during a build. Entries are not evicted, so
    // memory grows with the number of distinct pairs.
    const std::lock_guard<std::mutex> lock(cacheMutex);
    auto found = cache.find(Key{n, k});
    if (found != cache.end())
        return found->second;

    auto table = std::make_shared<spectrum::TrigTable>();
    table->sampleCount = n;
    table->harmonicCount = k;
    // Negative counts become empty tables instead of huge unsigned sizes, and with no samples the
    // division by n below is not reached.
    const int samples = std::max(n, 0);
    const int rows = std::max(k + 1, 0);
    table->cosineTable.resize(static_cast<std::size_t>(samples) * rows);
    table->sineTable.resize(static_cast<std::size_t>(samples) * rows);
    for (int harmonic = 0; harmonic < rows; ++harmonic) {
        for (int i = 0; i < samples; ++i) {
            const double angle = (kTwoPi * i / n) * harmonic;
            // Each harmonic occupies one contiguous row, which lets fitting and evaluation walk a
            // plain pointer starting at k * n.
            const std::size_t entry = static_cast<std::size_t>(harmonic) * samples + i;
            table->cosineTable[entry] = std::cos(angle);
            table->sineTable[entry] = std::sin(angle);
        }
    }
    cache.emplace(Key{n, k}, table);
    return table;
}

SpectralModel fitSpectralModel(const double* profile, int n, int maxHarmonics)
{
    SpectralModel model;
    if (!profile || n <= 0)
        return model;
    // Staying below n / 2 keeps the sampled cosines and sines orthogonal, which the separate sums
    // below depend on. At n = 8 the limit is 3; harmonic 4 would have a sine row of zeros and a
    // cosine scaled twice too large.
    int harmonics = std::min((n - 1) / 2, maxHarmonics);
    if (harmonics < 1)
        harmonics = 0;
    model.cosineCoefficients.assign(harmonics + 1, 0.0);
    model.sineCoefficients.assign(harmonics + 1, 0.0);

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += profile[i];
    model.meanRadiusMm = sum / n;
    if (harmonics == 0)
        return model;

    const auto table = acquireTrigTable(n, harmonics);
    for (int k = 1; k <= harmonics; ++k) {
        const double* cosines = table->cosineTable.data() + static_cast<std::size_t>(k) * n;
        const double* sines = table->sineTable.data() + static_cast<std::size_t>(k) * n;
        double cosineSum = 0.0;
        double sineSum = 0.0;
        for (int i = 0; i < n; ++i) {
            cosineSum += profile[i] * cosines[i];
            sineSum += profile[i] * sines[i];
        }
        // Over n samples a squared cosine or sine row sums to n / 2, hence the factor 2 / n. Radii
        // 11, 10, 9, 10 have mean 10 and a cosine sum of 11 - 9 = 2, giving a_1 = 2 / 4 * 2 = 1.
        model.cosineCoefficients[k] = 2.0 / n * cosineSum;
        model.sineCoefficients[k] = 2.0 / n * sineSum;
    }
    return model;
}

void evaluateSpectralModel(const SpectralModel& model, double* out, int n)
{
    if (!out || n <= 0)
        return;
    const int harmonics = harmonicCountOf(model);
    // The mean is written first because the harmonics are then accumulated onto out; this also
    // completes the output of a model without harmonics.
    std::fill(out, out + n, model.meanRadiusMm);
    if (harmonics <= 0)
        return;
    const auto table = acquireTrigTable(n, harmonics);
    for (int k = 1; k <= harmonics; ++k) {
        const double a = model.cosineCoefficients[k];
        const double b = model.sineCoefficients[k];
        const double* cosines = table->cosineTable.data() + static_cast<std::size_t>(k) * n;
        const double* sines = table->sineTable.data() + static_cast<std::size_t>(k) * n;
        for (int i = 0; i < n; ++i)
            out[i] += a * cosines[i] + b * sines[i];
    }
}

SpectralModel shapeSpectralModel(const SpectralModel& model, const SpectralShapeParams& params, int* modeUsed)
{
    SpectralModel shaped = model;
    const int harmonics = harmonicCountOf(model);
    // Without harmonics there is nothing to reshape or balance, so the model comes back unchanged
    // and area-preserving is reported whatever mode was requested.
    if (harmonics <= 0) {
        if (modeUsed)
            *modeUsed = kGrowthModeAreaPreserving;
        return shaped;
    }
    const double symmetry = clampUnit(params.symmetry);
    const double ciStrength = clampUnit(params.ciStrength);
    const double damping = clampUnit(params.highHarmonicDamping);
    const double thirdBlend = clampUnit(params.thirdHarmonicBlend);
    const double a0 = model.meanRadiusMm;

    // Sine terms are the part that changes sign under theta -> -theta. At symmetry 1 they vanish
    // and the two sides match; at 0.5 half of each remains.
    for (int k = 1; k <= harmonics; ++k)
        shaped.sineCoefficients[k] *= (1.0 - symmetry);

    // For a profile of a0 and the cos 2 theta term alone, a2 = F makes half-width over
    // half-length equal to the requested ratio w.
    double secondHarmonicChange = 0.0;
    if (harmonics >= 2) {
        const double ratio = params.targetCiPct / 100.0;
        // With a0 = 80 and a request of 80 the target is 0.2 * 80 / 1.8 = 8.89: half-length 88.89,
        // half-width 71.11, ratio 0.8. The guard avoids dividing by zero at a ratio of -1.
        const double target = std::abs(1.0 + ratio) < 1e-12 ? 0.0 : (1.0 - ratio) * a0 / (1.0 + ratio);
        const double before = shaped.cosineCoefficients[2];
        shaped.cosineCoefficients[2] = before + (target - before) * ciStrength;
        // The change is kept because both the automatic choice of mode and the width-keeping rule
        // need it.
        secondHarmonicChange = shaped.cosineCoefficients[2] - before;
    }
    if (harmonics >= 3 && thirdBlend > 0.0) {
        const double a3 = model.cosineCoefficients[3];
        shaped.cosineCoefficients[3] = a3 + thirdBlend * (params.thirdHarmonicRatio * a0 - a3);
    }
    for (int k = 4; k <= harmonics; ++k) {
        // The damping grows with the harmonic: a base of 0.5 leaves 0.5 of harmonic 4 and 0.25 of
        // harmonic 5. Base 1 changes nothing and base 0 removes them.
        const double factor = std::pow(damping, k - 3);
        shaped.cosineCoefficients[k] *= factor;
        shaped.sineCoefficients[k] *= factor;
    }

    int mode = params.growthMode;
    if (mode == kGrowthModeAutomatic)
        mode = std::abs(secondHarmonicChange) > params.autoModeThresholdMm ? kGrowthModeWidthKeeping
                                                                           : kGrowthModeAreaPreserving;
    // This must follow the coefficient edits, since both rules compute the new mean from what
    // those edits did.
    if (mode == kGrowthModeWidthKeeping) {
        // r(+-90 deg) is a0 - a2 + ...: moving a0 with a2 keeps the width.
        shaped.meanRadiusMm = a0 + secondHarmonicChange;
    } else {
        // Keeps a0^2 + 1/2 sum(a_k^2 + b_k^2), and with it the enclosed area.
        const double before = sumOfSquaredHarmonics(model);
        const double after = sumOfSquaredHarmonics(shaped);
        // If a2 rises from 0 to 10 at a0 = 100, the mean becomes sqrt(10000 - 50) = 99.75. The
        // lower bound keeps the root real when the added harmonics outweigh the old mean.
        shaped.meanRadiusMm = std::sqrt(std::max(0.0, (before - after) * 0.5 + a0 * a0));
    }
    if (modeUsed)
        *modeUsed = mode;
    return shaped;
}

SpectralModel solveSpectralModelForCi(const SpectralModel& model, const SpectralShapeParams& params, int* modeUsed,
                                      int* iterations, double* achievedCi)
{
    if (iterations)
        *iterations = 0;
    const int sampleCount = std::max(64, params.ciSampleCount);
    // With no blend or no a2 term the request cannot steer the shape, so one correction is made
    // and iterations stays 0.
    if (params.ciStrength <= 0.0 || harmonicCountOf(model) < 2) {
        SpectralModel shaped = shapeSpectralModel(model, params, modeUsed);
        if (achievedCi)
            *achievedCi = cephalicIndexOfModel(shaped, sampleCount);
        return shaped;
    }

    const double target = params.targetCiPct;
    int bestMode = params.growthMode;
    // The first pass uses the real request. Its result is the first secant point and also the
    // fallback if later rounds do no better.
    SpectralModel best = shapeSpectralModel(model, params, &bestMode);
    double bestCi = cephalicIndexOfModel(best, sampleCount);
    const double firstError = bestCi - target;
    double bestError = std::abs(firstError);

    if (bestError > params.ciTolerancePct) {
        // The first guess shifts the request by the error seen: a target of 80 that measures 84 is
        // retried with 76.
        double steering = std::clamp(target - firstError, 50.0, 120.0);
        double previousSteering = target;
        double previousError = firstError;
        const int iterationLimit = std::max(1, params.maxCiIterations);
        for (int i = 1; i <= iterationLimit; ++i) {
            SpectralShapeParams steered = params;
            steered.targetCiPct = steering;
            int mode = params.growthMode;
            // Each round starts from the original model, so symmetry and damping are applied once
            // and do not build up over the rounds.
            SpectralModel candidate = shapeSpectralModel(model, steered, &mode);
            const double ci = cephalicIndexOfModel(candidate, sampleCount);
            const double error = ci - target;
            if (iterations)
                *iterations = i;
            // A secant step can overshoot, so a candidate replaces the best only when it is
            // strictly closer; mode and CI are stored with it to keep the outputs consistent.
            if (std::abs(error) < bestError) {
                best = std::move(candidate);
                bestMode = mode;
                bestCi = ci;
                bestError = std::abs(error);
            }
            if (params.ciTolerancePct >= bestError)
                break;
            const double slope = error - previousError;
            // Equal errors give no direction and would divide by almost zero. This happens, for
            // instance, when clamping makes the second request equal to the first.
            if (std::abs(slope) < 1e-9)
                break;
            // Continuing the example, if 76 measures 79 the error goes from 4 to -1 and the slope
            // is -5, so the next request is 76 + 0.8 = 76.8.
            const double next = std::clamp(steering - error * (steering - previousSteering) / slope, 50.0, 120.0);
            if (std::abs(next - steering) < 1e-6)
                break;
            previousSteering = steering;
            previousError = error;
            steering = next;
        }
    }
    if (modeUsed)
        *modeUsed = bestMode;
    if (achievedCi)
        *achievedCi = bestCi;
    return best;
}

double profileCephalicIndex(const double* profile, int n)
{
    if (!profile || n <= 0)
        return 0.0;
    // The start values lie beyond realistic coordinates, so the first sample sets all four limits.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int i = 0; i < n; ++i) {
        const double theta = kTwoPi * i / n;
        const double x = profile[i] * std::cos(theta);
        const double y = profile[i] * std::sin(theta);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double length = maxX - minX;
    const double width = maxY - minY;
    return length > 1e-9 ? width * 100.0 / length : 0.0;
}

double sampleProfileAtAngle(const double* profile, int n, double angle)
{
    if (!profile || n <= 0)
        return 0.0;
    const double u = angle / kTwoPi * n;
    // floor rather than truncation keeps the fraction within 0..1 for negative angles too.
    const double lower = std::floor(u);
    const double fraction = u - lower;
    auto wrap = [n](double index) {
        // The C++ remainder keeps the sign of its operand, so -30 % 360 is -30 and n is added to
        // reach 330. The same step wraps the neighbour of the last sample to sample 0.
        long long i = static_cast<long long>(index) % n;
        return static_cast<int>(i < 0 ? i + n : i);
    };
    return (1.0 - fraction) * profile[wrap(lower)] + fraction * profile[wrap(lower + 1.0)];
}

double profileCvai(const double* profile, int n)
{
    if (!profile || n <= 0)
        return 0.0;
    const double at30 = sampleProfileAtAngle(profile, n, 0.5235987755982988);
    const double at210 = sampleProfileAtAngle(profile, n, 3.665191429188092);
    const double at150 = sampleProfileAtAngle(profile, n, 2.6179938779914944);
    const double atMinus30 = sampleProfileAtAngle(profile, n, -0.5235987755982988);
    // Two opposite radii add up to one full diagonal, so a shift of the centre along it largely
    // cancels out.
    const double first = at30 + at210;
    const double second = at150 + atMinus30;
    const double shorter = std::min(first, second);
    // The difference is taken relative to the shorter diagonal: 150 and 144 give 6 / 144, about
    // 4.17 percent.
    return shorter > 1e-9 ? std::abs(first - second) / shorter * 100.0 : 0.0;
}

double profileArea(const double* profile, int n)
{
    if (!profile || n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += profile[i] * profile[i];
    // Adds up sectors of area r^2 / 2 * (2 pi / n). For samples of a model with harmonics below n
    // / 2 this equals pi times the quantity the area-preserving rule holds constant.
    return kTwoPi / n * (0.5 * sum);
}

double maxExcessOverTarget(const double* reference, const double* target, int n, double tolerance)
{
    if (!reference || !target || n <= 0)
        return 0.0;
    // Starting at 0 means that a target within tolerance everywhere gives 0, not a negative
    // excess.
    double excess = 0.0;
    for (int i = 0; i < n; ++i)
        excess = std::max(excess, reference[i] - target[i] - tolerance);
    return excess;
}

std::vector<double> clampedUniformKnots(int m)
{
    std::vector<double> knots(static_cast<std::size_t>(std::max(m, 4)) + 4, 0.0);
    const int interior = m - 4;
    // The first four knots stay 0 and the last four become 1, so the curve starts and ends on its
    // outer control points. m = 6 gives 0, 0, 0, 0, 1/3, 2/3, 1, 1, 1, 1.
    for (int j = 1; j <= interior; ++j)
        knots[3 + j] = static_cast<double>(j) / (m - 3);
    for (std::size_t j = knots.size() - 4; j < knots.size(); ++j)
        knots[j] = 1.0;
    return knots;
}

std::array<double, 4> cubicBSplineBasis(int span, double t, const std::vector<double>& knots)
{
    std::array<double, 4> basis{1.0, 0.0, 0.0, 0.0};
    double left[4] = {0.0, 0.0, 0.0, 0.0};
    double right[4] = {0.0, 0.0, 0.0, 0.0};
    // Each pass raises the degree by one and reuses the array in place, with saved carrying the
    // share that passes to the next function. The four results sum to 1; for m = 4 and t = 0.5
    // they are 1/8, 3/8, 3/8, 1/8.
    for (int j = 1; j <= 3; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double denominator = right[r + 1] + left[j - r];
            // Repeated knots can make the span width zero; such a term counts as 0 by convention.
            const double term = std::abs(denominator) <= 1e-15 ? 0.0 : basis[r] / denominator;
            basis[r] = saved + right[r + 1] * term;
            saved = left[j - r] * term;
        }
        basis[j] = saved;
    }
    return basis;
}

bool solveCholeskyInPlace(double* matrix, double* rhs, int m)
{
    if (!matrix || !rhs || m <= 0)
        return false;
    auto at = [matrix, m](int row, int column) -> double& {
        return matrix[static_cast<std::size_t>(row) * m + column];
    };
    for (int i = 0; i < m; ++i) {
        // Only the lower triangle is read and written, so the upper one keeps its input values.
        // Earlier rows and columns must be finished first, as each entry subtracts their products.
        for (int j = 0; j <= i; ++j) {
            double sum = at(i, j);
            for (int k = 0; k < j; ++k)
                sum -= at(i, k) * at(j, k);
            if (i == j) {
                if (sum <= 1e-14)
                    return false;
                at(i, i) = std::sqrt(sum);
            } else {
                at(i, j) = sum / at(j, j);
            }
        }
    }
    // Forward substitution with the lower factor, then backward with its transpose, read as at(k,
    // i); both overwrite rhs as they go.
    for (int i = 0; i < m; ++i) {
        double sum = rhs[i];
        for (int k = 0; k < i; ++k)
            sum -= at(i, k) * rhs[k];
        rhs[i] = sum / at(i, i);
    }
    for (int i = m - 1; i >= 0; --i) {
        double sum = rhs[i];
        for (int k = i + 1; k < m; ++k)
            sum -= at(k, i) * rhs[k];
        rhs[i] = sum / at(i, i);
    }
    return true;
}

bool smoothSequencePSpline(const std::vector<double>& in, std::vector<double>& out, const SequenceSmoothParams& params)
{
    // Copying first means the short-sequence and failure exits already leave valid output.
    out = in;
    const int n = static_cast<int>(in.size());
    if (n < std::max(4, params.minSamples))
        return true;
    // Since n is at least 4 here, m stays between 4 and n.
    const int m = n >= params.controlPoints ? std::max(4, params.controlPoints) : n;
    const std::vector<double> knots = clampedUniformKnots(m);

    std::vector<int> spans(n);
    std::vector<std::array<double, 4>> bases(n);
    std::vector<double> normal(static_cast<std::size_t>(m) * m, 0.0);
    std::vector<double> rhs(m, 0.0);
    for (int c = 0; c < n; ++c) {
        const double t = static_cast<double>(c) / (n - 1);
        spans[c] = cubicKnotSpan(t, knots, m);
        bases[c] = cubicBSplineBasis(spans[c], t, knots);
        const int first = spans[c] - 3;
        // A sample touches four neighbouring control points, so it adds a 4 x 4 block to the
        // least-squares matrix.
        for (int p = 0; p < 4; ++p) {
            for (int q = 0; q < 4; ++q)
                normal[static_cast<std::size_t>(first + p) * m + first + q] += bases[c][p] * bases[c][q];
            rhs[first + p] += bases[c][p] * in[c];
        }
    }

    double trace = 0.0;
    for (int i = 0; i < m; ++i)
        trace += normal[static_cast<std::size_t>(i) * m + i];
    // Scaling by the mean diagonal keeps the effect of the weight comparable when the sample count
    // changes: weight 0.1, trace 12 and m = 6 give 0.2.
    const double penalty = params.penaltyWeight * trace / m;
    // This is the outer product of (1, -2, 1) with itself. Control points on a straight line cost
    // nothing, so the penalty flattens bends but not a steady slope.
    static constexpr double kSecondDifference[3][3] = {{1, -2, 1}, {-2, 4, -2}, {1, -2, 1}};
    for (int i = 0; i + 2 < m; ++i)
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s)
                normal[static_cast<std::size_t>(i + r) * m + i + s] += penalty * kSecondDifference[r][s];

    if (!solveCholeskyInPlace(normal.data(), rhs.data(), m))
        return false;
    for (int c = 0; c < n; ++c) {
        double value = 0.0;
        // After the solve, rhs holds the control points, and the stored spans and bases turn them
        // back into values at the original positions.
        for (int j = 0; j < 4; ++j)
            value += bases[c][j] * rhs[spans[c] - 3 + j];
        out[c] = value;
    }
    return true;
}

} // namespace fendral::tools::helmet
