#include "infrastructure/logging/FileLogger.h"

#include "LogTestKeys.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>

using namespace fendral;
using namespace fendral::diagnostics;

namespace {

// A writer with a clock the test moves.
struct WriterFixture {
    QTemporaryDir dir;
    std::atomic<std::int64_t> steadyMs{1000};
    std::int64_t utcMs = QDateTime(QDate(2024, 5, 1), QTime(8, 15, 0), Qt::UTC).toMSecsSinceEpoch();

    QString logPath() const { return dir.filePath(QStringLiteral("fendral_events.log")); }

    FileLogger::Options options()
    {
        FileLogger::Options options;
        options.appVersion = QStringLiteral("1.5.1");
        options.osName = QStringLiteral("Debian \"12\"");
        options.cpuArchitecture = QStringLiteral("x86_64");
        options.clock.steadyMs = [this]() { return steadyMs.load(); };
        options.clock.utcMs = [this]() { return utcMs; };
        return options;
    }

    std::unique_ptr<FileLogger> makeLogger(const QString& path = {})
    {
        return std::make_unique<FileLogger>(path.isEmpty() ? logPath() : path, logPublicKeyOf(test::logSecretKey()),
                                            options());
    }

    QStringList files(const QString& pattern) const
    {
        return QDir(dir.path()).entryList({pattern}, QDir::Files, QDir::Name);
    }

    // Every line of the sealed or part file.
    QStringList lines(const QString& name) const
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const SealedLogResult read = openSealedLog(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   std::size_t(bytes.size()), test::logSecretKey());
        EXPECT_TRUE(read.ok) << read.error;
        QStringList result = QString::fromStdString(read.plaintext).split(QLatin1Char('\n'));
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }
};

QString eventOf(const QString& line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("event")).toString();
}

} // namespace

TEST(FileLoggerLine, EscapesNamesAndKeepsTheLeadingPairUnique)
{
    const std::string line =
        FileLogger::recordLine("2024-05-01T08:15:00.042Z", QStringLiteral("a\"b\\c\td\x01") + QStringLiteral("é"),
                               {{QStringLiteral("ts"), QStringLiteral("x")},
                                {QStringLiteral("event"), QStringLiteral("y")},
                                {QStringLiteral("count"), QStringLiteral("2")}});
    EXPECT_EQ(line,
              "{\"ts\":\"2024-05-01T08:15:00.042Z\",\"event\":\"a\\\"b\\\\c\\td\\u0001\xc3\xa9\",\"count\":\"2\"}");
}

TEST(FileLogger, BuffersEightLinesIntoOneChunkAndSealsOnShutdown)
{
    WriterFixture fixture;
    auto logger = fixture.makeLogger();
    ASSERT_EQ(fixture.files(QStringLiteral("*.enc.part")).size(), 1);
    const QString part = fixture.files(QStringLiteral("*.enc.part")).first();
    EXPECT_TRUE(part.startsWith(QStringLiteral("fendral_events_20240501T081500_")));
    EXPECT_EQ(QFileInfo(fixture.dir.filePath(part)).size(), 44); // session start waits in the buffer

    for (int i = 0; i < 7; ++i)
        logger->log(QStringLiteral("tool_changed"), {{QStringLiteral("tool"), QString::number(i)}});
    // Session start plus seven events: one chunk of eight lines.
    const QStringList written = fixture.lines(part);
    ASSERT_EQ(written.size(), 8);
    EXPECT_EQ(eventOf(written[0]), QStringLiteral("session_start"));
    EXPECT_TRUE(
        written[0].contains(QStringLiteral("\"version\":\"1.5.1\",\"os\":\"Debian \\\"12\\\"\",\"arch\":\"x86_64\"")));

    // One more event stays in memory until shutdown seals the file.
    logger->log(QStringLiteral("late_event"), {});
    EXPECT_EQ(fixture.lines(part).size(), 8);
    logger.reset();
    EXPECT_TRUE(fixture.files(QStringLiteral("*.enc.part")).isEmpty());
    const QStringList sealed = fixture.files(QStringLiteral("*.enc"));
    ASSERT_EQ(sealed.size(), 1);
    EXPECT_EQ(eventOf(fixture.lines(sealed.first()).last()), QStringLiteral("late_event"));
}

