#pragma once

#include "core/events/StorageEvents.h"
#include "reports/cranial/HeadMeasures.h"

#include <QList>

#include <optional>

// The report's per-height slice record is the head slicer's row (core::HeadSlicerSliceRow):
// nominalMm is the level in whole mm above the head's base, vol and q1 ... q4 the slab and
// quadrant volumes that end at that level (Q1 front-right, Q2 front-left, Q3 back-left,
// Q4 back-right; 0 when unknown). Pure, any thread.

namespace fendral::reports::cranialreport {

using ScanSlice = core::HeadSlicerSliceRow;

namespace internal {

// The row of a fresh measurement at a level; its volumes are 0.
ScanSlice makeSliceRow(int heightMm, const MeasuredSlice& slice);

// The first row closest to the height within the tolerance (|nominalMm - height| <= tolerance;
// a later row wins only when strictly closer); none when no row is that close.
std::optional<std::reference_wrapper<const ScanSlice>> nearestRowWithin(const QList<ScanSlice>& rows, int heightMm,
                                                                        int toleranceMm);

// Whether some row's level lies within the tolerance of the level.
bool hasRowNear(const QList<ScanSlice>& rows, int level, int tolerance);

} // namespace internal
} // namespace fendral::reports::cranialreport
