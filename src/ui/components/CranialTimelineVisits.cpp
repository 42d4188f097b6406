/*
 * Turns the stored scan records of a patient into visit cards for the timeline strip. Head scans
 * are picked out, each gets a date, and the list is sorted by it. The sorted position then
 * supplies the card index, the visit number and the first-visit wording, so sorting has to be
 * finished before any card is built.
 */
#include "ui/components/CranialTimelineVisits.h"

#include <QDateTime>

#include <algorithm>

namespace fendral::ui {

namespace {

const std::string kHeadScan = "head_scan";
constexpr int kVisitCard = 1;
constexpr int kFilledCircle = 0;
constexpr int kRing = 4;

} // namespace

QDate cranialVisitDate(const core::CloudMeshRecord& record)
{
    if (record.scanDate.isValid())
        return record.scanDate;
    const QString uploaded = QString::fromStdString(record.uploadedAt);
    QDateTime at = QDateTime::fromString(uploaded, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(uploaded, Qt::ISODate);
    // The day is read in the zone the text itself carries, without conversion to local time:
    // 2024-03-01T23:30:00Z counts as 1 March everywhere.
    return at.isValid() ? at.date() : QDate();
}

std::vector<CranialTimelineEntry> cranialVisitEntries(const std::vector<core::CloudMeshRecord>& records,
                                                      const CranialTimelineCurrentScan& current,
                                                      const CranialTimelineVisitTexts& texts)
{
    struct Visit {
        // Points into the caller's records, so it holds only for the duration of the call.
        const core::CloudMeshRecord* record;
        QDate date;
    };
    std::vector<Visit> visits;
    // Newest upload first as listed; walked backwards, equal dates keep their upload order.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->scanType == kHeadScan)
            visits.push_back({&*it, cranialVisitDate(*it)});
    }
    // Undated visits compare as equal, so the stable sort keeps their order. Listed as C (3 May),
    // B (undated), A (1 May), the cards come out as A, C, B.
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date.isValid() && a.date < b.date;
    });

    std::vector<CranialTimelineEntry> entries;
    entries.reserve(visits.size());
    const QDate first = visits.empty() ? QDate() : visits.front().date;
    for (std::size_t i = 0; i < visits.size(); ++i) {
        const core::CloudMeshRecord& record = *visits[i].record;
        // Without the empty check, a record lacking an id would match when no scan is being
        // designed on.
        const bool designed = !current.meshUuid.empty() && record.meshUuid == current.meshUuid;
        CranialTimelineEntry entry;
        entry.kind = kVisitCard;
        entry.marker = designed ? kFilledCircle : kRing;
        entry.index = static_cast<int>(i);
        entry.date = visits[i].date;
        entry.title = texts.title ? texts.title(static_cast<int>(i) + 1) : QString();
        if (i == 0)
            entry.detailA = texts.firstVisit;
        else if (first.isValid() && entry.date.isValid() && texts.interval)
            entry.detailA = texts.interval(first, entry.date);
        if (designed) {
            entry.hasCvai = current.hasCvai;
            entry.cvai = current.cvaiPct;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace fendral::ui
