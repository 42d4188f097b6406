/*
 * Turns head meshes into rows of slice measurements and picks the level at which scans are
 * compared. Heights are filtered and merged, measureHeadSlices cuts the mesh at them, and the
 * resulting rows feed both computeSliceIndices and the level choice. chooseSliceLevels tries a
 * level shared by all scans with rows, then one shared by baseline and current scan, then each
 * scan's own. Level 0 means none throughout, which is why heights of 0 or less are dropped along
 * the way. cvaiVerdictKey finally words the change between two CVAI values.
 */
#include "reports/compare/SliceLevels.h"

#include "reports/clinical/ClinicalReferences.h"
#include "reports/cranial/ReportSliceRows.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace fendral::reports::compare {

QList<int> defaultSliceHeightsMm()
{
    return {30, 40, 50, 60, 70};
}

QList<int> filterSliceHeightsForMesh(vtkPolyData* mesh, const QList<int>& heights, double marginMm)
{
    QList<int> kept;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return kept;
    double bounds[6];
    mesh->GetBounds(bounds);
    for (int h : heights) {
        // bounds[4] and bounds[5] are the lowest and highest z. The margin applies only at the
        // top: with a top of 65 and a margin of 5, 60 is kept and 70 is dropped.
        if (h > 0 && h > bounds[4] && bounds[5] >= h + marginMm)
            kept.push_back(h);
    }
    return kept;
}

QList<int> sliceHeightsOf(const SliceRows& rows)
{
    // The set sorts the levels and drops duplicates, whatever the order of the rows.
    std::set<int> levels;
    for (const SliceRow& row : rows) {
        if (row.nominalMm > 0)
            levels.insert(row.nominalMm);
    }
    return QList<int>(levels.begin(), levels.end());
}

QList<int> mergeSliceHeights(const QList<int>& a, const QList<int>& b)
{
    std::set<int> levels;
    for (const QList<int>* list : {&a, &b}) {
        for (int h : *list) {
            if (h > 0)
                levels.insert(h);
        }
    }
    return QList<int>(levels.begin(), levels.end());
}

SliceRows measureHeadSlices(const cranialreport::HeadMeasures& measures, const vtkSmartPointer<vtkPolyData>& mesh,
                            const QList<int>& heights)
{
    SliceRows rows;
    if (!measures.sliceAt || !mesh || mesh->GetNumberOfPoints() == 0)
        return rows;
    // Merging with an empty list sorts the heights, removes duplicates and drops those not above
    // zero. The ascending order matters below, where bands are matched to rows by position.
    for (int h : mergeSliceHeights(heights, {})) {
        const cranialreport::MeasuredSlice slice = measures.sliceAt(mesh, h);
        // The negated comparison also rejects a NaN perimeter, and isfinite rejects an infinite
        // one.
        if (!slice.valid || !(slice.perimeterMm > 1e-6) || !std::isfinite(slice.perimeterMm))
            continue;
        rows.push_back(cranialreport::internal::makeSliceRow(h, slice));
    }
    // Each row's band reaches down to the row before it, the lowest to the base.
    if (measures.bandVolumes && !rows.isEmpty()) {
        // Levels are taken from the rows that survived, not from the requested heights, so a
        // dropped cut leaves no band of its own and band i belongs to row i.
        std::vector<int> levels;
        for (const SliceRow& row : rows)
            levels.push_back(row.nominalMm);
        const std::vector<cranialreport::BandVolume> bands = measures.bandVolumes(mesh, levels);
        // If fewer bands than rows come back, the remaining rows keep the volumes makeSliceRow
        // gave them.
        for (qsizetype i = 0; i < rows.size() && i < static_cast<qsizetype>(bands.size()); ++i) {
            const cranialreport::BandVolume& band = bands[static_cast<size_t>(i)];
            rows[i].vol = band.total;
            rows[i].q1 = band.quadrants[0];
            rows[i].q2 = band.quadrants[1];
            rows[i].q3 = band.quadrants[2];
            rows[i].q4 = band.quadrants[3];
        }
    }
    return rows;
}

SliceIndices computeSliceIndices(const SliceRow& row)
{
    SliceIndices out;
    // A NaN circumference fails this test too, and the result stays invalid with its default
    // values.
    if (row.nominalMm <= 0 || !(row.circumference > 0.0))
        return out;
    out.valid = true;
    out.level = row.nominalMm;
    out.circumference = row.circumference;
    out.ap = row.ap;
    out.ml = row.ml;
    out.cephalicIndex = std::abs(row.ap) < 1e-9 ? 0.0 : row.ml / row.ap * 100.0;
    // Which diagonal is longer does not matter, so the asymmetry carries no side: 150 and 144 give
    // a CVA of 6 and a CVAI of 6 / 144, about 4.17. A missing diagonal gives -1 rather than 0,
    // which would read as perfect symmetry.
    if (row.diagonal1 > 1e-6 && row.diagonal2 > 1e-6) {
        const double longer = std::max(row.diagonal1, row.diagonal2);
        const double shorter = std::min(row.diagonal1, row.diagonal2);
        out.cva = longer - shorter;
        out.cvai = (longer - shorter) / shorter * 100.0;
    } else {
        out.cva = -1.0;
        out.cvai = -1.0;
    }
    return out;
}

int pickMaxCircumferenceLevel(const QList<QPair<int, double>>& levelCircumferences)
{
    int level = 0;
    double best = 0.0;
    for (const auto& [l, c] : levelCircumferences) {
        if (l <= 0 || !(c > 0.0))
            continue;
        // Circumferences within 1e-9 of each other count as equal and the lower level wins, so 40
        // and 50 with the same circumference give 40 in either order.
        if (level == 0 || c > best + 1e-9 || (std::abs(c - best) <= 1e-9 && l < level)) {
            level = l;
            best = c;
        }
    }
    return level;
}

