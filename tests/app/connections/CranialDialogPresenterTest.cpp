#include "app/connections/CranialDialogPresenter.h"

#include "core/events/CranialCaptureEvents.h"
#include "core/events/EventBus.h"
#include "support/TestEnvironment.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace fendral;
using namespace fendral::app;

namespace {

QImage photo()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The application exists before any widget member is made.
struct WidgetsNeedAnApplication {
    WidgetsNeedAnApplication() { test::guiApp(); }
};

struct PresenterFixture : ::testing::Test, WidgetsNeedAnApplication {
    PresenterFixture()
    {
        test::guiApp();
        bus.subscribe<core::CranialUploadStartRequestedEvent>(
            [this](core::CranialUploadStartRequestedEvent& e) { starts.append(e); });
        bus.subscribe<core::CranialUploadAbortRequestedEvent>(
            [this](core::CranialUploadAbortRequestedEvent&) { ++aborts; });
        CranialDialogPresenter::subscribe(presenter, &bus);
    }

    QString statusOf(const QString& key) const
    {
        for (const ui::SaveDialogCard& card : presenter->saveDialog()->presetCardList()) {
            if (card.key == key)
                return card.saveStatus;
        }
        return "missing";
    }

    core::EventBus bus;
    std::unique_ptr<QWidget> workspace = std::make_unique<QWidget>();
    std::shared_ptr<CranialDialogPresenter> presenter = std::make_shared<CranialDialogPresenter>(workspace.get(), &bus);
    QList<core::CranialUploadStartRequestedEvent> starts;
    int aborts = 0;
};

} // namespace

TEST_F(PresenterFixture, AnUploadFromTheDialogStartsOnceAndClosingItAsksForAnAbort)
{
    core::HeadSlicerSliceRow row;
    row.nominalMm = 60;
    bus.publish(core::CranialSaveToServerDialogShowEvent{{{"front", photo()}}, {row}, {{"m1", photo()}}});
    ui::CranialSaveToServerDialog* dialog = presenter->saveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), workspace.get());
    EXPECT_EQ(dialog->manualCount(), 1);

    dialog->requestUpload();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts[0].photos.contains("front"));
    EXPECT_TRUE(starts[0].manualPhotos.contains("m1"));
    ASSERT_EQ(starts[0].sliceRows.size(), 1);
    EXPECT_EQ(starts[0].sliceRows[0].nominalMm, 60);
    EXPECT_EQ(aborts, 0);

    bus.publish(core::CranialImageSaveStatusEvent{"front", false});
    EXPECT_EQ(statusOf("front"), "error");

    dialog->done(0);
    EXPECT_EQ(aborts, 1);
}

TEST_F(PresenterFixture, ClosingWithoutAnUploadAsksForNothingAndOnlyTheNewestDialogHearsStatuses)
{
    bus.publish(core::CranialSaveToServerDialogShowEvent{{{"front", photo()}}, {}, {}});
    QPointer<ui::CranialSaveToServerDialog> first = presenter->saveDialog();
    bus.publish(core::CranialSaveToServerDialogShowEvent{{{"front", photo()}}, {}, {}});
    ui::CranialSaveToServerDialog* second = presenter->saveDialog();
    ASSERT_NE(first.data(), second);

    bus.publish(core::CranialImageSaveStatusEvent{"front", true});
    EXPECT_EQ(statusOf("front"), "success");
    for (const ui::SaveDialogCard& card : first->presetCardList()) {
        EXPECT_TRUE(card.saveStatus.isEmpty()) << card.key.toStdString();
    }
    first->done(0);
    EXPECT_EQ(aborts, 0);
}

TEST_F(PresenterFixture, NothingOpensOnceTheWorkspaceIsGone)
{
    workspace.reset();
    bus.publish(core::CranialSaveToServerDialogShowEvent{{{"front", photo()}}, {}, {}});
    EXPECT_EQ(presenter->saveDialog(), nullptr);
    bus.publish(core::CranialImageSaveStatusEvent{"front", true});
}
