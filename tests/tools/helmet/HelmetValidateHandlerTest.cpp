/*
 * Drives the validate handler against a real event bus and design session and checks which events
 * it publishes, what it stores and which status key it returns. A shared scene subscribes to four
 * event types and writes each one received into a single list, so the tests can compare order
 * across types. An empty returned string means the request went through; otherwise it is the key
 * of the refusal.
 */
#include "tools/helmet/HelmetValidateHandler.h"

#include "core/events/EventBus.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

namespace {

// Members initialise in declaration order, so bus, design and signer must stay above the handler
// built from them. The lambdas capture this, so a scene must not be copied or moved.
struct ValidateScene {
    core::EventBus bus;
    std::shared_ptr<session::DesignSession> design = std::make_shared<session::DesignSession>();
    session::ClinicalSigner signer;
    // The signer is read through a callback, so a test can sign someone in after the handler
    // exists.
    HelmetValidateHandler handler{design, &bus, [this]() { return signer; }};
    std::vector<std::string> asked;

    ValidateScene()
    {
        bus.subscribe<RailShellMeasureRequestedEvent>(
            [this](RailShellMeasureRequestedEvent&) { asked.push_back("rail"); });
        bus.subscribe<FitValidationRequestedEvent>(
            [this](FitValidationRequestedEvent& e) { asked.push_back("fit " + e.requestId); });
        bus.subscribe<HelmetOrthotistApprovalEvent>([this](HelmetOrthotistApprovalEvent& e) {
            asked.push_back(std::string(e.approved ? "approved " : "withdrawn ") + e.note);
        });
        bus.subscribe<HelmetDesignStatusChangedEvent>(
            [this](HelmetDesignStatusChangedEvent&) { asked.push_back("status"); });
    }
};

} // namespace

TEST(HelmetValidateHandler, MeasuresOnTheRailOnlyWhileTheCommittedTargetHasNoPipelineStage)
{
    ValidateScene scene;
    scene.handler.requestMeasurement("helmet-fit-7");
    scene.design->setTargetCommitted(true);
    scene.handler.requestMeasurement("helmet-fit-8");
    // The target is still committed here, so the third request shows that applied zones outweigh
    // the commit: back to a fit request with its id.
    scene.design->setZonesApplied(true);
    scene.handler.requestMeasurement("helmet-fit-9");
    EXPECT_EQ(scene.asked, (std::vector<std::string>{"fit helmet-fit-7", "rail", "fit helmet-fit-9"}));
}

TEST(HelmetValidateHandler, OnlyTheUserSignedInApprovesOrConfirmsAndIsRecorded)
{
    ValidateScene scene;
    EXPECT_EQ(scene.handler.changeApproval(true, "ok"), "hsd_validate_status_sign_in_required");
    EXPECT_EQ(scene.handler.changeSutureConfirmation(true), "hsd_validate_status_sign_in_required");
    EXPECT_FALSE(scene.design->snapshot().approved);
    EXPECT_FALSE(scene.design->snapshot().sutureConfirmed);
    EXPECT_TRUE(scene.asked.empty()) << "a refused change announces nothing";

    scene.signer = {"Dr. Ada Demir", "user-17"};
    EXPECT_EQ(scene.handler.changeApproval(true, "ok"), "");
    EXPECT_EQ(scene.handler.changeApproval(true, "ok"), "") << "the same approval again";
    EXPECT_EQ(scene.handler.changeSutureConfirmation(true), "");
    const session::DesignSnapshot snapshot = scene.design->snapshot();
    EXPECT_TRUE(snapshot.approved);
    EXPECT_EQ(snapshot.approvedBy, "Dr. Ada Demir");
    EXPECT_TRUE(snapshot.sutureConfirmed);
    // The suture confirmation succeeded in between, yet adds no entry to the list.
    EXPECT_EQ(scene.asked, (std::vector<std::string>{"approved ok", "status"})) << "an unchanged approval is not "
                                                                                   "announced twice";
    EXPECT_EQ(scene.handler.changeApproval(false, "redo"), "");
    // Checking only the last entry also shows that no status event follows the withdrawal.
    EXPECT_EQ(scene.asked.back(), "withdrawn redo");
}

TEST(HelmetValidateHandler, TheReportIsRefusedWithoutATarget)
{
    ValidateScene scene;
    EXPECT_EQ(scene.handler.reportRefusal(), "hsd_validate_report_no_design");
    // The target is set but never committed, which is enough for the report.
    scene.design->setTargetResult(true, 0.9, true, "GrowthShell");
    EXPECT_EQ(scene.handler.reportRefusal(), "");
}
