#pragma once

#include "core/events/StorageEvents.h"
#include "ui/components/CranialTimelineBarWidget.h"

#include <QDate>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace fendral::ui {

// The scan being designed on: the id of its stored row and its measured CVAI, when known.
struct CranialTimelineCurrentScan {
    std::string meshUuid;
    bool hasCvai = false;
    double cvaiPct = 0.0;
};

// The texts of the visit cards: the title of visit n (1-based), the interval from the first
// visit to a later one, and the words for the first visit.
struct CranialTimelineVisitTexts {
    std::function<QString(int visitNumber)> title;
    std::function<QString(const QDate& first, const QDate& date)> interval;
    QString firstVisit;
};

// The date of a stored scan's visit: its scan date, else the day it was uploaded; invalid
// when neither is known.
QDate cranialVisitDate(const core::CloudMeshRecord& record);

// One visit card (kind 1) per stored head scan of the patient, oldest visit first (records
// without any date last, in upload order); records of other scan types are left out. Visit
// indices count the cards from 0. The card of the scan being designed has the filled marker
// (the others a ring) and shows its CVAI when measured. Records come as the storage service lists them, newest
// upload first. Pure.
std::vector<CranialTimelineEntry> cranialVisitEntries(const std::vector<core::CloudMeshRecord>& records,
                                                      const CranialTimelineCurrentScan& current,
                                                      const CranialTimelineVisitTexts& texts);

} // namespace fendral::ui
