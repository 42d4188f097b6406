/*
 * Checks a Fourier description of a closed radial profile: fitting it to samples, evaluating it,
 * correcting its shape, and steering that correction to a requested cephalic index. The helpers
 * build models by hand or from a seeded noisy slice. Tests then compare coefficients against
 * closed-form values, or evaluate the model back to samples and measure those. The later tests
 * cover the measures themselves and the spline, knot and Cholesky routines used for smoothing.
 * Angles start at index 0 and step by 2 pi / n, so profiles with different sample counts stay
 * comparable.
 */
#include "geometry/helmet/HarmonicProfileModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <random>
#include <vector>

using namespace fendral::tools::helmet;

namespace {

constexpr double kSpectralPi = 3.14159265358979323846;

// The position in a vector is the harmonic number, so {0.0, 1.5, -4.0} means 1.5 cos theta - 4 cos
// 2 theta. Slot 0 is a placeholder that stays 0, because the mean is held separately in
// meanRadiusMm.
SpectralModel spectralModelOf(double a0, std::vector<double> cosines, std::vector<double> sines)
{
    SpectralModel model;
    model.meanRadiusMm = a0;
    model.cosineCoefficients = std::move(cosines);
    model.sineCoefficients = std::move(sines);
    return model;
}

// The model does not store a sample count, so the same model can be evaluated at 7, 128 or 360
// angles. The vector must have its n entries before the call, since the evaluation writes through
// a raw pointer.
std::vector<double> spectralSamples(const SpectralModel& model, int n)
{
    std::vector<double> samples(n);
    evaluateSpectralModel(model, samples.data(), n);
    return samples;
}

// A plagiocephalic head slice: long (a2 > 0), skewed (sine terms), a little bumpy, with
// scanner noise of +-0.3 mm.
std::vector<double> spectralScanLikeProfile(int n, unsigned seed)
{
    // A fixed seed makes a run repeatable, but the standard does not fix the algorithm of
    // uniform_real_distribution, so the noise can differ between standard libraries. Tests built
    // on this profile should therefore assert bounds and relations, not exact radii.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> noise(-0.3, 0.3);
    std::vector<double> profile(n);
    for (int i = 0; i < n; ++i) {
        const double theta = 2.0 * kSpectralPi * i / n;
        profile[i] = 70.0 + 6.0 * std::cos(2 * theta) + 2.5 * std::sin(2 * theta) + 1.2 * std::sin(theta) +
                     0.8 * std::cos(3 * theta) + 0.5 * std::cos(5 * theta) + 0.3 * std::sin(7 * theta) + noise(random);
    }
    return profile;
}

SpectralShapeParams spectralTargetParams()
{
    // Full symmetry and full CI strength make the expected results easy to state: sine terms go to
    // 0 and the index should land on the target. ciSampleCount matches the 256 samples the tests
    // measure with, which the near-exact comparisons of the reported index depend on.
    SpectralShapeParams params;
    params.symmetry = 1.0;
    params.targetCiPct = 85.0;
    params.ciStrength = 1.0;
    params.highHarmonicDamping = 0.5;
    params.ciTolerancePct = 0.05;
    params.maxCiIterations = 12;
    params.ciSampleCount = 256;
    params.growthMode = kGrowthModeAreaPreserving;
    return params;
}

} // namespace

