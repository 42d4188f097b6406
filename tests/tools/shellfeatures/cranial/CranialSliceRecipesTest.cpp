#include "tools/shellfeatures/cranial/CranialSliceRecipes.h"

#include "core/tools/ToolId.h"
#include "geometry/helmet/HelmetToolIds.h"
#include "mesh/commands/CommandTestSupport.h"
#include "support/ManualDispatcher.h"
#include "support/TestEnvironment.h"
#include "tools/shellfeatures/cranial/CranialSliceEvents.h"
#include "tools/shellfeatures/cranial/CranialTestHeads.h"
#include "tools/shellfeatures/cranial/HsdSliceHandler.h"
#include "workspace/GlobalContext.h"
#include "workspace/ProductFlags.h"
#include "workspace/ToolContainer.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace fendral;
using namespace fendral::tools::shellfeatures;
using namespace commandtest;

TEST(CranialSliceRecipes, TheRecipesSliceHandlerMeasuresAGeneratedHead)
{
    test::guiApp(true);
    // A noisy scan with small holes of a head (ML 2 x 62, AP 2 x 78 mm) turned 12 degrees about
    // z, which makes the diagonals differ as in a positional plagiocephaly.
    constexpr double recipeHeadA = 62.0;
    constexpr double recipeHeadB = 78.0;
    constexpr double recipeHeadTurnDeg = 12.0;
    TestBus events;
    Workspace workspace(
        test::cranialScan(recipeHeadA, recipeHeadB, 72.0, {4.0, -3.0, 90.0}, 0.1, 0.002, 21, recipeHeadTurnDeg),
        events.bus.get());
    test::ManualDispatcher dispatcher;
    workspace::GlobalContext context;
    context.meshModule = &workspace.module;
    context.dispatcher = &dispatcher;
    const auto classifications = events.record<HsdCranialClassificationReadyEvent>();
    const auto progress = events.record<HsdCranialPrepProgressEvent>();
    {
        workspace::ToolContainer container(events.bus.get(), &context, workspace::makeProductFlags(""),
                                           cranialSliceRecipes());
        container.registerAllEvents();
        auto* handler = container.getTool<HsdSliceHandler>(core::ToolHsdSlice);
        ASSERT_NE(handler, nullptr);

        events.bus->publish(HsdCranialStepActiveChangedEvent{true});
        ASSERT_TRUE(handler->isActive());
        dispatcher.runAll();
        QThreadPool::globalInstance()->waitForDone();
        dispatcher.runAll();
        EXPECT_TRUE(handler->prepared());
    }
    QThreadPool::globalInstance()->waitForDone();

    ASSERT_FALSE(progress->empty());
    EXPECT_EQ(progress->back().textKey, "hsd_lid_status_ready");
    EXPECT_TRUE(progress->back().ok);
    ASSERT_EQ(classifications->size(), 1u);
    const HsdCranialClassificationReadyEvent& measured = classifications->front();
    ASSERT_TRUE(measured.valid);
    const double ml = 2.0 * test::ellipseHalfChord(recipeHeadA, recipeHeadB, recipeHeadTurnDeg, 0.0);
    const double ap = 2.0 * test::ellipseHalfChord(recipeHeadA, recipeHeadB, recipeHeadTurnDeg, 90.0);
    const double d1 = 2.0 * test::ellipseHalfChord(recipeHeadA, recipeHeadB, recipeHeadTurnDeg, 60.0);
    const double d2 = 2.0 * test::ellipseHalfChord(recipeHeadA, recipeHeadB, recipeHeadTurnDeg, 120.0);
    EXPECT_NEAR(measured.diagonal1Mm, d1, 0.5);
    EXPECT_NEAR(measured.diagonal2Mm, d2, 0.5);
    EXPECT_NEAR(measured.cvaiPercent, std::abs(d1 - d2) / std::min(d1, d2) * 100.0, 0.4);
    EXPECT_GT(measured.cvaiPercent, 3.0);
    EXPECT_NEAR(measured.cephalicIndex, ml / ap * 100.0, 0.4);
}
