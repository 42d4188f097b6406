/*
 * Builds report data over a private bus whose two subscribers stand in for the preflight and the
 * view rendering, then checks the order of the requests and where the values end up. The
 * subscribers write into the session and the event while the build call is running, so the result
 * depends on when the builder reads each of them.
 */
#include "tools/helmet/HelmetReportInput.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "services/ApplicationVersion.h"
#include "support/TestEnvironment.h"
#include "tools/helmet/DesignSession.h"
#include "tools/helmet/HelmetPipelineEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::helmet;

TEST(HelmetReportInput, CarriesTheBuildsVersionThePicturesAndTheDesignAfterThePreflight)
{
    test::guiApp();
    session::DesignSession design;
    core::EventBus bus;
    std::vector<std::string> order;
    bus.subscribe<HelmetExportPreflightEvent>([&](HelmetExportPreflightEvent&) {
        order.push_back("preflight");
        // The target exists only once this handler has run, so hasTarget is true below only if the
        // design is read after the preflight.
        design.setTargetResult(true, 0.7, true, "Mirror"); // seen by the snapshot
    });
    bus.subscribe<HelmetReportViewsRequestedEvent>([&](HelmetReportViewsRequestedEvent& e) {
        order.push_back("views");
        e.views->headViews.push_back({"front", QImage(4, 4, QImage::Format_RGB32)});
        // Only the lower limit is set; the 10.0 expected below as the upper one is written by
        // neither handler.
        e.views->clearanceMinMm = -1.0;
    });
    core::Lang::setPublishedLanguage(QStringLiteral("it"));
    ui::CranialPatientDemographics patient;
    patient.fullName = QStringLiteral("Deniz");
    const report::HelmetReportData data = report::buildHelmetReportData(&bus, design, patient, QStringLiteral("Dr. Aydın"));
    // Cleared before the checks, so a failing ASSERT cannot leave the language published for later
    // tests.
    core::Lang::clearPublishedLanguage();

    EXPECT_EQ(order, (std::vector<std::string>{"preflight", "views"}));
    EXPECT_EQ(data.applicationVersion, services::kApplicationVersion);
    EXPECT_FALSE(data.applicationVersion.isEmpty());
    EXPECT_TRUE(data.design.hasTarget);
    ASSERT_EQ(data.headViews.size(), 1u);
    EXPECT_TRUE(data.fitViews.empty());
    EXPECT_DOUBLE_EQ(data.fitRangeMinMm, -1.0);
    EXPECT_DOUBLE_EQ(data.fitRangeMaxMm, 10.0);
    EXPECT_EQ(data.demographics.fullName, QStringLiteral("Deniz"));
    EXPECT_EQ(data.userName, QStringLiteral("Dr. Aydın"));
    EXPECT_EQ(data.reportLanguage, QStringLiteral("it"));
}
