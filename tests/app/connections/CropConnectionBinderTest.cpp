#include "app/connections/CropConnectionBinder.h"

#include "core/events/EventBus.h"
#include "core/i18n/Lang.h"
#include "core/tools/ToolEvents.h"
#include "mesh/NeighbourEvents.h"
#include "support/TestEnvironment.h"
#include "tools/crop/CropEvents.h"
#include "ui/panels/CropTool.h"
#include "viewport/SessionToolIds.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::tools::crop;

namespace {

class CropBinderTest : public ::testing::Test {
protected:
    CropBinderTest()
    {
        app::CropConnectionBinder::bind(&panel, &bus, nullptr, nullptr);
        record<CropNewRequestedEvent>("new");
        record<CropBandCutActivateRequestedEvent>("band");
        record<CropBandCutCancelRequestedEvent>("band-cancel");
        record<CropApplyRequestedEvent>("apply");
        bus.subscribe<core::SetActiveToolEvent>(
            [this](core::SetActiveToolEvent& e) { order.push_back("tool " + std::to_string(e.toolId)); });
    }

    template <typename E> void record(const std::string& name)
    {
        bus.subscribe<E>([this, name](E&) { order.push_back(name); });
    }

    QPushButton* button(const QString& key, QWidget* page = nullptr) const
    {
        for (QPushButton* b : (page ? page : static_cast<const QWidget*>(&panel))->findChildren<QPushButton*>()) {
            if (b->text() == core::Lang::s(key)) {
                return b;
            }
        }
        return nullptr;
    }

    // The widget application exists before the page is made.
    QCoreApplication* app = fendral::test::guiApp();
    core::EventBus bus;
    ui::CropTool panel;
    std::vector<std::string> order;
};

} // namespace

TEST_F(CropBinderTest, NewCropAndBandModeSwitchTheMarkerToolInTheirOrder)
{
    emit panel.newCropRequested();
    emit panel.bandCutActivateRequested();
    emit panel.bandCutCancelRequested();
    const std::vector<std::string> expected = {"new", "tool 4", "tool 4", "band", "band-cancel", "tool 4"};
    EXPECT_EQ(order, expected);
}

TEST_F(CropBinderTest, PagesFollowTheCropFromDrawingToProcessingToSelection)
{
    EXPECT_EQ(panel.visiblePage(), panel.drawPage());
    QPushButton* apply = button("apply_crop");
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isEnabled());
    bus.publish(CropLoopClosedEvent{true});
    EXPECT_TRUE(apply->isEnabled());
    bus.publish(CropLineConsumedEvent{true});
    EXPECT_FALSE(apply->isEnabled());
    bus.publish(CropLineConsumedEvent{false});
    apply->click();
    EXPECT_EQ(order.back(), "apply");

    bus.publish(CropApplyStartedEvent{});
    EXPECT_EQ(panel.visiblePage(), panel.processingPage());
    bus.publish(CropApplyProgressEvent{40, {}});
    EXPECT_EQ(panel.progressValue(), 40);
    bus.publish(CropApplyProgressEvent{0, QStringLiteral("cancelling")});
    EXPECT_EQ(panel.progressValue(), 40); // a text changes only the status line
    EXPECT_EQ(panel.processingStatusText(), QStringLiteral("cancelling"));
    bus.publish(CropApplyFinishedEvent{true, 2, QStringLiteral("done")});
    bus.publish(CropSelectionControlsVisibleEvent{true});
    EXPECT_EQ(panel.visiblePage(), panel.selectionPage());
    bus.publish(CropSelectionStatusEvent{1, 3});
    EXPECT_TRUE(panel.selectionStatusText().startsWith(core::Lang::s("crop_selected_region_fmt").arg(2).arg(3)));
    bus.publish(CropSelectionControlsVisibleEvent{false});
    EXPECT_EQ(panel.visiblePage(), panel.drawPage());
}

TEST_F(CropBinderTest, ABlockedCommitShowsTheQueuedTextOnTheProcessingPage)
{
    bus.publish(CropApplyBlockedEvent{"crop_op"});
    EXPECT_EQ(panel.visiblePage(), panel.processingPage());
    EXPECT_EQ(panel.processingStatusText(), core::Lang::s("mesh_busy_queued_fmt").arg(core::Lang::s("crop_op")));
    EXPECT_EQ(panel.progressValue(), 100);
    QPushButton* cancel = button("crop_cancel", panel.processingPage());
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(CropBinderTest, BandControlsFollowTheHandlerAndAStepChangeClearsTheMarkerFlag)
{
    QPushButton* cut = button("dlg_crop_band_cut_apply");
    ASSERT_NE(cut, nullptr);
    std::vector<double> widths;
    bus.subscribe<CropBandCutWidthChangedEvent>(
        [&widths](CropBandCutWidthChangedEvent& e) { widths.push_back(e.widthMm); });
    bus.publish(CropBandCutActiveEvent{true});
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_DOUBLE_EQ(widths.back(), 2.0);
    EXPECT_FALSE(cut->isEnabled());
    bus.publish(CropBandCutReadyEvent{true});
    EXPECT_TRUE(cut->isEnabled());
    bus.publish(CropBandCutActiveEvent{false});
    EXPECT_FALSE(cut->isEnabled());

    bus.publish(core::ActiveToolChangedEvent{core::ToolMarker});
    EXPECT_TRUE(panel.markerToolActive());
    bus.publish(mesh::workspaceStepChangedEvent{});
    EXPECT_FALSE(panel.markerToolActive());
}
