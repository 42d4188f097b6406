/*
 * Keeps the scans of a series sorted and its baseline index attached to the same scan while
 * entries move. add and reposition both take their slot from insertPosition and then shift the
 * baseline around it; setScanDate changes the date first and repositions after. ComparePair holds
 * bare indices, so a removal from the series has to be followed by adjustAfterRemoval and then
 * clamp with the new count.
 */
#include "reports/compare/ScanSeries.h"

#include <algorithm>

namespace fendral::reports::compare {

bool isCloudScanId(const QString& scanId)
{
    return !scanId.isEmpty() && !scanId.startsWith(QLatin1String("local:")) &&
           scanId != QLatin1String("mainflow:pending");
}

QDate ScanSeriesEntry::effectiveDate() const
{
    return scanDate.isValid() ? scanDate : addedAt.date();
}

namespace {

// Entries without any usable date sort after the dated ones. Equal dates, or two missing ones,
// fall to sameDayOrder and then to addedAt; a full tie returns false both ways.
bool goesBefore(const ScanSeriesEntry& n, const ScanSeriesEntry& e)
{
    const QDate nd = n.effectiveDate();
    const QDate ed = e.effectiveDate();
    if (nd.isValid() != ed.isValid())
        return nd.isValid();
    if (nd.isValid() && nd != ed)
        return nd < ed;
    if (n.sameDayOrder != e.sameDayOrder)
        return n.sameDayOrder < e.sameDayOrder;
    return n.addedAt < e.addedAt;
}

} // namespace

int ScanSeries::indexOf(const QString& scanId) const
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].scanId == scanId)
            return i;
    }
    return -1;
}

int ScanSeries::insertPosition(const ScanSeriesEntry& entry) const
{
    // The search stops at the first entry the new one precedes, so a full tie lands behind the
    // entries already there. It relies on the entries being sorted.
    for (int i = 0; i < entries.size(); ++i) {
        if (goesBefore(entry, entries[i]))
            return i;
    }
    return static_cast<int>(entries.size());
}

int ScanSeries::add(const ScanSeriesEntry& entry)
{
    if (entries.size() >= maxEntries)
        return -1;
    const bool wasEmpty = entries.isEmpty();
    const int p = insertPosition(entry);
    entries.insert(p, entry);
    // With baseline 2, an insertion at 1 moves the baseline scan to 3. The first entry is exempt,
    // since a shift there would point past the only scan.
    if (hasBaseline && !wasEmpty && baseline >= p)
        ++baseline;
    return p;
}

void ScanSeries::removeAt(int index)
{
    if (index < 0 || index >= entries.size())
        return;
    entries.removeAt(index);
    if (!hasBaseline)
        return;
    if (index < baseline)
        --baseline;
    else if (index == baseline)
        clearBaseline();
}

int ScanSeries::setScanDate(int index, const QDate& date, bool manual)
{
    if (index < 0 || index >= entries.size())
        return -1;
    entries[index].scanDate = date;
    entries[index].dateEdited = manual && date.isValid();
    return reposition(index);
}

int ScanSeries::reposition(int index)
{
    if (index < 0 || index >= entries.size())
        return -1;
    const bool wasBaseline = hasBaseline && baseline == index;
    // The entry is taken out before its new slot is sought, so it is not compared with itself.
    // With five entries and baseline 3, moving entry 1 to the end first lowers the baseline to 2,
    // and the insertion at 4 leaves it there.
    const ScanSeriesEntry entry = entries.takeAt(index);
    if (hasBaseline && !wasBaseline && baseline > index)
        --baseline;
    const int p = insertPosition(entry);
    entries.insert(p, entry);
    if (wasBaseline)
        baseline = p;
    else if (hasBaseline && baseline >= p)
        ++baseline;
    return p;
}

void ScanSeries::setBaseline(int index)
{
    if (entries.isEmpty()) {
        clearBaseline();
        return;
    }
    baseline = std::clamp(index, 0, static_cast<int>(entries.size()) - 1);
    hasBaseline = true;
}

void ScanSeries::clearBaseline()
{
    baseline = 0;
    hasBaseline = false;
}

int ScanSeries::baselineIndex() const
{
    if (entries.isEmpty() || !hasBaseline)
        return 0;
    return std::clamp(baseline, 0, static_cast<int>(entries.size()) - 1);
}

int ScanSeries::loadedCount() const
{
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [](const ScanSeriesEntry& e) { return e.loaded; }));
}

void ComparePair::select(int count, int newA, int newB, bool aChanged)
{
    if (count <= 0) {
        a = b = 0;
        return;
    }
    // The panel the user changed keeps its scan and the other steps aside, forwards if it can:
    // with three scans and both at 2, a change of A leaves A at 2 and puts B at 1.
    if (count >= 2 && newA == newB) {
        if (aChanged)
            newB = newA + 1 < count ? newA + 1 : newA - 1;
        else
            newA = newB + 1 < count ? newB + 1 : newB - 1;
    }
    a = newA;
    b = newB;
    clamp(count);
}

void ComparePair::clamp(int count)
{
    if (count <= 0) {
        a = b = 0;
        return;
    }
    a = std::clamp(a, 0, count - 1);
    b = std::clamp(b, 0, count - 1);
    if (count >= 2 && a == b)
        b = b + 1 < count ? b + 1 : b - 1;
}

void ComparePair::adjustAfterRemoval(int removedIndex)
{
    // Both indices can end up equal here: removing 0 from the pair 0 and 1 gives 0 and 0, which
    // clamp separates again.
    const auto adjust = [removedIndex](int index) {
        if (index > removedIndex)
            return index - 1;
        if (index == removedIndex)
            return removedIndex > 0 ? removedIndex - 1 : 0;
        return index;
    };
    a = adjust(a);
    b = adjust(b);
}

double ageInMonths(const QDate& from, const QDate& to)
{
    // The same day yields 0, so -1 stays distinct from a real age; 61 days yield about 2.0.
    if (!from.isValid() || !to.isValid() || to < from)
        return -1.0;
    return static_cast<double>(from.daysTo(to)) / 30.4375;
}

} // namespace fendral::reports::compare
