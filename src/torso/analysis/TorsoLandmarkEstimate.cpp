/*
 * Derives a full set of torso landmarks from a scan and the picked C7 and ASIS points.
 * estimateTorsoLandmarks drives the work: it sorts the points by height into a SliceIndex, cuts
 * horizontal slices at heights scaled from the C7-to-ASIS distance, and takes the extreme x or y
 * of each. The spine is found differently, as one least-cost path from sacrum to C7 that is then
 * sampled at 17 heights. Search windows are fixed in millimetres around x = 0 and smaller y means
 * further back, so mesh and picks are expected in the aligned frame. The sacrum comes before the
 * spine because it anchors the path, and the rib hump comes last because its height is computed
 * from the finished levels.
 */
#include "torso/analysis/TorsoLandmarkEstimate.h"

#include "torso/analysis/SurfaceCurveAnalysis.h"

#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendral::scoliosis {

// Levels count downwards: 0 or less is C7, 1 to 12 the thoracic list, 13 to 17 the lumbar list,
// and higher numbers the sacrum. Level 14, for example, reads lumbar[1]. A list that is too short
// yields its last entry; an empty one yields C7 or the sacrum, whichever end is on its side.
Vec3 TorsoLandmarks::levelPoint(const TorsoLandmarks& torso, int level)
{
    if (level <= 0)
        return torso.c7;
    if (level <= 12) {
        if (torso.thoracic.empty())
            return torso.c7;
        return torso.thoracic[std::min<std::size_t>(std::size_t(level - 1), torso.thoracic.size() - 1)];
    }
    if (level <= 17) {
        if (torso.lumbar.empty())
            return torso.sacrum;
        return torso.lumbar[std::min<std::size_t>(std::size_t(level - 13), torso.lumbar.size() - 1)];
    }
    return torso.sacrum;
}

