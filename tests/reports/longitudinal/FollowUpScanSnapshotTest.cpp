/*
 * Checks how buildScanSnapshot turns one entry of a scan series, plus whatever else is known about
 * that scan, into the record a longitudinal report reads. One test builds a series of three
 * entries and asks for a fully described scan, an undated one with no panel or stored data, an
 * empty entry and an index past the end. The entries differ in what they lack, so the calls run
 * through different fallbacks for date, age and photos.
 */
#include "reports/longitudinal/FollowUpScanSnapshot.h"

#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace fendral::reports::longitudinal {
namespace {

using cranialreport::Lang;

TEST(FollowUpScanSnapshot, DatesPanelsStoredDataAndPhotos)
{
    test::guiApp();
    compare::ScanSeries series;
    compare::ScanSeriesEntry dated;
    dated.scanId = "local:1";
    dated.label = "first.ply";
    dated.scanDate = QDate(2024, 3, 1);
    dated.addedAt = QDateTime(QDate(2024, 6, 1), QTime(10, 0));
    compare::ScanSeriesEntry undated;
    undated.scanId = "3f6c1a52-cloud";
    undated.label = "second.ply";
    undated.addedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30));
    series.entries << dated << undated << compare::ScanSeriesEntry{};

    const QDate birth(2023, 11, 1);
    ShowingPanel panel{2, corpus::sphere(60.0, 8, 12)};
    compare::ScanDataEntry stored;
    stored.sliceRowsRank = 3;
    stored.alignmentMethod = 1;
    ScanAnalyses analyses;
    analyses.asymmetry = ScanAsymmetry{120, 114, 6, 5.3};
    int asked = 0;
    auto provider = [&asked] {
        ++asked;
        QImage photo(8, 8, QImage::Format_RGB32);
        return QMap<QString, QImage>{{"front", photo}};
    };
    const auto first = buildScanSnapshot(series, 0, birth, &panel, analyses, &stored, provider, Lang::English);
    EXPECT_EQ(first.label, "T1");
    EXPECT_EQ(first.fileName, "first.ply");
    EXPECT_EQ(first.dateSource, DateOwn);
    // 1 November 2023 to 1 March 2024 is 30 + 31 + 31 + 29 = 121 days, 2024 being a leap year.
    EXPECT_NEAR(first.ageMonths, 121 / 30.4375, 1e-9);
    EXPECT_TRUE(first.isBaseline);
    // The panel index counts from zero and the label from one, so index 2 reads as 3.
    EXPECT_EQ(first.panelLabel, "Scan 3");
    EXPECT_EQ(first.vertexCount, static_cast<int>(panel.mesh->GetNumberOfPoints()));
    EXPECT_EQ(first.dataSourceLabel, "local tools");
    EXPECT_FALSE(first.sliceRowsLocal);
    EXPECT_TRUE(first.frankfurtAligned);
    EXPECT_EQ(first.alignmentMethod, "frankfurt-history");
    EXPECT_TRUE(first.asymmetry.has_value());
    // An id with the "local:" prefix yields no snapshot id, while the second entry's id passes
    // through unchanged.
    EXPECT_TRUE(first.snapshotId.isEmpty());
    EXPECT_EQ(asked, 1); // no stored photos: the capture page's

    const auto second = buildScanSnapshot(series, 1, QDate(), nullptr, {}, nullptr, {}, Lang::English);
    EXPECT_EQ(second.scanDate, QDate(2024, 5, 1));
    EXPECT_EQ(second.dateSource, DateUpload);
    // Without a birth date the age is -1, which keeps "unknown" apart from a newborn's 0.
    EXPECT_EQ(second.ageMonths, -1.0);
    EXPECT_TRUE(second.panelLabel.isEmpty());
    EXPECT_EQ(second.mesh, nullptr);
    EXPECT_EQ(second.snapshotId, "3f6c1a52-cloud");
    EXPECT_EQ(buildScanSnapshot(series, 2, birth, nullptr, {}, nullptr, {}, Lang::English).dateSource, DateNone);
    // An index outside the series gives an empty record.
    EXPECT_TRUE(buildScanSnapshot(series, 7, birth, nullptr, {}, nullptr, {}, Lang::English).uuid.isEmpty());
}

} // namespace
} // namespace fendral::reports::longitudinal