TEST(SpectralModel, FitRecoversTheCoefficientsAndEvaluationReproducesTheProfile)
{
    const SpectralModel truth =
        spectralModelOf(80.0, {0.0, 1.5, -4.0, 0.7, 0.2, -0.1}, {0.0, -2.0, 0.9, 0.0, 0.35, 0.05});
    const std::vector<double> profile = spectralSamples(truth, 128);

    // Asks for more harmonics than the truth contains. The extra ones, 6 to 8, must come back as 0
    // rather than pick up leakage from the lower ones.
    const SpectralModel fitted = fitSpectralModel(profile.data(), 128, 8);
    ASSERT_EQ(fitted.cosineCoefficients.size(), 9u);
    ASSERT_EQ(fitted.sineCoefficients.size(), 9u);
    EXPECT_NEAR(fitted.meanRadiusMm, 80.0, 1e-12);
    EXPECT_EQ(fitted.cosineCoefficients[0], 0.0);
    EXPECT_EQ(fitted.sineCoefficients[0], 0.0);
    for (int k = 1; k <= 8; ++k) {
        // The truth vectors end at index 5, so this condition also keeps the lookup inside them
        // while k runs to 8.
        const double expectedCosine = k <= 5 ? truth.cosineCoefficients[k] : 0.0;
        const double expectedSine = k <= 5 ? truth.sineCoefficients[k] : 0.0;
        EXPECT_NEAR(fitted.cosineCoefficients[k], expectedCosine, 1e-10) << "k = " << k;
        EXPECT_NEAR(fitted.sineCoefficients[k], expectedSine, 1e-10) << "k = " << k;
    }
    const std::vector<double> again = spectralSamples(fitted, 128);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(again[i], profile[i], 1e-10);

    // With the full harmonic count of an odd sample count the fit interpolates any profile,
    // scanner noise included.
    const std::vector<double> noisy = spectralScanLikeProfile(129, 5);
    // The limit of 1000 is cut to (129 - 1) / 2 = 64 harmonics. One mean plus 64 cosine and 64
    // sine terms gives 129 unknowns for 129 samples, which is why even noise is reproduced.
    const SpectralModel full = fitSpectralModel(noisy.data(), 129, 1000);
    ASSERT_EQ(full.cosineCoefficients.size(), 65u);
    const std::vector<double> reproduced = spectralSamples(full, 129);
    for (int i = 0; i < 129; ++i)
        EXPECT_NEAR(reproduced[i], noisy[i], 1e-9);
}

TEST(SpectralModel, HarmonicCountFollowsTheSampleCountAndTheLimit)
{
    struct Case {
        int n;
        int maxHarmonics;
        std::size_t expectedSize;
    };
    const double samples[] = {3.0, 5.0, 7.0, 9.0, 11.0, 13.0, 15.0, 17.0, 19.0, 21.0, 23.0};
    // The count K is the smaller of (n - 1) / 2 and the limit, with a negative limit acting as 0,
    // and the vectors hold K + 1 entries. For n = 11 the samples allow 5, so limit 8 gives 6
    // entries and limit 3 gives 4. For n = 2 the integer division gives K = 0.
    for (const Case& c : {Case{1, 8, 1u}, Case{2, 8, 1u}, Case{3, 8, 2u}, Case{11, 8, 6u}, Case{11, 3, 4u},
                          Case{11, -2, 1u}, Case{11, 0, 1u}}) {
        const SpectralModel model = fitSpectralModel(samples, c.n, c.maxHarmonics);
        EXPECT_EQ(model.cosineCoefficients.size(), c.expectedSize) << "n = " << c.n << ", limit " << c.maxHarmonics;
        EXPECT_EQ(model.sineCoefficients.size(), c.expectedSize);
        double mean = 0.0;
        for (int i = 0; i < c.n; ++i)
            mean += samples[i] / c.n;
        EXPECT_NEAR(model.meanRadiusMm, mean, 1e-12);
    }

    // K = 0: both vectors hold one 0 and evaluation gives the mean everywhere.
    const SpectralModel pair = fitSpectralModel(samples, 2, 8);
    EXPECT_EQ(pair.cosineCoefficients, std::vector<double>{0.0});
    EXPECT_EQ(pair.sineCoefficients, std::vector<double>{0.0});
    const std::vector<double> flat = spectralSamples(pair, 7);
    for (double value : flat)
        EXPECT_DOUBLE_EQ(value, 4.0);

    // Unusable input is distinguishable from a constant profile: the vectors are empty here, while
    // K = 0 gives one entry.
    const SpectralModel none = fitSpectralModel(nullptr, 16, 4);
    EXPECT_EQ(none.meanRadiusMm, 0.0);
    EXPECT_TRUE(none.cosineCoefficients.empty());
    EXPECT_TRUE(fitSpectralModel(samples, 0, 4).sineCoefficients.empty());

    // The -1 filler shows that a count of 0 writes nothing, even though the buffer has room.
    std::vector<double> untouched(4, -1.0);
    evaluateSpectralModel(pair, untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<double>(4, -1.0));
}

