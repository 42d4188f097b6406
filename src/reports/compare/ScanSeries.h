#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// The follow-up series of the comparison screen and the A/B pair of its compare report.
// Plain values, used on the GUI thread only.

namespace fendral::reports::compare {

// A scan id is "local:<path or label>", "mainflow:pending" or a backend mesh id.
bool isCloudScanId(const QString& scanId);

struct ScanSeriesEntry {
    QString scanId;
    QString label;
    QDate scanDate; // invalid when none was given
    QDateTime addedAt; // upload time of a cloud scan, else when it was added
    bool loaded = false;
    bool dateEdited = false;
    int sameDayOrder = 0; // 5 minus the panel index: same-day scans sort by panel, later panels first

    // scanDate when valid, else the date of addedAt (may be invalid).
    QDate effectiveDate() const;
};

// The scans in date order, at most six, with an optional baseline that names the same scan
// across insertions, removals and re-dating.
class ScanSeries {
public:
    static constexpr int maxEntries = 6;

    QList<ScanSeriesEntry> entries;
    int baseline = 0;
    bool hasBaseline = false;

    int indexOf(const QString& scanId) const;
    int insertPosition(const ScanSeriesEntry& entry) const;
    // The new index; -1 (nothing changed) when the series is full.
    int add(const ScanSeriesEntry& entry);
    void removeAt(int index);
    // Stores the date (valid or not); dateEdited only for a valid manual date. The new index,
    // -1 for an index out of range.
    int setScanDate(int index, const QDate& date, bool manual);
    int reposition(int index);
    void setBaseline(int index);
    void clearBaseline();
    // The chosen baseline clamped to the entries, else 0 (the earliest scan).
    int baselineIndex() const;
    int loadedCount() const;
};

// The two panels of the compare report; with two or more panels they differ.
struct ComparePair {
    int a = 0;
    int b = 1;

    void select(int count, int newA, int newB, bool aChanged);
    void clamp(int count);
    void adjustAfterRemoval(int removedIndex);
};

// Whole days from `from` to `to` over 30.4375; -1 when a date is invalid or `to` is earlier.
double ageInMonths(const QDate& from, const QDate& to);

} // namespace fendral::reports::compare
