// The timeline's state without a widget: what the handler asks the storage service, which
// stored rows it keeps, and the designed scan's CVAI, read from the states it publishes.
#include "tools/helmet/CranialTimelineHandler.h"

#include "core/events/EventBus.h"
#include "core/events/StorageEvents.h"
#include "mesh/MeshEvents.h"
#include "mesh/NeighbourEvents.h"
#include "tools/helmet/CranialTimelineEvents.h"
#include "tools/helmet/DesignSession.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using fendral::tools::helmet::CranialTimelineChangedEvent;
using fendral::tools::helmet::CranialTimelineHandler;

namespace {

const std::string kTimelinePatient = "3b0e7d52-8c41-4f0a-b2d6-5a9e1c7f4d20";
const std::string kTimelineOtherPatient = "P-OTHER";

core::CloudMeshRecord storedRow(const std::string& uuid, const std::string& scanType)
{
    core::CloudMeshRecord row;
    row.meshUuid = uuid;
    row.fileName = uuid + ".ply";
    row.scanType = scanType;
    return row;
}

std::vector<std::string> uuidsOf(const std::vector<core::CloudMeshRecord>& rows)
{
    std::vector<std::string> uuids;
    for (const core::CloudMeshRecord& row : rows)
        uuids.push_back(row.meshUuid);
    return uuids;
}

class CranialTimelineHandlerTest : public ::testing::Test {
protected:
    CranialTimelineHandlerTest()
    {
        bus.subscribe<core::FetchMeshRecordsRequestedEvent>(
            [this](core::FetchMeshRecordsRequestedEvent& event) { fetches.push_back(event); });
        bus.subscribe<CranialTimelineChangedEvent>(
            [this](CranialTimelineChangedEvent& event) { states.push_back(event); });
    }

    void answer(const std::string& patientId, std::vector<core::CloudMeshRecord> rows, bool success = true)
    {
        core::MeshRecordsReceivedEvent received;
        received.patientId = patientId;
        received.records = std::move(rows);
        received.success = success;
        bus.publish(received);
    }

    void uploaded(const std::string& patientId, const std::string& uuid, bool success = true)
    {
        core::MeshUploadedEvent event;
        event.patientId = patientId;
        event.meshUuid = uuid;
        event.success = success;
        bus.publish(event);
    }

    void measured(double cvai, bool valid)
    {
        bus.publish(tools::shellfeatures::HsdCranialClassificationReadyEvent{cvai, 85.0, 0.0, 140.0, 130.0, valid});
    }