TEST(SpectralModel, TrigTablesAreBuiltOnceAndSharedAcrossThreads)
{
    auto fromThread = [] { return acquireTrigTable(96, 7); };
    // std::launch::async forces real threads. With the default policy both calls could be deferred
    // and run one after the other in get(), and concurrent building of the table would not be
    // exercised.
    auto first = std::async(std::launch::async, fromThread);
    auto second = std::async(std::launch::async, fromThread);
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a);
    // Comparing addresses rather than contents is what proves sharing: two separately built tables
    // would hold equal numbers. Both handles stay alive during the comparison, so an address
    // cannot be reused by a second table.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), acquireTrigTable(96, 7).get());
    // The harmonic count is part of the lookup key, so 96 samples with 6 harmonics gets its own
    // table.
    EXPECT_NE(a.get(), acquireTrigTable(96, 6).get());

    EXPECT_EQ(a->sampleCount, 96);
    EXPECT_EQ(a->harmonicCount, 7);
    ASSERT_EQ(a->cosineTable.size(), 96u * 8u);
    ASSERT_EQ(a->sineTable.size(), 96u * 8u);
    for (int k = 0; k <= 7; ++k) {
        // Rows run by harmonic with a stride of the sample count. For k = 2 and i = 5 the entry is
        // 2 * 96 + 5 = 197 and holds the value at angle 2 pi * 5 / 96 times 2. The step of 5
        // spot-checks each row.
        for (int i = 0; i < 96; i += 5) {
            EXPECT_NEAR(a->cosineTable[k * 96 + i], std::cos(2.0 * kSpectralPi * i / 96 * k), 1e-15);
            EXPECT_NEAR(a->sineTable[k * 96 + i], std::sin(2.0 * kSpectralPi * i / 96 * k), 1e-15);
        }
    }
}

TEST(SpectralModel, CorrectionRemovesAsymmetrySteersTheSecondHarmonicAndDampsTheRest)
{
    const SpectralModel head = spectralModelOf(70.0, {0.0, 1.0, 6.0, 0.8, 0.5, 0.4}, {0.0, 1.2, 2.5, -0.6, 0.3, 0.2});
    SpectralShapeParams params;
    params.symmetry = 0.75;
    params.targetCiPct = 90.0;
    params.ciStrength = 0.5;
    params.highHarmonicDamping = 0.5;
    params.thirdHarmonicBlend = 0.25;
    params.thirdHarmonicRatio = 0.02;
    params.growthMode = kGrowthModeWidthKeeping;

    int mode = -1;
    const SpectralModel shaped = shapeSpectralModel(head, params, &mode);
    EXPECT_EQ(mode, kGrowthModeWidthKeeping);
    // The sine terms carry the left-right difference, and symmetry scales them by 1 - 0.75 = 0.25.
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(shaped.sineCoefficients[k], head.sineCoefficients[k] * 0.25, 1e-12);
    // On the axes the even part measures a0 + a2 along the length and a0 - a2 across the width.
    // Setting their ratio to w = 0.9 gives a2 = (1 - w) a0 / (1 + w) = 7 / 1.9, about 3.684. Half
    // strength moves 6 halfway there, to about 4.842.
    const double secondTarget = (1.0 - 0.9) * 70.0 / (1.0 + 0.9);
    const double newSecond = 6.0 + (secondTarget - 6.0) * 0.5;
    EXPECT_NEAR(shaped.cosineCoefficients[2], newSecond, 1e-12);
    EXPECT_NEAR(shaped.cosineCoefficients[1], 1.0, 1e-12);
    // The third harmonic is pulled toward a share of the mean radius before growth: 0.02 * 70 =
    // 1.4, and a quarter of the way from 0.8 gives 0.95.
    EXPECT_NEAR(shaped.cosineCoefficients[3], 0.8 + 0.25 * (0.02 * 70.0 - 0.8), 1e-12);
    // From the fourth harmonic on, the factor is highHarmonicDamping to the power k - 3, so 0.5
    // for k = 4 and 0.25 for k = 5. A larger value therefore damps less, and 1 changes nothing.
    // Sine terms get this factor on top of the symmetry scaling.
    EXPECT_NEAR(shaped.cosineCoefficients[4], 0.5 * 0.5, 1e-12);
    EXPECT_NEAR(shaped.sineCoefficients[4], 0.3 * 0.25 * 0.5, 1e-12);
    EXPECT_NEAR(shaped.cosineCoefficients[5], 0.4 * 0.25, 1e-12);
    EXPECT_NEAR(shaped.sineCoefficients[5], 0.2 * 0.25 * 0.25, 1e-12);
    // Width-keeping: a0 moves with a2, so r(90 deg) and r(270 deg) of the even part stay.
    EXPECT_NEAR(shaped.meanRadiusMm, 70.0 + (newSecond - 6.0), 1e-12);

    // Clamped blends: values outside 0..1 act as their bounds.
    SpectralShapeParams wild = params;
    wild.symmetry = 3.0;
    wild.ciStrength = -1.0;
    wild.highHarmonicDamping = 2.0;
    // Symmetry 3 acts as 1 and clears the sines, strength -1 acts as 0 and leaves a2 at 6, and
    // damping 2 acts as 1 and leaves the fifth cosine at 0.4.
    const SpectralModel clamped = shapeSpectralModel(head, wild, nullptr);
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(clamped.sineCoefficients[k], 0.0);
    EXPECT_NEAR(clamped.cosineCoefficients[2], 6.0, 1e-12);
    EXPECT_NEAR(clamped.cosineCoefficients[5], 0.4, 1e-12);
}