// Every file of one run names the run's launch, the one after a rotation too, so the viewer
// reads them as one session.
TEST(FileLogger, EveryFileOfARunCarriesItsLaunch)
{
    WriterFixture fixture;
    FileLogger::Options options = fixture.options();
    options.launchId = QStringLiteral("5d1e0c7a-launch");
    auto logger = std::make_unique<FileLogger>(fixture.logPath(), logPublicKeyOf(test::logSecretKey()), options);
    logger->log(QStringLiteral("first"), {});
    fixture.utcMs += 1000;
    ASSERT_TRUE(logger->rotateIfOlderThan(0));
    logger->log(QStringLiteral("second"), {});
    logger.reset();
    const QStringList sealed = fixture.files(QStringLiteral("*.enc"));
    ASSERT_EQ(sealed.size(), 2);
    for (const QString& file : sealed) {
        const QStringList written = fixture.lines(file);
        ASSERT_FALSE(written.isEmpty());
        EXPECT_EQ(eventOf(written[0]), QStringLiteral("session_start"));
        EXPECT_TRUE(written[0].endsWith(QStringLiteral(",\"arch\":\"x86_64\",\"launch\":\"5d1e0c7a-launch\"}")))
            << written[0].toStdString();
    }
}

// A reader of the running session's file (the log viewer) first has the program's sink write
// what it holds: the file then ends with the last record logged.
TEST(FileLogger, TheRunningSinkWritesWhatItHoldsForAReader)
{
    WriterFixture fixture;
    auto logger = fixture.makeLogger();
    const QString part = fixture.files(QStringLiteral("*.enc.part")).first();
    logger->log(QStringLiteral("shell_build_started"), {});
    logger->log(QStringLiteral("report_written"), {});
    EXPECT_TRUE(fixture.lines(part).isEmpty()) << "the lines wait for the eighth";

    FileLogger::flushRunning(); // no running sink yet: nothing happens
    EXPECT_TRUE(fixture.lines(part).isEmpty());
    FileLogger::setRunning(logger.get());
    FileLogger::flushRunning();
    const QStringList written = fixture.lines(part);
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(eventOf(written.last()), QStringLiteral("report_written"));

    // A deleted sink is no longer the running one.
    logger.reset();
    FileLogger::flushRunning();
}

TEST(FileLogger, ASessionWithoutEventsLeavesNoFile)
{
    WriterFixture fixture;
    auto logger = fixture.makeLogger();
    EXPECT_FALSE(logger->rotateIfOlderThan(0)); // only the session start line
    logger.reset();
    EXPECT_TRUE(fixture.files(QStringLiteral("fendral_events_*")).isEmpty());
}

TEST(FileLogger, RotatesAtEightMegabytesAndByAgeOnRequest)
{
    WriterFixture fixture;
    auto logger = fixture.makeLogger();
    int sealedCalls = 0;
    logger->setOnSealed([&sealedCalls]() { ++sealedCalls; });
    const QString big(60000, QLatin1Char('v'));
    int events = 0;
    while (fixture.files(QStringLiteral("*.enc")).isEmpty()) {
        logger->log(QStringLiteral("bulk"), {{QStringLiteral("v"), big}});
        ++events;
        ASSERT_LT(events, 200);
    }
    EXPECT_EQ(sealedCalls, 1);
    const QStringList first = fixture.lines(fixture.files(QStringLiteral("*.enc")).first());
    EXPECT_EQ(first.size(), events + 1); // the event that crossed 8 MiB is in the old file
    QFile sealedFile(fixture.dir.filePath(fixture.files(QStringLiteral("*.enc")).first()));
    EXPECT_GE(sealedFile.size(), qint64(FileLogger::kRotateBytes));
    EXPECT_LT(sealedFile.size(), qint64(FileLogger::kRotateBytes) + 70000);

    // The next file starts with its own session start line; the uploader's request seals it
    // only when it holds records and is old enough, without the callback.
    const QString firstSealed = fixture.files(QStringLiteral("*.enc")).first();
    fixture.steadyMs += 30000;
    EXPECT_FALSE(logger->rotateIfOlderThan(60000));
    logger->log(QStringLiteral("after"), {});
    EXPECT_FALSE(logger->rotateIfOlderThan(60000));
    fixture.steadyMs += 30000;
    EXPECT_TRUE(logger->rotateIfOlderThan(60000));
    EXPECT_EQ(sealedCalls, 1);
    QStringList sealed = fixture.files(QStringLiteral("*.enc"));
    ASSERT_EQ(sealed.size(), 2);
    sealed.removeAll(firstSealed);
    EXPECT_EQ(fixture.lines(sealed.first()).size(), 2);
}

