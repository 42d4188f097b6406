/*
 * Exercises the visit store on a real folder: key and id checks, the JSON form, and writing,
 * listing, loading and deleting visits. A key is turned into a folder name, and each visit lies in
 * a subfolder named by its id, with its record in visit.json. As keys and ids become parts of
 * paths, much of the checking is about what the store refuses before it touches the disk.
 */
#include "torso/design/VisitStore.h"

#include "support/BraceShellSurfaces.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <vtkPolyData.h>

using namespace fendral::scoliosis;

namespace {

// Must match the folder the store itself uses. AppDataLocation depends on the application's name,
// so the path is worked out on each call and not kept in a constant set before main.
QString storeRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/scoliosis_visits");
}

// Counts files and folders at every depth, so one stray entry anywhere below the root changes the
// number.
int entriesUnder(const QString& folder)
{
    int count = 0;
    for (QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++count;
    return count;
}

} // namespace

TEST(VisitStore, KeysAreSanitisedAndCut)
{
    // A pair of dots becomes one underscore and so does a slash: "../../etc" turns into four
    // underscores and "etc". Three dots leave one over, hence "_.". Outer blanks go, inner ones
    // stay, and the cut comes at 80 characters.
    const std::pair<QString, QString> table[] = {
        {QStringLiteral("a/b..c"), QStringLiteral("a_b_c")},
        {QStringLiteral("  Ayşe Yılmaz  "), QStringLiteral("Ayşe Yılmaz")},
        {QStringLiteral("..."), QStringLiteral("_.")},
        {QStringLiteral("../../etc"), QStringLiteral("____etc")},
        {QStringLiteral("   "), QString()},
        {QString(100, QLatin1Char('x')), QString(80, QLatin1Char('x'))},
    };
    for (const auto& [key, sanitised] : table)
        EXPECT_EQ(sanitizeVisitKey(key), sanitised) << key.toStdString();
    // A key with nothing left after trimming has no folder at all; the empty path must not be
    // taken for the store's root.
    EXPECT_TRUE(visitKeyDirectory(QStringLiteral(" ")).isEmpty());
}

TEST(VisitStore, OnlyTimeStampIdsAreValid)
{
    // An id is eight digits, an underscore, six digits and, if needed, an underscore with a
    // counter. The refused ones include paths, a time one digit short and a counter without
    // digits.
    for (const char* id : {"20260101_120000", "20260101_120000_2", "20260101_120000_12"})
        EXPECT_TRUE(isValidVisitId(id)) << id;
    for (const char* id : {"", "..", "../20260101_120000", "20260101_120000/..", "20260101_12000", "20260101_120000_",
                           "20260101_120000_x", "x20260101_120000"})
        EXPECT_FALSE(isValidVisitId(id)) << id;
}

TEST(VisitStore, MissingOrWrongKeysReadAsDefaults)
{
    const VisitRecord visit =
        visitFromJson(QJsonDocument::fromJson(R"({"mtCobb":"x","risser":true,"note":3})").object());
    // The -1 keeps a missing value apart from a stored 0; a value of the wrong type counts as
    // missing.
    EXPECT_EQ(visit.risser, -1);
    EXPECT_EQ(visit.mtCobb, 0.0);
    EXPECT_TRUE(visit.mtRight);
    EXPECT_FALSE(visit.tlRight);
    EXPECT_TRUE(visit.note.empty());

    VisitRecord full;
    full.mtCobb = 30.26;
    full.risser = 3;
    full.templateId = "boston";
    full.tlRight = true;
    const VisitRecord back = visitFromJson(visitToJson(full));
    EXPECT_EQ(back.mtCobb, 30.26);
    EXPECT_EQ(back.risser, 3);
    EXPECT_EQ(back.templateId, "boston");
    EXPECT_TRUE(back.tlRight);
    // The field is templateId but its name in the JSON is "template". The round trip alone would
    // not notice a change of that name, which would cut off records already saved.
    EXPECT_EQ(visitToJson(full).value("template").toString(), QStringLiteral("boston"));
}