TEST(SpectralModel, AreaPreservingGrowthKeepsTheEnclosedArea)
{
    const std::vector<double> scan = spectralScanLikeProfile(256, 11);
    const SpectralModel head = fitSpectralModel(scan.data(), 256, 12);
    SpectralShapeParams params = spectralTargetParams();
    int mode = -1;
    const SpectralModel shaped = shapeSpectralModel(head, params, &mode);
    EXPECT_EQ(mode, kGrowthModeAreaPreserving);
    const std::vector<double> before = spectralSamples(head, 256);
    const std::vector<double> after = spectralSamples(shaped, 256);
    // The enclosed area is pi times a0 squared plus half the sum of the squared coefficients. The
    // rule solves that for the new a0, so removing harmonics raises the mean. With harmonics up to
    // 12, 256 samples are dense enough for the sampled area to agree closely.
    EXPECT_NEAR(profileArea(after.data(), 256), profileArea(before.data(), 256), 1e-6);
    EXPECT_GT(profileCephalicIndex(after.data(), 256), profileCephalicIndex(before.data(), 256));

    // A correction that would need a negative squared mean radius gives 0, never NaN.
    const SpectralModel tiny = spectralModelOf(0.1, {0.0, 0.0, 0.0}, {0.0, 0.0, 5.0});
    SpectralShapeParams mirrorOnly;
    mirrorOnly.symmetry = 0.0;
    mirrorOnly.ciStrength = 1.0;
    mirrorOnly.targetCiPct = -300.0; // asks for a2 = -0.2, more than the tiny mean radius pays for
    mirrorOnly.growthMode = kGrowthModeAreaPreserving;
    const SpectralModel grown = shapeSpectralModel(tiny, mirrorOnly, nullptr);
    EXPECT_FALSE(std::isnan(grown.meanRadiusMm));
    EXPECT_EQ(grown.meanRadiusMm, 0.0);
}

