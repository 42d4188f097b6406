// The store's one dialect on SQLite and on PostgreSQL (the same test runs against both):
// tables and statements written once, in SQLite's words, behave alike.

#include "localbackend/BackendDatabase.h"
#include "src/core/i18n/SearchKey.h"
#include "support/LocalBackendHarness.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace fendral;
using namespace fendral::localbackend;

namespace {

// Checks that tables and statements written once, in SQLite's words, give the same results on the
// database chosen by the test settings. Before each test the fixture opens that database and
// creates a readings table; the tests then run statements through the shared connection, mostly by
// way of a helper that returns the first result column as text. They cover stored values and
// insertion order, case folding against the application's search key, timestamps, replacement of
// an outdated folding function, and schema migrations. A fatal failure in SetUp keeps the test
// body from running, so the tests can rely on an open connection and an existing table.
class StoreDialectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt's SQL drivers need an application object, so this comes before the database is
        // opened.
        fendral::test::coreApp();
        settings_ = fendral::test::testDatabaseSettings();
        QString error;
        ASSERT_TRUE(database_.open(settings_, dir_.path(), &error)) << error.toStdString();
        // Only payload may be NULL, which lets the tests insert just a device and a time. The
        // unique pair (device, taken_at) is what the duplicate checks run into.
        ASSERT_TRUE(database_.applySchema({QStringLiteral("CREATE TABLE IF NOT EXISTS readings ("
                                                          " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                                          " device TEXT NOT NULL,"
                                                          " taken_at INTEGER NOT NULL,"
                                                          " payload BLOB,"
                                                          " UNIQUE (device, taken_at))")},
                                          &error))
            << error.toStdString();
    }

    // Reads the first column of each row as text, so a count of two comes back as "2". A failed
    // statement also yields an empty list, but the expectation below has then marked the test as
    // failed, so a caller checking for emptiness is not misled.
    QStringList column(const QString& sql, const QVariantMap& bindings = {})
    {
        QSqlQuery query = database_.run(sql, bindings);
        EXPECT_FALSE(query.lastError().isValid()) << query.lastError().text().toStdString();
        QStringList values;
        while (query.next()) {
            values.append(query.value(0).toString());
        }
        return values;
    }

    // Members are destroyed in reverse order: database_ goes before dir_, so the connection is
    // gone when the directory it was opened with is removed.
    QTemporaryDir dir_;
    DatabaseSettings settings_;
    BackendDatabase database_;
};

// The first row has the greater device and the greater time, so sorting by either column would
// give a, b. Only insertion order gives b, a.
TEST_F(StoreDialectTest, TablesWrittenOnceKeepIdsLargeNumbersBytesAndInsertionOrder)
{
    // Above 2,147,483,647, the largest signed 32-bit number, so a 32-bit integer column could not
    // hold it.
    const qlonglong afterTheYear2038 = 4'102'444'800; // beyond 32 bits
    // The length is given because the first byte is zero and would otherwise end the string at
    // once: four raw bytes plus the seven of " sealed" make 11.
    const QByteArray bytes("\x00\x01\xfe\xff sealed", 11);
    qlonglong firstRow = 0;
    qlonglong secondRow = 0;
    const QString insert = QStringLiteral("INSERT INTO readings (device, taken_at, payload) VALUES (:d, :t, :p)");
    ASSERT_FALSE(database_.insertReturningRowId(insert, {{"d", "b"}, {"t", afterTheYear2038}, {"p", bytes}}, &firstRow)
                     .lastError()
                     .isValid());
    ASSERT_FALSE(database_.insertReturningRowId(insert, {{"d", "a"}, {"t", 1}, {"p", QByteArray("x")}}, &secondRow)
                     .lastError()
                     .isValid());
    EXPECT_GT(firstRow, 0);
    EXPECT_GT(secondRow, firstRow);

    // Looks the row up by the id the insert handed back, which ties that number to rowid as the
    // dialect understands it, and reads the declared id column beside it.
    QSqlQuery stored =
        database_.run(QStringLiteral("SELECT taken_at, payload, id FROM readings WHERE rowid = :r"), {{"r", firstRow}});
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toLongLong(), afterTheYear2038);
    EXPECT_EQ(stored.value(1).toByteArray(), bytes);
    EXPECT_GT(stored.value(2).toLongLong(), 0);
    // Only one row was fetched, so the statement is still active; finishing it releases the result
    // before the same connection writes again.
    stored.finish();

    // rowid is insertion order, whatever the other columns say.
    EXPECT_EQ(column(QStringLiteral("SELECT device FROM readings ORDER BY rowid")), (QStringList{"b", "a"}));

    // A repeated unique pair is skipped, not an error; a plain insert of it is a uniqueness refusal.
    EXPECT_FALSE(database_
                     .run(QStringLiteral("INSERT OR IGNORE INTO readings (device, taken_at) VALUES (:d, :t)"),
                          {{"d", "a"}, {"t", 1}})
                     .lastError()
                     .isValid());
    // The payload column accepts NULL, so the empty value cannot be the cause of the refusal. Only
    // the repeated pair ("a", 1) can.
    const QSqlQuery duplicate = database_.run(insert, {{"d", "a"}, {"t", 1}, {"p", QByteArray()}});
    EXPECT_TRUE(duplicate.lastError().isValid());
    EXPECT_TRUE(BackendDatabase::violatesUniqueness(duplicate)) << duplicate.lastError().text().toStdString();
    // Still the two original rows: neither the ignored insert nor the refused one added a third.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM readings")), QStringList{"2"});

    // No limit with an offset, and PRAGMA statements harmless everywhere.
    EXPECT_EQ(column(QStringLiteral("SELECT device FROM readings ORDER BY rowid LIMIT -1 OFFSET :skip"), {{"skip", 1}}),
              QStringList{"a"});
    EXPECT_FALSE(database_.run(QStringLiteral("PRAGMA synchronous = NORMAL")).lastError().isValid());
}

