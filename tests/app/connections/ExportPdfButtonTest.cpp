// The export page's Export PDF button: shown for the head scan only, and a click asks the
// capture handler for the single-scan PDF on the process-wide bus.

#include "app/connections/ExportConnectionBinder.h"
#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "ui/panels/ExportTool.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

using namespace fendral;

namespace export_pdf_button_test {

TEST(ExportPdfButton, ShownForTheHeadScanOnlyAndAClickRequestsTheSinglePdf)
{
    test::guiApp();
    // The test holds a shared pointer to the bus for its whole run, so the raw pointer handed to
    // bind stays valid in each round of the loop.
    auto global = std::make_shared<core::EventBus>();
    core::setGlobalEventBus(global);
    int requests = 0;
    global->subscribe<core::CranialSinglePdfExportRequestedEvent>(
        [&requests](core::CranialSinglePdfExportRequestedEvent&) { ++requests; },
        core::SubscriptionLifetime::Application);
    // The head scan comes first, so the count of 1 is checked before the other four products are
    // bound to the same bus and counter.
    for (const char* product : {"Zazo Duroda Zezezozi", "Vava Vuvavi Rodezi", "AFO", "Insoles", ""}) {
        SCOPED_TRACE(product);
        ui::ExportTool page;
        QObject context;
        app::ExportConnectionBinder::bind(&page, nullptr, global.get(), nullptr, nullptr, QString::fromLatin1(product),
                                          &context);
        const bool head = QLatin1String(product) == QLatin1String("Zazo Duroda Zezezozi");
        // isHidden reads the button's own flag, so it can be checked before the page is shown;
        // isVisible would be false for all five products here.
        EXPECT_EQ(page.pdfButton()->isHidden(), !head);
        if (head) {
            page.show();
            QTest::mouseClick(page.pdfButton(), Qt::LeftButton);
            EXPECT_EQ(requests, 1) << "without a capture page only the PDF request goes out";
        }
    }
    // Later tests in this process must not find this test's bus as the global one.
    core::setGlobalEventBus(nullptr);
}

} // namespace export_pdf_button_test