TEST(SpectralModel, GrowthRuleAndDegenerateModels)
{
    const SpectralModel head = spectralModelOf(70.0, {0.0, 0.0, 4.0}, {0.0, 0.0, 0.0});
    SpectralShapeParams params;
    params.ciStrength = 1.0;
    params.growthMode = kGrowthModeAutomatic;

    // targetCiPct 100 asks for a2 = 0: the change is exactly -4.
    params.targetCiPct = 100.0;
    params.autoModeThresholdMm = 4.0;
    int mode = -1;
    shapeSpectralModel(head, params, &mode);
    EXPECT_EQ(mode, kGrowthModeAreaPreserving) << "equal to the threshold is not above it";
    params.autoModeThresholdMm = 3.999;
    // The change of -4 is now above the threshold in size, so the mean follows a2 down, from 70 to
    // 66.
    const SpectralModel widthKept = shapeSpectralModel(head, params, &mode);
    EXPECT_EQ(mode, kGrowthModeWidthKeeping);
    EXPECT_NEAR(widthKept.meanRadiusMm, 66.0, 1e-12);

    // targetCiPct -100: |1 + w| < 1e-12, the cos 2 theta target is 0.
    params.targetCiPct = -100.0;
    EXPECT_NEAR(shapeSpectralModel(head, params, nullptr).cosineCoefficients[2], 0.0, 1e-12);

    // K = 1: only the sine scaling and the growth rule; the solver runs one correction.
    const SpectralModel first = spectralModelOf(50.0, {0.0, 3.0}, {0.0, 2.0});
    SpectralShapeParams symmetric = spectralTargetParams();
    int iterations = -1;
    double ci = 0.0;
    // Without a second harmonic there is nothing to steer, which is why the iteration count is 0.
    // Clearing the sine of 2 frees half of 2 squared, so the squared mean grows from 2500 to 2502.
    const SpectralModel corrected = solveSpectralModelForCi(first, symmetric, &mode, &iterations, &ci);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(mode, kGrowthModeAreaPreserving);
    EXPECT_EQ(corrected.cosineCoefficients[1], 3.0);
    EXPECT_EQ(corrected.sineCoefficients[1], 0.0);
    EXPECT_NEAR(corrected.meanRadiusMm, std::sqrt(2.0 + 2500.0), 1e-12);
    const std::vector<double> samples = spectralSamples(corrected, 256);
    EXPECT_DOUBLE_EQ(ci, profileCephalicIndex(samples.data(), 256));

    // K = 0: the copy comes back and the rule reported is area-preserving.
    const SpectralModel constant = spectralModelOf(42.0, {0.0}, {0.0});
    // Resetting to -1 shows that the call really writes the mode, since the variable already holds
    // a value from the solver call above.
    mode = -1;
    EXPECT_EQ(shapeSpectralModel(constant, params, &mode).meanRadiusMm, 42.0);
    EXPECT_EQ(mode, kGrowthModeAreaPreserving);
}

TEST(SpectralModel, SolverReachesTheRequestedCephalicIndexOnAScanLikeSlice)
{
    const std::vector<double> scan = spectralScanLikeProfile(256, 23);
    const SpectralModel head = fitSpectralModel(scan.data(), 256, 12);
    // By mean and cos 2 theta alone the slice starts near 64 / 76, about 84, so the targets ask
    // for both a lower and a higher index.
    for (double target : {80.0, 85.0, 92.0}) {
        SpectralShapeParams params = spectralTargetParams();
        params.targetCiPct = target;
        int mode = -1;
        int iterations = -1;
        double achieved = 0.0;
        // The wanted a2 is computed from the mean radius before the growth rule moves it, another
        // reason why one pass does not land on the target and the solver has to adjust its
        // request.
        const SpectralModel solved = solveSpectralModelForCi(head, params, &mode, &iterations, &achieved);
        const std::vector<double> samples = spectralSamples(solved, 256);
        const double measured = profileCephalicIndex(samples.data(), 256);
        // The reported index must describe the returned model, not an earlier iteration.
        // Near-exact equality holds because solver and test both measure on 256 samples.
        EXPECT_DOUBLE_EQ(achieved, measured);
        EXPECT_NEAR(measured, target, params.ciTolerancePct) << "target " << target;
        EXPECT_GE(iterations, 1) << "one correction alone misses: higher harmonics shift the extents";
        EXPECT_LE(iterations, params.maxCiIterations);
        EXPECT_EQ(mode, kGrowthModeAreaPreserving);
    }
}