    core::EventBus bus;
    std::shared_ptr<tools::helmet::session::DesignSession> design =
        std::make_shared<tools::helmet::session::DesignSession>();
    std::vector<core::FetchMeshRecordsRequestedEvent> fetches;
    std::vector<CranialTimelineChangedEvent> states;
};

TEST_F(CranialTimelineHandlerTest, KeepsThePatientsHeadScansOnly)
{
    CranialTimelineHandler handler(&bus, kTimelinePatient, design);
    EXPECT_TRUE(fetches.empty()) << "nothing is asked before the handler subscribes";
    handler.subscribeToEvents();
    handler.subscribeToEvents();
    ASSERT_EQ(fetches.size(), 1u) << "a second subscription neither asks again nor subscribes twice";
    EXPECT_EQ(fetches[0].patientId, kTimelinePatient);
    EXPECT_EQ(fetches[0].scanType, "head_scan");
    EXPECT_TRUE(states.empty()) << "nothing is shown before the service answers";

    answer(kTimelinePatient,
           {storedRow("head-2", "head_scan"), storedRow("foot-1", "foot_scan"), storedRow("head-1", "head_scan")});
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(uuidsOf(states.back().headScans), (std::vector<std::string>{"head-2", "head-1"}));

    // Another patient's list, a failed answer and the list of every scan are not this
    // timeline's.
    answer(kTimelineOtherPatient, {storedRow("other-1", "head_scan")});
    answer(kTimelinePatient, {}, false);
    answer("", {storedRow("any-1", "head_scan")});
    EXPECT_EQ(states.size(), 1u);
    EXPECT_EQ(uuidsOf(handler.headScans()), (std::vector<std::string>{"head-2", "head-1"}));

    // The next patient: the first one's rows go at once, and that patient's are asked for.
    bus.publish(mesh::CurrentPatientChangedEvent{kTimelineOtherPatient});
    ASSERT_EQ(states.size(), 2u);
    EXPECT_TRUE(states.back().headScans.empty());
    ASSERT_EQ(fetches.size(), 2u);
    EXPECT_EQ(fetches.back().patientId, kTimelineOtherPatient);
    answer(kTimelinePatient, {storedRow("head-3", "head_scan")});
    EXPECT_EQ(states.size(), 2u) << "a late answer for the earlier patient";
    answer(kTimelineOtherPatient, {storedRow("other-1", "head_scan")});
    EXPECT_EQ(uuidsOf(states.back().headScans), (std::vector<std::string>{"other-1"}));

    // The same patient announced again changes nothing.
    bus.publish(mesh::CurrentPatientChangedEvent{kTimelineOtherPatient});
    EXPECT_EQ(fetches.size(), 2u);
    EXPECT_EQ(states.size(), 3u);
}

TEST_F(CranialTimelineHandlerTest, NoRealPatientAsksNothingAndShowsNothing)
{
    const char* const notPatients[] = {"", "  ", "dev", "DEV", " dev ", "training"};
    for (const char* id : notPatients) {
        EXPECT_FALSE(CranialTimelineHandler::isRealPatient(id)) << '"' << id << '"';
    }
    EXPECT_TRUE(CranialTimelineHandler::isRealPatient(kTimelinePatient));
    EXPECT_TRUE(CranialTimelineHandler::isRealPatient("developer"));

    CranialTimelineHandler handler(&bus, "dev", design);
    handler.subscribeToEvents();
    EXPECT_TRUE(fetches.empty());
    // The service lists every scan for the developer id: none of them is a visit.
    answer("dev", {storedRow("any-1", "head_scan")});
    uploaded("dev", "any-2");
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(fetches.empty());

    // From a patient to the training case: the bar empties and nothing is asked.
    bus.publish(mesh::CurrentPatientChangedEvent{kTimelinePatient});
    answer(kTimelinePatient, {storedRow("head-1", "head_scan")});
    ASSERT_EQ(fetches.size(), 1u);
    bus.publish(mesh::CurrentPatientChangedEvent{"training"});
    EXPECT_EQ(fetches.size(), 1u);
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(states.back().headScans.empty());
    EXPECT_TRUE(handler.headScans().empty());
}

TEST_F(CranialTimelineHandlerTest, TheDesignedScanCarriesItsRowAndCvai)
{
    CranialTimelineHandler handler(&bus, kTimelinePatient, design);
    handler.subscribeToEvents();
    answer(kTimelinePatient, {storedRow("head-1", "head_scan")});

    // Measured before it is stored: the CVAI waits for the row.
    measured(8.4, true);
    EXPECT_TRUE(states.back().current.hasCvai);
    EXPECT_DOUBLE_EQ(states.back().current.cvaiPct, 8.4);
    EXPECT_TRUE(states.back().current.meshUuid.empty());

    // Stored for the patient: the row is the designed scan's, and the list is asked again.
    uploaded(kTimelineOtherPatient, "other-9");
    uploaded(kTimelinePatient, "head-failed", false);
    EXPECT_EQ(fetches.size(), 1u);
    uploaded(kTimelinePatient, "head-2");
    EXPECT_EQ(fetches.size(), 2u);
    answer(kTimelinePatient, {storedRow("head-2", "head_scan"), storedRow("head-1", "head_scan")});
    EXPECT_EQ(states.back().current.meshUuid, "head-2");
    EXPECT_DOUBLE_EQ(states.back().current.cvaiPct, 8.4);

    // A measure that failed shows no figure; the next one shows its own.
    measured(7.0, false);
    EXPECT_FALSE(states.back().current.hasCvai);
    EXPECT_DOUBLE_EQ(states.back().current.cvaiPct, 0.0);
    measured(6.1, true);
    EXPECT_DOUBLE_EQ(states.back().current.cvaiPct, 6.1);

    // With the target committed the cranial step measures the target, not the scan.
    const std::size_t shown = states.size();
    design->setTargetCommitted(true);
    measured(2.0, true);
    EXPECT_EQ(states.size(), shown);
    EXPECT_DOUBLE_EQ(handler.current().cvaiPct, 6.1);
    design->setTargetCommitted(false);

    // Another scan loaded: it is not the stored row and has no measure yet.
    bus.publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("next.ply"), QStringLiteral("next.ply")});
    EXPECT_TRUE(states.back().current.meshUuid.empty());
    EXPECT_FALSE(states.back().current.hasCvai);
    EXPECT_EQ(uuidsOf(states.back().headScans), (std::vector<std::string>{"head-2", "head-1"}));
}

// The workspace's tool container owns the handler: once it is gone with its workspace, no
// event of the bus reaches it and nothing is shown or asked for on its behalf.
TEST_F(CranialTimelineHandlerTest, AHandlerGoneWithItsWorkspaceHearsNothing)
{
    auto handler = std::make_unique<CranialTimelineHandler>(&bus, kTimelinePatient, design);
    handler->subscribeToEvents();
    answer(kTimelinePatient, {storedRow("head-1", "head_scan")});
    ASSERT_EQ(states.size(), 1u);
    handler.reset();

    bus.publish(mesh::CurrentPatientChangedEvent{kTimelineOtherPatient});
    answer(kTimelinePatient, {storedRow("head-2", "head_scan")});
    uploaded(kTimelinePatient, "head-3");
    measured(5.0, true);
    bus.publish(mesh::DefaultMeshLoadedEvent{QStringLiteral("next.ply"), QStringLiteral("next.ply")});
    EXPECT_EQ(states.size(), 1u);
    EXPECT_EQ(fetches.size(), 1u);
}

} // namespace
