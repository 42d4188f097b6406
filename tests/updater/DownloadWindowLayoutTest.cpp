// The update's download window is a fixed 460 x 300: in every language its steps, its status
// line and its buttons must be readable whole while it downloads, when the download fails and
// when the package is refused before a byte is fetched. Checked on the laid-out scene and
// pictured from the X screen.
#include "DownloadDialog.h"
#include "DownloadFixture.h"
#include "QuickLayoutFaults.h"
#include "ScreenPicture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickView>

#include <string>
#include <vector>

using namespace fendral;
using namespace fendral::updater;

namespace {

class DownloadWindowLayout : public test::DownloadFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        test::usePrivateXServer();
        test::guiApp(true);
        DownloadFixture::SetUp();
        speak(QString::fromLatin1(GetParam()));
    }

    // The window's cut and covered texts, with its picture from the X screen.
    std::vector<std::string> faultsOf(DownloadDialog& dialog, const std::string& state)
    {
        QQuickView* window = dialog.window();
        QQuickItem* root = window->rootObject();
        std::vector<std::string> faults;
        test::waitUntil(
            [&] {
                faults = test::cutOff(root);
                const std::vector<std::string> covered = test::overlapping(root);
                faults.insert(faults.end(), covered.begin(), covered.end());
                return faults.empty();
            },
            3000);
        test::rootScreenPictureAt(
            window->geometry(),
            QStringLiteral("updater_window_%1_%2").arg(QLatin1String(GetParam()), QString::fromStdString(state)));
        for (std::string& fault : faults)
            fault = state + ": " + fault;
        return faults;
    }

    static void show(DownloadDialog& dialog)
    {
        dialog.window()->setPosition(40, 40);
        dialog.window()->show();
        ASSERT_TRUE(test::waitUntil([&] { return dialog.window()->isExposed(); }, 10000));
    }
};

} // namespace

TEST_P(DownloadWindowLayout, ShowsEveryStepStatusAndButtonWhole)
{
    std::vector<std::string> faults;
    {
        // A server that sends the start of the package and then nothing: downloading, then a
        // download error.
        test::StalledPackageServer server;
        ASSERT_TRUE(server.listening());
        settings_.transferTimeoutMs = 4000;
        DownloadDialog dialog(signedInfo(server.url(), "package"), settings_);
        show(dialog);
        Downloader* downloader = dialog.downloader();
        ASSERT_TRUE(test::waitUntil([&] { return downloader->phase() == 1 && downloader->progress() > 0; }, 10000));
        const std::vector<std::string> downloading = faultsOf(dialog, "downloading");
        faults.insert(faults.end(), downloading.begin(), downloading.end());
        ASSERT_TRUE(test::waitUntil([&] { return downloader->isFinished(); }, 30000));
        ASSERT_TRUE(downloader->hasError());
        const std::vector<std::string> failed = faultsOf(dialog, "failed");
        faults.insert(faults.end(), failed.begin(), failed.end());
    }
    {
        // Signed by a key the installation does not trust: refused before any transfer.
        DownloadDialog dialog(
            signedInfo(QStringLiteral("https://downloads.invalid/p.tar.gz"), "package", test::testSecretKey(1)),
            settings_);
        show(dialog);
        ASSERT_TRUE(dialog.downloader()->hasError());
        const std::vector<std::string> refused = faultsOf(dialog, "refused");
        faults.insert(faults.end(), refused.begin(), refused.end());
    }
    for (const std::string& fault : faults)
        ADD_FAILURE() << GetParam() << ": " << fault;
}

INSTANTIATE_TEST_SUITE_P(Languages, DownloadWindowLayout, ::testing::Values("tr", "en", "it"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