int maxCircumferenceLevel(const SliceRows& rows)
{
    QList<QPair<int, double>> pairs;
    for (const SliceRow& row : rows)
        pairs.push_back({row.nominalMm, row.circumference});
    return pickMaxCircumferenceLevel(pairs);
}

QList<int> validSliceLevels(const SliceRows& rows)
{
    QList<int> levels;
    for (const SliceRow& row : rows) {
        if (row.nominalMm > 0 && row.circumference > 0.0)
            levels.push_back(row.nominalMm);
    }
    return levels;
}

int lastScanWithRows(const QList<SliceRows>& scans, int index)
{
    // The requested scan is used if it has rows; otherwise the search runs from the end, so the
    // last scan in the list that has rows stands in.
    if (index >= 0 && index < scans.size() && !scans[index].isEmpty())
        return index;
    for (int i = static_cast<int>(scans.size()) - 1; i >= 0; --i) {
        if (!scans[i].isEmpty())
            return i;
    }
    return -1;
}

const SliceRow* rowAtLevel(const SliceRows& rows, int level)
{
    for (const SliceRow& row : rows) {
        if (row.nominalMm == level)
            return &row;
    }
    return nullptr;
}

int commonSliceLevel(const QList<SliceRows>& scans, const QList<int>& indices, int target)
{
    QList<int> candidates;
    bool first = true;
    // Intersects the valid levels of the listed scans: 30, 40, 50 and 40, 50, 60 leave 40 and 50.
    // Scans without rows and indices out of range are skipped instead of emptying the result.
    for (int i : indices) {
        if (i < 0 || i >= scans.size() || scans[i].isEmpty())
            continue;
        const QList<int> levels = validSliceLevels(scans[i]);
        if (first) {
            candidates = levels;
            first = false;
        } else {
            candidates.erase(
                std::remove_if(candidates.begin(), candidates.end(), [&levels](int l) { return !levels.contains(l); }),
                candidates.end());
        }
    }
    // A target of -1, as lastScanWithRows returns when no scan has rows, ends here with 0.
    if (candidates.isEmpty() || target < 0 || target >= scans.size())
        return 0;
    QList<QPair<int, double>> pairs;
    // Among the shared levels, the target scan's circumferences alone decide; the other scans only
    // limit the choice.
    for (int level : candidates) {
        if (const SliceRow* row = rowAtLevel(scans[target], level))
            pairs.push_back({level, row->circumference});
    }
    return pickMaxCircumferenceLevel(pairs);
}

int commonSliceLevelOfAll(const QList<SliceRows>& scans, int target)
{
    QList<int> all;
    for (int i = 0; i < scans.size(); ++i)
        all.push_back(i);
    return commonSliceLevel(scans, all, lastScanWithRows(scans, target));
}

QList<int> chooseSliceLevels(const QList<SliceRows>& scans, int currentIndex, int baselineIndex)
{
    QList<int> levels(scans.size(), 0);
    int common = commonSliceLevelOfAll(scans, currentIndex);
    // One scan with odd levels can spoil the level shared by all, so baseline and current scan are
    // then tried as a pair.
    if (common <= 0 && baselineIndex >= 0 && baselineIndex != currentIndex)
        common = commonSliceLevel(scans, {baselineIndex, currentIndex}, lastScanWithRows(scans, currentIndex));
    for (int i = 0; i < scans.size(); ++i) {
        if (scans[i].isEmpty())
            continue;
        // The pair's level may be absent from a third scan, which then falls back to its own
        // widest level.
        levels[i] = common > 0 && rowAtLevel(scans[i], common) ? common : maxCircumferenceLevel(scans[i]);
    }
    return levels;
}

QString cvaiVerdictKey(const CvaiValue& baseline, const CvaiValue& current, bool samePlane, bool sameDay)
{
    // The order of the checks sets their priority: missing values come first, then same-day scans,
    // then cuts that are not comparable. A negative CVAI is the not-computable marker of
    // computeSliceIndices.
    if (baseline.cvai < 0.0 || current.cvai < 0.0)
        return QStringLiteral("crp_no_data");
    if (sameDay)
        return QStringLiteral("crp_measurement_uncertainty_same_day");
    if (!(samePlane && baseline.fromSliceRow && current.fromSliceRow))
        return QStringLiteral("crp_different_slice_planes_direction_uncertain");
    const double d = current.cvai - baseline.cvai;
    const int levelB = cranialreport::choaLevel(baseline.cvai);
    const int levelC = cranialreport::choaLevel(current.cvai);
    // This has to come before the class comparison: a rise of 0.4 that crosses a class boundary is
    // reported as stable at the boundary, not as worsening. Within one class, a rise of 1.5 is a
    // measurement change and a rise of 2.5 is worsening.
    if (std::abs(d) < 0.5)
        return levelB != levelC ? QStringLiteral("crp_stable_class_boundary") : QStringLiteral("clr_stable_noise_band");
    if (levelB != levelC)
        return levelB < levelC ? QStringLiteral("cri_worsening") : QStringLiteral("cri_improving");
    if (std::abs(d) < 2.0)
        return QStringLiteral("clr_measurement_change");
    return d >= 0.0 ? QStringLiteral("cri_worsening") : QStringLiteral("cri_improving");
}

} // namespace fendral::reports::compare
