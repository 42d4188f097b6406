/*
 * Checks which source wins when several deliver data for one scan. The tests write slice rows,
 * pictures and views into a ScanDataStore under a scan id and read the entry back through find().
 * Each write carries a rank: a local calculation gives way to the cloud, and the cloud to the
 * local tools. Rows and local views also remember the mesh revision they were computed from, so
 * bumpMeshRevision() has to run before the write that should carry the new number. The last test
 * covers the alignment method and its words.
 */
#include "reports/compare/ScanDataStore.h"

#include <gtest/gtest.h>

#include <QColor>

namespace fendral::reports::compare {
namespace {

// The list holds exactly one row, so value(0) in the tests reads back the circumference given
// here.
SliceRows rowsAt(int level, double circumference)
{
    SliceRow row;
    row.nominalMm = level;
    row.circumference = circumference;
    return {row};
}

// Small but not null, so the store keeps it, whereas a default QImage() is dropped on merging. A
// new QImage has uninitialised pixels, hence the fill.
QImage picture(Qt::GlobalColor colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(ScanDataStore, ABetterSourceReplacesTheRowsAndAWorseOneOnlyFillsEmptyRows)
{
    struct Step {
        int rank;
        double circumference; // 0: an empty list
        bool taken;
        double storedAfter;
        int rankAfter;
    };
    // The order matters: one store runs through all steps, so each starts from what the previous
    // one left. The cloud's 410 replaces the local 400, then the local 401 is refused and 410
    // stays.
    const Step steps[] = {
        {DataSourceRank::localCalculation, 400.0, true, 400.0, DataSourceRank::localCalculation},
        {DataSourceRank::cloud, 410.0, true, 410.0, DataSourceRank::cloud},
        {DataSourceRank::localCalculation, 401.0, false, 410.0, DataSourceRank::cloud}, // cloud is not replaced
        {DataSourceRank::cloud, 0.0, false, 410.0, DataSourceRank::cloud}, // nothing to store
        {DataSourceRank::localTools, 420.0, true, 420.0, DataSourceRank::localTools},
        {DataSourceRank::cloud, 411.0, false, 420.0, DataSourceRank::localTools},
        {DataSourceRank::localTools, 421.0, true, 421.0, DataSourceRank::localTools}, // equal rank replaces
        {DataSourceRank::none, 430.0, false, 421.0, DataSourceRank::localTools},
        {7, 430.0, false, 421.0, DataSourceRank::localTools}, // an unknown rank counts as lower
    };
    ScanDataStore store;
    for (const Step& step : steps) {
        // Zero stands for an empty list here, which is refused even at the stored rank and leaves
        // rows and rank as they were.
        const SliceRows rows = step.circumference > 0.0 ? rowsAt(40, step.circumference) : SliceRows();
        EXPECT_EQ(store.setSliceRows("local:/scans/a.ply", rows, step.rank, -1), step.taken)
            << "rank " << step.rank << " " << step.circumference;
        const ScanDataEntry* entry = store.find("local:/scans/a.ply");
        ASSERT_NE(entry, nullptr);
        EXPECT_DOUBLE_EQ(entry->sliceRows.value(0).circumference, step.storedAfter);
        EXPECT_EQ(entry->sliceRowsRank, step.rankAfter);
    }
}

TEST(ScanDataStore, LocalRowsAreTakenOverAnEmptyCloudAnswerAndRememberTheirMeshRevision)
{
    ScanDataStore store;
    EXPECT_FALSE(store.setSliceRows("c0ffee", {}, DataSourceRank::cloud, -1));
    EXPECT_EQ(store.find("c0ffee"), nullptr) << "an empty list creates no entry";
    // entry() creates the record, which now has the cloud's rank but no rows. The rank alone would
    // refuse a local calculation; the missing rows let it in.
    store.entry("c0ffee").sliceRowsRank = DataSourceRank::cloud; // an empty cloud answer
    store.bumpMeshRevision("c0ffee");
    store.bumpMeshRevision("c0ffee");
    // With -1 the store fills in the scan's current mesh revision, which is 2 after the two bumps.
    // An explicit number, like the 1 below, is kept even though the mesh is at 2.
    ASSERT_TRUE(store.setSliceRows("c0ffee", rowsAt(30, 380.0), DataSourceRank::localCalculation, -1));
    EXPECT_EQ(store.find("c0ffee")->sliceRowsRevision, 2);
    ASSERT_TRUE(store.setSliceRows("c0ffee", rowsAt(30, 381.0), DataSourceRank::localCalculation, 1));
    EXPECT_EQ(store.find("c0ffee")->sliceRowsRevision, 1);
    ASSERT_TRUE(store.setSliceRows("c0ffee", rowsAt(30, 390.0), DataSourceRank::cloud, 5));
    EXPECT_EQ(store.find("c0ffee")->sliceRowsRevision, -1) << "only local rows carry a revision";
}

TEST(ScanDataStore, PhotosMergeWithinOneSourceAndStartOverForAnother)
{
    ScanDataStore store;
    ASSERT_TRUE(store.mergePhotos("s", {{"front", picture(Qt::red)}}, DataSourceRank::cloud));
    // Same rank, so "left" joins "front" instead of replacing it. The null "blank" is left out
    // without failing the call.
    ASSERT_TRUE(store.mergePhotos("s", {{"left", picture(Qt::green)}, {"blank", QImage()}}, DataSourceRank::cloud));
    EXPECT_EQ(store.find("s")->photos.keys(), (QStringList{"front", "left"})) << "the union; a null image is dropped";
    // A higher rank does not add to the cloud's pictures but discards them, so "front" and "left"
    // are gone.
    ASSERT_TRUE(store.mergePhotos("s", {{"top", picture(Qt::blue)}}, DataSourceRank::localTools));
    EXPECT_EQ(store.find("s")->photos.keys(), QStringList{"top"});
    EXPECT_FALSE(store.mergePhotos("s", {{"front", picture(Qt::red)}}, DataSourceRank::cloud)) << "below the tools'";
    EXPECT_EQ(store.find("s")->photosRank, DataSourceRank::localTools);
}

TEST(ScanDataStore, ViewsOfTheHeadScanToolsOutrankEveryOtherAndLocalViewsCarryTheirRevision)
{
    ScanDataStore store;
    store.bumpMeshRevision("s");
    ASSERT_TRUE(store.setViews("s", {{"front", picture(Qt::gray)}}, DataSourceRank::localCalculation));
    EXPECT_EQ(store.find("s")->viewsRevision, 1);
    // The first merge finds views of a lower rank and drops "front"; the second finds the tools'
    // own and adds to them. The revision falls back to -1 because the views are no longer local
    // ones.
    store.mergeToolViews("s", {{"top", picture(Qt::red)}});
    store.mergeToolViews("s", {{"back", picture(Qt::blue)}});
    const ScanDataEntry* entry = store.find("s");
    EXPECT_EQ(entry->views.keys(), (QStringList{"back", "top"})) << "the local views gave way, the tools' add up";
    EXPECT_EQ(entry->viewsRank, DataSourceRank::localTools);
    EXPECT_EQ(entry->viewsRevision, -1);
    EXPECT_FALSE(store.setViews("s", {{"front", picture(Qt::gray)}}, DataSourceRank::cloud));
}

TEST(ScanDataStore, AScanWhoseAlignmentIsUnknownIsNotFrankfurtAlignedAndNamesNoMethod)
{
    ScanDataStore store;
    // Creating the entry without setting a method shows its default, which must read as "none" and
    // not as an aligned scan.
    store.entry("local:/scans/b.stl");
    const int unknown = store.find("local:/scans/b.stl")->alignmentMethod;
    EXPECT_EQ(unknown, AlignmentMethod::none);
    const struct {
        int method;
        const char* word;
        bool frankfurt;
    } cases[] = {
        {AlignmentMethod::none, "", false},
        {AlignmentMethod::frankfurtHistory, "frankfurt-history", true},
        {AlignmentMethod::pcaOnly, "pca-only", false},
        {AlignmentMethod::hscPipeline, "hsc-pipeline", true},
        {9, "", false},
    };
    // Each method goes through the store and back before it is judged. The unlisted 9 behaves like
    // none: an empty word and not aligned.
    for (const auto& c : cases) {
        store.entry("local:/scans/b.stl").alignmentMethod = c.method;
        const int method = store.find("local:/scans/b.stl")->alignmentMethod;
        EXPECT_EQ(alignmentMethodWord(method), QString::fromLatin1(c.word)) << c.method;
        EXPECT_EQ(isFrankfurtAligned(method), c.frankfurt) << c.method;
    }
    EXPECT_STREQ(dataSourceKey(DataSourceRank::none), "");
    EXPECT_STREQ(dataSourceKey(DataSourceRank::cloud), "clr_cloud");
}

} // namespace
} // namespace fendral::reports::compare