TEST(SpectralModel, SolverSteeringStaysWithinItsRange)
{
    const SpectralModel head = spectralModelOf(70.0, {0.0, 0.0, 3.0}, {0.0, 0.0, 0.0});
    // Requests beyond 50..120: the first steered request sits on the bound and the secant step
    // points further out, so the steering stops after one iteration and the first correction,
    // closer to the request than anything within the bounds, is kept.
    for (double target : {30.0, 200.0}) {
        SpectralShapeParams params = spectralTargetParams();
        // The first correction uses the raw request: 30 asks for a2 = 0.7 * 70 / 1.3, about 37.7,
        // and 200 asks for -70 / 3, about -23.3. The bounds apply to the steered requests after
        // it.
        params.targetCiPct = target;
        params.maxCiIterations = 20;
        double achieved = 0.0;
        int iterations = 0;
        solveSpectralModelForCi(head, params, nullptr, &iterations, &achieved);
        EXPECT_EQ(iterations, 1) << "target " << target;
        // A single plain correction with the same parameters must match what the solver kept,
        // which shows that it returns its best attempt rather than its last.
        const std::vector<double> first = spectralSamples(shapeSpectralModel(head, params, nullptr), 256);
        EXPECT_DOUBLE_EQ(achieved, profileCephalicIndex(first.data(), 256)) << "target " << target;
        SpectralShapeParams bound = params;
        bound.targetCiPct = target < 50.0 ? 50.0 : 120.0;
        const std::vector<double> atBound = spectralSamples(shapeSpectralModel(head, bound, nullptr), 256);
        EXPECT_LT(std::abs(achieved - target), std::abs(profileCephalicIndex(atBound.data(), 256) - target));
    }
    int iterations = 0;

    // An iteration limit of 0 or 1 still runs exactly one steered correction.
    for (int limit : {0, 1}) {
        SpectralShapeParams once = spectralTargetParams();
        once.maxCiIterations = limit;
        // A tolerance of 0 keeps the solver from stopping early on a near hit, and undamped higher
        // harmonics keep the first correction off the target, so the limit decides the count.
        once.ciTolerancePct = 0.0;
        once.highHarmonicDamping = 1.0;
        const std::vector<double> scan = spectralScanLikeProfile(256, 3);
        const SpectralModel bumpy = fitSpectralModel(scan.data(), 256, 12);
        iterations = -1;
        solveSpectralModelForCi(bumpy, once, nullptr, &iterations, nullptr);
        EXPECT_EQ(iterations, 1) << "limit " << limit;
    }

    // ciStrength 0 switches the solver off.
    SpectralShapeParams off = spectralTargetParams();
    off.ciStrength = 0.0;
    iterations = -1;
    const SpectralModel kept = solveSpectralModelForCi(head, off, nullptr, &iterations, nullptr);
    EXPECT_EQ(iterations, 0);
    EXPECT_EQ(kept.cosineCoefficients[2], 3.0);
}

