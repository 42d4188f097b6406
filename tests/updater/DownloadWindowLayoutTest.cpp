// The update's download window is a fixed 460 x 300: in every language its steps, its status
// line and its buttons must be readable whole while it downloads, when the download fails and
// when the package is refused before a byte is fetched. Checked on the laid-out scene and
// pictured from the X screen.
#include "DownloadDialog.h"
#include "DownloadFixture.h"
#include "QuickLayoutFaults.h"
#include "ScreenPicture.h"
#include "UpdaterTexts.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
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
    std::vector<std::string> faultsOf(QQuickView* window, const std::string& state)
    {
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
    std::vector<std::string> faultsOf(DownloadDialog& dialog, const std::string& state)
    {
        return faultsOf(dialog.window(), state);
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
        // Long enough that a loaded machine still shows the downloading state before the stall
        // ends the transfer.
        settings_.transferTimeoutMs = 8000;
        DownloadDialog dialog(signedInfo(server.url(), "package"), settings_);
        show(dialog);
        Downloader* downloader = dialog.downloader();
        ASSERT_TRUE(test::waitUntil([&] { return downloader->phase() == 1 && downloader->progress() > 0; }, 20000));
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

namespace {

// A downloader that has handed the package to the installation script and seen it installed:
// a state a test process cannot reach without an installation outliving it, so the window's
// page is shown over this record of it.
class InstalledDownload : public QObject {
    Q_OBJECT
    Q_PROPERTY(int progress READ progress CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(bool isFinished READ isFinished CONSTANT)
    Q_PROPERTY(bool hasError READ hasError CONSTANT)
    Q_PROPERTY(int phase READ phase CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
public:
    int progress() const { return 100; }
    QString status() const { return uiText("upd_install_done"); }
    bool isFinished() const { return true; }
    bool hasError() const { return false; }
    int phase() const { return Done; }
    QString version() const { return QStringLiteral("1.6.0"); }
    Q_INVOKABLE void cancel() { }
    Q_INVOKABLE void close() { }
    Q_INVOKABLE void openInstalledApp() { }
    Q_INVOKABLE void openInstallDir() { }
};

} // namespace

TEST_P(DownloadWindowLayout, TheInstalledStateShowsItsButtonsWhole)
{
    InstalledDownload installed;
    QQuickView window;
    window.rootContext()->setContextProperty(QStringLiteral("downloader"), &installed);
    window.rootContext()->setContextProperty(QStringLiteral("upd"), QVariant(updTextMap()));
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setSource(QUrl(QStringLiteral("qrc:/qml/download.qml")));
    ASSERT_EQ(window.status(), QQuickView::Ready);
    window.resize(460, 300);
    window.setPosition(40, 40);
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.isExposed(); }, 10000));
    const QString openApp = uiText("upd_btn_open_app");
    std::vector<QQuickItem*> items;
    test::collectItems(window.rootObject(), items);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](QQuickItem* item) {
        return test::drawn(item) && item->property("text").toString() == openApp;
    })) << "the installed state shows its open button";
    for (const std::string& fault : faultsOf(&window, "installed"))
        ADD_FAILURE() << GetParam() << ": " << fault;
}

INSTANTIATE_TEST_SUITE_P(Languages, DownloadWindowLayout, ::testing::Values("tr", "en", "it"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

#include "DownloadWindowLayoutTest.moc"