TEST(VisitStore, SavesInOneSecondGetCountersAndListOldestFirst)
{
    fendral::test::coreApp();
    const QString key = QStringLiteral("P-001");
    VisitRecord first;
    first.date = "2026-01-02T10:00:00";
    first.id = "20260102_100000";
    first.mtCobb = 30.26;
    auto scan = fendral::testing::cylinderArc(100.0, 200.0, 180.0, 12, 4);
    QString error;
    ASSERT_TRUE(writeVisit(key, first, scan, &error)) << error.toStdString();
    // writeVisit changes the record it is given: it sets hasScan here and fills in an empty id
    // below.
    EXPECT_TRUE(first.hasScan);

    VisitRecord a, b, c;
    a.date = b.date = c.date = "2026-03-01T09:00:00";
    ASSERT_TRUE(writeVisit(key, a, nullptr, &error));
    ASSERT_TRUE(writeVisit(key, b, nullptr, &error));
    ASSERT_TRUE(writeVisit(key, c, nullptr, &error));
    // Three saves are quicker than a second unless the clock ticks between them.
    if (a.id.substr(0, 15) == c.id.substr(0, 15)) {
        // The first 15 characters are the time stamp without its counter. The first save of a
        // second has no suffix and the next gets _2, so _1 does not occur.
        EXPECT_EQ(b.id, a.id + "_2");
        EXPECT_EQ(c.id, a.id + "_3");
    }

    const auto visits = listVisits(key);
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits.front().id, "20260102_100000");
    EXPECT_EQ(visits.front().mtCobb, 30.26);
    EXPECT_EQ(visits.front().key, "P-001");

    auto back = loadVisitScan(key, first.id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetNumberOfPoints(), scan->GetNumberOfPoints());
    EXPECT_EQ(back->GetNumberOfCells(), scan->GetNumberOfCells());
    EXPECT_EQ(loadVisitScan(key, a.id), nullptr); // saved without a scan

    EXPECT_TRUE(deleteVisitFolder(key, a.id));
    // Deleting is repeatable: a visit that is gone counts as success, and the list still shrinks
    // by one only.
    EXPECT_TRUE(deleteVisitFolder(key, a.id)); // already gone
    EXPECT_EQ(listVisits(key).size(), 3u);
}

TEST(VisitStore, IdsThatLeaveTheFolderNeverTouchTheDisk)
{
    fendral::test::coreApp();
    const QString key = QStringLiteral("P-002");
    VisitRecord kept;
    kept.id = "20260102_100000";
    ASSERT_TRUE(writeVisit(key, kept, nullptr, nullptr));
    // A file beside the key folder that ".." ids would reach.
    QFile bait(storeRoot() + QStringLiteral("/scan.vtp"));
    ASSERT_TRUE(bait.open(QIODevice::WriteOnly));
    bait.close();
    // Counted after the bait is made, so any entry the refused calls add or remove shows against
    // this number.
    const int before = entriesUnder(storeRoot());

    VisitRecord bad;
    bad.id = "..";
    QString error;
    EXPECT_FALSE(writeVisit(key, bad, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("visit id"));
    EXPECT_FALSE(deleteVisitFolder(key, ".."));
    // This path leads back to the key's own folder, which exists by now; the id is refused for its
    // form, not for where it ends up.
    EXPECT_FALSE(deleteVisitFolder(key, "../P-002"));
    EXPECT_EQ(loadVisitScan(key, ".."), nullptr);
    EXPECT_EQ(entriesUnder(storeRoot()), before);
    EXPECT_TRUE(QFile::exists(bait.fileName()));

    VisitRecord noKey;
    EXPECT_FALSE(writeVisit(QStringLiteral("  "), noKey, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("patient key"));
}

TEST(VisitStore, KeysSharingAFolderNeverMixTheirVisits)
{
    fendral::test::coreApp();
    const QString first = QStringLiteral("a/b..c");
    const QString second = QStringLiteral("a_b_c");
    // Both keys sanitise to a_b_c, so the folder name cannot tell the two patients apart.
    ASSERT_EQ(visitKeyDirectory(first), visitKeyDirectory(second));
    VisitRecord visit;
    visit.id = "20260102_100000";
    ASSERT_TRUE(writeVisit(first, visit, nullptr, nullptr));

    VisitRecord other;
    QString error;
    EXPECT_FALSE(writeVisit(second, other, nullptr, &error));
    EXPECT_EQ(error, QStringLiteral("patient key mismatch"));
    EXPECT_TRUE(listVisits(second).empty());
    // Refusal must hold for deleting too, or one patient's key could remove the other's visit; the
    // first key still lists it afterwards.
    EXPECT_FALSE(deleteVisitFolder(second, visit.id));
    ASSERT_EQ(listVisits(first).size(), 1u);

    QFile file(visitKeyDirectory(first) + QStringLiteral("/20260102_100000/visit.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The record keeps the key as it was typed, not the sanitised one. That is what lets the store
    // tell the folder's owner from another key with the same folder name.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("key").toString(), first);
}
