#include "reports/longitudinal/LongitudinalAnalysisCoordinator.h"

#include "core/events/EventBus.h"
#include "mesh/HeadAnalysisEvents.h"
#include "support/ScanCorpus.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <memory>

namespace fendral::reports::longitudinal {
namespace {

// A head analysis tool that records the requests and answers only when told to.
struct RecordingTools {
    // The handlers capture this, so the recorder must stay at its address while events are
    // published. The tests declare the bus first, which keeps the reference valid for the
    // recorder's whole life.
    explicit RecordingTools(core::EventBus& bus)
        : bus(bus)
    {
        bus.subscribe<mesh::AsymmetryCalculationRequestedEvent>(
            [this](mesh::AsymmetryCalculationRequestedEvent& e) { asymmetryIds.push_back(e.requestId); });
        bus.subscribe<mesh::BasicAnthropometryCalculationRequestedEvent>(
            [this](mesh::BasicAnthropometryCalculationRequestedEvent& e) { anthropometryIds.push_back(e.requestId); });
    }
    void answerAsymmetry(const std::string& id, double cvai, bool success = true)
    {
        mesh::AsymmetryCalculatedEvent answer;
        answer.requestId = id;
        answer.success = success;
        answer.errorMessage = success ? "" : "no contour at the level";
        // The first three figures are fixed; the fourth is what the coordinator's callback hands
        // on as cvaiPercent, so it tells one answer from another.
        answer.firstAsymmetry = {120.0, 114.0, 6.0, cvai};
        bus.publish(answer);
    }
    void answerAnthropometry(const std::string& id, double ci)
    {
        mesh::BasicAnthropometryCalculatedEvent answer;
        answer.requestId = id;
        answer.success = true;
        answer.apLengthMm = {140.0, 0.0};
        answer.mlWidthMm = {126.0, 0.0};
        answer.headCircumferenceMm = {420.0, 0.0};
        answer.cephalicIndex = {ci, 0.0};
        bus.publish(answer);
    }
    core::EventBus& bus;
    std::vector<std::string> asymmetryIds;
    std::vector<std::string> anthropometryIds;
};

// Collects what the callbacks deliver, in order of arrival. An asymmetry result adds to both
// asymmetry and cvai, so these two lists run in parallel.
struct Received {
    QStringList asymmetry;
    QStringList anthropometry;
    QStringList volume;
    QList<double> cvai;
};

struct Coordinator : ::testing::Test {
    Coordinator() { test::guiApp(); }

    // series and meshes are parallel: position i in one belongs to position i in the other.
    // addScan appends to both, even for scans that are not loaded, to keep them in step.
    compare::ScanSeries series;
    QList<vtkSmartPointer<vtkPolyData>> meshes;

    void addScan(const QString& id, bool loaded, vtkSmartPointer<vtkPolyData> mesh)
    {
        compare::ScanSeriesEntry entry;
        entry.scanId = id;
        entry.loaded = loaded;
        series.entries.push_back(entry);
        meshes.push_back(mesh);
    }

    // The callbacks hold got by reference, so the Received object has to outlive the coordinator;
    // the tests declare it first. Series and meshes are read through the fixture when the
    // coordinator asks, and value(i) gives a null mesh for an index out of range.
    std::unique_ptr<LongitudinalAnalysisCoordinator> make(core::EventBus* bus, Received& got)
    {
        return std::make_unique<LongitudinalAnalysisCoordinator>(
            bus, [this]() -> const compare::ScanSeries& { return series; }, [this](int i) { return meshes.value(i); },
            [&got](const QString& id, const ScanAnthropometry&) { got.anthropometry << id; },
            [&got](const QString& id, const ScanAsymmetry& a) {
                got.asymmetry << id;
                got.cvai << a.cvaiPercent;
            },
            [&got](const QString& id, const cranialreport::internal::VolumeSplit&) { got.volume << id; }, "tag",
            nullptr);
    }