TEST(SpectralModel, ProfileMeasures)
{
    const std::vector<double> circle(360, 60.0);
    EXPECT_NEAR(profileCephalicIndex(circle.data(), 360), 100.0, 1e-9);
    EXPECT_NEAR(profileCvai(circle.data(), 360), 0.0, 1e-12);
    EXPECT_NEAR(profileArea(circle.data(), 360), kSpectralPi * 3600.0, 1e-9);

    // An ellipse-like profile: length along cos (2 x 80), width along sin (2 x 60).
    const std::vector<double> oval = spectralSamples(spectralModelOf(70.0, {0.0, 0.0, 10.0}, {0.0, 0.0, 0.0}), 360);
    EXPECT_NEAR(profileCephalicIndex(oval.data(), 360), 75.0, 1e-9);

    // A skewed profile: r = 70 + 3 sin 2 theta; the 30/210 diagonal is longer.
    const std::vector<double> skew = spectralSamples(spectralModelOf(70.0, {0.0, 0.0, 0.0}, {0.0, 0.0, 3.0}), 360);
    // At 30 and 210 degrees sin 2 theta is sin 60, at 150 and 330 it is -sin 60. The diagonals are
    // about 145.196 and 134.804, and their difference over the shorter one gives about 7.71
    // percent. With 360 samples these angles fall on whole indices.
    const double longer = 140.0 + 6.0 * std::sin(kSpectralPi / 3.0);
    const double shorter = 140.0 - 6.0 * std::sin(kSpectralPi / 3.0);
    EXPECT_NEAR(profileCvai(skew.data(), 360), (longer - shorter) / shorter * 100.0, 1e-9);

    // Zero or negative diameters would give a division by 0 or a meaningless ratio, so the
    // measures report 0.
    const std::vector<double> zeros(16, 0.0);
    EXPECT_EQ(profileCephalicIndex(zeros.data(), 16), 0.0);
    EXPECT_EQ(profileCvai(zeros.data(), 16), 0.0);
    const std::vector<double> negative(16, -5.0);
    EXPECT_EQ(profileCvai(negative.data(), 16), 0.0);

    // Four samples sit at 0, 90, 180 and 270 degrees. Lookups interpolate linearly and wrap: 45
    // degrees gives 5, 315 degrees lies between the last sample and the first, and 4.5 pi is two
    // full turns plus 90 degrees.
    const double ramp[] = {0.0, 10.0, 20.0, 30.0};
    EXPECT_NEAR(sampleProfileAtAngle(ramp, 4, kSpectralPi / 4.0), 5.0, 1e-12);
    EXPECT_NEAR(sampleProfileAtAngle(ramp, 4, 1.75 * kSpectralPi), 15.0, 1e-12); // between 30 and 0
    EXPECT_NEAR(sampleProfileAtAngle(ramp, 4, -0.25 * kSpectralPi), 15.0, 1e-12);
    EXPECT_NEAR(sampleProfileAtAngle(ramp, 4, 4.5 * kSpectralPi), 10.0, 1e-12);

    const double reference[] = {10.0, 12.0, 9.0};
    const double target[] = {10.0, 10.5, 9.5};
    // The excess is reference minus target minus the tolerance, here 12 - 10.5 - 0.5 = 1. The
    // result has a floor of 0, as the tolerance of 5 shows.
    EXPECT_NEAR(maxExcessOverTarget(reference, target, 3, 0.5), 1.0, 1e-12);
    EXPECT_EQ(maxExcessOverTarget(reference, target, 3, 5.0), 0.0);

    EXPECT_EQ(profileCephalicIndex(nullptr, 8), 0.0);
    EXPECT_EQ(profileCvai(circle.data(), 0), 0.0);
    EXPECT_EQ(profileArea(nullptr, 8), 0.0);
    EXPECT_EQ(sampleProfileAtAngle(circle.data(), -1, 0.3), 0.0);
    EXPECT_EQ(maxExcessOverTarget(reference, nullptr, 3, 0.0), 0.0);
}