TEST(FileLogger, KeepsAtMost2000SealedFilesAndNeverTouchesPartFiles)
{
    WriterFixture fixture;
    for (int i = 0; i < 2001; ++i) {
        QFile file(fixture.dir.filePath(
            QStringLiteral("fendral_events_20230101T%1_00000000.enc").arg(i, 6, 10, QLatin1Char('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QFile orphan(fixture.dir.filePath(QStringLiteral("fendral_events_20200101T000000_00000000.enc.part")));
    ASSERT_TRUE(orphan.open(QIODevice::WriteOnly));
    orphan.close();
    auto logger = fixture.makeLogger();
    const QStringList sealed = fixture.files(QStringLiteral("*.enc"));
    EXPECT_EQ(sealed.size(), 2000);
    EXPECT_FALSE(sealed.contains(QStringLiteral("fendral_events_20230101T000000_00000000.enc")));
    EXPECT_TRUE(QFile::exists(orphan.fileName()));
}

// The log folder cannot be written (here it is a file): events wait in memory, the failure
// is reported once, and the first event after the retry interval, once the folder works
// again, writes a new file holding everything that waited.
TEST(FileLogger, KeepsGoingWhenTheFolderIsUnwritableAndSaysSo)
{
    WriterFixture fixture;
    const QString folder = fixture.dir.filePath(QStringLiteral("logs"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QStringList failures;
    FileLogger::Options options = fixture.options();
    options.onFailure = [&failures](const QString& reason) { failures.append(reason); };
    auto logger = std::make_unique<FileLogger>(folder + QStringLiteral("/fendral_events.log"),
                                               logPublicKeyOf(test::logSecretKey()), options);
    EXPECT_FALSE(logger->isWriting());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("cannot create ") + folder +
                                            QStringLiteral("/fendral_events_20240501T081500_")))
        << failures.first().toStdString();
    logger->log(QStringLiteral("first"), {});
    fixture.steadyMs += 10000;
    logger->log(QStringLiteral("second"), {});
    EXPECT_FALSE(logger->isWriting());

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    fixture.steadyMs += 25000; // past the 30 s retry interval
    logger->log(QStringLiteral("third"), {});
    EXPECT_TRUE(logger->isWriting());
    logger.reset();

    // Attempts within the same failure spell say nothing more.
    EXPECT_EQ(failures.size(), 1);
    const QStringList sealed = QDir(folder).entryList({QStringLiteral("*.enc")}, QDir::Files);
    ASSERT_EQ(sealed.size(), 1);
    QFile file(QDir(folder).filePath(sealed.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const SealedLogResult read = openSealedLog(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                               std::size_t(bytes.size()), test::logSecretKey());
    ASSERT_TRUE(read.ok);
    QStringList events;
    for (const QString& line : QString::fromStdString(read.plaintext).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        events.append(eventOf(line));
    EXPECT_EQ(events, (QStringList{QStringLiteral("session_start"), QStringLiteral("first"), QStringLiteral("second"),
                                   QStringLiteral("third")}));
    EXPECT_EQ(blocker.fileName(), folder);
}

TEST(FileLogger, ReportsAFailureThatStartsWhileRunning)
{
    WriterFixture fixture;
    const QString folder = fixture.dir.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList failures;
    auto logger = std::make_unique<FileLogger>(folder + QStringLiteral("/fendral_events.log"),
                                               logPublicKeyOf(test::logSecretKey()), fixture.options());
    logger->setOnFailure([&failures](const QString& reason) { failures.append(reason); });
    logger->log(QStringLiteral("one"), {});
    // The folder goes away; the next rotation cannot open a new file.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fixture.steadyMs += FileLogger::kMaxFileAgeMs;
    logger->log(QStringLiteral("two"), {});
    logger->log(QStringLiteral("three"), {});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QStringLiteral("cannot create ")));
    EXPECT_FALSE(logger->isWriting());
    EXPECT_EQ(logger->droppedRecords(), 0u);
}