    // The order matters: waiting first makes sure the volume jobs have finished and queued their
    // results, and the event loop then delivers them. Further rounds give events posted during an
    // earlier one a chance to run.
    static void settle()
    {
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(Coordinator, OnePassAsksForEveryLoadedScanWithItsSeriesIndex)
{
    core::EventBus bus;
    RecordingTools tools(bus);
    addScan("s0", true, corpus::sphere(60.0, 12, 16));
    addScan("s1", false, corpus::sphere(60.0, 12, 16)); // not loaded: skipped, index kept
    addScan("s2", true, corpus::sphere(62.0, 12, 16));
    addScan("", true, corpus::sphere(62.0, 12, 16)); // no id
    addScan("s4", true, vtkSmartPointer<vtkPolyData>::New()); // no points
    addScan("s5", true, corpus::sphere(64.0, 12, 16));
    Received got;
    auto coordinator = make(&bus, got);
    coordinator->analyzeAll();
    // The last number is the series index, not a running count: the second scan asked for is "s2",
    // so its id ends in 1-2 and leaves a gap at 1.
    EXPECT_EQ(tools.asymmetryIds, (std::vector<std::string>{"tag-asym-1-0", "tag-asym-1-2", "tag-asym-1-5"}));
    EXPECT_EQ(tools.anthropometryIds, (std::vector<std::string>{"tag-anthro-1-0", "tag-anthro-1-2", "tag-anthro-1-5"}));
    // Answers come in a later turn of the event loop, never inside the publish.
    tools.answerAsymmetry("tag-asym-1-2", 5.3);
    EXPECT_TRUE(got.asymmetry.isEmpty());
    settle();
    EXPECT_EQ(got.asymmetry, QStringList{"s2"});
    EXPECT_EQ(got.cvai, QList<double>{5.3});
    // Pool jobs may finish in any order, so the ids are sorted before the comparison.
    got.volume.sort();
    EXPECT_EQ(got.volume, (QStringList{"s0", "s2", "s5"}));
}

TEST_F(Coordinator, ThreeScansGetPassOneIdsAndASecondPassOrphansTheFirst)
{
    core::EventBus bus;
    RecordingTools tools(bus);
    for (int i = 0; i < 3; ++i)
        addScan(QString("s%1").arg(i), true, corpus::sphere(60.0 + i, 12, 16));
    Received got;
    auto coordinator = make(&bus, got);
    coordinator->analyzeAll();
    EXPECT_EQ(tools.asymmetryIds, (std::vector<std::string>{"tag-asym-1-0", "tag-asym-1-1", "tag-asym-1-2"}));
    coordinator->analyzeAll(); // before the first pass's volume jobs are delivered
    EXPECT_EQ(coordinator->passNumber(), 2u);
    tools.answerAsymmetry("tag-asym-1-0", 4.0); // first pass: dropped
    tools.answerAsymmetry("tag-asym-2-0", 4.5);
    tools.answerAsymmetry("tag-asym-2-0", 4.5); // the same answer twice: once
    tools.answerAsymmetry("other-asym-2-1", 9.0); // another requester's tag
    tools.answerAnthropometry("tag-anthro-2-1", 88.0);
    settle();
    EXPECT_EQ(got.asymmetry, QStringList{"s0"});
    EXPECT_EQ(got.cvai, QList<double>{4.5});
    EXPECT_EQ(got.anthropometry, QStringList{"s1"});
    // Volumes: the first pass's jobs fail the pass test; one per scan of the second.
    EXPECT_EQ(got.volume.size(), 3);
    // The second pass made 3 asymmetry and 3 anthropometry requests and two were answered, leaving
    // 4. The stale, repeated and foreign answers do not change the count, and the first pass's
    // requests no longer figure in it.
    EXPECT_EQ(coordinator->pendingRequestCount(), 6 - 2);
}

TEST_F(Coordinator, AFailedAnswerReachesNoCallbackAndIsLoggedWithItsText)
{
    core::EventBus bus;
    RecordingTools tools(bus);
    addScan("s0", true, corpus::sphere(60.0, 12, 16));
    Received got;
    auto coordinator = make(&bus, got);
    coordinator->analyzeAll();
    QStringList logged;
    // A Qt message handler is a plain function pointer, so the lambda cannot capture; it reaches
    // the local list through this static pointer.
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { *sink << text; });
    tools.answerAsymmetry("tag-asym-1-0", 0.0, false);
    settle();
    // The old handler goes back before the assertions, because ASSERT_EQ may leave the test early
    // and the handler would then write to a list that no longer exists.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(got.asymmetry.isEmpty());
    ASSERT_EQ(logged.filter("asymmetry").size(), 1);
    EXPECT_TRUE(logged.filter("asymmetry")[0].contains("no contour at the level"));
    tools.answerAsymmetry("tag-asym-1-0", 3.0); // the entry is gone
    settle();
    EXPECT_TRUE(got.asymmetry.isEmpty());
}

TEST_F(Coordinator, NothingArrivesAfterDestructionAndWithoutABusNothingIsAsked)
{
    core::EventBus bus;
    RecordingTools tools(bus);
    // These spheres are finer than those of the other tests, which gives the volume jobs more work
    // and makes it likelier that they still run when the coordinator is destroyed.
    for (int i = 0; i < 3; ++i)
        addScan(QString("s%1").arg(i), true, corpus::sphere(60.0 + i, 40, 60));
    Received got;
    auto coordinator = make(&bus, got);
    coordinator->analyzeAll();
    tools.answerAsymmetry("tag-asym-1-0", 4.0); // posted, not yet delivered
    coordinator.reset(); // while the volume jobs run
    tools.answerAsymmetry("tag-asym-1-1", 4.0); // unsubscribed
    settle();
    EXPECT_TRUE(got.asymmetry.isEmpty());
    EXPECT_TRUE(got.volume.isEmpty());

    Received none;
    auto alone = make(nullptr, none);
    alone->analyzeAll();
    // Without a bus analyzeAll() does not even start a pass. The three recorded requests all come
    // from the first coordinator.
    EXPECT_EQ(alone->passNumber(), 0u);
    EXPECT_EQ(tools.asymmetryIds.size(), 3u);
}

} // namespace
} // namespace fendral::reports::longitudinal