TEST_F(StoreDialectTest, CaseFoldingMatchesEveryScriptAndTimestampsReadAsSeconds)
{
    // All three rows share taken_at 0, which the unique pair allows because the devices differ.
    for (const char* device : {"ÇAĞLA ÖZTÜRK", "Ελένη", "giulia rossi"}) {
        ASSERT_FALSE(database_
                         .run(QStringLiteral("INSERT INTO readings (device, taken_at) VALUES (:d, 0)"),
                              {{"d", QString::fromUtf8(device)}})
                         .lastError()
                         .isValid());
    }
    // Column and pattern are both folded, so they meet in the same form whichever case either was
    // written in. The doubled backslash is a single one in the SQL, naming the escape character
    // for LIKE.
    const QString match =
        QStringLiteral("SELECT device FROM readings WHERE fendral_fold(device) LIKE fendral_fold(:p) ESCAPE '\\'");
    EXPECT_EQ(column(match, {{"p", QString::fromUtf8("%çağla%")}}), QStringList{QString::fromUtf8("ÇAĞLA ÖZTÜRK")});
    // Without a wildcard the whole name has to match, not just a part of it.
    EXPECT_EQ(column(match, {{"p", QString::fromUtf8("ΕΛΈΝΗ")}}), QStringList{QString::fromUtf8("Ελένη")});
    EXPECT_EQ(column(match, {{"p", QStringLiteral("GIULIA%")}}), QStringList{"giulia rossi"});
    // The escaped underscore stands for a real underscore, which "giulia rossi" lacks. Were the
    // escape ignored, the underscore would match the space and the row would be found.
    EXPECT_TRUE(column(match, {{"p", QStringLiteral("giulia\\_%")}}).isEmpty());

    // The fraction is cut off, not rounded: 03:04:05.678 gives the second ending in 045, where
    // rounding would give 046. The WHERE clause keeps the result to one row.
    EXPECT_EQ(column(QStringLiteral("SELECT %1 FROM readings WHERE device = :d")
                         .arg(database_.epochSecondsOf(QStringLiteral("CAST(:t AS TEXT)"))),
                     {{"d", "giulia rossi"}, {"t", "2026-01-02T03:04:05.678Z"}}),
              QStringList{"1767323045"});
}

