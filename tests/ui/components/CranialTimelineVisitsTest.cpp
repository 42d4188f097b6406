#include "ui/components/CranialTimelineVisits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::ui;

namespace {

core::CloudMeshRecord storedScan(const std::string& uuid, const std::string& uploadedAt, QDate scanDate = {},
                                 const std::string& type = "head_scan")
{
    core::CloudMeshRecord record;
    record.meshUuid = uuid;
    record.fileName = uuid + ".ply";
    record.uploadedAt = uploadedAt;
    record.scanDate = scanDate;
    record.scanType = type;
    return record;
}

CranialTimelineVisitTexts texts()
{
    CranialTimelineVisitTexts t;
    t.title = [](int n) { return QStringLiteral("Visit %1").arg(n); };
    t.interval = [](const QDate& first, const QDate& date) { return QString::number(first.daysTo(date)) + "d"; };
    t.firstVisit = QStringLiteral("First");
    return t;
}

TEST(CranialTimelineVisits, OneCardPerHeadScanOldestVisitFirst)
{
    // As the storage service lists them: newest upload first. "late" was uploaded last but
    // scanned before "mid"; "undated" has no date at all; the foot scan is not a visit.
    const std::vector<core::CloudMeshRecord> records = {
        storedScan("late", "2026-12-20T10:00:00.123+00:00", QDate(2026, 6, 1)),
        storedScan("foot", "2026-11-01T09:00:00Z", {}, "foot_scan"),
        storedScan("undated", "not a time"),
        storedScan("mid", "2026-09-15T08:30:00Z"),
        storedScan("first", "2026-01-10T12:00:00+03:00", QDate(2026, 1, 3)),
    };
    CranialTimelineCurrentScan current;
    current.meshUuid = "mid";
    current.hasCvai = true;
    current.cvaiPct = 7.4;
    const std::vector<CranialTimelineEntry> cards = cranialVisitEntries(records, current, texts());

    ASSERT_EQ(cards.size(), 4u);
    const QDate expected[] = {QDate(2026, 1, 3), QDate(2026, 6, 1), QDate(2026, 9, 15), QDate()};
    const char* titles[] = {"Visit 1", "Visit 2", "Visit 3", "Visit 4"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cards[i].kind, 1) << i;
        EXPECT_EQ(cards[i].index, i);
        EXPECT_EQ(cards[i].date, expected[i]) << i;
        EXPECT_EQ(cards[i].title, QString::fromLatin1(titles[i]));
        EXPECT_FALSE(cards[i].active);
    }
    EXPECT_EQ(cards[0].detailA, QStringLiteral("First"));
    EXPECT_EQ(cards[1].detailA, QStringLiteral("149d"));
    EXPECT_EQ(cards[2].detailA, QStringLiteral("255d"));
    EXPECT_TRUE(cards[3].detailA.isEmpty()) << "no interval without a date";

    // Only the scan being designed carries the CVAI and the filled marker.
    for (int i : {0, 1, 3}) {
        EXPECT_FALSE(cards[i].hasCvai) << i;
        EXPECT_EQ(cards[i].marker, 4) << i;
    }
    EXPECT_TRUE(cards[2].hasCvai);
    EXPECT_DOUBLE_EQ(cards[2].cvai, 7.4);
    EXPECT_EQ(cards[2].marker, 0);
}

TEST(CranialTimelineVisits, DatesComeFromTheScanDateElseTheUploadDay)
{
    EXPECT_EQ(cranialVisitDate(storedScan("a", "2026-05-02T23:10:00Z", QDate(2025, 12, 1))), QDate(2025, 12, 1));
    EXPECT_EQ(cranialVisitDate(storedScan("b", "2026-05-02T23:10:00.5Z")), QDate(2026, 5, 2));
    EXPECT_EQ(cranialVisitDate(storedScan("c", "2026-05-02T08:00:00")), QDate(2026, 5, 2));
    EXPECT_FALSE(cranialVisitDate(storedScan("d", "")).isValid());

    // Nothing stored, or no row of the scan being designed: no card, or none filled in.
    CranialTimelineCurrentScan current;
    current.meshUuid = "elsewhere";
    current.hasCvai = true;
    EXPECT_TRUE(cranialVisitEntries({}, current, texts()).empty());
    const auto cards = cranialVisitEntries({storedScan("a", "2026-05-02T08:00:00Z")}, current, texts());
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_FALSE(cards[0].hasCvai);
    // An empty id never matches a row whose id is missing.
    current.meshUuid.clear();
    EXPECT_FALSE(cranialVisitEntries({storedScan("", "2026-05-02T08:00:00Z")}, current, texts())[0].hasCvai);
}

} // namespace