TEST(SpectralModel, PenalisedSplineSmoothing)
{
    SequenceSmoothParams params;
    params.minSamples = 6;
    params.controlPoints = 4;
    const std::vector<double> five{1.0, 9.0, 2.0, 8.0, 3.0};
    std::vector<double> out;
    // Five samples are below the minimum of 6. That counts as success with an unchanged copy, not
    // as failure.
    EXPECT_TRUE(smoothSequencePSpline(five, out, params));
    EXPECT_EQ(out, five);

    // Four control points without penalty: the least-squares cubic in t, so a cubic comes back.
    params.minSamples = 0;
    params.penaltyWeight = 0.0;
    std::vector<double> cubic(17);
    for (int i = 0; i < 17; ++i)
        cubic[i] = 2.0 - 0.5 * i + 0.25 * i * i - 0.01 * i * i * i;
    ASSERT_TRUE(smoothSequencePSpline(cubic, out, params));
    ASSERT_EQ(out.size(), cubic.size());
    for (int i = 0; i < 17; ++i)
        EXPECT_NEAR(out[i], cubic[i], 1e-9);

    // Noisy coefficients from slice to slice: smoothing removes most of the roughness and
    // keeps the trend.
    std::mt19937 random(17);
    std::normal_distribution<double> noise(0.0, 0.5);
    std::vector<double> noisy(40);
    for (int i = 0; i < 40; ++i)
        noisy[i] = 5.0 + 0.1 * i + noise(random);
    params.controlPoints = 10;
    params.penaltyWeight = 0.1;
    ASSERT_TRUE(smoothSequencePSpline(noisy, out, params));
    // Sums squared second differences. A straight line scores 0, so the rising trend adds nothing
    // and the score reflects the noise.
    auto roughness = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (std::size_t i = 1; i + 1 < v.size(); ++i)
            sum += std::pow(v[i - 1] - 2.0 * v[i] + v[i + 1], 2);
        return sum;
    };
    EXPECT_LT(roughness(out), 0.01 * roughness(noisy));
    double meanIn = 0.0, meanOut = 0.0;
    for (int i = 0; i < 40; ++i) {
        meanIn += noisy[i] / 40;
        meanOut += out[i] / 40;
    }
    EXPECT_NEAR(meanOut, meanIn, 0.05);

    // More control points than samples: as many as samples. A negative penalty makes the
    // system indefinite: failure, the output is the input.
    params.controlPoints = 100;
    ASSERT_TRUE(smoothSequencePSpline(cubic, out, params));
    params.penaltyWeight = -50.0;
    // A caller that ignores the return value still gets usable data, because the output is
    // overwritten with the unsmoothed input and not left half solved.
    EXPECT_FALSE(smoothSequencePSpline(noisy, out, params));
    EXPECT_EQ(out, noisy);
}

TEST(SpectralModel, KnotsBasisAndCholesky)
{
    EXPECT_EQ(clampedUniformKnots(4), (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 1}));
    // There are four more knots than control points. The ends are repeated four times and the
    // inner ones split 0..1 evenly, here at thirds for 6 control points.
    EXPECT_EQ(clampedUniformKnots(6), (std::vector<double>{0, 0, 0, 0, 1.0 / 3.0, 2.0 / 3.0, 1, 1, 1, 1}));

    // Partition of unity and the Bezier case of four control points.
    const std::vector<double> knots = clampedUniformKnots(4);
    // The values are the cubic Bernstein polynomials at 0.25: 0.75 cubed, 3 * 0.25 * 0.75 squared,
    // 3 * 0.25 squared * 0.75, and 0.25 cubed.
    const auto basis = cubicBSplineBasis(3, 0.25, knots);
    EXPECT_NEAR(basis[0], 0.421875, 1e-15);
    EXPECT_NEAR(basis[1], 0.421875, 1e-15);
    EXPECT_NEAR(basis[2], 0.140625, 1e-15);
    EXPECT_NEAR(basis[3], 0.015625, 1e-15);
    const std::vector<double> wide = clampedUniformKnots(9);
    // The first argument is the knot span, which must contain the parameter. With 9 control points
    // knot 6 is 0.5 and knot 7 is 2/3, so 0.55 belongs to span 6.
    const auto inner = cubicBSplineBasis(6, 0.55, wide);
    EXPECT_NEAR(inner[0] + inner[1] + inner[2] + inner[3], 1.0, 1e-14);

    double matrix[9] = {4, 2, -2, 2, 10, 4, -2, 4, 9};
    // The right side is the matrix times {1, 2, 3}, written out. The solver replaces it with the
    // solution.
    double rhs[3] = {4 * 1 + 2 * 2 - 2 * 3, 2 * 1 + 10 * 2 + 4 * 3, -2 * 1 + 4 * 2 + 9 * 3};
    ASSERT_TRUE(solveCholeskyInPlace(matrix, rhs, 3));
    EXPECT_NEAR(rhs[0], 1.0, 1e-12);
    EXPECT_NEAR(rhs[1], 2.0, 1e-12);
    EXPECT_NEAR(rhs[2], 3.0, 1e-12);

    // The second pivot would be 1 - 2 * 2 = -3, which has no real square root, so the matrix is
    // refused.
    double indefinite[4] = {1, 2, 2, 1};
    double right[2] = {1, 1};
    EXPECT_FALSE(solveCholeskyInPlace(indefinite, right, 2));
}