// Everything is reset before the early return, so rebuilding with a null or empty mesh leaves an
// index whose collect gives nothing. The bins reflect the heights read here; changing the mesh's
// points afterwards makes them stale until the next build.
void SliceIndex::build(vtkPolyData* mesh, double binSize)
{
    points_ = nullptr;
    floats_ = nullptr;
    doubles_ = nullptr;
    order_.clear();
    binStart_.clear();
    binSize_ = binSize > 0 ? binSize : 4;
    lowest_ = highest_ = 0;
    if (mesh == nullptr || mesh->GetPoints() == nullptr || mesh->GetNumberOfPoints() == 0)
        return;
    points_ = mesh->GetPoints();
    if (auto* floats = vtkFloatArray::SafeDownCast(points_->GetData()))
        floats_ = floats->GetPointer(0);
    else if (auto* doubles = vtkDoubleArray::SafeDownCast(points_->GetData()))
        doubles_ = doubles->GetPointer(0);
    // The point ids are laid out bin after bin (a counting sort, each bin in point order) and
    // the points read where the mesh keeps them: a copy of a scan's points, and a list per
    // bin, cost most of an estimate on millions of points.
    const vtkIdType n = mesh->GetNumberOfPoints();
    lowest_ = std::numeric_limits<double>::max();
    highest_ = std::numeric_limits<double>::lowest();
    for (vtkIdType i = 0; i < n; ++i) {
        const double z = pointAt(i)[2];
        lowest_ = std::min(lowest_, z);
        highest_ = std::max(highest_, z);
    }
    // One slot per bin plus a closing one, so that binStart_[b + 1] is a valid end even for the
    // top bin. A height range of 10 with bins of 4 gives 2 + 2 = 4 slots for bins 0 to 2.
    binStart_.assign(static_cast<size_t>((highest_ - lowest_) / binSize_) + 2, 0);
    // Each count goes one slot too high on purpose: after the running sum, binStart_[b] holds the
    // number of points in lower bins, which is where bin b starts in order_.
    for (vtkIdType i = 0; i < n; ++i)
        ++binStart_[static_cast<size_t>(binOf(pointAt(i)[2])) + 1];
    for (size_t b = 1; b < binStart_.size(); ++b)
        binStart_[b] += binStart_[b - 1];
    // Write positions are a separate copy because they advance as ids are placed, while binStart_
    // has to keep the starts for collect.
    std::vector<size_t> next(binStart_.begin(), binStart_.end() - 1);
    order_.resize(static_cast<size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        order_[next[static_cast<size_t>(binOf(pointAt(i)[2]))]++] = static_cast<int>(i);
}

// Float and double coordinates are read straight from the array, three values per point; other
// storage types go through GetPoint, which converts to double.
Vec3 SliceIndex::pointAt(vtkIdType i) const
{
    if (floats_)
        return {double(floats_[3 * i]), double(floats_[3 * i + 1]), double(floats_[3 * i + 2])};
    if (doubles_)
        return {doubles_[3 * i], doubles_[3 * i + 1], doubles_[3 * i + 2]};
    Vec3 p;
    points_->GetPoint(i, p.data());
    return p;
}

// Heights outside the scan are clamped to the first or last bin, so collect may ask for any height
// without leaving the array. The build passes rely on the same rounding for counting and placing.
int SliceIndex::binOf(double z) const
{
    const int last = static_cast<int>(binStart_.size()) - 2;
    return std::clamp(static_cast<int>((z - lowest_) / binSize_), 0, last);
}

// Replaces the contents of out with the points whose height is within halfWidth of z, both ends
// included. Bins only narrow the search and the exact test decides, so the bin size affects speed
// but not which points are returned.
void SliceIndex::collect(double z, double halfWidth, std::vector<Vec3>& out) const
{
    out.clear();
    if (binStart_.empty())
        return;
    const auto from = static_cast<size_t>(binOf(z - halfWidth));
    const auto to = static_cast<size_t>(binOf(z + halfWidth));
    for (size_t k = binStart_[from]; k < binStart_[to + 1]; ++k) {
        const Vec3 p = pointAt(order_[k]);
        if (std::abs(p[2] - z) <= halfWidth)
            out.push_back(p);
    }
}

// The comparison is strict, so among points with equal x the first in the slice wins. An empty
// slice returns false and leaves out untouched.
bool extremeX(const std::vector<Vec3>& slice, bool largest, Vec3& out)
{
    if (slice.empty())
        return false;
    const Vec3* best = &slice.front();
    for (const Vec3& p : slice)
        if (largest ? p[0] > (*best)[0] : p[0] < (*best)[0])
            best = &p;
    out = *best;
    return true;
}

// Reduces the back of a slice to a profile of 32 bins of 5 mm and returns the groove or ridge
// nearest targetX. The result carries the x and y of a real scan point but the requested z, not
// that point's own height. Fewer than 20 points, or no back point within the binned width, returns
// false.
bool spineGroovePoint(const std::vector<Vec3>& slice, double targetX, double z, Vec3& out)
{
    if (slice.size() < 20)
        return false;
    // The mean y separates front from back: only points behind it enter the profile, which keeps
    // the chest and belly out.
    double meanY = 0;
    for (const Vec3& p : slice)
        meanY += p[1];
    meanY /= static_cast<double>(slice.size());
    constexpr int kBins = 32;
    std::array<bool, kBins> filled{};
    std::array<double, kBins> binY{};
    std::array<double, kBins> binX{};
    for (const Vec3& p : slice) {
        if (p[1] >= meanY)
            continue;
        // Bins start at x = -80 and do not follow targetX. x = 12 gives 18.4 and so bin 18, which
        // covers 10 up to 15. The range test comes before the integer cast because truncation
        // would pull slightly negative values into bin 0.
        const double f = (p[0] + 80) / 5;
        if (f < 0 || f >= kBins)
            continue;
        const int b = static_cast<int>(f);
        if (!filled[b] || p[1] < binY[b]) {
            filled[b] = true;
            binY[b] = p[1];
            binX[b] = p[0];
        }
    }
    // Averages over filled neighbours only, so a hole in the scan does not drag the profile
    // towards zero.
    std::array<double, kBins> smooth{};
    for (int b = 0; b < kBins; ++b) {
        if (!filled[b])
            continue;
        double sum = 0;
        int count = 0;
        for (int k = std::max(0, b - 1); k <= std::min(kBins - 1, b + 1); ++k)
            if (filled[k]) {
                sum += binY[k];
                ++count;
            }
        smooth[b] = sum / count;
    }
    int best = -1;
    double bestDistance = 35;
    for (int k = 1; k <= 30; ++k) {
        if (!filled[k - 1] || !filled[k] || !filled[k + 1])
            continue;
        // Larger y is further forward, so a local maximum of the back profile is a groove and a
        // local minimum a ridge. Equality counts, so a flat stretch also qualifies. All three bins
        // must be filled, since an empty one holds a zero that would fake a shape.
        const bool groove = smooth[k] >= smooth[k - 1] && smooth[k] >= smooth[k + 1];
        const bool bump = smooth[k] <= smooth[k - 1] && smooth[k] <= smooth[k + 1];
        if (!groove && !bump)
            continue;
        const double distance = std::abs(binX[k] - targetX);
        // The first candidate may lie exactly 35 mm away; later ones must be strictly closer, so
        // on a tie the bin with the lower x stays.
        if (distance <= bestDistance && (best < 0 || distance < bestDistance)) {
            best = k;
            bestDistance = distance;
        }
    }
    // With no groove or ridge in reach, the filled bin nearest targetX is used, however far away
    // it is.
    if (best < 0) {
        double nearest = std::numeric_limits<double>::max();
        for (int k = 0; k < kBins; ++k)
            if (filled[k] && std::abs(binX[k] - targetX) < nearest) {
                nearest = std::abs(binX[k] - targetX);
                best = k;
            }
    }
    if (best < 0)
        return false;
    out = {binX[best], binY[best], z};
    return true;
}

namespace {

// Where the groove's crest lies relative to the traced bin, in bins (-1.5 ... 1.5, inside the
// fitted span): the vertex of the least-squares parabola through the row's profile at bins
// b - 2 ... b + 2. The traced path moves in whole bins and its smoothness terms hold it a bin
// or so off a slanted groove, while the ends of the line set the end tilts of the outermost
// vertebral segments, which are only 12 to 17 mm long: a 2.5 mm step there turns an end tilt
// by up to 8 degrees.
double grooveOffset(const std::array<double, 65>& profile, int b)
{
    // The fit reads two bins on either side, so the outermost two bins at each edge get no
    // correction.
    if (b < 2 || b > 62)
        return 0.0;
    // Fit y = c0 + c1 t + c2 t^2 at t = -2 ... 2: c1 = sum(t y) / 10, c2 = (sum(t^2 y) - 2 sum(y)) / 14.
    double ty = 0, tty = 0, sy = 0;
    for (int t = -2; t <= 2; ++t) {
        const double y = profile[static_cast<size_t>(b + t)];
        ty += t * y;
        tty += t * t * y;
        sy += y;
    }
    // Worked example: the values -6.25, -2.25, -0.25, -0.25, -2.25 give c1 = 1 and c2 = -1, so the
    // vertex is at 0.5 bins, or 1.25 mm.
    const double c1 = ty / 10.0;
    const double c2 = (tty - 2.0 * sy) / 14.0;
    if (c2 >= -1e-9)
        return 0.0; // no crest: the profile is flat or hollow here
    return std::clamp(-c1 / (2.0 * c2), -1.5, 1.5);
}

} // namespace

// Dynamic programming over a grid of height rows 5 mm apart and 65 columns 2.5 mm apart. Each cell
// costs less the deeper the groove there, and the path with the lowest total wins, so a row with a
// weak or missing groove is bridged by its neighbours. Below 20 mm of height between the ends the
// line comes back without valid being set here; otherwise there are at least five rows, in rising
// z.
SpineLine traceSpineLine(const SliceIndex& index, const Vec3& bottom, const Vec3& top)
{
    SpineLine line;
    const double D = top[2] - bottom[2];
    if (D < 20)
        return line;
    constexpr int kBins = 65;
    // Rows start at the bottom, so the last one can stop just short of the top: 402 mm gives 81
    // rows and ends at 400.
    const int n = 1 + static_cast<int>(D / 5);
    std::vector<std::array<double, kBins>> profile(static_cast<size_t>(n));
    std::vector<std::array<double, kBins>> cost(static_cast<size_t>(n));
    std::vector<double> rowZ(static_cast<size_t>(n));
    std::vector<double> rowCx(static_cast<size_t>(n));
    std::vector<Vec3> slice;
    for (int i = 0; i < n; ++i) {
        const double z = std::min(top[2], bottom[2] + 5.0 * i);
        // Columns are centred on the straight line from bottom to top, so offsets measure
        // deviation from that line rather than from x = 0.
        const double cx = bottom[0] + (top[0] - bottom[0]) * (z - bottom[2]) / D;
        rowZ[static_cast<size_t>(i)] = z;
        rowCx[static_cast<size_t>(i)] = cx;
        auto& prof = profile[static_cast<size_t>(i)];
        auto& c = cost[static_cast<size_t>(i)];
        prof.fill(0);
        c.fill(0);
        std::array<bool, kBins> filled{};
        int filledCount = 0;
        index.collect(z, 4, slice);
        if (slice.size() >= 20) {
            double meanY = 0;
            for (const Vec3& p : slice)
                meanY += p[1];
            meanY /= static_cast<double>(slice.size());
            for (const Vec3& p : slice) {
                if (p[1] >= meanY)
                    continue;
                // Rounding makes column b stand for the offset 2.5 b - 80. A point 6 mm to the
                // right of the centre gives 34.4, hence column 34 at 5 mm.
                const long b = std::lround((p[0] - cx + 80) / 2.5);
                if (b < 0 || b >= kBins)
                    continue;
                if (!filled[b]) {
                    filled[b] = true;
                    prof[b] = p[1];
                    ++filledCount;
                } else if (p[1] < prof[b]) {
                    prof[b] = p[1];
                }
            }
        }
        // Too few columns to describe a back: the row borrows the profile below it, so its y stays
        // plausible, and gets no groove term. Its path is then decided by the offset and step
        // costs alone.
        if (filledCount < 3) {
            if (i > 0)
                prof = profile[static_cast<size_t>(i - 1)];
        } else {
            for (int b = 0; b < kBins; ++b) {
                // Gaps take the value of the nearest measured column, the lower one on a tie.
                // Testing filled rather than prof keeps already copied values from spreading.
                if (filled[b])
                    continue;
                for (int d = 1; d < kBins; ++d) {
                    if (b - d >= 0 && filled[b - d]) {
                        prof[b] = prof[b - d];
                        break;
                    }
                    if (b + d < kBins && filled[b + d]) {
                        prof[b] = prof[b + d];
                        break;
                    }
                }
            }
            // Groove evidence is used only when at least 16 columns were measured; with fewer, the
            // shape would come mostly from the copied gap values.
            if (filledCount >= 16) {
                std::array<double, kBins> s{};
                for (int b = 0; b < kBins; ++b) {
                    double sum = 0;
                    int count = 0;
                    for (int k = std::max(0, b - 1); k <= std::min(kBins - 1, b + 1); ++k) {
                        sum += prof[k];
                        ++count;
                    }
                    s[b] = sum / count;
                }
                for (int b = 0; b < kBins; ++b) {
                    // Depth is measured against the mean of the profile 20 mm to each side. A
                    // groove lying 6 mm further forward than its flanks costs -6. The clamp limits
                    // a row's influence to between -15 and +10, so one deep artefact cannot
                    // outweigh many ordinary rows.
                    const double side = (s[std::min(kBins - 1, b + 8)] + s[std::max(0, b - 8)]) / 2;
                    c[b] = -std::clamp(s[b] - side, -10.0, 15.0);
                }
            }
        }
        for (int b = 0; b < kBins; ++b) {
            const double o = 2.5 * b - 80;
            // A mild pull to the centre line applies in all rows, with a stronger one in the three
            // rows at each end, tighter at the top. An offset of 16 mm costs 0.16 in a middle row,
            // about 1.9 in a bottom row and 12.16 in a top row.
            c[b] += (o / 40) * (o / 40);
            if (i >= n - 3)
                c[b] += 3 * (o / 8) * (o / 8);
            if (i < 3)
                c[b] += (o / 12) * (o / 12);
        }
    }
    // Cost of moving -2 to +2 columns between rows. Two columns at once cost 6, against 3 for two
    // single steps, so gradual curves are preferred, and the path cannot shift more than 5 mm per
    // 5 mm row.
    static const double kStep[5] = {6, 1.5, 0, 1.5, 6};
    std::vector<std::array<double, kBins>> acc(static_cast<size_t>(n));
    std::vector<std::array<int, kBins>> from(static_cast<size_t>(n));
    acc[0] = cost[0];
    for (int i = 1; i < n; ++i)
        for (int b = 0; b < kBins; ++b) {
            double best = std::numeric_limits<double>::max();
            int bestFrom = b;
            for (int d = -2; d <= 2; ++d) {
                const int p = b + d;
                if (p < 0 || p >= kBins)
                    continue;
                const double value = acc[static_cast<size_t>(i - 1)][p] + kStep[d + 2];
                if (value < best) {
                    best = value;
                    bestFrom = p;
                }
            }
            acc[static_cast<size_t>(i)][b] = best + cost[static_cast<size_t>(i)][b];
            from[static_cast<size_t>(i)][b] = bestFrom;
        }
    const auto& last = acc[static_cast<size_t>(n - 1)];
    // The cheapest cell of the top row ends the best path; following from downwards recovers the
    // rest.
    int b = static_cast<int>(std::min_element(last.begin(), last.end()) - last.begin());
    line.z.resize(static_cast<size_t>(n));
    line.x.resize(static_cast<size_t>(n));
    line.y.resize(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        const auto row = static_cast<size_t>(i);
        line.z[row] = rowZ[row];
        // The sub-bin shift goes into the output only. b stays a whole column because it indexes
        // profile and from, and y is read at that column.
        line.x[row] = 2.5 * (b + grooveOffset(profile[row], b)) + rowCx[row] - 80;
        line.y[row] = profile[row][b];
        if (i > 0)
            b = from[row][b];
    }
    line.valid = true;
    return line;
}

namespace {

// Considers only points within halfWidth of centreX, limits included; returns false and leaves out
// alone if there are none.
bool mostAlongY(const std::vector<Vec3>& slice, bool anterior, double centreX, double halfWidth, Vec3& out)
{
    const Vec3* best = nullptr;
    for (const Vec3& p : slice) {
        if (std::abs(p[0] - centreX) > halfWidth)
            continue;
        if (best == nullptr || (anterior ? p[1] > (*best)[1] : p[1] < (*best)[1]))
            best = &p;
    }
    if (best == nullptr)
        return false;
    out = *best;
    return true;
}

// Interpolates linearly between rows and needs a non-empty line with rising z. Outside the rows it
// holds the end row's x and y but still returns the requested z, which covers heights above the
// last row.
Vec3 spineLineAt(const SpineLine& line, double z)
{
    const auto upper = std::upper_bound(line.z.begin(), line.z.end(), z);
    if (upper == line.z.begin())
        return {line.x.front(), line.y.front(), z};
    if (upper == line.z.end())
        return {line.x.back(), line.y.back(), z};
    const size_t hi = static_cast<size_t>(upper - line.z.begin());
    const size_t lo = hi - 1;
    const double t = (z - line.z[lo]) / std::max(line.z[hi] - line.z[lo], 1e-9);
    return {line.x[lo] + t * (line.x[hi] - line.x[lo]), line.y[lo] + t * (line.y[hi] - line.y[lo]), z};
}

} // namespace

// A null mesh, a missing required pick or an empty index returns the default landmarks. When C7 is
// less than 50 mm above the ASIS pair, only the three picks are filled in and valid is not set.
TorsoLandmarks estimateTorsoLandmarks(vtkPolyData* mesh, const UserLandmarks& lm)
{
    TorsoLandmarks t;
    if (mesh == nullptr || !lm.hasRequired())
        return t;
    SliceIndex index;
    index.build(mesh, 4);
    if (index.empty())
        return t;
    t.c7 = lm.points[c7];
    t.asisLeft = lm.points[asisL];
    t.asisRight = lm.points[asisR];
    // h and L scale the search heights to the patient. With h = 0 and L = 500, the default pubis
    // is sought at -80, the crests at 55, the trochanters at -110, the axillae at 400 and the
    // scapulae at 290, as long as the scan reaches that far.
    const double h = (t.asisLeft[2] + t.asisRight[2]) / 2;
    const double L = t.c7[2] - h;
    if (L < 50)
        return t;
    // Searches near the scan's ends are held 8 mm inside it, so that the 5 mm half-width slices do
    // not run past the edge.
    const double zLo = index.lowest() + 8;
    const double zHi = index.highest() - 8;
    std::vector<Vec3> slice;
    auto sliceAt = [&](double z) { index.collect(z, 5, slice); };

    // Anterior or posterior extreme within a band, else the fallback.
    auto alongY = [&](double z, bool anterior, double cx, double hw, const Vec3& fallback) {
        sliceAt(z);
        Vec3 p;
        return mostAlongY(slice, anterior, cx, hw, p) ? p : fallback;
    };
    // A placed pick always wins over the scan. Left is the smallest x and right the largest,
    // because +X is the patient's right.
    auto sideX = [&](int userIndex, double z, bool largest, const Vec3& fallback) {
        if (lm.placed[userIndex])
            return lm.points[userIndex];
        sliceAt(z);
        Vec3 p;
        return extremeX(slice, largest, p) ? p : fallback;
    };

    if (lm.placed[pubis]) {
        t.pubis = lm.points[pubis];
    } else {
        const double z = std::max(zLo, h - 0.16 * L);
        t.pubis = alongY(z, true, 0, 25, {0, (t.asisLeft[1] + t.asisRight[1]) / 2, z});
    }
    {
        // Found before the pelvis and scapula points because their fallbacks borrow its y.
        const double z = h + 10;
        sliceAt(z);
        Vec3 p;
        if (spineGroovePoint(slice, 0, z, p) || mostAlongY(slice, false, 0, 30, p))
            t.sacrum = p;
        else
            t.sacrum = {0, -80, z};
    }
    const double zPelvis = h + 25;
    t.posteriorPelvisLeft = alongY(zPelvis, false, -35, 15, {-35, t.sacrum[1], zPelvis});
    t.posteriorPelvisRight = alongY(zPelvis, false, 35, 15, {35, t.sacrum[1], zPelvis});
    const double zCrest = std::min(zHi, h + std::min(55.0, 0.14 * L));
    t.crestLeft = sideX(crestL, zCrest, false, {t.asisLeft[0] - 10, 0, zCrest});
    t.crestRight = sideX(crestR, zCrest, true, {t.asisRight[0] + 10, 0, zCrest});
    const double zTroch = std::max(zLo, h - std::min(110.0, 0.28 * L));
    t.trochanterLeft = sideX(trochL, zTroch, false, {t.asisLeft[0] - 20, -10, zTroch});
    t.trochanterRight = sideX(trochR, zTroch, true, {t.asisRight[0] + 20, -10, zTroch});
    const double zAxilla = std::min(zHi, t.c7[2] - 0.2 * L);
    t.axillaLeft = sideX(axillaL, zAxilla, false, {t.asisLeft[0], 0, zAxilla});
    t.axillaRight = sideX(axillaR, zAxilla, true, {t.asisRight[0], 0, zAxilla});
    const double zScapula = t.c7[2] - 0.42 * L;
    t.scapulaLeft = alongY(zScapula, false, -70, 25, {-70, t.sacrum[1], zScapula});
    t.scapulaRight = alongY(zScapula, false, 70, 25, {70, t.sacrum[1], zScapula});
    const double zXiphoid = h + 0.55 * L;
    t.xiphoid = alongY(zXiphoid, true, 0, 25, {0, 80, zXiphoid});
    const double zUpper = t.c7[2] - 20;
    t.upperAnterior = alongY(zUpper, true, 0, 25, {0, 40, zUpper});

    // Spinous levels, visited from L5 up to T1.
    const double D = t.c7[2] - t.sacrum[2];
    std::vector<double> heights;
    for (int k = 5; k >= 1; --k)
        heights.push_back(t.sacrum[2] + 0.38 * D * (1 - (k - 0.5) / 5));
    for (int k = 12; k >= 1; --k)
        heights.push_back(t.c7[2] - (k - 0.5) * 0.62 * D / 12);
    const SpineLine line = traceSpineLine(index, t.sacrum, t.c7);
    // The single-slice groove point keeps the most posterior point of a 5 mm bin, which on a
    // groove lies at the bin's edge and on a noisy scan wherever the noise dips; 17 mm below
    // L5 that error alone tilts the lowest segment by 10 degrees or more. The traced line's
    // bottom row, chosen over the whole groove, takes its place.
    if (line.valid) {
        t.sacrum[0] = line.x.front();
        t.sacrum[1] = line.y.front();
    }
    Vec3 previous = t.sacrum;
    std::vector<Vec3> levels;
    for (const double z : heights) {
        Vec3 p;
        if (line.valid) {
            p = spineLineAt(line, z);
        } else {
            sliceAt(z);
            if (!spineGroovePoint(slice, previous[0], z, p)) {
                if (slice.empty() || !mostAlongY(slice, false, previous[0], 20, p))
                    p = {previous[0], previous[1], z};
            }
        }
        levels.push_back(p);
        previous = p;
    }
    // levels runs upwards from L5, so reading it backwards gives T1 to T12 first and then L1 to
    // L5. Changing the order or number of heights breaks this split.
    t.lumbar.assign(levels.rbegin() + 12, levels.rend()); // L1..L5
    t.thoracic.assign(levels.rbegin(), levels.rbegin() + 12); // T1..T12
    t.valid = true;

    const TorsoSlices slices = torsoSlices(index, t, 15);
    const AtrResult m = maxAtr(slices);
    if (m.valid) {
        index.collect(m.z, 3, slice);
        // Mirrors x so that one test serves both sides: with the left side prominent, x = -40
        // becomes 40 and falls within the 15 to 90 mm band. The lower limit keeps the spine itself
        // out; the smallest y is the point furthest back.
        const double s = m.rightProminent ? 1 : -1;
        const Vec3* best = nullptr;
        for (const Vec3& p : slice)
            if (s * p[0] >= 15 && s * p[0] <= 90 && (best == nullptr || p[1] < (*best)[1]))
                best = &p;
        if (best != nullptr)
            t.ribHump = *best;
    }
    // An exact zero vector stands for no hump found. The substitute is placed relative to T8
    // (index 7), 60 mm to the patient's right and 20 mm further back, whichever side is prominent.
    if (t.ribHump == Vec3{0, 0, 0}) {
        const Vec3& t8 = t.thoracic[7];
        t.ribHump = {t8[0] + 60, t8[1] - 20, t8[2]};
    }
    return t;
}

} // namespace fendral::scoliosis
