/*
 * Builds slice rows from measurements and finds rows by height. hasRowNear just asks whether
 * nearestRowWithin found a row, so both share one rule of closeness. The reference returned points
 * into the caller's list and holds only while that list lives unmodified.
 */
#include "reports/cranial/ReportSliceRows.h"

#include <cstdlib>

namespace fendral::reports::cranialreport::internal {

ScanSlice makeSliceRow(int heightMm, const MeasuredSlice& slice)
{
    ScanSlice row;
    row.nominalMm = heightMm;
    row.heightAboveZMinMm = slice.cutZ;
    row.ap = slice.apMm;
    row.ml = slice.mlMm;
    row.diagonal1 = slice.diagonal1Mm;
    row.diagonal2 = slice.diagonal2Mm;
    row.circumference = slice.perimeterMm;
    return row;
}

std::optional<std::reference_wrapper<const ScanSlice>> nearestRowWithin(const QList<ScanSlice>& rows, int heightMm,
                                                                        int toleranceMm)
{
    const ScanSlice* best = nullptr;
    int bestDistance = 0;
    for (const ScanSlice& row : rows) {
        const int distance = std::abs(row.nominalMm - heightMm);
        // With rows at 40 and 44, a height of 42 and a tolerance of 2, both are 2 away and the
        // first, 40, stays.
        if (distance <= toleranceMm && (!best || distance < bestDistance)) {
            best = &row;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    return std::cref(*best);
}

bool hasRowNear(const QList<ScanSlice>& rows, int level, int tolerance)
{
    return nearestRowWithin(rows, level, tolerance).has_value();
}

} // namespace fendral::reports::cranialreport::internal