// The store's folding is the application's search key, character for character, so that a
// name found by one is found by the other.
TEST_F(StoreDialectTest, FoldingIsTheApplicationsSearchKey)
{
    // Texts on which simple lower-casing tends to differ: dotted and dotless I, a dot or accent as
    // a separate combining character, sigma at the end of a word, sharp s in both cases, and a
    // title-case digraph. The digits have no case at all.
    const QString texts[] = {
        QStringLiteral("İSMAİL IŞIK"),        QStringLiteral("ismail ışık"),   QStringLiteral("I\u0307lker"),
        QStringLiteral("ÇAĞLA ÖZTÜRK"),       QStringLiteral("NICCOLÒ D'AMBROSIO"), QStringLiteral("ΟΔΟΣ Σ"),
        QStringLiteral("Straße \u1E9E"),      QStringLiteral("\u01C5ur"),       QStringLiteral("e\u0301lise"),
        QStringLiteral("ЖАННА"),              QStringLiteral("12345678950"),
    };
    for (const QString& text : texts) {
        // The expected value is computed by core::searchKey, not spelled out, so changing the key
        // without changing the store's function fails here.
        EXPECT_EQ(column(QStringLiteral("SELECT fendral_fold(:t)"), {{"t", text}}), QStringList{core::searchKey(text)})
            << text.toStdString();
    }
}

// A database created by an earlier version keeps that version's folding function until the
// store opens it: then the function is the current one.
TEST_F(StoreDialectTest, AnEarlierFoldingFunctionIsReplacedWhenTheStoreOpens)
{
    if (!database_.isPostgreSql())
        GTEST_SKIP() << "SQLite registers its functions on every connection";
    // PostgreSQL keeps functions in the database, not in the connection, so the plain lower()
    // version planted here outlives this statement and is there for the second open to replace.
    ASSERT_FALSE(database_
                     .run(QStringLiteral("CREATE OR REPLACE FUNCTION fendral_fold(text) RETURNS text LANGUAGE sql"
                                         " IMMUTABLE STRICT AS $fold$ SELECT lower($1) $fold$"))
                     .lastError()
                     .isValid());
    BackendDatabase reopened;
    QString error;
    ASSERT_TRUE(reopened.open(settings_, dir_.path(), &error)) << error.toStdString();
    QSqlQuery folded = reopened.run(QStringLiteral("SELECT fendral_fold(:t)"), {{"t", QStringLiteral("İSMAİL")}});
    ASSERT_TRUE(folded.next()) << folded.lastError().text().toStdString();
    // Both dotted capitals come out as a plain i, with no combining dot left behind.
    EXPECT_EQ(folded.value(0).toString(), QStringLiteral("ismail"));
}

TEST_F(StoreDialectTest, MigrationsRunOnceInOrderAndAFailedOneChangesNothing)
{
    QStringList ran;
    // Builds a migration that notes its version and then runs one statement. The inner lambda
    // copies version and sql, because the parameters are gone once step returns, but refers to
    // ran, which must outlive the migrations.
    const auto step = [&ran](int version, const QString& sql) {
        return SchemaMigration{version, [&ran, version, sql](BackendDatabase& database, QString* error) {
                                   // Noted before the statement runs, so ran lists attempts,
                                   // failed ones included.
                                   ran.append(QString::number(version));
                                   const QSqlQuery query = database.run(sql);
                                   if (query.lastError().isValid()) {
                                       *error = query.lastError().text();
                                       return false;
                                   }
                                   return true;
                               }};
    };
    // Listed as 2, then 1, so the recorded order "1", "2" shows that migrate goes by version and
    // not by position in the list.
    const QList<SchemaMigration> migrations{
        step(2, QStringLiteral("ALTER TABLE readings ADD COLUMN site INTEGER")),
        step(1, QStringLiteral("CREATE INDEX IF NOT EXISTS readings_by_device ON readings (device)")),
    };
    QString error;
    ASSERT_TRUE(database_.migrate(migrations, &error)) << error.toStdString();
    EXPECT_EQ(ran, (QStringList{"1", "2"}));
    EXPECT_EQ(database_.schemaVersion(), 2);
    EXPECT_TRUE(database_.hasColumn(QStringLiteral("readings"), QStringLiteral("site")));

    // Started again: nothing runs twice.
    ASSERT_TRUE(database_.migrate(migrations, &error)) << error.toStdString();
    // A second run of step 2 would also fail by itself, since the column it adds already exists.
    EXPECT_EQ(ran, (QStringList{"1", "2"}));

    // A step that fails leaves neither its change nor its version behind.
    QList<SchemaMigration> broken = migrations;
    // Versions 1 and 2 are already applied, so only step 3 is due, and it fails because the site
    // column is there. The version therefore has to stay at 2.
    broken.append(step(3, QStringLiteral("ALTER TABLE readings ADD COLUMN site INTEGER")));
    EXPECT_FALSE(database_.migrate(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(database_.schemaVersion(), 2);
}

} // namespace
